/*
 * Checks the application routines. These are the numbered message table, application info,
 * half-away rounding, amounts in Chinese capital numerals, the error log's format and file modes,
 * and the wrappers that fetch keys, bill numbers, prices, stock and tree codes from stored
 * procedures. Routines with no database run as plain tests; the rest run on each engine. Those run
 * first with procedure bodies swapped in through FakeProcedure, to see the arguments sent and how
 * failures are handled, and then against the account set's own procedures. ServiceDoubles supplies
 * the clock and the record of message boxes that the tests read back.
 */
#include "app/routines.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "support/guard.h"
#include "data/procedures.h"
#include "support/apptitle.h"
#include "support/gbk.h"

#include "common/accountset.h"
#include "common/fakes.h"
#include "common/testdb.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

#include <sys/stat.h>

using namespace kx;
using kx::test::AccountSetTest;
using kx::test::EngineTest;
using kx::test::ServiceDoubles;

namespace {

// Puts a stand-in body under a procedure's name for one test and puts the original back afterwards.
struct FakeProcedure {
    QString name;
    ProcBody old;
    // replace returns the body it displaced, which the destructor puts back. Fakes under one name
    // nest because locals are destroyed in reverse order: the later fake restores the earlier one,
    // which then restores the registered body.
    FakeProcedure(const QString& n, ProcBody body) : name(n), old(ProcRegistry::instance().replace(n, std::move(body))) {}
    ~FakeProcedure() { ProcRegistry::instance().replace(name, old); }
};

} // namespace

TEST(Messages, NumberedTable)
{
    EXPECT_EQ(GetMessageText(2), QStringLiteral("打开表出错！"));
    EXPECT_EQ(GetMessageText(4), QStringLiteral("程序内部错误！数据源为空！"));
    EXPECT_EQ(GetMessageText(26), QStringLiteral("数据库发生并发, 编号已被占用, 是否重试?"));
    // Lines inside a message are separated by a bare carriage return, not CRLF.
    EXPECT_EQ(GetMessageText(1), QStringLiteral("连接服务器的数据库失败。\r请检查网络连接或数据库连接配置！\r系统终止！"));
    EXPECT_EQ(GetMessageText(8), QStringLiteral("该帐号用户已经登录，不允许使用同一帐号多次登录。\r请与系统管理员联系。"));
    // Numbers absent from the table, gaps and negatives alike, all share one fallback text.
    for (int n : {10, 13, 19, 27, -1})
        EXPECT_EQ(GetMessageText(n), QStringLiteral("未知的信息号！")) << n;
}

TEST(AppInfo, KeysCompareExactly)
{
    EXPECT_EQ(GetAppInfo(QStringLiteral("AppName")), appTitle());
    EXPECT_EQ(GetAppInfo(QStringLiteral("MemInfo")), QStringLiteral("Window 物理内存为 128 MB"));
    EXPECT_FALSE(GetAppInfo(QStringLiteral("MachineName")).isEmpty());
    // Keys match case-sensitively, so lower-case appname yields an empty string; LoginUserName is
    // empty here as well.
    EXPECT_EQ(GetAppInfo(QStringLiteral("appname")), QString());
    EXPECT_EQ(GetAppInfo(QStringLiteral("LoginUserName")), QString());
    // A slash is appended only when missing; a path already ending in one comes back unchanged.
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/opt/kx")), QStringLiteral("/opt/kx/"));
    EXPECT_EQ(AddTrailingBackslash(QStringLiteral("/opt/kx/")), QStringLiteral("/opt/kx/"));
    // Three dots means a version of four parts.
    EXPECT_EQ(GetAppVersion().count(QLatin1Char('.')), 3);
    EXPECT_TRUE(GetAppFileDate().contains(QRegularExpression(QStringLiteral("^ \\[\\d{10}:\\d{2}\\]$"))));
}

TEST(Rounding, HalfAwayFromZeroOnTheValueAsRead)
{
    // 4503599627370495.5 is 2^52 - 0.5 and exactly representable, so it rounds up to 2^52. The
    // literal 9007199254740993.0 cannot be stored and is read as 2^53, hence the expected
    // 9007199254740992.
    struct { double x; qint64 whole; } halves[] = {{2.5, 3}, {-2.5, -3}, {-2.49, -2}, {2.4, 2}, {0.5, 1}, {0, 0},
        {1131000405030008.0, 1131000405030008}, {-1131000405030008.0, -1131000405030008},
        {4503599627370495.5, 4503599627370496}, {9007199254740993.0, 9007199254740992}, {123456789012.5, 123456789013}};
    for (auto c : halves)
        EXPECT_EQ(RoundHalfAway(c.x), c.whole) << c.x;

    // Binary rounding of these gives the cent below; people and tax offices read the decimal.
    struct { double x; double cents; } money[] = {
        {1.115, 1.12}, {2.675, 2.68}, {-1.115, -1.12}, {1.005, 1.01}, {0.285, 0.29}, {1.125, 1.13},
        {1.114999, 1.11}, {0.1 + 0.2, 0.3}, {-0.004, 0.0}, {123456789.125, 123456789.13},
        // Every amount a double carries exactly to the cent comes back unchanged, however long.
        {12345678901.23, 12345678901.23}, {12345678901234.56, 12345678901234.56},
        {-12345678901234.56, -12345678901234.56}, {70368744177663.91, 70368744177663.91},
        {10000000000000.01, 10000000000000.01}, {99999999999.99 + 0.01, 100000000000.0},
        // A half at the cent past fifteen digits is read from the shortest decimal.
        {1234567890123.455, 1234567890123.46}, {-1234567890123.455, -1234567890123.46},
        {1e15, 1e15}};
    // For example, 1.115 is stored as 1.11499999999999999, yet RoundTo2 reads it as the decimal
    // 1.115 and gives 1.12. Likewise 0.1 + 0.2, which is 0.30000000000000004, gives 0.3.
    for (auto c : money)
        EXPECT_EQ(RoundTo2(c.x), c.cents) << c.x;
    // RoundTo2(-0.004) must be +0.0, not -0.0; signbit tells them apart where EXPECT_EQ does not.
    EXPECT_FALSE(std::signbit(RoundTo2(-0.004)));

    // 1e19 lies beyond the qint64 range, which ends near 9.22e18, and NaN has no whole value; both
    // throw KxError.
    EXPECT_THROW(RoundHalfAway(1e19), KxError);
    EXPECT_THROW(RoundHalfAway(NAN), KxError);
}

TEST(AmountInWords, ChineseCapitalNumerals)
{
    struct { double amount; const char16_t* words; } cases[] = {
        {0, u"零圆整"},
        {0.05, u"伍分"},
        {0.5, u"伍角整"},
        {10.2, u"壹拾圆贰角整"},
        {100, u"壹佰圆整"},
        {100.05, u"壹佰圆零伍分"},
        {1010.01, u"壹仟零壹拾圆零壹分"},
        {10005, u"壹万零伍圆整"},
        {100100, u"壹拾万零壹佰圆整"},
        {100000000, u"壹亿圆整"},
        {100000001, u"壹亿零壹圆整"},
        {1.115, u"壹圆壹角贰分"},
        {-2345.6, u"负贰仟叁佰肆拾伍圆陆角整"},
        {0.004, u"零圆整"},
        {-0.004, u"负零圆整"},   // the sign is taken before rounding
        {9999999999999.99, u"玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰玖拾玖圆玖角玖分"},
        // Past thirteen digits of yuan the fen and the yuan digits all stay.
        {10000000000000.01, u"壹拾万亿圆零壹分"},
        {12345678901234.56, u"壹拾贰万叁仟肆佰伍拾陆亿柒仟捌佰玖拾万壹仟贰佰叁拾肆圆伍角陆分"},
        {70368744177663.91, u"柒拾万叁仟陆佰捌拾柒亿肆仟肆佰壹拾柒万柒仟陆佰陆拾叁圆玖角壹分"},
        {1131000405030008.0, u"壹仟壹佰叁拾壹万零肆亿零伍佰零叁万零捌圆整"},
        {-1234567890123.455, u"负壹万贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁圆肆角陆分"},
        // The largest amount: nineteen positions, the last unit 万.
        {9.99999999999999e16, u"玖万玖仟玖佰玖拾玖万玖仟玖佰玖拾玖亿玖仟玖佰玖拾玖万玖仟玖佰圆整"},
    };
    // Amounts are rounded to the cent as RoundTo2 does, so 1.115 ends in two fen, matching
    // RoundTo2(1.115) = 1.12.
    for (auto c : cases)
        EXPECT_EQ(AmountInWords(c.amount), QString::fromUtf16(c.words)) << c.amount;
    // 1e17 and -1e18 lie past the largest amount above and throw KxError.
    EXPECT_THROW(AmountInWords(1e17), KxError);
    EXPECT_THROW(AmountInWords(-1e18), KxError);
}

TEST(ErrorLog, HeaderOnceThenEntriesInGbkWithCrLf)
{
    ServiceDoubles sd;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("logs/errorlog.txt"));
    // The logs folder does not exist yet, so the first write has to create it.
    SetErrorLogPath(path);

    sd.clock->current = QDateTime(QDate(2026, 3, 1), QTime(8, 5, 9));
    WriteErrorLog(QStringLiteral("打开表出错！"));
    const QString t1 = QStringLiteral("2026-03-01 08:05:09");
    // The first write puts a header with its start time ahead of the entry. Both break lines with
    // a bare CR and end with CRLF.
    const QString head = QStringLiteral("系统异常记录\r\r开始于") + t1 + QStringLiteral("\r===================\r\n");
    const QString entry1 = t1 + QStringLiteral(" 系统：") + appTitle() + QStringLiteral(" 登录用户：\r错误信息:打开表出错！\r\n\r\n");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), gbk::encode(head + entry1));
    f.close();

    sd.clock->current = sd.clock->current.addSecs(60);
    // The name fills the field after the user label; it is cleared right after so it does not
    // carry into later tests.
    SetErrorLogUser(QStringLiteral("张三"));
    WriteErrorLog(QStringLiteral("数据保存出错！"));
    SetErrorLogUser(QString());
    QString all = head + entry1;
    // After the second write the file must hold the first write's text with every bare CR widened
    // to CRLF and no second header. The new entry follows, with its inner CR still bare.
    all.replace(QStringLiteral("\r\r"), QStringLiteral("\r\n\r\n"));
    all.replace(QRegularExpression(QStringLiteral("\r(?!\n)")), QStringLiteral("\r\n"));
    all += QStringLiteral("2026-03-01 08:06:09 系统：") + appTitle()
        + QStringLiteral(" 登录用户：张三\r错误信息:数据保存出错！\r\n\r\n");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), gbk::encode(all));
    f.close();

    // A log that cannot be written is given up without a word.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SetErrorLogPath(dir.filePath(QStringLiteral("file/errorlog.txt")));
    EXPECT_NO_THROW(WriteErrorLog(QStringLiteral("x")));
    EXPECT_TRUE(sd.messages->shown.isEmpty());
    // An empty path resets the global log path for the tests that follow.
    SetErrorLogPath(QString());
}

// The log holds statements and values from the books: it and its folder are the owner's only, whatever
// the umask, also a log an earlier version left readable by others.
TEST(ErrorLog, IsTheOwnersOnlyWhateverTheUmask)
{
    ServiceDoubles sd;
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("logs"));
    const QString path = folder + QStringLiteral("/errorlog.txt");
    SetErrorLogPath(path);
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // The "user" bits repeat the owner's for the current user; only the owner, group and others count.
    const auto mode = [](const QString& f) {
        return QFileInfo(f).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    };
    // With umask 0 the process masks nothing, so the owner-only modes must come from the log
    // writer itself.
    const mode_t saved = ::umask(0);
    WriteErrorLog(QStringLiteral("打开表出错！"));
    EXPECT_EQ(mode(path), owner);
    EXPECT_EQ(mode(folder), owner | QFileDevice::ExeOwner);

    // Loosening both modes by hand, then writing under umask 022, checks that an existing log and
    // folder are tightened again, not only new ones.
    QFile::setPermissions(path, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QFile::setPermissions(folder, owner | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                      | QFileDevice::ReadOther | QFileDevice::ExeOther);
    ::umask(022);
    WriteErrorLog(QStringLiteral("数据保存出错！"));
    ::umask(saved);
    EXPECT_EQ(mode(path), owner);
    EXPECT_EQ(mode(folder), owner | QFileDevice::ExeOwner);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The entry is still appended after the modes were changed.
    EXPECT_TRUE(gbk::decode(f.readAll()).contains(QStringLiteral("数据保存出错！")));
    SetErrorLogPath(QString());
}

class FailingStatements : public EngineTest {};

// An error that reaches the operator keeps its statement in the error log: placeholders for bound values,
// never a password's value; the box shows the message only.
TEST_P(FailingStatements, LeaveTheirStatementInTheErrorLog)
{
    ServiceDoubles sd;
    QTemporaryDir dir;
    SetErrorLogPath(dir.filePath(QStringLiteral("errorlog.txt")));
    Startup startup;   // installs the log writer
    db().exec(QStringLiteral("CREATE TABLE T_LOG (ID INTEGER PRIMARY KEY, PSWORD VARCHAR(100))"));
    // The first insert succeeds and the identical second one breaks the primary key. The select
    // names a column NOPE that does not exist, so exactly two errors reach guarded.
    guarded([&] { db().exec(QStringLiteral("INSERT INTO T_LOG (ID, PSWORD) VALUES (?, ?)"), {1, QStringLiteral("topsecret")}); });
    guarded([&] { db().exec(QStringLiteral("INSERT INTO T_LOG (ID, PSWORD) VALUES (?, ?)"), {1, QStringLiteral("topsecret")}); });
    guarded([&] { db().query(QStringLiteral("SELECT * FROM T_LOG WHERE PSWORD = 'hunter2' AND NOPE = 1")); });
    QFile f(ErrorLogPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString log = gbk::decode(f.readAll());
    EXPECT_TRUE(log.contains(QStringLiteral("SQL: INSERT INTO T_LOG (ID, PSWORD) VALUES (?, ?)"))) << log.toStdString();
    // The bound values stay as ? placeholders, and the literal compared with PSWORD is logged as
    // '***'.
    EXPECT_TRUE(log.contains(QStringLiteral("SQL: SELECT * FROM T_LOG WHERE PSWORD = '***' AND NOPE = 1"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("topsecret")));
    EXPECT_FALSE(log.contains(QStringLiteral("hunter2")));
    // Two failures give two boxes, and neither carries the statement.
    ASSERT_EQ(sd.messages->shown.size(), 2);
    for (const auto& m : sd.messages->shown)
        EXPECT_FALSE(m.text.contains(QStringLiteral("SQL:")));
    // Clears the writer Startup installed and the path, so later tests do not write into this
    // test's temporary folder once it is removed.
    errorLogWriter() = nullptr;
    SetErrorLogPath(QString());
}

INSTANTIATE_ENGINES(FailingStatements);

// --- routines that call the server --------------------------------------------------------------

class ServerRoutines : public EngineTest {};

TEST_P(ServerRoutines, KeysComeFromTheirProceduresAndFailuresAreNotHidden)
{
    QStringList calls;
    int seq = 0;
    // counter builds a procedure body that records "name:first input" in calls. It answers with
    // that input and the next value of the shared seq, zero-padded to width and followed by a
    // space. Because the three fakes share seq, they return 1, 2 and 3 in call order.
    auto counter = [&](const char* name, int width) {
        return [&, name, width](Connection&, const QVariantList& in) {
            calls << QString::fromLatin1(name) + QLatin1Char(':') + in.value(0).toString();
            ProcResult r;
            r.outputs = {in.value(0), QStringLiteral("%1 ").arg(++seq, width, 10, QLatin1Char('0'))};
            return r;
        };
    };
    FakeProcedure k("GETKEYVALUE", counter("GETKEYVALUE", 8));
    FakeProcedure k00("GETKEYVALUE00", counter("GETKEYVALUE00", 2));
    FakeProcedure k04("GETKEYVALUE04", counter("GETKEYVALUE04", 4));
    // The trailing space the fake adds does not reach the returned key.
    EXPECT_EQ(NextKeyValue(db(), QStringLiteral("SALEBILL")), QStringLiteral("00000001"));
    EXPECT_EQ(NextKeyValue00(db(), QStringLiteral("STORE")), QStringLiteral("02"));
    EXPECT_EQ(NextKeyValue04(db(), QStringLiteral("BUMEN")), QStringLiteral("0003"));
    // Each wrapper calls its own procedure and passes the table name as the first input.
    EXPECT_EQ(calls, (QStringList{"GETKEYVALUE:SALEBILL", "GETKEYVALUE00:STORE", "GETKEYVALUE04:BUMEN"}));

    // A failing sequence raises an error naming the table instead of handing out a made-up key.
    FakeProcedure broken("GETKEYVALUE", [](Connection& c, const QVariantList&) -> ProcResult {
        // The body runs a statement on a missing table, so the call fails inside the procedure.
        c.exec(QStringLiteral("select * from NO_SUCH_KEY_TABLE"));
        return {};
    });
    try {
        NextKeyValue(db(), QStringLiteral("GOODS"));
        ADD_FAILURE() << "no error";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("无法取得“GOODS”的新编号"))) << e.message().toStdString();
    }
    FakeProcedure empty("GETKEYVALUE04", [](Connection&, const QVariantList& in) {
        ProcResult r;
        r.outputs = {in.value(0), QString()};
        return r;
    });
    // An empty key from the procedure is refused with KxError as well.
    EXPECT_THROW(NextKeyValue04(db(), QStringLiteral("BUMEN")), KxError);
    // None of the failed calls leaves a transaction open on the connection.
    EXPECT_FALSE(db().inTransaction());
}

TEST_P(ServerRoutines, BillNumberSendsTheDateWithDashes)
{
    ServiceDoubles sd;
    QVariantList sent;
    FakeProcedure p("GET_BILL_NO", [&](Connection&, const QVariantList& in) {
        sent = in;
        ProcResult r;
        // The fake echoes its three inputs and returns the bill number as the fourth output.
        r.outputs = {in.value(0), in.value(1), in.value(2), QStringLiteral("RK-2004-07-0001")};
        return r;
    });
    EXPECT_EQ(GetBillNo(db(), QStringLiteral("BUYBILL"), QStringLiteral("20040701"), QStringLiteral("RK"), QStringLiteral("  ")),
              QStringLiteral("RK-2004-07-0001"));
    // The date 20040701 goes out as 2004-07-01. The fourth argument, two spaces here, is not among
    // the inputs sent.
    EXPECT_EQ(sent, (QVariantList{"BUYBILL", "2004-07-01", "RK"}));
    EXPECT_TRUE(sd.messages->shown.isEmpty());

    FakeProcedure failing("GET_BILL_NO", [](Connection& c, const QVariantList&) -> ProcResult {
        c.exec(QStringLiteral("select * from NO_SUCH_COUNTER"));
        return {};
    });
    // On failure GetBillNo shows one box captioned with the application title and returns an empty
    // string instead of throwing.
    EXPECT_EQ(GetBillNo(db(), QStringLiteral("BUYBILL"), QStringLiteral("20040701"), QStringLiteral("RK")), QString());
    ASSERT_EQ(sd.messages->shown.size(), 1);
    EXPECT_EQ(sd.messages->shown[0].text, QStringLiteral("没有正常取得单据号"));
    EXPECT_EQ(sd.messages->shown[0].caption, appTitle());
}

TEST_P(ServerRoutines, CostAndStockLookUpsTakeTheirArgumentOrders)
{
    QVariantList priceIn, qtyIn;
    FakeProcedure price("GET_EPRICE ", [&](Connection&, const QVariantList& in) {
        priceIn = in;
        ProcResult r;
        r.outputs = {in.value(0), in.value(1), 12.5};
        return r;
    });
    FakeProcedure qty("GETGOODSIDEQTY", [&](Connection&, const QVariantList& in) {
        qtyIn = in;
        ProcResult r;
        r.outputs = {in.value(0), in.value(1), in.value(2), 40.0};
        return r;
    });
    EXPECT_EQ(GetEPrice(db(), QStringLiteral("G1"), QStringLiteral("01")), 12.5);
    EXPECT_EQ(priceIn, (QVariantList{"G1", "01"}));
    EXPECT_EQ(GetStockQty(db(), QStringLiteral("G1"), QStringLiteral("01"), QStringLiteral("200407")), 40.0);
    // GetEPrice sends goods then store, while GetStockQty sends store, goods and period, so the
    // same two values arrive in opposite orders.
    EXPECT_EQ(qtyIn, (QVariantList{"01", "G1", "200407"}));

    FakeProcedure bad("GETGOODSIDEQTY", [](Connection& c, const QVariantList&) -> ProcResult {
        c.exec(QStringLiteral("select * from NO_SUCH_FLOW"));
        return {};
    });
    // A failing stock lookup gives 0.0 rather than an error.
    EXPECT_EQ(GetStockQty(db(), QStringLiteral("G1"), QStringLiteral("01"), QStringLiteral("200407")), 0.0);
}

TEST_P(ServerRoutines, NextFourDigitCodeOfATreeTable)
{
    ServiceDoubles sd;
    db().exec(QStringLiteral("CREATE TABLE KXTREE (LCODE VARCHAR(20) NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    // The fourth argument holds extra SQL text. A single space adds nothing, while " and NAME is
    // not null" below narrows the rows looked at.
    auto next = [&] { return NextCode4(db(), QStringLiteral("KXTREE"), QStringLiteral("LCODE"), QStringLiteral(" ")); };
    EXPECT_EQ(next(), QStringLiteral("0001"));
    db().exec(QStringLiteral("INSERT INTO KXTREE (LCODE) VALUES ('0009'), ('00090001'), ('0002')"));
    // Only four-character codes count: 00090001 is ignored, so the highest is 0009 and the next is
    // 0010.
    EXPECT_EQ(next(), QStringLiteral("0010"));
    // Every row has a null NAME, so the condition leaves no codes and the count starts again at
    // 0001.
    EXPECT_EQ(NextCode4(db(), QStringLiteral("KXTREE"), QStringLiteral("LCODE"), QStringLiteral(" and NAME is not null")),
              QStringLiteral("0001"));

    // The four-digit space is used up: refused with a warning, not "10000" again and again.
    db().exec(QStringLiteral("INSERT INTO KXTREE (LCODE) VALUES ('9999')"));
    // With 9999 taken, NextCode4 shows one warning naming 9999 and throws SilentAbort.
    EXPECT_THROW(next(), SilentAbort);
    ASSERT_EQ(sd.messages->shown.size(), 1);
    EXPECT_EQ(sd.messages->shown[0].icon, BoxIcon::Warning);
    EXPECT_TRUE(sd.messages->shown[0].text.contains(QStringLiteral("9999")));

    db().exec(QStringLiteral("DELETE FROM KXTREE"));
    db().exec(QStringLiteral("INSERT INTO KXTREE (LCODE) VALUES ('00A1')"));
    // A code that is not a number, such as 00A1, gives an empty string, as does a table that does
    // not exist.
    EXPECT_EQ(next(), QString());
    EXPECT_EQ(NextCode4(db(), QStringLiteral("NO_SUCH_TREE"), QStringLiteral("LCODE"), QStringLiteral(" ")), QString());
}

INSTANTIATE_ENGINES(ServerRoutines);

// The same routines against the account set's own procedures.
class RoutinesOnAccountSet : public AccountSetTest {};

TEST_P(RoutinesOnAccountSet, KeysBillNumbersAndCodesFromTheServer)
{
    ServiceDoubles sd;
    // The account set's procedures return eight-digit keys that rise by one per call.
    const QString a = NextKeyValue(db(), QStringLiteral("GOODS"));
    const QString b = NextKeyValue(db(), QStringLiteral("GOODS"));
    EXPECT_EQ(a.size(), 8);
    EXPECT_EQ(b.toLongLong(), a.toLongLong() + 1);
    EXPECT_EQ(NextKeyValue00(db(), QStringLiteral("STORE")).size(), 2);
    EXPECT_EQ(NextKeyValue04(db(), QStringLiteral("BUMEN")).size(), 4);

    EXPECT_EQ(GetBillNo(db(), QStringLiteral("STORECGRKM"), QStringLiteral("20040701"), QStringLiteral("RK"), QStringLiteral("  ")),
              QStringLiteral("RK-2004-07-0001"));
    // Numbers run on within a month: a later July 2004 date gets 0002.
    EXPECT_EQ(GetBillNo(db(), QStringLiteral("STORECGRKM"), QStringLiteral("20040715"), QStringLiteral("RK")),
              QStringLiteral("RK-2004-07-0002"));
    EXPECT_TRUE(sd.messages->shown.isEmpty());

    // The table name goes in mixed case while the row is inserted into GOODSTYPE. Once the first
    // code is used, the next is one higher.
    const QString first = NextCode4(db(), QStringLiteral("GoodsType"), QStringLiteral("LCODE"), QStringLiteral(" "));
    db().exec(QStringLiteral("INSERT INTO GOODSTYPE (LCODE, NAME) VALUES (?, 'x')"), {first});
    EXPECT_EQ(NextCode4(db(), QStringLiteral("GoodsType"), QStringLiteral("LCODE"), QStringLiteral(" ")).toInt(), first.toInt() + 1);
}

TEST_P(RoutinesOnAccountSet, AReservationHandsOutARunOfKeysTakenInOneStatement)
{
    const auto next = [this](const char* table) { return NextKeyValue(db(), QString::fromLatin1(table)); };
    // Taking one key fixes start; key(n) is the n-th key after it, zero-padded to eight digits.
    const qlonglong start = next("STORECGRKD").toLongLong();
    const auto key = [start](int n) { return QStringLiteral("%1").arg(start + n, 8, 10, QLatin1Char('0')); };
    const QString master = next("STORECGRKM");
    {
        // The reservation holds keys start+1 to start+3 and serves them while it lives; a
        // lower-case table name still draws from it.
        KeyReservation keys(db(), QStringLiteral("STORECGRKD"), 3);
        EXPECT_EQ(next("storecgrkd"), key(1));
        EXPECT_EQ(next("STORECGRKM").toLongLong(), master.toLongLong() + 1);   // another table asks the server
        // A direct server call gets key(4), so the three reserved keys were already taken from the
        // server's counter.
        EXPECT_EQ(db().call(QStringLiteral("GETKEYVALUE"), {QStringLiteral("STORECGRKD"), QVariant()}).output(1).toString(),
                  key(4));   // the run is no one else's
        EXPECT_EQ(next("STORECGRKD"), key(2));
        EXPECT_EQ(next("STORECGRKD"), key(3));
        // After three keys the reservation is used up and NextKeyValue goes back to the server.
        EXPECT_EQ(next("STORECGRKD"), key(5));   // used up: the server again
    }
    // Once the reservation is gone, NextKeyValues takes a run of two straight from the server.
    EXPECT_EQ(NextKeyValues(db(), QStringLiteral("STORECGRKD"), 2), (QStringList{key(6), key(7)}));
    EXPECT_EQ(next("STORECGRKD"), key(8));
    // GETKEYVALUES refuses a zero, negative or null count with DbError.
    for (const QVariant& count : {QVariant(0), QVariant(-3), QVariant()})
        EXPECT_THROW(db().call(QStringLiteral("GETKEYVALUES"), {QStringLiteral("STORECGRKD"), count}), DbError);
}

INSTANTIATE_ENGINES(RoutinesOnAccountSet);
