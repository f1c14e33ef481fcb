// The find-bill dialog: the conditions its pages make, the query it hands back with every typed value
// bound, and the search from a bill window on both engines.
#include "billfixture.h"

#include <QTest>

#include "app/dboperation.h"
#include "app/formregistry.h"
#include "documents/findbill.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

namespace kx::test {
namespace {

using documents::FindConditions;
using documents::FindParty;
using documents::TDLGFrmFINDBILL;

const documents::FindPage& page(int index) { return documents::findPages().at(size_t(index)); }

QString sqlOf(const FindConditions& c, QVariantMap* params = nullptr)
{
    return c.masterSql(QStringLiteral("STORECGRK"), QStringLiteral("LIKE"), params);
}

void put(FindConditions& c, int index, const QString& choice, const QString& text, const FindParty& party = {},
         const QString& from = {}, const QString& to = {})
{
    for (const auto& row : documents::makeConditions(page(index), party, QStringLiteral("STORECGRK"), choice, text, from, to))
        c.put(row);
}

// The empty set still yields "where 1=1", so each later condition is appended as " and …" with no
// special case for the first one.
TEST(FindConditions, BuildsTheMasterQueryWithEveryTypedValueBound)
{
    FindConditions c;
    // The table argument is a stem: masterSql appends "M" for the master table, here STORECGRKM.
    EXPECT_EQ(sqlOf(c), "select *  from  STORECGRKM where 1=1  ORDER BY CODE");

    // A key given twice keeps one row with the later value.
    put(c, 9, "前包含", "A");
    // Page 9 is the bill-number page (Combo9/Edit9 below). The second put carries the same key, so
    // it replaces the "A" row instead of adding one. The text mixes a quote and a percent sign.
    put(c, 9, "包含", "O'B%");
    ASSERT_EQ(c.rows().size(), 1u);
    // The shown column keeps the typed text as typed. The SQL itself only carries a placeholder.
    EXPECT_EQ(c.rows()[0].shown, "like '%O'B%%'");
    QVariantMap p;
    // Parameters are named KXFIND1, KXFIND2, … in row order. ESCAPE '\' makes a backslash in the
    // bound value stop the next % from acting as a wildcard.
    EXPECT_EQ(sqlOf(c, &p), "select *  from  STORECGRKM where 1=1  and code LIKE :KXFIND1 ESCAPE '\\' ORDER BY CODE");
    // Worked: "包含" with "O'B%" escapes the typed % to "\%" and wraps the whole in wildcards,
    // giving "%O'B\%%". The quote stays harmless because it is bound.
    EXPECT_EQ(p.value("KXFIND1").toString(), "%O'B\\%%");

    // Numbers: decimals kept, text read as 0, "任意值" none.
    FindConditions n;
    put(n, 8, ">", "12.5");
    put(n, 17, "=", "abc");
    // "任意值" makes no row, so the detail condition from page 17 still takes KXFIND2.
    put(n, 15, "任意值", "3");
    p.clear();
    // Page 17's condition reaches the detail table through a billid subquery on price*quantity.
    // Page 8 compares the master's SUMAMT directly.
    EXPECT_EQ(sqlOf(n, &p), "select *  from  STORECGRKM where 1=1  and SUMAMT > :KXFIND1 and billid in (select billid "
                            "from STORECGRKD where price*quantity = :KXFIND2) ORDER BY CODE");
    EXPECT_DOUBLE_EQ(p.value("KXFIND1").toDouble(), 12.5);
    // "abc" on a number page binds 0 rather than being refused (see the dialog test further down).
    EXPECT_DOUBLE_EQ(p.value("KXFIND2").toDouble(), 0);

    // Party conditions: the plain dialog tests the bill's own party column, the settlement dialog VENDOR_CLIENT_ID.
    FindConditions plain, sfk;
    // A default FindParty makes the name condition test the bill's own clientid column.
    put(plain, 7, "前包含", "张");
    put(sfk, 7, "前包含", "张", FindParty{"VENDOR_CLIENT_ID", "VENDOR_CLIENT_ID"});
    EXPECT_TRUE(plain.rows()[0].sql.startsWith("clientid in (select clientid from client where name"));
    EXPECT_TRUE(sfk.rows()[0].sql.startsWith("VENDOR_CLIENT_ID in (select clientid from client where name"));

    // Pages that make no condition, and choices that mean "any".
    FindConditions none;
    put(none, 5, "", "6900001");
    put(none, 20, "", "", {}, "2026-01-01", "2026-12-31");
    put(none, 29, "全部", "");
    put(none, 35, "全部", "");
    // An empty text with "前包含" makes no row. A blank entry never narrows the search.
    put(none, 9, "前包含", "");
    EXPECT_TRUE(none.rows().empty());

    // Dates give two rows; yes/no and invoice kinds bind their flag.
    FindConditions d;
    // The date page yields a start row and an end row. These take KXFIND1 and KXFIND2, so the two
    // flag rows bind KXFIND3 and KXFIND4.
    put(d, 10, "", "", {}, "2026-12-01", "2026-12-31");
    put(d, 29, "已记帐", "");
    put(d, 33, "增值税发票", "");
    ASSERT_EQ(d.rows().size(), 4u);
    EXPECT_EQ(d.rows()[0].key, "开单开始日期");
    EXPECT_EQ(d.rows()[1].key, "开单终止日期");
    p.clear();
    sqlOf(d, &p);
    EXPECT_EQ(p.value("KXFIND3").toInt(), 1);
    EXPECT_EQ(p.value("KXFIND4").toInt(), 3);
}

// Fixture for dialog tests. INSTANTIATE_ENGINES at the end runs each TEST_P once per database
// engine.
class FindBill : public BillFixture {
protected:
    // Inserts a master with SUMAMT 100 and YYYYMM fixed at "202612", whatever the date. It also
    // adds one detail line whose ITEMNO is id + "-1", so a test can tell which bill's lines the
    // window shows.
    void bill(const QString& id, const QString& code, const QDate& date, bool posted, const QString& vendor = "00000001")
    {
        db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, SUMAMT) VALUES (?, ?, ?, ?, ?, ?)",
                  {id, code, date, QString("202612"), vendor, 100.0});
        db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT,"
                  " TAXAMT, TAXJIN) VALUES (?, ?, '00000001', '00000001', '00000001', 1, 100, 100, 0, 100, 100, 0)",
                  {id, id + "-1"});
        // The flag alone: these bills need no stock.
        if (posted)
            db().exec("UPDATE STORECGRKM SET FLAGPOST = 1 WHERE BILLID = ?", {id});
    }
    // Answers the next find dialog with `steps` and "查找".
    void answer(const std::function<void(TDLGFrmFINDBILL&)>& steps)
    {
        // The lambda copies steps because it is run later, when the window opens its modal find
        // dialog. The test captures used inside steps must still be alive when the next click runs
        // it.
        dialogAnswer = [steps](QDialog& d) {
            // A reference dynamic_cast throws std::bad_cast if a different dialog arrives, which
            // fails the test instead of clicking the wrong buttons.
            auto& f = dynamic_cast<TDLGFrmFINDBILL&>(d);
            steps(f);
            f.findChild<QPushButton*>("Button5")->click();
            return f.result();
        };
    }
    // The item must match exactly once. The ASSERT only leaves this helper, so the calling test
    // carries on after a miss. Calling ListBox1Click switches the page and collects the page being
    // left.
    static void choose(TDLGFrmFINDBILL& f, const char* item)
    {
        auto* list = f.findChild<QListWidget*>("ListBox1");
        const auto found = list->findItems(QString::fromUtf8(item), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << item;
        f.ListBox1Click(found[0]->text());
    }
    // Walks qryMaster from record 1 to recordCount. The cursor is left on the last record, which
    // the detail query then follows.
    QStringList codes()
    {
        QStringList out;
        DataSet* m = form->qryMaster;
        for (int r = 1; r <= m->recordCount(); ++r) {
            m->moveTo(r);
            out << m->value("CODE").toString();
        }
        return out;
    }
};

TEST_P(FindBill, FindButtonOpensTheKindsDialogAndTheWindowShowsTheResult)
{
    bill("B1", "RK-A1", QDate(2025, 3, 1), true);
    bill("B2", "RK-B2", QDate(2026, 12, 5), false);
    bill("B3", "O'B-3", QDate(2026, 12, 6), true);
    open("FormStoreDouble");
    QStringList offered;
    // The lambda captures offered by reference. It runs inside click() further down, not at this
    // line.
    answer([&](TDLGFrmFINDBILL& f) {
        for (int i = 0; i < f.findChild<QListWidget*>("ListBox1")->count(); ++i)
            offered << f.findChild<QListWidget*>("ListBox1")->item(i)->text();
        EXPECT_EQ(f.windowTitle(), "查找单据");
        choose(f, "单号");
        f.findChild<QComboBox*>("Combo9")->setCurrentText("包含");
        f.findChild<QLineEdit*>("Edit9")->setText("'B");
        choose(f, "单据状态"); // leaving the page collects it
        f.findChild<QComboBox*>("Combo29")->setCurrentText("已记帐");
    });
    click("ToolButtonSearch");
    // A purchase receipt window offers the vendor name but not the client name.
    EXPECT_TRUE(offered.contains("供应商名称"));
    EXPECT_FALSE(offered.contains("客户名称"));
    // Only O'B-3 contains "'B" (with the quote) and is posted. RK-B2 has no quote, and RK-A1 has
    // neither.
    EXPECT_EQ(codes(), QStringList{"O'B-3"});
    EXPECT_EQ(form->qryDetail->value("ITEMNO").toString(), "B3-1");
    // The typed fragment appears only in the bound parameters, never in the window's stored find
    // statement.
    EXPECT_FALSE(form->DBOperation1->qryMasterSQLFIND.contains("'B"));

    // Every period, ordered by number; choosing a bill in the list shows its lines.
    answer([](TDLGFrmFINDBILL&) {});
    click("ToolButtonSearch");
    // The order is by CODE, and "O'B-3" sorts before "RK-…" because 'O' precedes 'R'.
    EXPECT_EQ(codes(), (QStringList{"O'B-3", "RK-A1", "RK-B2"}));
    // Record 2 is RK-A1, bill B1. The detail query follows the master cursor.
    form->qryMaster->moveTo(2);
    EXPECT_EQ(form->qryDetail->value("ITEMNO").toString(), "B1-1");
}

// A search in a window holding a long month of bills: the month's list is dropped for the found bills'
// first packet, which holds the plain statement's first page, and a search after the bills changed shows
// the change, also once the dropped list has been freed while the program waited.
TEST_P(FindBill, ASearchReplacingALongListShowsThePlainPageAndLaterChanges)
{
    // Creates 2500 bills RK-10001…RK-12500 with FLAGPOST = i % 2. The odd numbers are posted, so
    // the first posted code is RK-10001.
    db().exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2500) "
              "INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID, SUMAMT, FLAGPOST) "
              "SELECT 'L' || (10000 + i), 'RK-' || (10000 + i), ?, '202612', '00000001', i, i % 2 FROM n",
              {QDate(2026, 12, 5)});
    open("FormStoreDouble");
    const auto posted = [](TDLGFrmFINDBILL& f) {
        choose(f, "单据状态");
        f.findChild<QComboBox*>("Combo29")->setCurrentText("已记帐");
    };
    // Reads the first kFindPacket rows with valueAt without moving the cursor. Equality with
    // plainPage's 100 codes therefore requires exactly those 100 rows at the top.
    const auto page = [this] {
        QStringList out;
        const Field* code = &form->qryMaster->fieldByName("CODE");
        for (int r = 0; r < form->qryMaster->recordCount() && r < form->kFindPacket; ++r)
            out << form->qryMaster->valueAt(r, code).toString();
        return out;
    };
    // Runs the same filter directly on the database as the reference for the window's first page.
    const auto plainPage = [this] {
        QStringList out;
        for (const auto& row : db().query("SELECT CODE FROM STORECGRKM WHERE FLAGPOST = 1 ORDER BY CODE LIMIT 100").rows)
            out << row.value(0).toString();
        return out;
    };
    answer(posted);
    click("ToolButtonSearch");
    const QStringList first = plainPage();
    ASSERT_EQ(first.size(), 100);
    EXPECT_EQ(page(), first);
    EXPECT_EQ(form->qryMaster->value("CODE").toString(), "RK-10001");

    // Lets queued events run between the two searches before the data changes.
    QTest::qWait(20);
    // After these two updates RK-10001 is no longer posted and RK-10002 (i = 2, unposted until
    // now) is posted with SUMAMT 7, so RK-10002 must lead the list.
    db().exec("UPDATE STORECGRKM SET FLAGPOST = 0 WHERE CODE = 'RK-10001'");
    db().exec("UPDATE STORECGRKM SET FLAGPOST = 1, SUMAMT = 7 WHERE CODE = 'RK-10002'");
    answer(posted);
    click("ToolButtonSearch");
    const QStringList second = plainPage();
    EXPECT_EQ(second.first(), "RK-10002");
    EXPECT_EQ(page(), second);
    EXPECT_EQ(form->qryMaster->value("CODE").toString(), "RK-10002");
    // SUMAMT 7 shows the row was read again after the update.
    EXPECT_DOUBLE_EQ(form->qryMaster->value("SUMAMT").toDouble(), 7);
}

TEST_P(FindBill, ACollectedConditionIsChangedOrRemovedOnItsOwn)
{
    bill("B1", "RK1", QDate(2026, 12, 1), true);
    bill("B2", "RK2", QDate(2026, 12, 5), false);
    bill("B3", "XX3", QDate(2026, 12, 6), true);
    open("FormStoreDouble");
    QStringList seen;
    // Reads the collected-conditions table as "key=shown" for each row, in table order.
    const auto rows = [](TDLGFrmFINDBILL& f) {
        QStringList out;
        auto* t = f.findChild<QTableWidget*>("VLE1");
        for (int r = 0; r < t->rowCount(); ++r)
            out << t->item(r, 0)->text() + "=" + t->item(r, 1)->text();
        return out;
    };
    answer([&](TDLGFrmFINDBILL& f) {
        choose(f, "单号");
        f.findChild<QLineEdit*>("Edit9")->setText("RK");
        choose(f, "单据状态");
        f.findChild<QComboBox*>("Combo29")->setCurrentText("已记帐");
        // Choosing 备注 collects the state page. The 备注 page itself adds nothing, so seen[0] holds
        // two rows.
        choose(f, "备注");
        seen << rows(f).join("|");
        // The number condition is changed through its page and keeps its place in the list.
        f.editRow(0);
        EXPECT_EQ(f.currentPage(), 9);
        EXPECT_EQ(f.findChild<QLineEdit*>("Edit9")->text(), "RK");
        f.findChild<QComboBox*>("Combo9")->setCurrentText("包含");
        f.findChild<QLineEdit*>("Edit9")->setText("X");
        // Collecting again replaces the row by key in its old position, so 单号 stays first in
        // seen[1].
        f.collectPage();
        seen << rows(f).join("|");
        // The state condition goes, with the Delete key; the other stays.
        auto* t = f.findChild<QTableWidget*>("VLE1");
        t->setCurrentCell(1, 0);
        QTest::keyClick(t, Qt::Key_Delete);
        seen << rows(f).join("|");
        // No row is typed or added by hand.
        EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    });
    click("ToolButtonSearch");
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[0], "单号=like 'RK%'|单据状态=='1'");
    EXPECT_EQ(seen[1], "单号=like '%X%'|单据状态=='1'");
    EXPECT_EQ(seen[2], "单号=like '%X%'");
    // With only '%X%' left, RK1 and RK2 drop out and the state filter no longer applies.
    EXPECT_EQ(codes(), QStringList{"XX3"});
}

// The dialog of a window's second search stands as new: no condition, entry or answer of the first is left.
TEST_P(FindBill, ASecondSearchStartsFromANewDialog)
{
    bill("B1", "RK1", QDate(2026, 12, 1), true);
    bill("B2", "RK2", QDate(2026, 12, 5), false);
    open("FormStoreDouble");
    answer([](TDLGFrmFINDBILL& f) {
        choose(f, "单号");
        f.findChild<QComboBox*>("Combo9")->setCurrentText("包含");
        f.findChild<QLineEdit*>("Edit9")->setText("K1");
        choose(f, "单据状态");
        f.findChild<QComboBox*>("Combo29")->setCurrentText("已记帐");
        choose(f, "开单日期");
        f.findChild<QDateEdit*>("DateFrom10")->setDate(QDate(2026, 11, 1));
        // The date page is collected explicitly because no other page is chosen after it. DateTo10
        // keeps its default.
        f.collectPage();
    });
    click("ToolButtonSearch");
    // RK1 alone contains "K1", is posted and is dated on or after 2026-11-01.
    EXPECT_EQ(codes(), QStringList{"RK1"});

    const QDate today = QDate::currentDate();
    QStringList seen;
    answer([&](TDLGFrmFINDBILL& f) {
        // QDialog::Rejected is 0, so the dialog starts with no result left over from the first
        // search.
        EXPECT_EQ(f.result(), 0);
        EXPECT_EQ(f.currentPage(), 0);
        EXPECT_EQ(f.findChild<QTableWidget*>("VLE1")->rowCount(), 0);
        EXPECT_EQ(f.findChild<QLineEdit*>("EditTableName")->text(), "STORECGRK");
        // DateFrom10 may not exist before its page is built, hence the null check.
        if (auto* from = f.findChild<QDateEdit*>("DateFrom10"))
            EXPECT_EQ(from->date(), today);
        choose(f, "单号");
        seen << f.findChild<QComboBox*>("Combo9")->currentText() << f.findChild<QLineEdit*>("Edit9")->text();
        choose(f, "单据状态");
        seen << f.findChild<QComboBox*>("Combo29")->currentText();
    });
    click("ToolButtonSearch");
    // The second dialog shows the defaults again: "前包含", an empty entry and "全部".
    EXPECT_EQ(seen, (QStringList{"前包含", "", "全部"}));
    EXPECT_EQ(codes(), (QStringList{"RK1", "RK2"}));
}

TEST_P(FindBill, AFigureTheBooksCannotHoldIsRefusedAndOtherTextReadsAsZero)
{
    bill("B1", "RK1", QDate(2026, 12, 1), true);
    open("FormStoreDouble");
    QStringList seen;
    answer([&](TDLGFrmFINDBILL& f) {
        choose(f, "总金额");
        f.findChild<QComboBox*>("Combo8")->setCurrentText("=");
        auto* edit = f.findChild<QLineEdit*>("Edit8");
        auto* t = f.findChild<QTableWidget*>("VLE1");
        for (const char* typed : {"NaN", "inf", "1e308"}) {
            // Messages are cleared so shown() reports only this attempt's message.
            services.messages->clear();
            edit->setText(typed);
            f.collectPage();
            seen << shown();
            // A refused figure adds no row and leaves the text for correction.
            EXPECT_EQ(t->rowCount(), 0) << typed;
            EXPECT_EQ(edit->text(), typed);
        }
        edit->setText("abc");
        f.collectPage();
        // Text that is no number is rewritten to "0" in the entry and collected as "=0".
        EXPECT_EQ(edit->text(), "0");
        ASSERT_EQ(t->rowCount(), 1);
        EXPECT_EQ(t->item(0, 1)->text(), "=0");
    });
    click("ToolButtonSearch");
    EXPECT_EQ(seen, (QStringList{"“总金额”的“NaN”不是有效的数字", "“总金额”的“inf”不是有效的数字",
                                 "“总金额”的“1e308”超出允许的范围（绝对值不能超过90000000000000）"}));
}

TEST_P(FindBill, DatesVendorsAndClearing)
{
    bill("B1", "RK1", QDate(2026, 11, 30), true);
    bill("B2", "RK2", QDate(2026, 12, 5), true);
    bill("B3", "RK3", QDate(2026, 12, 31), true, "00000002");
    open("FormStoreDouble");
    answer([](TDLGFrmFINDBILL& f) {
        choose(f, "开单日期");
        f.findChild<QDateEdit*>("DateFrom10")->setDate(QDate(2026, 12, 1));
        f.findChild<QDateEdit*>("DateTo10")->setDate(QDate(2026, 12, 31));
        f.collectPage();
    });
    click("ToolButtonSearch");
    // RK1 (2026-11-30) falls before the range; 2026-12-31 is included.
    EXPECT_EQ(codes(), (QStringList{"RK2", "RK3"}));

    const QString vendor3 = scalar("SELECT NAME FROM VENDOR WHERE VENDORID = '00000002'").toString();
    answer([&](TDLGFrmFINDBILL& f) {
        choose(f, "供应商名称");
        // Only the first two characters of vendor 00000002's name are typed. In this data they
        // match RK3 alone.
        f.findChild<QLineEdit*>("Edit26")->setText(vendor3.left(2));
        choose(f, "开单日期");
        f.findChild<QDateEdit*>("DateFrom10")->setDate(QDate(2026, 12, 2));
        f.findChild<QDateEdit*>("DateTo10")->setDate(QDate(2026, 12, 1));
        f.collectPage(); // refused: start after end
        // The refused date page adds nothing, so only the vendor row remains. The search then runs
        // with it, and the refusal message stays visible.
        EXPECT_EQ(f.findChild<QTableWidget*>("VLE1")->rowCount(), 1);
    });
    click("ToolButtonSearch");
    EXPECT_EQ(shown(), "开始日期不能大于终止日期");
    EXPECT_EQ(codes(), QStringList{"RK3"});

    // "清除" after a filled page, then "查找": no condition.
    answer([](TDLGFrmFINDBILL& f) {
        choose(f, "单号");
        f.findChild<QLineEdit*>("Edit9")->setText("RK1");
        // Button3 clears the dialog before the helper clicks Button5, so the search carries no
        // condition.
        f.findChild<QPushButton*>("Button3")->click();
    });
    click("ToolButtonSearch");
    EXPECT_EQ(codes().size(), 3);

    // "取消" leaves the window as it was.
    dialogAnswer = [](QDialog& d) {
        d.findChild<QPushButton*>("Button4")->click();
        return d.result();
    };
    click("ToolButtonSearch");
    EXPECT_EQ(codes().size(), 3);
}

// Every item the catalogue offers for a kind runs against that kind's tables (with both dialogs'
// party columns where the kind is a settlement bill).
TEST_P(FindBill, EveryOfferedItemRunsOnItsKind)
{
    // Each STORE… column of BillSeeAbout is a master table name. A row with 1 in it means the
    // catalogue offers that row's page for that kind.
    const QStringList tables = db().dialect().columns(db(), "BillSeeAbout");
    const RowSet items = db().query("SELECT * FROM BillSeeAbout ORDER BY SunXu");
    int ran = 0;
    for (const QString& column : tables) {
        if (!column.toUpper().startsWith("STORE"))
            continue;
        const QString master = column.toUpper();
        const bool settlement = master == "STOREXSSKM" || master == "STORECGFKM" || master == "STOREXSFPM" || master == "STORECGFPM";
        const FindParty party = settlement ? FindParty{"VENDOR_CLIENT_ID", "VENDOR_CLIENT_ID"} : FindParty{};
        // Drops the trailing M to get the stem that masterSql expects.
        const QString stem = master.chopped(1);
        for (int r = 0; r < items.size(); ++r) {
            if (items.value(r, column).toInt() != 1)
                continue;
            const auto& p = page(items.value(r, "PageControl").toInt());
            FindConditions c;
            // Every choice is fed to each page. Rows put under a key already present replace it,
            // so for each key the last choice that makes a row is the one that stands.
            const QStringList choices{"包含", ">", "是", "已记帐", "已开发票", "普通发票"};
            for (const QString& choice : choices)
                for (const auto& row : documents::makeConditions(p, party, stem, choice, "1", "2026-01-01", "2026-12-31"))
                    c.put(row);
            QVariantMap params;
            // The engine's own LIKE operator is used here instead of the fixed one in sqlOf.
            const QString sql = c.masterSql(stem, db().dialect().likeOp(), &params);
            // Only checks that the statement runs on this engine, not what it returns.
            EXPECT_NO_THROW(db().query(sql, params)) << master.toStdString() << " " << items.value(r, "str").toString().toStdString();
            ++ran;
        }
    }
    // The lower bound makes sure the loops really ran over the catalogue.
    EXPECT_GT(ran, 100);
}

// The settlement windows open their own dialog, whose party conditions test VENDOR_CLIENT_ID.
TEST_P(FindBill, SettlementWindowFindsByTheClientsName)
{
    const QString client = scalar("SELECT NAME FROM CLIENT WHERE CLIENTID = '00000001'").toString();
    // Two settlement bills for two different clients. Only S1 should match the first client's full
    // name.
    for (const auto& [id, party] : {std::pair{"S1", "00000001"}, std::pair{"S2", "00000002"}})
        db().exec("INSERT INTO STOREXSSKM (BILLID, CODE, BILLDATE, YYYYMM, VENDOR_CLIENT_ID, AMT) VALUES (?, ?, ?, '202612', ?, 10)",
                  {QString(id), QString("SK-") + id, QDate(2026, 12, 3), QString(party)});
    // Created through the registry rather than open(), and owned by the unique_ptr, which deletes
    // it when the test ends.
    QWidget* w = FormRegistry::instance().create("FormXSSKBILL");
    std::unique_ptr<QWidget> window(w);
    auto* root = dynamic_cast<documents::TFormDoubleTableROOT*>(w);
    ASSERT_NE(root, nullptr);
    w->show();
    const char* dialogClass = nullptr;
    dialogAnswer = [&](QDialog& d) {
        dialogClass = d.metaObject()->className();
        auto& f = dynamic_cast<TDLGFrmFINDBILL&>(d);
        choose(f, "客户名称");
        // Edit7 belongs to the client-name page. In this dialog its condition tests
        // VENDOR_CLIENT_ID.
        f.findChild<QLineEdit*>("Edit7")->setText(client);
        f.findChild<QPushButton*>("Button5")->click();
        return f.result();
    };
    w->findChild<QAbstractButton*>("ToolButtonSearch")->click();
    // The settlement window opens the _SFK subclass of the find dialog.
    EXPECT_STREQ(dialogClass, "kx::documents::TDLGFrmFINDBILL_SFK");
    ASSERT_EQ(root->qryMaster->recordCount(), 1) << shown().toStdString();
    EXPECT_EQ(root->qryMaster->value("BILLID").toString(), "S1");
    // The flag is cleared before the unique_ptr destroys the window.
    root->DBOperation1->NeedSaveFlag = false;
}

INSTANTIATE_ENGINES(FindBill);

} // namespace
} // namespace kx::test
