/*
 * Exercises the pick-list dialogs and the Pick helpers against a fixed set of vendors, areas,
 * stores and goods units. Each test either builds a PickListDialog directly or installs a pick
 * runner in place of the modal run. The runner reads or selects dialog rows and returns the dialog
 * result. The helper then writes the chosen key into the caller's dataset or refuses.
 */
#include "app/picklists.h"
#include "common/accountset.h"
#include "data/dataset.h"
#include "widgets/listviews.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

using namespace kx;

namespace {

// SetUp empties the six tables the lists read and refills them, so every count and order below is
// fixed.
class PickLists : public kx::test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        for (const char* t : {"VENDOR", "CLIENT", "AREA", "AREATREE", "STORE", "GOODSUNIT"})
            db().exec(QStringLiteral("DELETE FROM %1").arg(QString::fromLatin1(t)));
        // V1 carries the code the vendor list never shows. V2's code holds a percent sign and its
        // name a quote, to show that filters take text literally.
        const char* vendors[][4] = {{"V1", "ZGRKCODE", "暂估", "A1"}, {"V2", "V-100%", "华南'贸易", "A2"},
                                    {"V3", "V-1000", "华北商行", "A1"}, {"V4", "X-9", "上海公司", "A3"}};
        for (const auto& v : vendors)
            db().exec(QStringLiteral("INSERT INTO VENDOR (VENDORID, CODE, NAME, AREAID) VALUES (?, ?, ?, ?)"),
                      {QString::fromUtf8(v[0]), QString::fromUtf8(v[1]), QString::fromUtf8(v[2]), QString::fromUtf8(v[3])});
        // A1 > A2; A3 alone.
        db().exec(QStringLiteral("INSERT INTO AREA (LCODE, NAME, PREVNO, LONGNAME) VALUES ('A1', '华', '0000', '华'), "
                                 "('A2', '华南', 'A1', '华-华南'), ('A3', '华东', '0000', '华东'), ('A4', '空', '0000', '空')"));
        // Each area is listed under itself and under every ancestor, so A1 reaches A1 and A2,
        // while A4 reaches only itself and has no vendor.
        db().exec(QStringLiteral("INSERT INTO AREATREE (INDIRECT_NO, SELF_NO) VALUES ('A1','A1'), ('A1','A2'), ('A2','A2'), "
                                 "('A3','A3'), ('A4','A4')"));
        // S2 is inserted first, so the list's order by CODE, not insertion order, decides what row
        // 1 is.
        db().exec(QStringLiteral("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('S2', '02', '二号仓'), ('S1', '01', '一号仓')"));
        // U3 has rate 0 and shares type 4 with U4; G2's unit must not appear in a G1 list.
        db().exec(QStringLiteral("INSERT INTO GOODSUNIT (GOODSID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES "
                                 "('G1', 'U1', 1, '个', 1), ('G1', 'U2', 2, '箱', 12), ('G1', 'U3', 4, '托', 0), "
                                 "('G1', 'U4', 4, '包', 5), ('G2', 'U5', 1, '只', 1)"));
    }
    void TearDown() override
    {
        // Resets the runner so a stub from one test cannot answer another test's dialog.
        setPickRunner({});
        AccountSetTest::TearDown();
    }
    static QStringList codes(const PickListDialog& d, const char* col = "CODE")
    {
        QStringList out;
        for (int r = 0; r < d.rows().size(); ++r)
            out << d.rows().value(r, QString::fromLatin1(col)).toString();
        return out;
    }
    // A caller's record: one new row of a scratch dataset.
    std::unique_ptr<DataSet> scratchRow()
    {
        auto ds = std::make_unique<DataSet>(&db());
        // WHERE 1=0 opens the dataset empty, and the alias gives the row a KEYFIELD field for the
        // pickers to write.
        ds->setSql(QStringLiteral("SELECT STOREID, CODE, STORENAME AS KEYFIELD FROM STORE WHERE 1=0"));
        ds->open();
        ds->append();
        return ds;
    }
};

} // namespace

TEST_P(PickLists, VendorListFiltersLiterallyAndNeverShowsTheReservedVendor)
{
    PickListDialog d(db(), PickKind::Vendor);
    EXPECT_EQ(d.objectName(), QStringLiteral("TDlgFrmVENDOR"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("请选择供应商"));
    // V1 is left out and the rest are ordered by code; row 0 is V2, whose area A2 shows its
    // LONGNAME.
    EXPECT_EQ(codes(d), (QStringList{"V-100%", "V-1000", "X-9"}));
    EXPECT_EQ(d.rows().value(0, QStringLiteral("AREAName")).toString(), QStringLiteral("华-华南"));

    struct Case {
        const char* code;
        const char* name;
        QStringList expected;
    };
    const Case cases[] = {
        {"ZGRK", "", {}},                                  // only the reserved vendor matches
        {"100%", "", {"V-100%"}},                          // % is a character, not a wildcard
        {"v-1", "", {"V-100%", "V-1000"}},                 // without regard to case
        {"", "南'贸", {"V-100%"}},                          // a quote is just a character
        {"X-9", "华北", {"V-1000"}},                        // the name filter wins
    };
    for (const Case& c : cases) {
        d.codeEdit()->setText(QString::fromUtf8(c.code));
        d.nameEdit()->setText(QString::fromUtf8(c.name));
        d.findChild<QPushButton*>(QStringLiteral("Button2"))->click();
        EXPECT_EQ(codes(d), c.expected) << c.code << " / " << c.name;
    }
    // The last case left only V-1000 in the list.
    d.codeEdit()->clear();
    d.nameEdit()->clear();
    d.applyFilter();   // both empty: the list stays
    EXPECT_EQ(codes(d), (QStringList{"V-1000"}));
}

TEST_P(PickLists, AreaShowsPartiesOfItsSubtree)
{
    PickListDialog d(db(), PickKind::Vendor);
    // V3 lies in A1 and V2 in A2 below it; V1 is in A1 too but stays hidden.
    d.showArea(QStringLiteral("A1"));
    EXPECT_EQ(codes(d), (QStringList{"V-100%", "V-1000"}));
    d.showArea(QStringLiteral("A2"));
    EXPECT_EQ(codes(d), (QStringList{"V-100%"}));
    d.showArea(QStringLiteral("A4"));
    EXPECT_TRUE(codes(d).isEmpty());
    EXPECT_TRUE(d.chosenKey().isNull());
}

TEST_P(PickLists, ChoosingWritesTheKeyIntoTheCallersRowAndAnEmptyListDropsIt)
{
    auto ds = scratchRow();
    setPickRunner([](PickListDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("请选择仓库"));
        d.setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(PickStore(db(), *ds, QStringLiteral("KEYFIELD")));
    EXPECT_EQ(ds->value(QStringLiteral("KEYFIELD")).toString(), QStringLiteral("S2"));   // ordered by code: 01, 02
    // The key is written into the pending row without posting it, so the dataset stays in Insert.
    EXPECT_EQ(ds->state(), DataSet::State::Insert);

    setPickRunner([](PickListDialog&) { return int(QDialog::Rejected); });
    ds->setValue(QStringLiteral("KEYFIELD"), QStringLiteral("keep"));
    EXPECT_FALSE(PickStore(db(), *ds, QStringLiteral("KEYFIELD")));
    EXPECT_EQ(ds->value(QStringLiteral("KEYFIELD")).toString(), QStringLiteral("keep"));

    // With BUMEN empty, the department list has no rows, so even an accepted dialog has nothing to
    // choose.
    db().exec(QStringLiteral("DELETE FROM BUMEN"));
    setPickRunner([](PickListDialog&) { return int(QDialog::Accepted); });
    EXPECT_FALSE(SelectDepartment(db(), *ds, QStringLiteral("KEYFIELD")));
    // The pending appended row is cancelled, leaving Browse and no records.
    EXPECT_EQ(ds->state(), DataSet::State::Browse);
    EXPECT_EQ(ds->recordCount(), 0);
}

TEST_P(PickLists, UnitListShowsTheGoodsUnitsWithARateAndTheirKind)
{
    auto ds = std::make_unique<DataSet>(&db());
    ds->setSql(QStringLiteral("SELECT GOODSID, UNITID FROM GOODSUNIT WHERE GOODSID = 'G1' AND UNITID = 'U1'"));
    ds->open();
    QStringList shown, kinds;
    setPickRunner([&](PickListDialog& d) {
        shown = codes(d, "UNITID");
        kinds = codes(d, "UNITTYPEName");
        d.setCurrentRow(1);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(PickGoodsUnit(db(), *ds, QStringLiteral("UNITID")));
    // U3 is left out for its zero rate and U5 for belonging to G2.
    EXPECT_EQ(shown, (QStringList{"U1", "U2", "U4"}));
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("基本单位"), QStringLiteral("辅助单位1"), QString()}));
    // Writing U2 into an already browsed record moves the dataset to Edit.
    EXPECT_EQ(ds->state(), DataSet::State::Edit);
    EXPECT_EQ(ds->value(QStringLiteral("UNITID")).toString(), QStringLiteral("U2"));
}

// Instantiates the parameterized tests above; without it gtest reports them uninstantiated and
// none run.
INSTANTIATE_ENGINES(PickLists);
