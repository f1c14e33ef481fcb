/*
 * Tests creating, listing and dropping account-set databases through ServerAdmin and
 * AccountSetCreator on each engine, and tests the AccountSetTest fixture itself.
 * AccountSetCreation puts a ServerAdmin either on a SQLite master inside a temporary directory or
 * on the Postgres server link. newName() hands out database names and records them, so TearDown
 * can drop any that still exist. writeScript() enciphers a creation script line by line, so
 * creation can be fed scripts that are missing, wrongly enciphered, cut short or failing.
 */
#include "common/accountset.h"
#include "data/scriptcipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kx;
using namespace kx::test;

namespace {

// A server on either engine with unique database names for this test program.
class AccountSetCreation : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override
    {
        // SQLite databases live under m_dir, so their files go away with the temporary directory.
        m_link = GetParam() == Engine::Sqlite ? LinkString::sqlite(m_dir.path(), QStringLiteral("master"))
                                              : postgresServerLink();
        m_admin = std::make_unique<ServerAdmin>(m_link);
    }
    void TearDown() override
    {
        // Some tests drop their databases themselves, so only names that still exist are dropped.
        for (const QString& n : m_created)
            if (m_admin->exists(n))
                m_admin->drop(n);
    }
    QString newName()
    {
        // The counter is shared by every test in the program, and the process id keeps separate
        // runs apart on one server. The third name in process 4242 is "kxAs4242x3".
        static int seq = 0;
        m_created << QStringLiteral("kxAs%1x%2").arg(QCoreApplication::applicationPid()).arg(++seq);
        return m_created.last();
    }
    QString writeScript(const QStringList& lines, const ScriptCipher& cipher)
    {
        const QString path = m_dir.filePath(QStringLiteral("script.sql"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        for (const QString& l : lines)
            f.write(cipher.encipherLine(l) + "\n");
        return path;
    }

    QTemporaryDir m_dir;
    LinkString m_link;
    std::unique_ptr<ServerAdmin> m_admin;
    QStringList m_created;
};

} // namespace

TEST_P(AccountSetCreation, CreatesACompleteAccountSetFromTheShippedScript)
{
    NewAccountSet a;
    a.code = newName();
    // The quotes, ampersand and semicolons must reach ACCINFO unchanged.
    a.companyName = QStringLiteral("O'Brien & 张's");
    a.addressPhone = QStringLiteral("北京; 010-1234'5678");
    a.qtyDecimals = 3;
    a.priceDecimals = 5;
    a.costPerWarehouse = false;
    a.allowNegativeStock = false;
    const LinkString link = AccountSetCreator(*m_admin).create(a);
    EXPECT_TRUE(m_admin->exists(a.code));
    EXPECT_TRUE(m_admin->exists(a.code.toUpper())) << "names compare without regard to case";
    EXPECT_TRUE(m_admin->list().contains(a.code, Qt::CaseInsensitive));

    auto c = Connection::open(link);
    const RowSet info = c->query(QStringLiteral("SELECT * FROM ACCINFO"));
    ASSERT_EQ(info.size(), 1);
    const QVariantMap expected = {
        {"GUID", "0001"}, {"DANWEINAME", a.companyName}, {"BANK", " "}, {"STATUS", 0},
        {"ADDRESSPHONE", a.addressPhone}, {"STOREHSFS", 0}, {"YYYYMMFS", 1}, {"YYYYMMFSDATE", 25},
        {"NEGCLOSEOFF", 0}, {"JISUANAPRICE", 0}, {"PROGRAM", "TRV5000PRO"}, {"XS_TAXRATE", 0}, {"CG_TAXRATE", 0},
        {"VERSION", "6.3"}, {"PRINTCOUNT", 10}, {"QTYXIAOSHU", 3}, {"PRICEXIAOSHU", 5},
        {"OLDCODE", QStringLiteral("自定义项目一(货品)")}, {"FACTORY", QStringLiteral("自定义项目二(货品)")},
        {"MAKEAREA", QStringLiteral("自定义项目三(货品)")}};
    for (auto it = expected.begin(); it != expected.end(); ++it)
        EXPECT_EQ(info.value(0, it.key()).toString(), it.value().toString()) << it.key().toStdString();

    EXPECT_EQ(c->scalar(QStringLiteral("SELECT optionvalue FROM accoptions WHERE optionname = 'YYYYMM'")).toString(),
              QStringLiteral("199912"));
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT optionvalue FROM accoptions WHERE optionname = 'BILLNOFLAG'")).toString(),
              QStringLiteral("1"));
    // COALESCE turns a NULL password into the text 'null', so the empty result rules out a NULL
    // password.
    EXPECT_EQ(c->scalar(QStringLiteral("SELECT COALESCE(PSWord, 'null') FROM Users WHERE UserID = '0001'")).toString(),
              QString());
    EXPECT_GE(c->scalar(QStringLiteral("SELECT COUNT(*) FROM billname WHERE billtypeid > 0")).toInt(), 17);
    for (const char* view : {"VIEWGOODSUNIT2013", "VIEWGOODSBaseUNIT2013"})
        EXPECT_NO_THROW(c->query(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(view)))) << view;
}

TEST_P(AccountSetCreation, RefusesBadNamesAndExistingDatabases)
{
    // The refused names are empty, start with a digit, are non-ASCII, or hold a space, semicolon
    // or double quote. The system databases' names are refused in any case.
    for (const char* bad : {"", "1abc", "客户", "a b", "a;DROP", "a\"b", "Master", "postgres", "template1"})
        EXPECT_THROW(m_admin->create(QString::fromUtf8(bad)), KxError) << bad;
    const QString name = newName();
    m_admin->create(name);
    try {
        // The lower-case spelling of an existing name counts as existing.
        m_admin->create(name.toLower());
        FAIL() << "an existing database was created again";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("帐套编码已经存在，请重新输入帐套编码"));
    }
}

TEST_P(AccountSetCreation, ABadScriptCreatesNothing)
{
    // Statements are followed by this end flag. The "cut short" case has a statement after the
    // last flag, which makes the script incomplete.
    const QString m = QString::fromLatin1(CreationScript::kEndFlag);
    const ScriptCipher cipher;
    struct Case {
        const char* name;
        std::function<QString()> script;
        const char* message;
    };
    const QList<Case> cases = {
        {"missing file", [&] { return m_dir.filePath(QStringLiteral("nothing.sql")); }, "找不到创建帐套的脚本文件"},
        {"another pass phrase",
         [&] { return writeScript({"CREATE TABLE T (X INTEGER)", m}, ScriptCipher(QStringLiteral("guess"))); },
         "无法解密"},
        {"cut short", [&] { return writeScript({"CREATE TABLE T (X INTEGER)", m, "CREATE TABLE U (X INTEGER)"}, cipher); },
         "不完整"},
    };
    for (const Case& c : cases) {
        const QString name = newName();
        try {
            // The script path is built inside the try, per case, so each case gets its own file.
            AccountSetCreator creator(*m_admin, c.script());
            NewAccountSet a;
            a.code = name;
            a.companyName = QStringLiteral("x");
            creator.create(a);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const KxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << c.name << ": " << e.what();
        }
        // Whatever failed, the database named for that case must not exist.
        EXPECT_FALSE(m_admin->exists(name)) << c.name;
    }

    // A script that deciphers but fails on the server: the database this call made is dropped again.
    const QString name = newName();
    // The script deciphers and completes, but its second batch inserts into a missing table, so
    // creation fails with a DbError. The database this call created must then be gone.
    AccountSetCreator creator(*m_admin, writeScript({"CREATE TABLE ACCINFO (GUID VARCHAR(4))", m,
                                                     "INSERT INTO NO_SUCH_TABLE VALUES (1)", m}, cipher));
    NewAccountSet a;
    a.code = name;
    a.companyName = QStringLiteral("x");
    EXPECT_THROW(creator.create(a), DbError);
    EXPECT_FALSE(m_admin->exists(name));
}

TEST_P(AccountSetCreation, DropsOnlyADatabaseNobodyWorksIn)
{
    const QString name = newName();
    m_admin->create(name);
    {
        auto c = Connection::open(m_admin->linkTo(name));
        c->exec(QStringLiteral("CREATE TABLE T (X INTEGER)"));
        c->exec(QStringLiteral("INSERT INTO T VALUES (1)"));
        EXPECT_THROW(m_admin->drop(name), DbError) << "a database in use was dropped";
        EXPECT_TRUE(m_admin->exists(name));
        EXPECT_EQ(c->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
    }
    // Once the connection has closed at the end of the block, the drop succeeds even under the
    // upper-case name.
    m_admin->drop(name.toUpper());
    EXPECT_FALSE(m_admin->exists(name));
    EXPECT_FALSE(m_admin->list().contains(name, Qt::CaseInsensitive));
    if (GetParam() == Engine::Sqlite)
        EXPECT_TRUE(QDir(m_dir.path()).entryList({name + QStringLiteral("*")}).isEmpty());
    // Dropping a name that no longer exists raises KxError.
    EXPECT_THROW(m_admin->drop(name), KxError);
}

INSTANTIATE_ENGINES(AccountSetCreation);

class Fixture : public AccountSetTest {};

TEST_P(Fixture, HoldsTheSchemaAndSeedsAndStaysPrivateToEachTest)
{
    for (const char* t : {"ACCINFO", "ACCOPTIONS", "billname", "KEYVALUETABLE", "Users", "Security", "FunctionM",
                          "SETCOL", "SETCOLDBTREE", "GOODS", "GOODSUNIT", "UNIT", "GoodsType", "GOODSTYPETREE", "AREA",
                          "AREATREE", "STORE", "CLIENT", "VENDOR", "EMPLOY", "EMPTYPE", "BUMEN", "XIANGMU", "BANK",
                          "PAYTYPE", "INF_COSTINGTYPE", "INVOICETYPE", "SFKTYPE", "RUKUTYPE", "chukutype", "INTYPE",
                          "OUTTYPE", "LEV", "SEX", "Sys_DictTable"})
        EXPECT_TRUE(db().dialect().hasTable(db(), QString::fromLatin1(t))) << t;
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT DANWEINAME FROM ACCINFO WHERE GUID = '0001'")).toString(),
              QStringLiteral("测试公司"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 0);
    // If this row leaked into the next test, SecondTestStartsClean would count it.
    db().exec(QStringLiteral("INSERT INTO GOODS (GOODSID, CODE, NAME) VALUES ('1', '1', 'x')"));
}

TEST_P(Fixture, SecondTestStartsClean)
{
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM GOODS")).toInt(), 0);
    // A second connection to the same scratch database sees the seeded Users table with its one
    // row.
    auto other = scratch().connect();
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 1);
}

INSTANTIATE_ENGINES(Fixture);
