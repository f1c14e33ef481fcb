/*
 * Exercises TAccessDB on a bill made of two cached datasets, a KXBILL master and its KXBILLITEM
 * lines linked by BILLID, handed over through SetupMasterDetail. Each test types a bill with
 * typeBill, then calls SaveBill, DeleteMasterDetail or one of the single-record wrappers. It then
 * checks table counts, transaction state, pending changes and the boxes recorded in sd.messages.
 * The UNIQUE constraint on CODE and the CHECK on QTY are the two ways a save is made to fail, and
 * a second connection supplies the clashing number. INSTANTIATE_ENGINES runs every test once per
 * database engine.
 */
#include "app/accessdb.h"
#include "data/dataset.h"

#include "common/fakes.h"
#include "common/testdb.h"

#include <gtest/gtest.h>

using namespace kx;
using kx::test::EngineTest;
using kx::test::ServiceDoubles;

namespace {

// Exact text of the Retry/Cancel question SaveBill asks when a duplicate bill number keeps
// failing; questions() counts it among the recorded boxes, and the retry test compares each
// RetryCancel request against it.
const QString kDuplicateQuestion = QStringLiteral("此单据号已被其他用户站用，是否继续存盘");

// A bill: a master row and its lines, each a dataset writing to its own table.
class BillSave : public EngineTest {
protected:
    // Installs the service doubles for the test's duration: sd.messages records every box shown,
    // and its onShow callback scripts the answer a box gets.
    ServiceDoubles sd;
    DataSet master, detail;
    TAccessDB access;

    void SetUp() override
    {
        EngineTest::SetUp();
        // CODE is UNIQUE so that a second bill with the same number makes the master insert fail,
        // which is how the duplicate-number retries are provoked.
        db().exec(QStringLiteral("CREATE TABLE KXBILL (BILLID VARCHAR(20) NOT NULL PRIMARY KEY, "
                                 "CODE VARCHAR(30) NOT NULL UNIQUE, AMT DOUBLE PRECISION)"));
        // The CHECK (QTY > 0) lets a test fail only the detail insert by typing a quantity of -1,
        // after the master row has already gone out in the same save.
        db().exec(QStringLiteral("CREATE TABLE KXBILLITEM (ITEMNO VARCHAR(20) NOT NULL PRIMARY KEY, "
                                 "BILLID VARCHAR(20) NOT NULL, QTY DOUBLE PRECISION CHECK (QTY > 0))"));
        // Both datasets use cached updates, so nothing reaches the tables until a save applies
        // them; this is what lets a failed save leave the typed rows pending.
        setUp(master, "SELECT * FROM KXBILL WHERE BILLID = :BILLID", "KXBILL", "BILLID");
        setUp(detail, "SELECT * FROM KXBILLITEM WHERE BILLID = :BILLID ORDER BY ITEMNO", "KXBILLITEM", "ITEMNO");
        // Bill B1 does not exist yet, so the master opens empty and typeBill appends B1 as a new
        // bill.
        master.setParam(QStringLiteral("BILLID"), QStringLiteral("B1"));
        master.open();
        // The lines follow the bill, as in a bill window.
        detail.setMasterLink(&master, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
        detail.open();
        // The master key BILLID, the detail key ITEMNO and 4 are passed here; the retry test shows
        // four error boxes before the first duplicate question.
        access.SetupMasterDetail(&master, &detail, &db(), QStringLiteral("BILLID"), QStringLiteral("ITEMNO"),
                                 QString(), 4);
    }

    void setUp(DataSet& ds, const char* sql, const char* table, const char* key)
    {
        ds.setConnection(&db());
        ds.setSql(QString::fromLatin1(sql));
        ds.setUpdateTable(QString::fromLatin1(table));
        ds.setKeyFields(QString::fromLatin1(key));
        // Cached mode is the default for both datasets; the delete test switches to Immediate
        // itself.
        ds.setUpdateMode(DataSet::UpdateMode::Cached);
    }

    // The operator types a new bill with two lines; the second line's quantity is given.
    void typeBill(const QString& code, double secondQty)
    {
        // The master row is posted before the lines are appended so that the lines have a posted
        // bill to follow through the master link.
        master.append();
        master.setValue(QStringLiteral("BILLID"), QStringLiteral("B1"));
        master.setValue(QStringLiteral("CODE"), code);
        master.setValue(QStringLiteral("AMT"), 30.5);
        master.post();
        // The first line always has quantity 3; with secondQty 2 the saved lines sum to 5, and -1
        // breaks the CHECK on QTY.
        const double qty[] = {3, secondQty};
        for (int i = 0; i < 2; ++i) {
            detail.append();
            detail.setValue(QStringLiteral("ITEMNO"), QStringLiteral("I%1").arg(i + 1));
            detail.setValue(QStringLiteral("BILLID"), QStringLiteral("B1"));
            detail.setValue(QStringLiteral("QTY"), qty[i]);
        }
        // The second line is still being edited when the operator saves.
    }

    // Concatenates the table name into the SQL, so it is only called with literal names.
    int count(const char* table) { return db().scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(); }

    // Another workstation saved a bill with this number a moment ago.
    void otherOperatorSaved(const QString& code)
    {
        // A separate connection acts as the other workstation; its bill has BILLID B0, so only
        // CODE clashes with the typed B1.
        auto other = scratch().connect();
        other->exec(QStringLiteral("INSERT INTO KXBILL (BILLID, CODE, AMT) VALUES ('B0', ?, 1)"), {code});
    }

    // Counts only boxes with the Error icon, so questions and information boxes do not affect the
    // retry arithmetic.
    int errorBoxes() const { return sd.messages->count(BoxIcon::Error); }
    int questions() const { return int(sd.messages->texts().count(kDuplicateQuestion)); }
};

} // namespace

TEST_P(BillSave, MasterAndDetailCommitTogether)
{
    typeBill(QStringLiteral("RK-2004-07-0001"), 2);
    EXPECT_TRUE(access.SaveBill());
    // A successful save must close its own transaction; the last part of the test depends on a
    // transaction already being open.
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count("KXBILL"), 1);
    EXPECT_EQ(count("KXBILLITEM"), 2);
    EXPECT_FALSE(master.hasPendingChanges());
    EXPECT_FALSE(detail.hasPendingChanges());
    EXPECT_TRUE(sd.messages->shown.isEmpty());
    // Saving must not leave the data-aware controls disabled.
    EXPECT_FALSE(master.controlsDisabled() || detail.controlsDisabled());

    // Saving again sends nothing and still succeeds.
    EXPECT_TRUE(access.SaveBill());
    EXPECT_EQ(count("KXBILLITEM"), 2);

    // A save cannot start inside a transaction someone else left open.
    db().begin();
    detail.edit();
    detail.setValue(QStringLiteral("QTY"), 9.0);
    // The save refuses to start because db().begin() left a transaction open. The edited line
    // stays pending and survives the rollback.
    EXPECT_FALSE(access.SaveBill());
    db().rollback();
    EXPECT_TRUE(detail.hasPendingChanges());
}

TEST_P(BillSave, FailedDetailRollsBackTheMasterAndKeepsWhatWasTyped)
{
    typeBill(QStringLiteral("RK-2004-07-0001"), -1);
    // With QTY -1 the detail insert fails. The whole save rolls back, so the already-sent master
    // row is gone as well.
    EXPECT_FALSE(access.SaveBill());
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(count("KXBILL"), 0);
    EXPECT_EQ(count("KXBILLITEM"), 0);
    ASSERT_EQ(errorBoxes(), 1);
    // The single error box names the error class at the end of its text, and no duplicate question
    // is asked for this kind of failure.
    EXPECT_TRUE(sd.messages->shown[0].text.endsWith(QStringLiteral(" EDatabaseError")));
    EXPECT_EQ(questions(), 0);

    // Nothing typed is lost: correct the line and save again.
    EXPECT_TRUE(master.hasPendingChanges());
    EXPECT_TRUE(detail.hasPendingChanges());
    EXPECT_EQ(detail.recordCount(), 2);
    // The current detail row is the second line (the last one appended), so this fixes the bad
    // quantity: 3 + 2 gives the SUM of 5 checked below.
    detail.edit();
    detail.setValue(QStringLiteral("QTY"), 2.0);
    EXPECT_TRUE(access.SaveBill());
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT CODE FROM KXBILL")).toString(), QStringLiteral("RK-2004-07-0001"));
    EXPECT_EQ(db().scalar(QStringLiteral("SELECT SUM(QTY) FROM KXBILLITEM")).toDouble(), 5.0);
}

TEST_P(BillSave, PersistentDuplicateNumberAsksAfterThreeRetries)
{
    otherOperatorSaved(QStringLiteral("RK-2004-07-0001"));
    typeBill(QStringLiteral("RK-2004-07-0001"), 2);
    int asked = 0;
    // The script answers Retry to the first two questions and Cancel to the third. Every other box
    // gets Ok, so the error boxes do not stop the loop.
    sd.messages->onShow = [&](const MessageRequest& r) {
        if (r.buttons != BoxButtons::RetryCancel)
            return BoxAnswer::Ok;
        EXPECT_EQ(r.text, kDuplicateQuestion);
        EXPECT_EQ(r.caption, QStringLiteral("多用户操作"));
        // Four error boxes came before the first question.
        if (++asked == 1)
            EXPECT_EQ(errorBoxes(), 4);
        return asked < 3 ? BoxAnswer::Retry : BoxAnswer::Cancel;
    };
    // Each Retry answer adds one more failing attempt and one more error box, so 4 + 2 = 6 error
    // boxes in all. The Cancel ends the save with false.
    EXPECT_FALSE(access.SaveBill());
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(errorBoxes(), 6);   // 4, then one more for each Retry
    EXPECT_FALSE(db().inTransaction());
    // The one KXBILL row is the other operator's B0; the typed bill and its lines stay pending in
    // the datasets.
    EXPECT_EQ(count("KXBILL"), 1);
    EXPECT_EQ(count("KXBILLITEM"), 0);
    EXPECT_TRUE(master.hasPendingChanges());
    EXPECT_TRUE(detail.hasPendingChanges());
    // After a cancelled save RetriesLeft reads 3, and the next save below succeeds without any
    // box.
    EXPECT_EQ(access.RetriesLeft, 3);

    // The operator takes another number; the save goes through with a fresh retry budget.
    sd.messages->clear();
    master.edit();
    master.setValue(QStringLiteral("CODE"), QStringLiteral("RK-2004-07-0002"));
    // Only the master's CODE changes; the two unsaved lines from before go out with it, giving two
    // KXBILLITEM rows.
    EXPECT_TRUE(access.SaveBill());
    EXPECT_EQ(count("KXBILL"), 2);
    EXPECT_EQ(count("KXBILLITEM"), 2);
    EXPECT_TRUE(sd.messages->shown.isEmpty());
}

TEST_P(BillSave, DuplicateThatDisappearsDuringTheRetriesCommits)
{
    otherOperatorSaved(QStringLiteral("RK-2004-07-0001"));
    typeBill(QStringLiteral("RK-2004-07-0001"), 2);
    sd.messages->onShow = [&](const MessageRequest& r) {
        // The other operator's bill goes away while the third error box is open.
        if (r.icon == BoxIcon::Error && errorBoxes() == 3)
            db().exec(QStringLiteral("DELETE FROM KXBILL WHERE BILLID = 'B0'"));
        return r.buttons == BoxButtons::RetryCancel ? BoxAnswer::Cancel : BoxAnswer::Ok;
    };
    EXPECT_TRUE(access.SaveBill());
    EXPECT_EQ(errorBoxes(), 3);
    EXPECT_EQ(questions(), 0);
    EXPECT_EQ(count("KXBILL"), 1);
    EXPECT_EQ(count("KXBILLITEM"), 2);
    EXPECT_FALSE(master.hasPendingChanges() || detail.hasPendingChanges());
}

TEST_P(BillSave, DeletingABillStopsAtALineThatCannotGo)
{
    // Immediate mode writes each post straight away, so the bill and its lines are in the tables
    // before the delete is tried.
    master.setUpdateMode(DataSet::UpdateMode::Immediate);
    detail.setUpdateMode(DataSet::UpdateMode::Immediate);
    typeBill(QStringLiteral("RK-2004-07-0001"), 2);
    // The second line is still in edit state after typeBill, so it is posted here to make both
    // lines reach the table.
    detail.post();
    ASSERT_EQ(count("KXBILLITEM"), 2);

    // The BeforeDelete hook refuses every line. DeleteMasterDetail then returns 0 and deletes
    // nothing, not even the master, and shows no box.
    detail.setBeforeDelete([](DataSet&) { throw KxError(QStringLiteral("该行已被引用")); });
    EXPECT_EQ(access.DeleteMasterDetail(master, detail), 0);
    EXPECT_EQ(count("KXBILL"), 1);
    EXPECT_EQ(master.recordCount(), 1);
    EXPECT_EQ(count("KXBILLITEM"), 2);
    EXPECT_FALSE(master.controlsDisabled() || detail.controlsDisabled());
    EXPECT_TRUE(sd.messages->shown.isEmpty());

    detail.setBeforeDelete(nullptr);
    // With the hook cleared the same call deletes the lines and the master and returns 1; the
    // controls are enabled again either way.
    EXPECT_EQ(access.DeleteMasterDetail(master, detail), 1);
    EXPECT_EQ(count("KXBILL"), 0);
    EXPECT_EQ(count("KXBILLITEM"), 0);
    EXPECT_FALSE(master.controlsDisabled() || detail.controlsDisabled());
}

TEST_P(BillSave, CapturedOperationsReportOnceAndReturnFalse)
{
    // Posting in browse state does nothing and succeeds.
    EXPECT_TRUE(access.PostRecord(master));
    EXPECT_TRUE(access.CancelRecord(master));
    EXPECT_EQ(master.state(), DataSet::State::Browse);

    // A refusal that already spoke gives false without a second box; any other error gives one box.
    master.setBeforePost([](DataSet& ds) {
        if (ds.value(QStringLiteral("AMT")).toDouble() < 0)
            throw KxError(QStringLiteral("金额不能为负"));
        if (ds.value(QStringLiteral("CODE")).toString().isEmpty())
            abortSilently();
    });
    ASSERT_TRUE(access.AppendRecord(master));
    // A second append while the first is still inserting returns false, and it shows no box
    // either: the message list is still empty after the silent refusal below.
    EXPECT_FALSE(access.AppendRecord(master));   // already inserting
    master.setValue(QStringLiteral("BILLID"), QStringLiteral("B1"));
    EXPECT_FALSE(access.PostRecord(master));
    EXPECT_TRUE(sd.messages->shown.isEmpty());
    master.setValue(QStringLiteral("CODE"), QStringLiteral("RK-1"));
    master.setValue(QStringLiteral("AMT"), -1.0);
    EXPECT_FALSE(access.PostRecord(master));
    // The KxError's text is shown with " Exception" appended, LastErrorCode becomes -1, and the
    // record stays in Insert so the operator can correct it.
    EXPECT_EQ(sd.messages->texts(), QStringList{QStringLiteral("金额不能为负 Exception")});
    EXPECT_EQ(access.LastErrorCode, -1);
    EXPECT_EQ(master.state(), DataSet::State::Insert);
    master.setValue(QStringLiteral("AMT"), 1.0);
    // A successful wrapped call resets LastErrorCode to 0 and clears LastErrorMessage.
    EXPECT_TRUE(access.PostRecord(master));
    EXPECT_EQ(access.LastErrorCode, 0);
    EXPECT_TRUE(access.LastErrorMessage.isEmpty());

    DataSet closed(&db());
    closed.setSql(QStringLiteral("SELECT * FROM KXBILL"));
    // A closed dataset cannot be edited. OpenDataSet opens it, and a second call on the open
    // dataset still returns true.
    EXPECT_FALSE(access.EditRecord(closed));
    EXPECT_TRUE(access.OpenDataSet(closed));
    EXPECT_TRUE(access.OpenDataSet(closed));
    DataSet broken(&db());
    broken.setSql(QStringLiteral("SELECT * FROM NO_SUCH_BILL"));
    EXPECT_FALSE(access.OpenDataSet(broken));
    // This total counts every Error-icon box the test has raised so far, including the one for the
    // query on a table that does not exist.
    EXPECT_EQ(sd.messages->count(BoxIcon::Error), 2);
}

// Instantiates BillSave once for every engine the test suite supports.
INSTANTIATE_ENGINES(BillSave);
