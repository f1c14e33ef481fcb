/*
 * Gathers the routines the windows share: a numbered message table, an error log kept as GBK text
 * with CR LF line ends, facts about the running program, keys, codes and bill numbers fetched
 * through the server's stored procedures, cost and stock look-ups, and money rounding with amounts
 * in capital numerals. The log path, the operator's name and the list of live key reservations are
 * function-local statics that the routines below share. NextKeyValue first hands out keys from the
 * newest live KeyReservation on the same connection and table, and only then calls GETKEYVALUE.
 * RoundHalfAway and AmountInWords both read the double through roundDecimalMagnitude.
 */
#include "app/routines.h"

#include "app/global.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "support/apptitle.h"
#include "support/decimalround.h"
#include "support/errors.h"
#include "support/gbk.h"
#include "support/privatefiles.h"
#include "support/services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>
#include <limits>

namespace kx {

// --- messages ---------------------------------------------------------------------------------

QString GetMessageText(int number)
{
    const QString cr = QStringLiteral("\r");
    switch (number) {
    case 0: return QStringLiteral("非法登录。系统终止！");
    case 1: return QStringLiteral("连接服务器的数据库失败。") + cr + QStringLiteral("请检查网络连接或数据库连接配置！") + cr
            + QStringLiteral("系统终止！");
    case 2: return QStringLiteral("打开表出错！");
    case 3: return QStringLiteral("建立MDI窗体出错！");
    case 4: return QStringLiteral("程序内部错误！数据源为空！");
    case 5: return QStringLiteral("数据保存出错！");
    case 6: return QStringLiteral("用户名或密码错误！");
    case 7: return QStringLiteral("程序内部错误。请终止程序重新运行。");
    case 8: return QStringLiteral("该帐号用户已经登录，不允许使用同一帐号多次登录。") + cr + QStringLiteral("请与系统管理员联系。");
    case 9: return QStringLiteral("建立数据连接失败!");
    case 11: return QStringLiteral("供应商和上级类别不能相同!");
    case 12: return QStringLiteral("请重新输入上级编号!");
    case 20: return QStringLiteral("建立参数文件");
    case 21: return QStringLiteral("检查数据连接设置...");
    case 22: return QStringLiteral("建立窗体...");
    case 23: return QStringLiteral("开始登录...");
    case 24: return QStringLiteral("建立数据窗体...");
    case 25: return QStringLiteral("请先保存当前数据, 再进行其它操作!");
    case 26: return QStringLiteral("数据库发生并发, 编号已被占用, 是否重试?");
    // Numbers without a case here, 10 and 13 to 19 among them, get this text.
    default: return QStringLiteral("未知的信息号！");
    }
}

// --- error log --------------------------------------------------------------------------------

namespace {

// An empty override means the default path, errorlog.txt under the application's local data
// folder.
QString& errorLogOverride()
{
    static QString path;
    return path;
}

QString& errorLogUser()
{
    static QString user;
    return user;
}

// Splits text into lines the way a string list loads a file: CR LF, a lone CR and a lone LF each end a line.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (ch == QLatin1Char('\r') || ch == QLatin1Char('\n')) {
            lines << cur;
            cur.clear();
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else {
            cur += ch;
        }
    }
    // A text ending in a line break adds no empty last line: "a\r\nb\n" gives "a" and "b", while
    // "a\n\nb" keeps the empty middle line.
    if (!cur.isEmpty())
        lines << cur;
    return lines;
}

} // namespace

QString ErrorLogPath()
{
    if (!errorLogOverride().isEmpty())
        return errorLogOverride();
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("errorlog.txt"));
}

void SetErrorLogPath(const QString& path)
{
    errorLogOverride() = path;
}

void SetErrorLogUser(const QString& userName)
{
    errorLogUser() = userName;
}

void WriteErrorLog(const QString& text)
{
    try {
        // The whole file is read, the entry is appended to its lines, and the file is rewritten;
        // an existing file that cannot be opened for reading ends the call, so its old entries are
        // not overwritten.
        const QString path = ErrorLogPath();
        const QString now = Services::clock().now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        const QString cr = QStringLiteral("\r");
        QStringList items;
        QFile in(path);
        if (in.exists()) {
            if (!in.open(QIODevice::ReadOnly))
                return;
            items = splitLines(gbk::decode(in.readAll()));
            in.close();
        } else {
            // A new file starts with a title block; the CRs inside it, like those inside each
            // entry, become separate lines when the file is read back.
            items << QStringLiteral("系统异常记录") + cr + cr + QStringLiteral("开始于") + now + cr
                    + QStringLiteral("===================");
        }
        items << now + QStringLiteral(" 系统：") + GetAppInfo(QStringLiteral("AppName")) + QStringLiteral(" 登录用户：")
                + errorLogUser() + cr + QStringLiteral("错误信息:") + text;
        // The empty item leaves a blank line between entries.
        items << QString();

        // The entries hold statements and values from the books: the log and its folder are the owner's only.
        if (!makePrivateFolder(QFileInfo(path).absolutePath()))
            return;
        // QSaveFile writes to a temporary file and replaces the log only on commit, so a write
        // that fails part way leaves the previous log whole.
        QSaveFile out(path);
        if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(PrivateFilePermissions))
            return;
        out.write(gbk::encode(items.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        out.commit();
    } catch (...) {
        // The log is the last resort for reporting; a failure here must not raise another error.
    }
}

// --- the running program ----------------------------------------------------------------------

QString GetAppInfo(const QString& key)
{
    if (key == QLatin1String("AppName"))
        return appTitle();
    if (key == QLatin1String("MemInfo"))
        return QStringLiteral("Window 物理内存为 128 MB");
    if (key == QLatin1String("MachineName"))
        return Global().AccessSystem.ComputerName();
    return QString();
}

QString AddTrailingBackslash(const QString& path)
{
    // Either separator counts as present; a missing one is added as '/', which Qt accepts on every
    // platform.
    if (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\')))
        return path;
    return path + QLatin1Char('/');
}

QString GetAppPath()
{
    return AddTrailingBackslash(QCoreApplication::applicationDirPath());
}

QString GetFileVersion(const QString& fileName)
{
    // Linux executables carry no version block; the program's own version comes from the build.
    const QFileInfo fi(fileName);
    // Only the running program's own file has a version; comparing canonical paths makes a link to
    // it count as the same file.
    if (!fi.exists() || fi.canonicalFilePath() != QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath())
        return QString();
    QStringList parts = QStringLiteral(KX_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts << QStringLiteral("0");
    return parts.mid(0, 4).join(QLatin1Char('.'));
}

QString GetAppVersion()
{
    return GetFileVersion(QCoreApplication::applicationFilePath());
}

QString GetAppFileDate()
{
    const QFileInfo fi(QCoreApplication::applicationFilePath());
    return QStringLiteral(" [") + fi.lastModified().toString(QStringLiteral("yyyyMMddHH:mm")) + QStringLiteral("]");
}

// --- keys, codes and bill numbers ---------------------------------------------------------------

namespace {

QString nextKey(Connection& c, const char* procedure, const QString& tableName)
{
    QString key;
    try {
        // The key is the procedure's second output parameter; a server error is raised again with
        // the table's name added.
        key = c.call(QString::fromLatin1(procedure), {tableName}).output(1).toString().trimmed();
    } catch (const KxError& e) {
        throw KxError(QStringLiteral("无法取得“%1”的新编号：%2").arg(tableName, e.message()));
    }
    // An answer of only blanks counts as no key once trimmed.
    if (key.isEmpty())
        throw KxError(QStringLiteral("无法取得“%1”的新编号：服务器没有返回编号。").arg(tableName));
    return key;
}

} // namespace

namespace {

// The reservations alive, the latest last (one GUI thread takes keys).
QList<KeyReservation*>& reservations()
{
    static QList<KeyReservation*> list;
    return list;
}

} // namespace

QString NextKeyValue(Connection& c, const QString& tableName)
{
    // Newest reservation first, so a nested run's keys are used before an outer one's; a used-up
    // reservation is passed over, and older ones are tried before the server is asked.
    for (qsizetype i = reservations().size() - 1; i >= 0; --i) {
        KeyReservation* r = reservations()[i];
        // Tables match after trimming and without regard to case; the connection must be the very
        // same object.
        if (r->m_conn == &c && r->m_table.compare(tableName.trimmed(), Qt::CaseInsensitive) == 0
            && r->m_next < r->m_keys.size())
            return r->m_keys[r->m_next++];
    }
    return nextKey(c, "GETKEYVALUE", tableName);
}

QStringList NextKeyValues(Connection& c, const QString& tableName, int count)
{
    // Zero or a negative count asks the server for nothing.
    if (count < 1)
        return {};
    QStringList keys;
    try {
        const ProcResult r = c.call(QStringLiteral("GETKEYVALUES"), {tableName, count});
        if (r.rows)
            for (int i = 0; i < r.rows->size(); ++i)
                keys << r.rows->value(i, 0).toString().trimmed();
    } catch (const KxError& e) {
        throw KxError(QStringLiteral("无法取得“%1”的新编号：%2").arg(tableName, e.message()));
    }
    // Fewer or more rows than asked, or any blank key, fail the whole batch, so a caller never
    // gets a partial list.
    if (keys.size() != count || keys.contains(QString()))
        throw KxError(QStringLiteral("无法取得“%1”的新编号：服务器没有返回编号。").arg(tableName));
    return keys;
}

KeyReservation::KeyReservation(Connection& c, const QString& tableName, int count)
    : m_conn(&c), m_table(tableName.trimmed()), m_keys(NextKeyValues(c, tableName, count))
{
    // Registered only after every key has arrived: when NextKeyValues throws, the constructor
    // fails and nothing is added to the list.
    reservations().append(this);
}

// Keys not yet handed out are dropped together with the reservation.
KeyReservation::~KeyReservation() { reservations().removeOne(this); }

QString NextKeyValue00(Connection& c, const QString& tableName)
{
    return nextKey(c, "GETKEYVALUE00", tableName);
}

QString NextKeyValue04(Connection& c, const QString& tableName)
{
    return nextKey(c, "GETKEYVALUE04", tableName);
}

QString NextCode4(Connection& c, const QString& tableName, const QString& fieldName, const QString& condition)
{
    long long next = 0;
    try {
        // Only codes exactly four characters long count, so longer codes in the same table do not
        // raise the maximum; condition is appended after the length test, so it must be empty or
        // begin with its own connective.
        const QVariant max = c.scalar(QStringLiteral("Select Max(") + fieldName + QStringLiteral(") as maxid from ")
                                      + tableName + QStringLiteral(" where LENGTH(") + fieldName
                                      + QStringLiteral(" )=4 ") + condition);
        // No four-character code yet gives the first code.
        if (max.isNull())
            return QStringLiteral("0001");
        bool ok = false;
        next = max.toString().trimmed().toLongLong(&ok) + 1;
        // A maximum that is not a number gives an empty code, as does any exception while reading
        // it.
        if (!ok)
            return QString();
    } catch (const std::exception&) {
        return QString();
    }
    // With "0042" as the maximum, next is 43 and the result is "0043"; a maximum of 9999 gives
    // 10000, which warns and aborts.
    if (next > 9999) {
        Global().AccessDialog.ShowWarning(QStringLiteral("四位编号已经用完（最大为9999），不能再增加新的编号！"));
        abortSilently();
    }
    return QStringLiteral("%1").arg(next, 4, 10, QLatin1Char('0'));
}

QString GetBillNo(Connection& c, const QString& tableName, const QString& dateYYYYMMDD, const QString& flagDH,
                  const QString&)
{
    // YYYYMMDD is rearranged into YYYY-MM-DD for the procedure; the fifth argument is not used.
    const QString sysdate = dateYYYYMMDD.mid(0, 4) + QLatin1Char('-') + dateYYYYMMDD.mid(4, 2) + QLatin1Char('-')
        + dateYYYYMMDD.mid(6, 2);
    QString no;
    try {
        // @bill_no_selfd is the fourth parameter.
        no = c.call(QStringLiteral("GET_BILL_NO"), {tableName, sysdate, flagDH}).output(3).toString().trimmed();
    } catch (const std::exception&) {
        no.clear();
    }
    // A server error and an empty answer both end here, with the message shown and an empty
    // result.
    if (no.isEmpty())
        Global().AccessDialog.ShowBox(QStringLiteral("没有正常取得单据号"), -1);
    return no;
}

double GetEPrice(Connection& c, const QString& goodsId, const QString& storeId)
{
    try {
        // The price is the procedure's third output parameter; any exception gives 0, the same as
        // a real zero price.
        return c.call(QStringLiteral("GET_EPRICE "), {goodsId, storeId}).output(2).toDouble();
    } catch (const std::exception&) {
        return 0;
    }
}

double GetStockQty(Connection& c, const QString& goodsId, const QString& storeId, const QString& yyyymm)
{
    try {
        // The warehouse goes before the goods here, and the quantity is the fourth output
        // parameter.
        return c.call(QStringLiteral("GETGOODSIDEQTY"), {storeId, goodsId, yyyymm}).output(3).toDouble();
    } catch (const std::exception&) {
        return 0;
    }
}

// --- rounding -----------------------------------------------------------------------------------

qint64 RoundHalfAway(double x)
{
    U128 m = 0;
    // m is the magnitude rounded to a whole number; a value that cannot be read, or that exceeds
    // qint64, raises, and the sign is put back from x, so -0.4 gives 0.
    if (!roundDecimalMagnitude(x, 0, m) || m > U128(std::numeric_limits<qint64>::max()))
        throw KxError(QStringLiteral("数值超出范围，无法取整：%1").arg(x));
    return x < 0 ? -qint64(m) : qint64(m);
}

double RoundTo2(double x)
{
    return roundMoney(x);
}

QString AmountInWords(double amount)
{
    static const QString digitWords = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
    // Units by position counted from the right, position 1 first.
    static const QString units = QStringLiteral("分角圆拾佰仟万拾佰仟亿拾佰仟万拾佰仟万");

    U128 m = 0;
    // m is the amount's magnitude in cents, so the limit of 10^19 cents is 10^17 yuan; the digits
    // of n then line up with units counted from the right, the last digit taking 分.
    if (!roundDecimalMagnitude(amount, 2, m) || m >= U128(10000000000000000000ULL))
        throw KxError(QStringLiteral("金额超出大写金额的范围！"));

    const QString sign = amount < 0 ? QStringLiteral("负") : QString();
    const QString n = QString::number(static_cast<unsigned long long>(m));
    const QChar ling = digitWords[0];
    QString r;
    // For 100.05, n is "10005": 壹佰, then 零 for the zero 拾; the zero 圆 replaces that 零, giving 壹佰圆;
    // the zero 角 adds 零, and 伍分 ends the result as 壹佰圆零伍分. A run of zeros leaves a single 零, and
    // 圆, 万 and 亿 are written even when their digit is zero.
    for (qsizetype i = 0; i < n.size(); ++i) {
        const int digit = n[i].digitValue();
        const QChar unit = units[n.size() - 1 - i];
        if (digit != 0) {
            r += digitWords[digit];
            r += unit;
        } else if (i == 0) {
            // only for zero itself
        } else if (unit == QChar(u'圆') || unit == QChar(u'亿') || unit == QChar(u'万')) {
            if (r.endsWith(ling))
                r[r.size() - 1] = unit;
            else
                r += unit;
        } else if (!r.endsWith(ling)) {
            r += ling;
        }
    }

    // 100.00 builds 壹佰圆零 (the zero 分 adds nothing after a 零) and becomes 壹佰圆整; 1.50 builds 壹圆伍角零
    // and becomes 壹圆伍角整; zero leaves r empty and gives 零圆整.
    if (r.endsWith(QStringLiteral("圆零"))) {
        r.chop(2);
        r += QStringLiteral("圆整");
    } else if (r.endsWith(QStringLiteral("角零"))) {
        r.chop(2);
        r += QStringLiteral("角整");
    } else if (r.endsWith(ling)) {
        r.chop(1);
        r += QStringLiteral("整");
    } else if (r.isEmpty()) {
        r = QStringLiteral("零圆整");
    }

    r = sign + r;
    // When a whole 万 group is zero, 万 still follows 亿: 10^8 yuan builds 壹亿万圆整, and removing the 万
    // after 亿 gives 壹亿圆整. Only the first 亿万 is looked for.
    const qsizetype yiWan = r.indexOf(QStringLiteral("亿万"));
    if (yiWan >= 0)
        r.remove(yiWan + 1, 1);
    return r;
}

} // namespace kx
