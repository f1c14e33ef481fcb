#pragma once
// Free routines every window uses: numbered messages, the error log, facts about the running program,
// keys and bill numbers from the server's procedures, cost and stock look-ups, money rounding,
// amounts in Chinese capital numerals and column sums over a dataset.
#include <QString>
#include <QStringList>

namespace kx {

class Connection;

// --- messages and the error log ---------------------------------------------------------------

// The numbered message table; "未知的信息号！" for a number without an entry.
QString GetMessageText(int number);

// Appends one entry to errorlog.txt (GBK, CR LF) in the user's data folder. Never raises: an entry
// that cannot be written is lost and the caller goes on.
void WriteErrorLog(const QString& text);
// Where the error log lives; an empty path restores the default (tests point it elsewhere).
QString ErrorLogPath();
void SetErrorLogPath(const QString& path);
// The operator named in every entry (set after login; empty before).
void SetErrorLogUser(const QString& userName);

// --- the running program ----------------------------------------------------------------------

// "AppName": the application title; "MemInfo": a fixed text; "MachineName": the computer's name.
// Keys compare exactly; any other key gives an empty text.
QString GetAppInfo(const QString& key);
// The program's folder with a trailing separator.
QString GetAppPath();
QString AddTrailingBackslash(const QString& path);
// The version of the program file as four dotted numbers; empty for a file without a version.
QString GetFileVersion(const QString& fileName);
QString GetAppVersion();
// " [" + the program file's modification time as yyyyMMddHH:mm + "]".
QString GetAppFileDate();

// --- keys, codes and bill numbers ---------------------------------------------------------------

// The next key of a table from GETKEYVALUE (8 characters), GETKEYVALUE00 (2) or GETKEYVALUE04 (4).
// A key that cannot be taken raises a KxError saying so: a made-up key would collide with a real one.
QString NextKeyValue(Connection& c, const QString& tableName);
QString NextKeyValue00(Connection& c, const QString& tableName);
QString NextKeyValue04(Connection& c, const QString& tableName);
// The next `count` keys of GETKEYVALUE's sequence for a table, taken in one call (GETKEYVALUES).
QStringList NextKeyValues(Connection& c, const QString& tableName, int count);

// Keys taken ahead for a run that adds many rows: while it lives, NextKeyValue on the same connection
// and table hands out its keys in order (and asks the server again once they are used up). Keys left
// over are never handed out: a sequence has gaps, as a cancelled new row leaves one.
class KeyReservation {
public:
    KeyReservation(Connection& c, const QString& tableName, int count);
    ~KeyReservation();
    KeyReservation(const KeyReservation&) = delete;
    KeyReservation& operator=(const KeyReservation&) = delete;

private:
    friend QString NextKeyValue(Connection& c, const QString& tableName);
    Connection* m_conn;
    QString m_table;
    QStringList m_keys;
    qsizetype m_next = 0;
};

// The next four-digit code of a tree table: "0001" when there is none, else the largest plus one.
// Empty when the codes cannot be read. When "9999" is taken, warns and aborts silently.
QString NextCode4(Connection& c, const QString& tableName, const QString& fieldName, const QString& condition);

// The next bill number of a master table for a business date given as YYYYMMDD and a bill-kind prefix.
// When the server gives none, says "没有正常取得单据号" and returns an empty text.
QString GetBillNo(Connection& c, const QString& tableName, const QString& dateYYYYMMDD, const QString& flagDH,
                  const QString& reserved = QString());

// Current cost price, and stock on hand in a period, of goods in a warehouse; 0 when the server fails.
double GetEPrice(Connection& c, const QString& goodsId, const QString& storeId);
double GetStockQty(Connection& c, const QString& goodsId, const QString& storeId, const QString& yyyymm);

// --- rounding and amounts in words --------------------------------------------------------------

// Rounds half away from zero the value as a person reads it (see support/decimalround.h: its 15
// significant digits where they reach past the place, else its shortest round-trip decimal), so 2.5
// gives 3 and -2.5 gives -3. Raises KxError beyond the range of a 64-bit integer.
qint64 RoundHalfAway(double x);
// Money to cents by the same rule: 1.115 gives 1.12, 2.675 gives 2.68, -1.115 gives -1.12.
double RoundTo2(double x);
// The amount in Chinese capital numerals (壹佰圆零伍分), read and rounded to cents by the same rule, so
// every amount a double carries exactly keeps all its digits. Amounts of 10^17 yuan and more raise KxError.
QString AmountInWords(double amount);

} // namespace kx
