#include "ledgerfixture.h"

#include "data/accountset.h"
#include "data/kxbackup.h"
#include "data/serveradmin.h"
#include "support/errors.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

namespace kx::test {

namespace bt = kx::billtype;

namespace {

BillLine in(const QString& goods, double q, double amt, const QString& batch = {})
{
    BillLine l;
    l.goods = goods;
    l.qty = q;
    l.amt = amt;
    l.taxAmt = amt;
    l.batch = batch;
    return l;
}

BillLine out(const QString& goods, double q, double taxAmt = 0)
{
    BillLine l;
    l.goods = goods;
    l.qty = q;
    l.taxAmt = taxAmt;
    return l;
}

// A value as both engines give it back: dates as ISO text, numbers as numbers, pictures as hex.
QString canonical(const QVariant& raw)
{
    const QVariant v = Connection::normalise(raw);
    if (v.isNull())
        return QStringLiteral("<null>");
    switch (v.typeId()) {
    case QMetaType::QByteArray:
        return QStringLiteral("x") + QString::fromLatin1(v.toByteArray().toHex());
    case QMetaType::QDate:
        return v.toDate().toString(Qt::ISODate);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return QString::number(v.toDouble(), 'g', 15);
    default:
        return v.toString();
    }
}

QString findIn(const QStringList& names, const QString& name)
{
    for (const QString& n : names)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return n;
    return {};
}

// Every table both account sets have, row by row over the columns both have; returns the rows compared.
int expectSameTables(Connection& a, Connection& b)
{
    int compared = 0;
    const QStringList bTables = b.dialect().tables(b);
    for (const QString& table : a.dialect().tables(a)) {
        const QString other = findIn(bTables, table);
        if (other.isEmpty()) {
            // Only the embedded engine's key counters have no table on the server engine.
            EXPECT_EQ(table.toUpper(), "LEDGERSEQ");
            continue;
        }
        const QStringList bCols = b.dialect().columns(b, other);
        QStringList cols;
        for (const QString& c : a.dialect().columns(a, table))
            if (!findIn(bCols, c).isEmpty())
                cols << c;
        const auto rows = [&](Connection& c, const QString& t) {
            QStringList out;
            const RowSet r = c.query(QStringLiteral("SELECT %1 FROM %2").arg(cols.join(','), t));
            for (const auto& row : r.rows) {
                QStringList vals;
                for (const QVariant& v : row)
                    vals << canonical(v);
                out << vals.join(QChar(0x1f));
            }
            std::sort(out.begin(), out.end());
            return out;
        };
        const QStringList ra = rows(a, table), rb = rows(b, other);
        EXPECT_EQ(ra, rb) << table.toStdString();
        compared += int(ra.size());
    }
    return compared;
}

Engine otherEngine(Engine e)
{
    return e == Engine::Sqlite ? Engine::Postgres : Engine::Sqlite;
}

} // namespace

class Backup : public LedgerTest {
protected:
    void SetUp() override
    {
        LedgerTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
    }
    void TearDown() override
    {
        for (auto& [admin, code] : m_created)
            try {
                if (admin.exists(code))
                    admin.drop(code);
            } catch (...) {
            }
        LedgerTest::TearDown();
    }
    // Where account sets of an engine are created for the test.
    ServerAdmin adminFor(Engine e)
    {
        return ServerAdmin(e == Engine::Postgres ? postgresServerLink()
                                                 : LinkString::sqlite(m_dir.filePath("sets"), QStringLiteral("master")));
    }
    std::unique_ptr<Connection> restoreOn(Engine e, const QString& file)
    {
        ServerAdmin admin = adminFor(e);
        const QString code = QStringLiteral("kxbk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
        m_created.append({admin, code});
        return Connection::open(KxBackup::restore(admin, code, file, defaultCreationScriptPath()));
    }
    // Restoring the file is refused with a message that holds `says`, and no account set is left behind.
    void expectRefused(const QString& path, const QString& says)
    {
        ServerAdmin admin = adminFor(GetParam());
        const QString code = QStringLiteral("kxbad_") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        try {
            KxBackup::restore(admin, code, path, defaultCreationScriptPath());
            ADD_FAILURE() << "restored " << path.toStdString();
        } catch (const KxError& e) {
            EXPECT_TRUE(e.message().contains(says)) << path.toStdString() << ": " << e.message().toStdString();
            // The engine's own refusal in its words, without its decorations.
            for (const char* decoration : {"ERROR:", "CONTEXT:", "SQLSTATE"})
                EXPECT_FALSE(e.message().contains(QLatin1String(decoration))) << e.message().toStdString();
        }
        EXPECT_FALSE(admin.exists(code)) << path.toStdString();
    }
    QString file(const QString& name) { return m_dir.filePath(name); }
    // A copy of the backup good.kx with the statements run on it.
    QString edited(const QString& name, const QStringList& statements)
    {
        const QString path = file(name);
        QFile::copy(file("good.kx"), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        {
            QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "kx_edit");
            d.setDatabaseName(path);
            EXPECT_TRUE(d.open());
            for (const QString& sql : statements) {
                QSqlQuery q(d);
                EXPECT_TRUE(q.exec(sql)) << sql.toStdString();
            }
            d.close();
        }
        QSqlDatabase::removeDatabase("kx_edit");
        return path;
    }

    // Every kind of bill, posted and not, ledger rows, a settlement and pictures.
    void fill()
    {
        // Characters a bulk load has to escape: a tab, line breaks, a backslash, a quote.
        db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME, ADDRESS) VALUES ('C1', 'C1', '客户''一', ?)",
                  {QStringLiteral("一\t二\\N\r\n三\\")});
        db().exec("INSERT INTO VENDOR (VENDORID, CODE, NAME) VALUES ('V1', 'V1', '供应商一')");
        postNew(bt::PurchaseReceipt, {in("A", 10, 50), in("B", 5, 20, "P01"), in("C", 8, 16)}, {{"VENDORID", "V1"}});
        const QString xk = postNew(bt::SalesDelivery, {out("A", 2, 30)}, {{"CLIENTID", "C1"}});
        postNew(bt::ProductReceipt, {in("C", 3, 9)});
        postNew(bt::MaterialIssue, {out("C", 1)});
        bill(bt::PurchaseOrder, {in("A", 100, 400), in("C", 1, 2)});
        bill(bt::SalesOrder, {out("A", 4, 80)}, {{"CLIENTID", "C1"}});
        bill(bt::PurchaseReturn, {out("A", 1)});
        bill(bt::OpeningStock, {in("A", 1, 5)});
        const BillKind* k = billKindByType(bt::SalesReceipt);
        insertRow(k->masterTable(), {{"BILLID", "S1"}, {"CODE", "S1"}, {"BILLDATE", QDate(2015, 1, 12)}, {"YYYYMM", "201501"},
                                     {"BILLTYPE", bt::SalesReceipt}, {"VENDOR_CLIENT_ID", "C1"}, {"AMT", 20}});
        insertRow(k->detailTable(), {{"BILLID", "S1"}, {"ITEMNO", "1"}, {"REBILLID", xk}, {"REBILLTYPE", 2}, {"AMT", 20}});
        EXPECT_EQ(post("S1", bt::SalesReceipt).code, 2);
        QByteArray picture("\x89PNG\0\xff\x00tail", 12);
        db().exec("UPDATE GOODS SET GOODSIMAGE1 = ? WHERE GOODSID = 'A'", {picture});
    }

    QTemporaryDir m_dir;
    QList<std::pair<ServerAdmin, QString>> m_created;
};

TEST_P(Backup, ASetWithBillsAndLedgerRoundTripsAcrossEnginesRowForRow)
{
    fill();
    ASSERT_GT(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 0);
    ASSERT_GT(count("SELECT COUNT(*) FROM STORECGRKM WHERE FLAGPOST = 1"), 0);
    KxBackup::write(db(), file("a.kx"), "TRV5000PRO");
    auto there = restoreOn(otherEngine(GetParam()), file("a.kx"));
    EXPECT_GT(expectSameTables(db(), *there), 100);

    KxBackup::write(*there, file("b.kx"), "TRV5000PRO");
    auto back = restoreOn(GetParam(), file("b.kx"));
    expectSameTables(db(), *back);
    expectSameTables(*back, db());

    // The restored set goes on working: a new posting gets a key after the restored ones.
    const QString lastFlow = back->scalar("SELECT MAX(ID) FROM DETAILBILLFLOW").toString();
    const ProcResult r = back->call("STORE_Tally", {"B0000007", "STORECGTHM"});
    EXPECT_EQ(r.output(3).toInt(), 2) << r.output(2).toString().toStdString();
    EXPECT_GT(back->scalar("SELECT MAX(ID) FROM DETAILBILLFLOW").toString(), lastFlow);
}

TEST_P(Backup, DamagedForeignAndNewerFilesAreRefusedAndNothingIsCreated)
{
    for (int i = 0; i < 10000; ++i)
        db().exec("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, CHINESENAME) VALUES ('T', 'P', ?, ?, ?)",
                  {QString::number(i % 7), QString::number(i), QString(40, QChar(u'字'))});
    KxBackup::write(db(), file("good.kx"), "TRV5000PRO");
    const QByteArray good = [&] {
        QFile f(file("good.kx"));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return file(name);
    };
    // A data page in the middle garbled, the file cut in half, a text file, a newer version, a table
    // with rows gone although the file itself is sound.
    QByteArray garbled = good;
    for (int i = 0; i < 4096; ++i)
        garbled[good.size() / 2 + i] = char(i * 37);
    const QString newer = put("newer.kx", good);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "kx_newer");
        d.setDatabaseName(newer);
        ASSERT_TRUE(d.open());
        QSqlQuery(d).exec("UPDATE KX_BACKUP_FORMAT SET VERSION = 99");
        d.close();
    }
    QSqlDatabase::removeDatabase("kx_newer");
    const QString shortened = put("rows.kx", good);
    {
        QSqlDatabase d = QSqlDatabase::addDatabase("QSQLITE", "kx_rows");
        d.setDatabaseName(shortened);
        ASSERT_TRUE(d.open());
        QSqlQuery(d).exec("DELETE FROM SETCOL WHERE ROWID % 2 = 0");
        d.close();
    }
    QSqlDatabase::removeDatabase("kx_rows");
    struct Case {
        QString path;
        QString says;
    };
    const Case cases[] = {{put("garbled.kx", garbled), "损坏"},
                          {put("cut.kx", good.left(good.size() / 2)), "损坏"},
                          {put("text.kx", "这不是备份文件\n"), "不是帐套备份"},
                          {newer, "版本"},
                          {shortened, "SETCOL"},
                          {file("missing.kx"), "不存在"}};
    for (const Case& c : cases)
        expectRefused(c.path, c.says);
    EXPECT_NO_THROW(KxBackup::check(file("good.kx")));
}

TEST_P(Backup, EditedContentIsRefusedAndOlderFilesAreJudgedByTheirColumnTypesOnBothEngines)
{
    fill();
    KxBackup::write(db(), file("good.kx"), "TRV5000PRO");
    // A file of the format before checksums, as an earlier build wrote it.
    const QStringList older{"UPDATE KX_BACKUP_FORMAT SET VERSION = 2", "ALTER TABLE KX_BACKUP_FORMAT DROP COLUMN CHECKSUM",
                            "ALTER TABLE KX_BACKUP_TABLES DROP COLUMN CHECKSUM"};
    const QString price = "UPDATE GOODS SET APRICE = APRICE + 1 WHERE GOODSID = 'A'";
    const QString noGoods = "DROP TABLE GOODS";
    struct Case {
        QString path;
        QString says;
    };
    const Case cases[] = {
        // A table taken out with its manifest row, a bill line taken out with its count, a price changed.
        {edited("table.kx", {"DROP TABLE GOODS", "DELETE FROM KX_BACKUP_TABLES WHERE NAME = 'GOODS'"}), "备份清单"},
        {edited("line.kx", {"DELETE FROM STORECGRKD WHERE rowid = (SELECT MAX(rowid) FROM STORECGRKD)",
                            "UPDATE KX_BACKUP_TABLES SET ROWCOUNT = ROWCOUNT - 1 WHERE NAME = 'STORECGRKD'"}),
         "备份清单"},
        {edited("price.kx", {price}), "表 GOODS 的内容与校验值不符"},
        {edited("extra.kx", {"CREATE TABLE NOTLISTED (A)"}), "NOTLISTED 不在备份清单"},
        // The same edits in a file that names an earlier format: it carries the checksums, and is checked by them.
        {edited("price2.kx", {price, "UPDATE KX_BACKUP_FORMAT SET VERSION = 2"}), "备份清单与校验值不符"},
        {edited("price1.kx", {price, "UPDATE KX_BACKUP_FORMAT SET VERSION = 1"}), "备份清单与校验值不符"},
        {edited("goods1.kx", {price, noGoods, "UPDATE KX_BACKUP_FORMAT SET VERSION = 1"}), "备份清单与校验值不符"},
        {edited("nosum.kx", {price, "UPDATE KX_BACKUP_FORMAT SET VERSION = 2, CHECKSUM = NULL"}), "备份清单与校验值不符"},
        {edited("nosum1.kx", {price, noGoods, "UPDATE KX_BACKUP_FORMAT SET VERSION = 1",
                              "ALTER TABLE KX_BACKUP_FORMAT DROP COLUMN CHECKSUM"}),
         "损坏"},
        // A file of the earlier format that names a still earlier one is judged by the row counts it carries.
        {edited("goods0.kx", older + QStringList{noGoods, "UPDATE KX_BACKUP_FORMAT SET VERSION = 1"}), "缺少表 GOODS"},
        // Files of the format before checksums: each value judged by its column, the same on both engines.
        {edited("text.kx", older + QStringList{"UPDATE GOODS SET APRICE = 'abc' WHERE GOODSID = 'A'"}), "“APRICE”列的值“abc”不是数字"},
        {edited("inf.kx", older + QStringList{"UPDATE GOODS SET APRICE = 9e999 WHERE GOODSID = 'A'"}), "APRICE”列的值“inf”不是有限的数字"},
        {edited("date.kx", older + QStringList{"UPDATE STORECGRKM SET BILLDATE = 'yesterday'"}), "“BILLDATE”列的值“yesterday”不是日期"},
        {edited("flag.kx", older + QStringList{"UPDATE STORECGRKM SET FLAGPOST = 1.5"}), "“FLAGPOST”列的值“1.5”不是整数"},
        {edited("long.kx", older + QStringList{"UPDATE GOODS SET CODE = printf('%.60c', 'x') WHERE GOODSID = 'A'"}), "超过50个字符"},
        // A row twice under one key: the engine's own refusal, the table named.
        {edited("twice.kx", older + QStringList{"INSERT INTO CLIENT SELECT * FROM CLIENT",
                                                "UPDATE KX_BACKUP_TABLES SET ROWCOUNT = ROWCOUNT * 2 WHERE NAME = 'CLIENT'"}),
         "CLIENT"},
    };
    for (const Case& c : cases)
        expectRefused(c.path, c.says);
    for (const char* edited : {"price.kx", "price2.kx", "price1.kx", "goods1.kx"})
        EXPECT_THROW(KxBackup::check(file(edited)), KxError) << edited;
    // Sound files of the older formats restore, judged by their row counts or by their tables alone.
    auto back = restoreOn(GetParam(), edited("older.kx", older));
    expectSameTables(db(), *back);
    auto first = restoreOn(GetParam(), edited("first.kx", older + QStringList{"UPDATE KX_BACKUP_FORMAT SET VERSION = 1",
                                                                             "DROP TABLE KX_BACKUP_TABLES", "DROP TABLE KX_BACKUP_SEQUENCES"}));
    EXPECT_EQ(first->scalar("SELECT COUNT(*) FROM STORECGRKD").toInt(), db().scalar("SELECT COUNT(*) FROM STORECGRKD").toInt());
}

TEST_P(Backup, OlderFilesGiveEachColumnItsOwnKindOfValueOnBothEngines)
{
    fill();
    KxBackup::write(db(), file("good.kx"), "TRV5000PRO");
    // Values an older file may hold in another form than the column's: each one arrives as the column
    // keeps it, and the values around it as they were.
    auto back = restoreOn(GetParam(), edited("kinds.kx", {"UPDATE KX_BACKUP_FORMAT SET VERSION = 2",
                                                          "ALTER TABLE KX_BACKUP_FORMAT DROP COLUMN CHECKSUM",
                                                          "ALTER TABLE KX_BACKUP_TABLES DROP COLUMN CHECKSUM",
                                                          "UPDATE GOODS SET APRICE = 7, CODE = 123 WHERE GOODSID = 'A'",
                                                          "UPDATE GOODS SET APRICE = '2.5' WHERE GOODSID = 'B'",
                                                          "UPDATE VENDOR SET NAME = CAST(x'ff41' AS TEXT) WHERE VENDORID = 'V1'",
                                                          "UPDATE STORECGRKM SET BILLDATE = BILLDATE || ' 10:30:00', FLAGPOST = FLAGPOST * 1.0"}));
    struct Case {
        const char* sql;
        QString is;
    };
    const Case cases[] = {{"SELECT APRICE FROM GOODS WHERE GOODSID = 'A'", "7"},
                          {"SELECT CODE FROM GOODS WHERE GOODSID = 'A'", "123"},
                          {"SELECT GOODSIMAGE1 FROM GOODS WHERE GOODSID = 'A'", canonical(db().scalar("SELECT GOODSIMAGE1 FROM GOODS WHERE GOODSID = 'A'"))},
                          {"SELECT APRICE FROM GOODS WHERE GOODSID = 'B'", "2.5"},
                          {"SELECT MIN(BILLDATE) FROM STORECGRKM", canonical(db().scalar("SELECT MIN(BILLDATE) FROM STORECGRKM"))},
                          {"SELECT COUNT(*) FROM STORECGRKM WHERE FLAGPOST = 1", canonical(db().scalar("SELECT COUNT(*) FROM STORECGRKM WHERE FLAGPOST = 1"))},
                          {"SELECT NAME FROM CLIENT WHERE CLIENTID = 'C1'", "客户'一"},
                          // Bytes that are no UTF-8 text arrive as the SQL driver reads them.
                          {"SELECT NAME FROM VENDOR WHERE VENDORID = 'V1'", QString(QChar(0xFFFD)) + 'A'},
                          {"SELECT ADDRESS FROM CLIENT WHERE CLIENTID = 'C1'", QStringLiteral("一\t二\\N\r\n三\\")}};
    for (const Case& c : cases)
        EXPECT_EQ(canonical(back->scalar(QString::fromLatin1(c.sql))), c.is) << c.sql;
    EXPECT_EQ(canonical(back->scalar("SELECT COUNT(*) FROM STORECGRKD")), canonical(db().scalar("SELECT COUNT(*) FROM STORECGRKD")));
}

TEST_P(Backup, AnUnfinishedBackupLeavesTheOlderFileAsItWas)
{
    KxBackup::write(db(), file("set.kx"), "TRV5000PRO");
    QFile f(file("set.kx"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C9', 'C9', '新客户')");
    EXPECT_THROW(KxBackup::write(db(), file("set.kx"), "TRV5000PRO", [](int done, int) { return done < 5; }), KxError);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList{"set.kx"});
    EXPECT_FALSE(db().inTransaction());
}

INSTANTIATE_ENGINES(Backup);

} // namespace kx::test
