/*
 * Checks DataSet against a live connection from EngineTest, and every parameterised case runs once
 * for each engine the fixture is instantiated with. Before each case the fixture creates and fills
 * a GOODS table. goods() opens a keyed, writable DataSet over that table. ids() reads the table
 * directly, so a case can compare what the dataset holds with what actually reached the database.
 * In Cached mode, posted rows stay pending until applyUpdates, and inside a caller's transaction
 * they stay pending until commitUpdates. In Immediate mode, each post writes at once.
 */
#include "common/testdb.h"
#include "data/dataset.h"

#include <QSignalSpy>

using namespace kx;
using namespace kx::test;

namespace {

// Fixture shared by every TEST_P below; each case starts from the same three GOODS rows on the
// engine chosen by GetParam().
class DataSetTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The date column type comes from the dialect because the engines spell it differently;
        // FLAG defaults to 0, which the cached insert case later relies on when it leaves FLAG
        // out.
        db().execScript("CREATE TABLE GOODS (GOODSID VARCHAR(10) PRIMARY KEY, NAME VARCHAR(40) NOT NULL, "
                        "PRICE DOUBLE PRECISION, QTY INTEGER, FLAG SMALLINT NOT NULL DEFAULT 0, BDATE "
                        + db().dialect().dateType() + ", NOTE VARCHAR(40))");
        db().exec("INSERT INTO GOODS VALUES ('0001', 'Apple', 2.5, 10, 1, '2026-01-31', NULL)");
        // Row 0002 holds the nulls (PRICE, BDATE) used by the null-read cases. Sums over all rows
        // give PRICE 2.5+4.25 = 6.75 and QTY 10+0+3 = 13, as the sums case expects.
        db().exec("INSERT INTO GOODS VALUES ('0002', 'pear', NULL, 0, 0, NULL, 'x')");
        db().exec("INSERT INTO GOODS VALUES ('0003', 'Plum', 4.25, 3, 0, '2026-02-01', NULL)");
    }

    // Builds a dataset keyed on GOODSID with GOODS as its update table, so post and applyUpdates
    // can generate statements; the default Cached mode keeps writes pending.
    std::unique_ptr<DataSet> goods(DataSet::UpdateMode mode = DataSet::UpdateMode::Cached)
    {
        auto ds = std::make_unique<DataSet>(&db());
        ds->setSql("SELECT GOODSID, NAME, PRICE, QTY, FLAG, BDATE, NOTE FROM GOODS ORDER BY GOODSID");
        ds->setUpdateTable("GOODS");
        ds->setKeyFields("GOODSID");
        ds->setUpdateMode(mode);
        ds->open();
        return ds;
    }

    // Reads GOODSID straight from the table, bypassing any dataset, so results show only what was
    // written; the condition is pasted into the SQL text as given.
    QStringList ids(const QString& where = "1=1")
    {
        QStringList out;
        for (const auto& r : db().query("SELECT GOODSID FROM GOODS WHERE " + where + " ORDER BY GOODSID").rows)
            out << r.value(0).toString();
        return out;
    }
};

// What a grid cell shows of a figure: the format's zero section decides how zero shows; other formats
// show zero as their figure.
TEST(FieldDisplay, ZeroShowsAsTheFormatsZeroSectionSays)
{
    // A dataset with no connection; addField defines the column, so formatValue can be driven
    // without opening anything.
    DataSet ds;
    Field* f = ds.addField("QTY", FieldType::Float);
    // Sections are positive;negative;zero;…; a value that rounds to zero at two decimals, such as
    // 0.001 or -0.001, takes the zero section "#" and shows empty.
    const QString qty = "##,###.00;-##,###.00;#;#";
    const struct {
        QString format;
        QVariant value;
        QString expected;
    } cases[] = {
        {qty, 0.0, ""},
        {qty, 0.001, ""},
        {qty, -0.001, ""},
        {qty, 0, ""},                                   // an integer zero as an engine may hand it back
        {qty, QVariant(), ""},
        {qty, 1234.5, "1,234.50"},
        {qty, -1234.5, "-1,234.50"},
        {qty, 0.5, "0.50"},
        {"#,##0.00;-#,##0.00;", 0.0, "0.00"},
        {"#,##0.00;-#,##0.00;零", 0.0, "零"},
        {"##,###.000;-##,###.000;#;#", 0.0004, ""},
        {"#,##0.00", 0.0, "0.00"},
        {"0.00", -0.001, "0.00"},
        {"是;否", 0, "否"},
    };
    // The same field is reused with a new format for each case; the streamed text names the format
    // and value of any failing case.
    for (const auto& c : cases) {
        f->setDisplayFormat(c.format);
        EXPECT_EQ(f->formatValue(c.value), c.expected) << c.format.toStdString() << " " << c.value.toString().toStdString();
    }
}

TEST_P(DataSetTest, OpensWithFieldsTypesAndNavigation)
{
    auto ds = goods();
    ASSERT_EQ(ds->fieldCount(), 7);
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    // Lookup ignores case (PostgreSQL folds names to lower case).
    EXPECT_EQ(ds->findField("goodsid"), ds->findField("GOODSID"));
    // Mixed-case "Price" still resolves, and the reported type comes from the result column.
    EXPECT_EQ(ds->fieldByName("Price").type(), FieldType::Float);
    EXPECT_EQ(ds->fieldByName("BDATE").type(), FieldType::Date);
    EXPECT_EQ(ds->findField("NOPE"), nullptr);
    // fieldByName throws KxError on an unknown name, where findField returns nullptr.
    try {
        ds->fieldByName("NOPE");
        FAIL();
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QString("字段“NOPE”不存在"));
    }

    // After open the cursor sits on row 1 with bof set, so the first row's values can be read at
    // once.
    EXPECT_TRUE(ds->bof());
    EXPECT_FALSE(ds->eof());
    EXPECT_EQ(ds->fieldByName("NAME").asString(), "Apple");
    EXPECT_DOUBLE_EQ(ds->fieldByName("PRICE").asFloat(), 2.5);
    EXPECT_EQ(ds->fieldByName("QTY").asInteger(), 10);
    EXPECT_TRUE(ds->fieldByName("FLAG").asBool());
    EXPECT_EQ(ds->fieldByName("BDATE").asDate(), QDate(2026, 1, 31));
    // A date shows as the date alone, in the field's format where it has one.
    EXPECT_EQ(ds->fieldByName("BDATE").displayText(), "2026-01-31");
    // The format shows months as "mm"; "01" in the expected text confirms the month is used.
    ds->fieldByName("BDATE").setDisplayFormat("yyyy年mm月dd日");
    EXPECT_EQ(ds->fieldByName("BDATE").displayText(), "2026年01月31日");
    // An empty format returns the field to its default date display.
    ds->fieldByName("BDATE").setDisplayFormat({});

    QStringList walked;
    // next past the last row sets eof without moving off it, so recNo stays at 3 afterwards.
    for (ds->first(); !ds->eof(); ds->next())
        walked << ds->fieldByName("GOODSID").asString();
    EXPECT_EQ(walked, QStringList({"0001", "0002", "0003"}));
    EXPECT_EQ(ds->recNo(), 3);
    // Nulls read as zero, false, empty, invalid.
    ds->moveTo(2);
    EXPECT_DOUBLE_EQ(ds->fieldByName("PRICE").asFloat(), 0.0);
    EXPECT_TRUE(ds->fieldByName("PRICE").isNull());
    EXPECT_FALSE(ds->fieldByName("FLAG").asBool());
    EXPECT_FALSE(ds->fieldByName("BDATE").asDate().isValid());
    // last sets eof at once, unlike reaching row 3 by moveTo.
    ds->last();
    EXPECT_TRUE(ds->eof());
    // Two priors go from row 3 to row 1 without setting bof; only the third, which tries to pass
    // row 1, sets it and leaves recNo at 1.
    ds->prior();
    ds->prior();
    EXPECT_EQ(ds->recNo(), 1);
    EXPECT_FALSE(ds->bof());
    ds->prior();
    EXPECT_TRUE(ds->bof());
    EXPECT_EQ(ds->recNo(), 1);
}


// What each editing call does in each state: resulting state, row count and what reached the table.
TEST_P(DataSetTest, EditingCallsInEachState)
{
    // One row of the state table: the state to set up, the call to make, and the expected state,
    // row count and table contents afterwards.
    struct Case {
        const char* name;
        DataSet::State from;
        std::function<void(DataSet&)> act;
        DataSet::State to;
        int rows;
        const char* note0001; // NOTE of row 0001 in the table afterwards (immediate mode)
        QStringList idsAfter;
    };
    const QStringList all{"0001", "0002", "0003"};
    const std::vector<Case> cases = {
        {"append in browse", DataSet::State::Browse, [](DataSet& d) { d.append(); }, DataSet::State::Insert, 4, "", all},
        {"insert in browse", DataSet::State::Browse, [](DataSet& d) { d.insert(); }, DataSet::State::Insert, 4, "", all},
        {"edit in browse", DataSet::State::Browse, [](DataSet& d) { d.edit(); }, DataSet::State::Edit, 3, "", all},
        {"post in browse does nothing", DataSet::State::Browse, [](DataSet& d) { d.post(); }, DataSet::State::Browse, 3, "", all},
        {"cancel in browse does nothing", DataSet::State::Browse, [](DataSet& d) { d.cancel(); }, DataSet::State::Browse, 3, "", all},
        {"delete in browse", DataSet::State::Browse, [](DataSet& d) { d.deleteRecord(); }, DataSet::State::Browse, 2, "", {"0002", "0003"}},
        {"post in edit writes", DataSet::State::Edit, [](DataSet& d) { d.post(); }, DataSet::State::Browse, 3, "edited", all},
        {"cancel in edit restores", DataSet::State::Edit, [](DataSet& d) { d.cancel(); }, DataSet::State::Browse, 3, "", all},
        {"delete in edit drops the edit and the row", DataSet::State::Edit, [](DataSet& d) { d.deleteRecord(); }, DataSet::State::Browse, 2, "", {"0002", "0003"}},
        {"append in edit posts first", DataSet::State::Edit, [](DataSet& d) { d.append(); }, DataSet::State::Insert, 4, "edited", all},
        {"edit in edit stays", DataSet::State::Edit, [](DataSet& d) { d.edit(); }, DataSet::State::Edit, 3, "", all},
        {"next in edit posts", DataSet::State::Edit, [](DataSet& d) { d.next(); }, DataSet::State::Browse, 3, "edited", all},
        {"post in insert writes", DataSet::State::Insert, [](DataSet& d) { d.post(); }, DataSet::State::Browse, 4, "", {"0001", "0002", "0003", "0009"}},
        {"cancel in insert drops the row", DataSet::State::Insert, [](DataSet& d) { d.cancel(); }, DataSet::State::Browse, 3, "", all},
        {"delete in insert cancels", DataSet::State::Insert, [](DataSet& d) { d.deleteRecord(); }, DataSet::State::Browse, 3, "", all},
        {"append in insert posts first", DataSet::State::Insert, [](DataSet& d) { d.append(); }, DataSet::State::Insert, 5, "", {"0001", "0002", "0003", "0009"}},
        {"first in insert posts", DataSet::State::Insert, [](DataSet& d) { d.first(); }, DataSet::State::Browse, 4, "", {"0001", "0002", "0003", "0009"}},
    };
    // Each case rebuilds the three rows, so no case sees another's writes; Immediate mode makes
    // every post reach the table, and ids() shows it at once.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db().exec("DELETE FROM GOODS");
        db().exec("INSERT INTO GOODS (GOODSID, NAME) VALUES ('0001','a'), ('0002','b'), ('0003','c')");
        auto ds = goods(DataSet::UpdateMode::Immediate);
        // Edit state means row 0001 has NOTE set to "edited"; Insert state means a new row 0009
        // named "new". The act then decides whether these reach the table.
        if (c.from == DataSet::State::Edit) {
            ds->edit();
            ds->fieldByName("NOTE").setValue("edited");
        } else if (c.from == DataSet::State::Insert) {
            ds->append();
            ds->fieldByName("GOODSID").setValue("0009");
            ds->fieldByName("NAME").setValue("new");
        }
        c.act(*ds);
        EXPECT_EQ(ds->state(), c.to);
        EXPECT_EQ(ds->recordCount(), c.rows);
        EXPECT_EQ(ids(), c.idsAfter);
        // COALESCE turns a null NOTE, or no row 0001 at all after a delete, into "", so "" means
        // nothing was written to NOTE.
        EXPECT_EQ(db().scalar("SELECT COALESCE(MAX(NOTE), '') FROM GOODS WHERE GOODSID = '0001'").toString(), c.note0001);
    }
}

TEST_P(DataSetTest, RefusalsLeaveTheRowBeingEdited)
{
    auto ds = goods(DataSet::UpdateMode::Immediate);
    // Inactive and read-only datasets refuse with a message.
    DataSet closed(&db());
    EXPECT_THROW(closed.append(), KxError);
    ds->setReadOnly(true);
    EXPECT_THROW(ds->edit(), KxError);
    ds->setReadOnly(false);
    // Still in browse here: setValue does not start an edit by itself, it throws.
    EXPECT_THROW(ds->fieldByName("NAME").setValue("x"), KxError); // browse state

    // Before-post refuses: still in insert with the typed values.
    ds->setBeforePost([](DataSet& d) {
        if (d.fieldByName("NAME").asString().isEmpty())
            throw KxError("名称不能为空");
    });
    ds->append();
    ds->fieldByName("GOODSID").setValue("0009");
    EXPECT_THROW(ds->post(), KxError);
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(ds->fieldByName("GOODSID").asString(), "0009");

    // Required field.
    ds->fieldByName("NOTE").setRequired(true);
    ds->fieldByName("NOTE").setDisplayLabel("备注");
    ds->fieldByName("NAME").setValue("n");
    try {
        ds->post();
        FAIL();
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QString("字段“备注”必须有值"));
    }
    ds->fieldByName("NOTE").setValue("ok");

    // The database refuses (duplicate key): the error comes through and nothing typed is lost.
    ds->fieldByName("GOODSID").setValue("0001");
    try {
        ds->post();
        FAIL();
    } catch (const DbError& e) {
        EXPECT_TRUE(e.isDuplicateKey());
    }
    EXPECT_EQ(ds->state(), DataSet::State::Insert);
    EXPECT_EQ(ds->fieldByName("NOTE").asString(), "ok");
    ds->fieldByName("GOODSID").setValue("0009");
    // With a free key the same pending row posts; selecting by NOTE shows that only the new row
    // carries it.
    ds->post();
    EXPECT_EQ(ids("NOTE = 'ok'"), QStringList{"0009"});
}

TEST_P(DataSetTest, NewRecordDefaultsAndUntouchedRowIsDropped)
{
    auto ds = goods(DataSet::UpdateMode::Cached);
    QStringList events;
    // The new-record handler sets FLAG, which fires the field-change handler ("FLAG") yet, as the
    // next check shows, does not mark the row modified.
    ds->setOnNewRecord([&](DataSet& d) { events << "new"; d.fieldByName("FLAG").setValue(1); });
    ds->setOnFieldChange([&](Field& f) { events << f.name().toUpper(); });
    QObject::connect(ds.get(), &DataSet::afterPost, [&] { events << "post"; });
    // The state is logged as its number; the expected list below shows Insert as 3 and Browse as
    // 1.
    QObject::connect(ds.get(), &DataSet::stateChanged, [&](DataSet::State s) { events << QString::number(int(s)); });
    ds->append();
    EXPECT_FALSE(ds->isModified()); // defaults do not count as a change
    // Leaving an untouched new row drops it without posting, so the count stays 3 and no change is
    // pending.
    ds->first();                    // an untouched new row goes away
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_FALSE(ds->hasPendingChanges());
    ds->append();
    ds->fieldByName("NAME").setValue("x");
    ds->first(); // a changed one is posted
    EXPECT_EQ(ds->recordCount(), 4);
    EXPECT_TRUE(ds->hasPendingChanges());
    // First append: "3", "new", "FLAG", then "1" with no post. Second: the same plus "NAME", and
    // "post" comes after the switch to Browse ("1").
    EXPECT_EQ(events, QStringList({"3", "new", "FLAG", "1", "3", "new", "FLAG", "NAME", "1", "post"}));
}

TEST_P(DataSetTest, LocateLookupAndBookmarks)
{
    auto ds = goods();
    // locate is exact and case-sensitive by default and moves the cursor to the first match.
    EXPECT_TRUE(ds->locate("NAME", "Plum"));
    EXPECT_EQ(ds->recNo(), 3);
    EXPECT_FALSE(ds->locate("NAME", "plum"));
    EXPECT_EQ(ds->recNo(), 3); // a miss does not move
    EXPECT_TRUE(ds->locate("NAME", "PEAR", DataSet::CaseInsensitive));
    EXPECT_EQ(ds->recNo(), 2);
    // Field names are matched without case, while PartialKey matches a prefix of the value.
    EXPECT_TRUE(ds->locate("name", "Ap", DataSet::PartialKey));
    EXPECT_EQ(ds->recNo(), 1);
    // PartialKey alone still compares case, so "ap" misses "Apple" until CaseInsensitive is added.
    EXPECT_FALSE(ds->locate("NAME", "ap", DataSet::PartialKey));
    EXPECT_TRUE(ds->locate("NAME", "ap", DataSet::PartialKey | DataSet::CaseInsensitive));
    // Two fields, numbers compared by value whatever the engine returns.
    EXPECT_TRUE(ds->locate("FLAG;QTY", {0, 3.0}));
    EXPECT_EQ(ds->fieldByName("GOODSID").asString(), "0003");
    EXPECT_FALSE(ds->locate("FLAG;QTY", {1, 3}));
    EXPECT_TRUE(ds->locate("BDATE", QDate(2026, 1, 31)));
    // A null value matches a null column; row 0001 is the first with NOTE null, so the cursor
    // lands on row 1.
    EXPECT_TRUE(ds->locate("NOTE", QVariant())); // null matches null
    EXPECT_EQ(ds->recNo(), 1);

    // lookup returns NAME from the first row whose GOODSID matches, and a null QVariant when none
    // does.
    EXPECT_EQ(ds->lookup("GOODSID", {"0002"}, "NAME").toString(), "pear");
    EXPECT_TRUE(ds->lookup("GOODSID", {"0404"}, "NAME").isNull());
    EXPECT_EQ(ds->recNo(), 1); // lookup never moves

    ds->moveTo(2);
    // The bookmark marks row 0002; gotoBookmark returns to it from the last row.
    const auto mark = ds->bookmark();
    ds->last();
    EXPECT_TRUE(ds->gotoBookmark(mark));
    EXPECT_EQ(ds->fieldByName("GOODSID").asString(), "0002");
    // Deleting the marked row makes the bookmark invalid, and gotoBookmark then returns false
    // instead of moving.
    ds->deleteRecord();
    EXPECT_FALSE(ds->bookmarkValid(mark));
    EXPECT_FALSE(ds->gotoBookmark(mark));
}

TEST_P(DataSetTest, CalculatedLookupAndFilter)
{
    // The lookup source must be open before ds opens, since BIGNAME is filled from it.
    DataSet names(&db());
    names.setSql("SELECT GOODSID AS ID, UPPER(NAME) AS BIG FROM GOODS");
    names.open();

    DataSet ds(&db());
    ds.setSql("SELECT GOODSID, PRICE, QTY FROM GOODS ORDER BY GOODSID");
    ds.addCalcField("AMOUNT", FieldType::Float);
    // BIGNAME takes BIG from the row of names whose ID equals this row's GOODSID.
    ds.addLookupField("BIGNAME", FieldType::String, "GOODSID", &names, "ID", "BIG");
    int calcs = 0;
    ds.setOnCalcFields([&](DataSet& d) {
        ++calcs;
        // A null price reads as 0.
        d.fieldByName("AMOUNT").setValue(d.fieldByName("PRICE").asFloat() * d.fieldByName("QTY").asFloat());
    });
    ds.open();
    // Row 0001: 2.5 × 10 = 25.
    EXPECT_DOUBLE_EQ(ds.fieldByName("amount").asFloat(), 25.0);
    EXPECT_EQ(ds.fieldByName("BIGNAME").asString(), "APPLE");
    ds.next();
    // Row 0002: null PRICE reads 0, and 0 × 0 = 0; its BIGNAME "PEAR" comes from UPPER in the
    // source query.
    EXPECT_DOUBLE_EQ(ds.fieldByName("AMOUNT").asFloat(), 0.0);
    EXPECT_EQ(ds.fieldByName("BIGNAME").asString(), "PEAR");
    const int before = calcs;
    ds.fieldByName("AMOUNT").asFloat();
    // Reading AMOUNT again on the same row does not call the handler.
    EXPECT_EQ(calcs, before); // computed once per row until it changes
    ds.edit();
    // While editing, AMOUNT follows each change: PRICE 2 × QTY 0 = 0, then QTY 4 gives 2 × 4 = 8.
    ds.fieldByName("PRICE").setValue(2.0);
    EXPECT_DOUBLE_EQ(ds.fieldByName("AMOUNT").asFloat(), 0.0);
    ds.fieldByName("QTY").setValue(4);
    EXPECT_DOUBLE_EQ(ds.fieldByName("AMOUNT").asFloat(), 8.0);
    // cancel restores the null PRICE, so AMOUNT is 0 again.
    ds.cancel();
    EXPECT_DOUBLE_EQ(ds.fieldByName("AMOUNT").asFloat(), 0.0);
    // Setting AMOUNT directly, here in browse after cancel, throws KxError.
    EXPECT_THROW(ds.fieldByName("AMOUNT").setValue(1), KxError);

    // Filter on a calculated field; the cursor stays on a row that passes.
    ds.setFilter([](DataSet& d) { return d.fieldByName("AMOUNT").asFloat() > 1; });
    ds.setFiltered(true);
    EXPECT_EQ(ds.recordCount(), 2);
    QStringList seen;
    for (ds.first(); !ds.eof(); ds.next())
        seen << ds.fieldByName("GOODSID").asString();
    EXPECT_EQ(seen, QStringList({"0001", "0003"}));
    // A posted row that no longer passes leaves the view.
    ds.first();
    ds.edit();
    ds.fieldByName("QTY").setValue(0);
    ds.post();
    EXPECT_EQ(ds.recordCount(), 1);
    ds.setFiltered(false);
    EXPECT_EQ(ds.recordCount(), 3);
    // Calculated and lookup fields survive a close and open.
    ds.requery();
    EXPECT_NE(ds.findField("AMOUNT"), nullptr);
    EXPECT_EQ(ds.fieldByName("BIGNAME").asString(), "APPLE");
}

TEST_P(DataSetTest, NestedDisableControlsRefreshesViewsOnce)
{
    auto ds = goods();
    QSignalSpy resets(ds.get(), &DataSet::rowsReset);
    QSignalSpy rowChanges(ds.get(), &DataSet::rowChanged);
    QSignalSpy data(ds.get(), &DataSet::dataChanged);
    // Two disables need two enables before views hear anything; controlsDisabled stays true after
    // the first enable.
    ds->disableControls();
    ds->disableControls();
    // Edits, posts and an append while disabled send no rowsReset, rowChanged or dataChanged, as
    // the check after the first enable shows.
    for (ds->first(); !ds->eof(); ds->next()) {
        ds->edit();
        ds->fieldByName("QTY").setValue(ds->fieldByName("QTY").asInteger() + 1);
        ds->post();
    }
    ds->append();
    ds->fieldByName("GOODSID").setValue("0004");
    ds->post();
    ds->enableControls();
    EXPECT_TRUE(ds->controlsDisabled());
    EXPECT_EQ(resets.count() + rowChanges.count() + data.count(), 0);
    // The last enable sends a single rowsReset for all the changes and no per-row rowChanged.
    ds->enableControls();
    EXPECT_FALSE(ds->controlsDisabled());
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(rowChanges.count(), 0);
    // An enable beyond the count leaves the dataset enabled and sends no further reset.
    ds->enableControls(); // unbalanced extra enable is harmless
    EXPECT_EQ(resets.count(), 1);
}

TEST_P(DataSetTest, DetailFollowsMasterKey)
{
    db().execScript("CREATE TABLE BILL (BILLID VARCHAR(10) PRIMARY KEY, NOTE VARCHAR(20));"
                    "CREATE TABLE BILLDETAIL (BILLID VARCHAR(10), ITEMNO INTEGER, GOODSID VARCHAR(10), "
                    "PRIMARY KEY (BILLID, ITEMNO));"
                    "INSERT INTO BILL VALUES ('B1', 'one'), ('B2', 'two'), ('B3', 'three');"
                    "INSERT INTO BILLDETAIL VALUES ('B1', 1, '0001'), ('B1', 2, '0002'), ('B2', 1, '0003')");
    DataSet master(&db());
    master.setSql("SELECT BILLID, NOTE FROM BILL ORDER BY BILLID");
    master.setUpdateTable("BILL");
    master.setKeyFields("BILLID");
    master.setUpdateMode(DataSet::UpdateMode::Cached);
    DataSet detail(&db());
    // :BILLID in the detail text is filled from the master's BILLID through setMasterLink, and
    // each master move re-runs the detail query.
    detail.setSql("SELECT BILLID, ITEMNO, GOODSID FROM BILLDETAIL WHERE BILLID = :BILLID ORDER BY ITEMNO");
    detail.setMasterLink(&master, "BILLID", "BILLID");
    detail.setUpdateTable("BILLDETAIL");
    detail.setKeyFields("BILLID;ITEMNO");
    detail.setUpdateMode(DataSet::UpdateMode::Cached);
    // The master opens first so the detail has a current master row for its parameter; B1 has two
    // lines.
    master.open();
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2);
    // Editing NOTE and posting in Cached mode with an unchanged key sends nothing: no write and no
    // detail re-query, as the statement count shows.
    const qint64 sent = db().statementCount();
    master.edit();
    master.fieldByName("NOTE").setValue("changed");
    master.post(); // same key: no re-query
    EXPECT_EQ(db().statementCount(), sent);
    master.next();
    EXPECT_EQ(detail.recordCount(), 1);
    EXPECT_EQ(detail.fieldByName("GOODSID").asString(), "0003");
    // B3 has no lines: the detail is empty but stays open.
    master.next();
    EXPECT_TRUE(detail.isEmpty());
    EXPECT_TRUE(detail.isActive());

    // While the master's controls are disabled the detail waits; enabling brings it to the current row.
    master.disableControls();
    master.first();
    EXPECT_TRUE(detail.isEmpty());
    master.enableControls();
    EXPECT_EQ(detail.recordCount(), 2);

    // A new bill: lines entered under it survive the master's post that gives it its number.
    master.append();
    EXPECT_TRUE(detail.isEmpty());
    detail.append();
    detail.fieldByName("ITEMNO").setValue(1);
    detail.fieldByName("GOODSID").setValue("0002");
    detail.post();
    master.fieldByName("BILLID").setValue("B9");
    // Giving the master its key B9 and posting keeps the detail line typed under it, rather than
    // re-querying it away.
    master.post();
    EXPECT_EQ(detail.recordCount(), 1);
    detail.first();
    // The line's own BILLID is set to B9 by hand before applying.
    detail.edit();
    detail.fieldByName("BILLID").setValue("B9");
    detail.post();
    {
        // Both datasets apply in one caller transaction, master before detail; commitUpdates runs
        // only after the commit, because applied changes stay pending until it does.
        Transaction tx(db());
        master.applyUpdates();
        detail.applyUpdates();
        tx.commit();
    }
    master.commitUpdates();
    detail.commitUpdates();
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM BILLDETAIL WHERE BILLID = 'B9'").toInt(), 1);
    EXPECT_EQ(db().scalar("SELECT NOTE FROM BILL WHERE BILLID = 'B1'").toString(), "changed");
    // refresh re-reads B9's lines from the table, now that they are written: one line.
    detail.refresh();
    EXPECT_EQ(detail.recordCount(), 1);
}

TEST_P(DataSetTest, CachedApplyWritesOnlyChangedColumnsInOneTransaction)
{
    // A trigger-free check: another session changes PRICE after we read; our update of NOTE must not undo it.
    auto ds = goods(DataSet::UpdateMode::Cached);
    // Changes PRICE in the table behind the dataset, after the rows were read.
    db().exec("UPDATE GOODS SET PRICE = 99 WHERE GOODSID = '0001'");
    ds->edit();
    ds->fieldByName("NOTE").setValue("n1");
    ds->post();
    ds->next();
    ds->edit(); // edited back to the same value: nothing to send
    ds->fieldByName("NAME").setValue("changed");
    ds->fieldByName("NAME").setValue("pear");
    ds->post();
    ds->next();
    ds->deleteRecord(); // 0003
    ds->append();
    ds->fieldByName("GOODSID").setValue("0005");
    ds->fieldByName("NAME").setValue("gone");
    ds->post();
    ds->deleteRecord(); // inserted then deleted: nothing to send
    ds->append();
    ds->fieldByName("GOODSID").setValue("0004");
    ds->fieldByName("NAME").setValue("Fig");
    ds->fieldByName("BDATE").setValue(QDate(2026, 3, 1));
    ds->post();
    // Three changes are pending: the update of 0001, the delete of 0003 and the insert of 0004;
    // 0002 edited back and 0005 inserted then deleted add nothing.
    EXPECT_EQ(ds->pendingCount(), 3);
    EXPECT_EQ(ids(), QStringList({"0001", "0002", "0003"})); // nothing sent yet

    ds->applyUpdates();
    // Deletes go first, then updates, then inserts. The UPDATE sets only NOTE and the INSERT names
    // only the three columns given values. Each uses ? placeholders and the key in WHERE;
    // upper-casing ignores the letter case of the generated text.
    EXPECT_EQ(ds->lastStatements().join('|').toUpper(), QStringList({"DELETE FROM GOODS WHERE GOODSID = ?",
                                                 "UPDATE GOODS SET NOTE = ? WHERE GOODSID = ?",
                                                 "INSERT INTO GOODS (GOODSID, NAME, BDATE) VALUES (?, ?, ?)"})
                                                     .join('|'));
    EXPECT_FALSE(ds->hasPendingChanges());
    EXPECT_EQ(ids(), QStringList({"0001", "0002", "0004"}));
    // PRICE stays 99 because the UPDATE never names it.
    EXPECT_DOUBLE_EQ(db().scalar("SELECT PRICE FROM GOODS WHERE GOODSID = '0001'").toDouble(), 99.0);
    EXPECT_EQ(db().scalar("SELECT NOTE FROM GOODS WHERE GOODSID = '0001'").toString(), "n1");
    // FLAG was left out of the INSERT, so the column default 0 applies.
    EXPECT_EQ(ids("BDATE = '2026-03-01' AND FLAG = 0"), QStringList{"0004"}); // column default applied
    // A second apply with nothing pending sends nothing, and lastStatements is empty.
    ds->applyUpdates(); // nothing left: nothing sent
    EXPECT_TRUE(ds->lastStatements().isEmpty());
}

TEST_P(DataSetTest, FailedApplyKeepsEveryPendingChange)
{
    auto ds = goods(DataSet::UpdateMode::Cached);
    ds->edit();
    ds->fieldByName("NOTE").setValue("kept");
    ds->post();
    ds->last();
    ds->deleteRecord();
    ds->append();
    // Key 0002 still exists because only 0003 was deleted, so the insert fails after the delete
    // and update have gone through.
    ds->fieldByName("GOODSID").setValue("0002"); // duplicate: the insert fails after the rest went through
    ds->fieldByName("NAME").setValue("dup");
    ds->post();
    // Applying with no caller transaction rolls back every statement on failure and keeps all
    // three changes pending.
    EXPECT_THROW(ds->applyUpdates(), DbError);
    EXPECT_EQ(ds->pendingCount(), 3);
    EXPECT_EQ(ids(), QStringList({"0001", "0002", "0003"})); // all rolled back
    EXPECT_EQ(db().scalar("SELECT COALESCE(NOTE, '') FROM GOODS WHERE GOODSID = '0001'").toString(), "");

    // Inside the caller's transaction that is rolled back: still pending, sent again later.
    ds->edit();
    ds->fieldByName("GOODSID").setValue("0007");
    ds->post();
    {
        // Inside the caller's transaction the apply succeeds and its writes are visible; the
        // rollback undoes them and they stay pending, to be sent again by the next apply.
        Transaction tx(db());
        ds->applyUpdates();
        EXPECT_EQ(ids(), QStringList({"0001", "0002", "0007"}));
        tx.rollback();
    }
    EXPECT_EQ(ds->pendingCount(), 3);
    EXPECT_EQ(ids(), QStringList({"0001", "0002", "0003"}));
    ds->applyUpdates();
    EXPECT_FALSE(ds->hasPendingChanges());
    EXPECT_EQ(ids(), QStringList({"0001", "0002", "0007"}));

    // A row another user deleted meanwhile is an error, not a silent success.
    ds->first();
    ds->edit();
    ds->fieldByName("NOTE").setValue("late");
    ds->post();
    // Removes 0001 behind the dataset; the pending UPDATE then matches no row, which applyUpdates
    // reports as KxError and keeps pending.
    db().exec("DELETE FROM GOODS WHERE GOODSID = '0001'");
    EXPECT_THROW(ds->applyUpdates(), KxError);
    EXPECT_TRUE(ds->hasPendingChanges());
}

TEST_P(DataSetTest, CancelUpdatesAndRefreshDropPendingChanges)
{
    auto ds = goods(DataSet::UpdateMode::Cached);
    ds->moveTo(2);
    ds->edit();
    ds->fieldByName("NAME").setValue("changed");
    ds->post();
    ds->first();
    ds->deleteRecord();
    ds->append();
    ds->fieldByName("GOODSID").setValue("0009");
    ds->post();
    // cancelUpdates drops the NAME edit, the delete of 0001 and the insert of 0009 together,
    // bringing back the three rows as read.
    ds->cancelUpdates();
    EXPECT_FALSE(ds->hasPendingChanges());
    // Moving by number away from an untouched inserted row lands on the row that was meant.
    ds->moveTo(2);
    // The inserted row sits at position 2, pushing 0002 to 3; moving to 3 drops the untouched row
    // and lands on 0002, now row 2, with the count back at 3.
    ds->insert();
    ds->moveTo(3); // "0002" while the new row sits at 2
    EXPECT_EQ(ds->recordCount(), 3);
    EXPECT_EQ(ds->fieldByName("GOODSID").asString(), "0002");
    QStringList seen;
    for (ds->first(); !ds->eof(); ds->next())
        seen << ds->fieldByName("GOODSID").asString() + ds->fieldByName("NAME").asString();
    EXPECT_EQ(seen, QStringList({"0001Apple", "0002pear", "0003Plum"}));

    ds->moveTo(3);
    ds->edit();
    ds->fieldByName("NAME").setValue("x");
    ds->post();
    // Two changes are made in the table behind the dataset while 0003 has a pending NAME "x".
    db().exec("UPDATE GOODS SET NAME = 'fresh' WHERE GOODSID = '0003'");
    db().exec("DELETE FROM GOODS WHERE GOODSID = '0001'");
    // refresh drops the pending edit and re-reads: 0001 is gone, leaving 2 rows, and the cursor
    // stays on key 0003 with the table's "fresh".
    ds->refresh();
    EXPECT_FALSE(ds->hasPendingChanges());
    EXPECT_EQ(ds->recordCount(), 2);
    EXPECT_EQ(ds->fieldByName("NAME").asString(), "fresh"); // still on the same key
}

TEST_P(DataSetTest, ParametersAreBoundNeverPasted)
{
    DataSet ds(&db());
    // ':NOTPARAM' sits inside quotes, so it is not a parameter; :id is reported upper-cased, and
    // names come in the order they appear.
    ds.setSql("SELECT GOODSID FROM GOODS WHERE NAME = :NAME OR (NAME = ':NOTPARAM' AND GOODSID = :id) "
              "ORDER BY GOODSID");
    EXPECT_EQ(ds.paramNames(), QStringList({"NAME", "ID"}));
    // Parameter names match without case; the quote-laden text is bound as a plain value and
    // matches no NAME, so the result is empty.
    ds.setParam("name", "x' OR '1'='1");
    ds.open();
    EXPECT_TRUE(ds.isEmpty());
    // Parameters are changed while closed, and reopening runs the query with the new value.
    ds.close();
    ds.setParam("NAME", "pear");
    ds.open();
    EXPECT_EQ(ds.fieldByName("GOODSID").asString(), "0002");
    // Dates bind on both engines.
    DataSet byDate(&db());
    byDate.setSql("SELECT GOODSID FROM GOODS WHERE BDATE >= :D1 ORDER BY GOODSID");
    // Only 0003 has BDATE on or after 2026-02-01.
    byDate.setParam("D1", QDate(2026, 2, 1));
    byDate.open();
    EXPECT_EQ(byDate.recordCount(), 1);
}

TEST_P(DataSetTest, FetchingOnDemand)
{
    db().exec("CREATE TABLE BIG (N INTEGER)");
    {
        // The 2500 inserts reuse one prepared statement inside one transaction.
        Transaction tx(db());
        QSqlQuery q = db().prepare("INSERT INTO BIG VALUES (?)");
        for (int i = 0; i < 2500; ++i) {
            q.bindValue(0, i);
            db().execPrepared(q);
        }
        tx.commit();
    }
    DataSet ds(&db());
    ds.setSql("SELECT N FROM BIG ORDER BY N");
    // With packets of 1000, open reads just rows 0–999 and canFetchMore stays true.
    ds.setPacketSize(1000);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 1000);
    EXPECT_TRUE(ds.canFetchMore());
    // The first packet builds no result beyond itself: no cursor holds the rest yet.
    if (GetParam() == Engine::Postgres)
        EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM pg_cursors").toInt(), 0);
    QSignalSpy fetched(&ds, &DataSet::rowsFetched);
    // Row 1001 holds N = 1000, since N starts at 0; reaching it reads one more packet and sends
    // rowsFetched once, with 1000 as its first argument.
    ds.moveTo(1001); // moving past the fetched rows reads on
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 1000);
    EXPECT_EQ(fetched.count(), 1);
    EXPECT_EQ(fetched.at(0).at(0).toInt(), 1000);
    // Other statements on the connection work while rows remain unread.
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM BIG").toInt(), 2500);
    // last reads every remaining row, so the count is 2500 and nothing more can be fetched.
    ds.last();
    EXPECT_EQ(ds.recordCount(), 2500);
    EXPECT_FALSE(ds.canFetchMore());
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 2499);
    // r runs 1, 500, 999, 1498, 1997, 2496; each row r holds N = r − 1.
    for (int r = 1; r <= 2500; r += 499) {
        ds.moveTo(r);
        EXPECT_EQ(ds.fieldByName("N").asInteger(), r - 1);
    }

    // A result of exactly one packet, and one with parameters and a closing semicolon.
    ds.close();
    // N < 1000 gives exactly one packet of 1000 rows; fetchAll finds none beyond it. The trailing
    // semicolon and the parameter do not stop paging.
    ds.setSql("SELECT N FROM BIG WHERE N < :TOP ORDER BY N;");
    ds.setParam("TOP", 1000);
    ds.open();
    EXPECT_EQ(ds.recordCount(), 1000);
    ds.fetchAll();
    EXPECT_EQ(ds.recordCount(), 1000);
    ds.close();
    // With 1001 rows, one lies past the first packet; fetchAll reads it and leaves the cursor on
    // row 1 (N = 0).
    ds.setParam("TOP", 1001);
    ds.open();
    ds.fetchAll();
    EXPECT_EQ(ds.recordCount(), 1001);
    EXPECT_EQ(ds.fieldByName("N").asInteger(), 0);
}

// A statement read a packet at a time takes its values as the statement read in one go does: a figure
// compared with a text column, quotes and backslashes in a text, dates, fractions, flags and a missing
// value find the same rows, in the first packet and in the rest.
TEST_P(DataSetTest, PagedReadingTakesItsValuesAsTheWholeReadingDoes)
{
    db().exec("CREATE TABLE P (CODE VARCHAR(20), NAME VARCHAR(20), D DATE, AMT DOUBLE PRECISION, FLAG SMALLINT NOT NULL DEFAULT 0)");
    // 5 × 3 = 15 rows: code "5", code "O'B\" followed by i % 2, and code "x". NAME is the code
    // plus i, D runs Jan 1–5, AMT 2.5–6.5, and FLAG is i % 2.
    for (int i = 0; i < 5; ++i)
        for (const QString& code : {QString("5"), QString("O'B\\%1").arg(i % 2), QString("x")})
            db().exec("INSERT INTO P VALUES (?, ?, ?, ?, ?)", {code, code + QString::number(i), QDate(2026, 1, 1 + i), 2.5 + i, i % 2});
    const struct {
        const char* where;
        QVariant value;
    } cases[] = {
        {"CODE = :V", 5},
        {"CODE = :V", QString("O'B\\1")},
        {"CODE LIKE :V", QString("O'B%")},
        {"D >= :V", QDate(2026, 1, 3)},
        {"AMT > :V", 3.25},
        {"FLAG = :V", true},
        {"CODE = :V", QVariant()},
    };
    // Expected matches: integer 5 against the text column gives 5 rows, "O'B\1" gives 2, the LIKE
    // gives 5, D ≥ Jan 3 gives 9, AMT > 3.25 gives 12, FLAG true gives 6, and a null value gives
    // none.
    for (const auto& c : cases) {
        // Opens a fresh dataset with the given packet size and reads everything, so only the way
        // of reading differs between the two calls.
        const auto names = [&](int packet) {
            DataSet ds(&db());
            ds.setSql(QString("SELECT NAME FROM P WHERE %1 ORDER BY NAME").arg(c.where));
            ds.setParam("V", c.value);
            ds.setPacketSize(packet);
            ds.open();
            ds.fetchAll();
            QStringList out;
            for (int r = 0; r < ds.recordCount(); ++r)
                out << ds.valueAt(r, &ds.fieldByName("NAME")).toString();
            return out;
        };
        const QStringList whole = names(0);
        EXPECT_EQ(names(2), whole) << c.where << " " << c.value.toString().toStdString();
        // Only the null case may be empty, so a case that found nothing under both readings still
        // fails.
        EXPECT_EQ(whole.isEmpty(), c.value.isNull()) << c.where;
    }
}

// The engine's sums cover exactly the rows the text gives: an ORDER BY that only orders them may go, one
// that chooses rows with a LIMIT or OFFSET, or belongs to an inner query or a quoted text, stays.
TEST_P(DataSetTest, SumsOfResultCoverTheRowsTheTextGives)
{
    const struct {
        const char* sql;
        double price, qty;
    } cases[] = {
        {"SELECT * FROM GOODS ORDER BY GOODSID", 6.75, 13},
        {"select * from GOODS where QTY > :LOW order   by\n GOODSID desc;", 6.75, 13},
        {"SELECT * FROM GOODS ORDER BY GOODSID LIMIT 1", 2.5, 10},
        {"SELECT * FROM GOODS ORDER BY GOODSID DESC LIMIT 2 OFFSET 1", 2.5, 10},
        {"SELECT * FROM GOODS WHERE GOODSID IN (SELECT GOODSID FROM GOODS ORDER BY QTY LIMIT 2)", 4.25, 3},
        {"SELECT * FROM GOODS WHERE NAME <> 'x ORDER BY y' ORDER BY NAME", 6.75, 13},
        {"SELECT * FROM GOODS ORDER BY GOODSID -- the list's order", 6.75, 13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        DataSet ds(&db());
        ds.setSql(QString::fromUtf8(c.sql));
        if (ds.paramNames().contains("LOW"))
            ds.setParam("LOW", -1);
        ds.open();
        // One sum per name asked, in order; the unknown NOPE gives 0 rather than shortening the
        // list.
        const QList<double> sums = ds.sumsOfResult({"PRICE", "QTY", "NOPE"});
        ASSERT_EQ(sums.size(), 3);
        EXPECT_DOUBLE_EQ(sums[0], c.price);
        EXPECT_DOUBLE_EQ(sums[1], c.qty);
        EXPECT_DOUBLE_EQ(sums[2], 0);
    }
}

TEST_P(DataSetTest, RowsAddedInOneStepAreWrittenAsPostedOnesAndARefusedValueAddsNone)
{
    auto ds = goods();
    int handled = 0;
    ds->setOnNewRecord([&](DataSet&) { ++handled; });
    ds->setBeforePost([&](DataSet&) { ++handled; });
    QSignalSpy reset(ds.get(), &DataSet::rowsReset);
    // Each row's value list matches these fields by position.
    const QList<Field*> fields{ds->findField("GOODSID"), ds->findField("NAME"), ds->findField("PRICE"), ds->findField("QTY")};
    // A figure past what the books hold refuses the whole step, named by its row.
    try {
        // 1e300 is too large for PRICE, so the whole call adds nothing; the message names row 5 (3
        // existing rows plus the second new one).
        ds->appendRows(fields, {{"0004", "Fig", 1.5, 1}, {"0005", "Kiwi", 1e300, 2}});
        ADD_FAILURE() << "no refusal";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().startsWith("第5行")) << e.message().toStdString();
    }
    EXPECT_EQ(ds->recordCount(), 3);
    // The text "7" is accepted for QTY and written as 7, and a null QVariant leaves PRICE null.
    ds->appendRows(fields, {{"0004", "Fig", 1.5, "7"}, {"0005", "Kiwi", QVariant(), 2}});
    // Neither the new-record handler nor before-post runs for rows added this way, and views get
    // one rowsReset rather than one per row.
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(ds->recordCount(), 5);
    // The cursor ends on the last added row, 0005, whose QTY is 2, and both rows wait as pending
    // inserts.
    EXPECT_EQ(ds->recNo(), 5);
    EXPECT_EQ(ds->pendingCount(), 2);
    EXPECT_EQ(ds->value("QTY").toInt(), 2);
    ds->applyUpdates();
    EXPECT_EQ(db().scalar("SELECT QTY FROM GOODS WHERE GOODSID = '0004'").toInt(), 7);
    EXPECT_TRUE(db().scalar("SELECT PRICE FROM GOODS WHERE GOODSID = '0005'").isNull());
    // Here the call is made on an Immediate-mode dataset, with the fields taken from ds, and it
    // throws KxError.
    EXPECT_THROW(goods(DataSet::UpdateMode::Immediate)->appendRows(fields, {{"0006", "Lime"}}), KxError);
}

TEST_P(DataSetTest, FieldsKeepTheirPropertiesAndPointersAcrossReopen)
{
    auto ds = goods();
    Field* price = ds->findField("PRICE");
    price->setDisplayLabel("单价");
    price->setVisible(false);
    // Moves NAME to position 0; the order must hold across requery.
    ds->moveField(ds->findField("NAME"), 0);
    // requery keeps the same Field objects, so the saved pointer, label, visibility and order all
    // remain.
    ds->requery();
    EXPECT_EQ(ds->findField("price"), price);
    EXPECT_EQ(price->displayLabel(), "单价");
    EXPECT_FALSE(price->isVisible());
    EXPECT_EQ(ds->field(0)->name().toUpper(), "NAME");
    // Another text without PRICE: the old field stays a valid object that reads nothing.
    ds->close();
    ds->setSql("SELECT GOODSID, NAME FROM GOODS ORDER BY GOODSID");
    ds->open();
    EXPECT_EQ(ds->fieldCount(), 2);
    EXPECT_EQ(ds->findField("PRICE"), nullptr);
    EXPECT_TRUE(price->value().isNull());
    EXPECT_EQ(ds->field(0)->name().toUpper(), "NAME");
}

TEST_P(DataSetTest, TextLongerThanItsColumnIsRefusedOnBothEngines)
{
    // No update mode is set, so the default applies; the try block below notes that this is cached
    // mode.
    db().exec(QStringLiteral("CREATE TABLE T_LEN (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), MEMO TEXT)"));
    DataSet ds(&db());
    ds.setSql(QStringLiteral("SELECT ID, NAME, MEMO FROM T_LEN"));
    ds.setUpdateTable(QStringLiteral("T_LEN"));
    ds.setKeyFields(QStringLiteral("ID"));
    ds.open();
    ds.fieldByName(QStringLiteral("NAME")).setDisplayLabel(QStringLiteral("公司名称"));
    ds.append();
    ds.fieldByName(QStringLiteral("ID")).setValue(1);
    // Ten copies of one character fit VARCHAR(10) on both engines, so the limit counts characters;
    // the 500-character MEMO has no length limit.
    ds.fieldByName(QStringLiteral("NAME")).setValue(QString(10, QChar(0x516C)));   // exactly ten characters
    ds.fieldByName(QStringLiteral("MEMO")).setValue(QString(500, QLatin1Char('m')));
    ds.post();
    ds.edit();
    ds.fieldByName(QStringLiteral("NAME")).setValue(QString(11, QChar(0x516C)));
    // The refusal may come at post or at applyUpdates; either way the message uses the display
    // label and the limit of 10.
    try {
        ds.post();
        ds.applyUpdates();   // written here in cached mode
        FAIL() << "an eleven-character name was written";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("“公司名称”不能多于10个字符，请重新输入"));
    }
    // The table still holds the ten-character name, so nothing of the refused edit was written.
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT NAME FROM T_LEN WHERE ID = 1")).toString(), QString(10, QChar(0x516C)));
}

TEST_P(DataSetTest, TypedReadsAndOldValues)
{
    // An in-memory dataset of defined fields takes any value; reads convert to the type asked for.
    DataSet mem;
    mem.addField("T", FieldType::String);
    mem.addField("F", FieldType::Float);
    mem.open();
    struct Case {
        QVariant stored;
        QString asString;
        double asFloat;
        qlonglong asInteger;
        bool asBool;
        QDate asDate;
    };
    // Text " 2.5 " reads as 2.5 and rounds to integer 3 but is false as a bool; only "1" among the
    // texts is true. A date-time text reads as its date.
    const std::vector<Case> cases = {
        {QVariant(), "", 0.0, 0, false, {}},
        {QString("1"), "1", 1.0, 1, true, {}},
        {QString("0"), "0", 0.0, 0, false, {}},
        {QString(" 2.5 "), " 2.5 ", 2.5, 3, false, {}},
        {2.5, "2.5", 2.5, 3, true, {}},
        {qlonglong(-7), "-7", -7.0, -7, true, {}},
        {QString("2026-01-31"), "2026-01-31", 0.0, 0, false, QDate(2026, 1, 31)},
        {QString("2026-01-31 08:30:00"), "2026-01-31 08:30:00", 0.0, 0, false, QDate(2026, 1, 31)},
        {QDate(2026, 2, 1), "2026-02-01", 0.0, 0, false, QDate(2026, 2, 1)},
    };
    Field& t = mem.fieldByName("t");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        mem.append();
        t.setValue(c.stored);
        EXPECT_EQ(t.asString(), c.asString);
        if (c.stored.typeId() != QMetaType::QString || c.asFloat != 0.0)
            EXPECT_DOUBLE_EQ(t.asFloat(), c.asFloat);
        if (c.asInteger != 0)
            EXPECT_EQ(t.asInteger(), c.asInteger);
        EXPECT_EQ(t.asBool(), c.asBool);
        EXPECT_EQ(t.asDate(), c.asDate);
        // Each case is posted as its own row, so all nine remain, as the count confirms.
        mem.post();
    }
    EXPECT_EQ(mem.recordCount(), int(cases.size()));
    // Typed text becomes a number in a number field.
    mem.append();
    // Text typed into a Float field is stored as a double, and cancel then drops the row.
    mem.fieldByName("F").setValue(QString("12.5"));
    EXPECT_EQ(mem.fieldByName("F").value().typeId(), QMetaType::Double);
    mem.cancel();

    // Old values: as read while editing and until applied; null for a new row.
    auto ds = goods();
    ds->edit();
    ds->fieldByName("NAME").setValue("Changed");
    // oldValue keeps the value as read through the edit and after a cached post; only applyUpdates
    // makes the written value the old one.
    EXPECT_EQ(ds->fieldByName("NAME").oldValue().toString(), "Apple");
    ds->post();
    EXPECT_EQ(ds->fieldByName("NAME").oldValue().toString(), "Apple");
    ds->applyUpdates();
    EXPECT_EQ(ds->fieldByName("NAME").oldValue().toString(), "Changed");
    ds->append();
    ds->fieldByName("NAME").setValue("x");
    // A new row has no old values, so oldValue is null even after a value is typed.
    EXPECT_TRUE(ds->fieldByName("NAME").oldValue().isNull());
    ds->cancel();
}

} // namespace

// Instantiates the parameterised cases over the engines; GetParam() gives the engine in each run.
INSTANTIATE_ENGINES(DataSetTest);
