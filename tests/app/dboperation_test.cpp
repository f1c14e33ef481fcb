// The bill controller driven on a small purchase-receipt window: named buttons, a grid, and the
// master and line datasets of STORECGRKM / STORECGRKD in cached mode.
#include "appfixture.h"

#include "app/dboperation.h"
#include "app/formregistry.h"
#include "app/global.h"
#include "app/routines.h"
#include "app/frmmain.h"
#include "app/startup.h"
#include "app/billtypes.h"
#include "widgets/listviews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>
#include <QTableView>
#include <QToolButton>

namespace kx::test {
namespace {

// One detail line as the operator types it: store defaults to "S1" and quantity to 1, and an empty
// batch or flow means setLine leaves that column untouched.
struct Line {
    QString goods;
    QString store = QStringLiteral("S1");
    double qty = 1;
    QString batch = {};
    QString flow = {};
};

// STORE_Tally posting every bill it is given, and keeping the bill keys in `calls`.
ProcBody postingInto(QStringList& calls)
{
    // Captures the list by reference, so it must outlive the ProcFake. The reply echoes the first
    // two inputs, adds an empty message and result code 1.
    return [&calls](Connection&, const QVariantList& in) {
        calls << in.value(0).toString();
        ProcResult r;
        r.outputs = {in.value(0), in.value(1), QString(), 1};
        return r;
    };
}

// Fixture: a bare form carrying the object names the controller looks up, a grid, a "dsDetail"
// object, and cached master/line datasets wired into one TDBOperation. Each test runs once per
// database engine.
class BillWindowTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Puts ACCINFO row '0001' at STATUS 1 before any bill is made or posted.
        db().exec("UPDATE ACCINFO SET STATUS = 1 WHERE GUID = '0001'");
        form = std::make_unique<QWidget>();
        // The controller reaches these buttons only by object name, so the names must match
        // exactly. No layout or handlers are needed.
        for (const char* n : {"ToolButtonNEW", "ToolButtonEDIT", "ToolButtonDELETE", "ToolButtonPRINT",
                              "ToolButtonClose", "ToolButtonPOST", "ToolButtonCANCEL", "ButtonADD", "wwDBComboDlg4",
                              "wwDBComboDlg1", "wwDBComboDlgVENDOR"}) {
            auto* b = new QToolButton(form.get());
            b->setObjectName(QLatin1String(n));
        }
        grid = new Grid(form.get());
        grid->setObjectName("wwDBGrid1");
        // Each column entry is tab-separated: field, width, caption and a trailing F/T flag.
        // LineStatesFollowTheGoods watches the controller flip that last flag.
        grid->setSelected({"GOODSID\t10\t货品\tF", "BATCHCODE\t10\t批号\tF", "VENDORNAME\t10\t供应商\tF"});
        // A plain QObject. The controller sets its dynamic "autoEdit" property: true while a bill
        // is being typed, false after the save.
        dsDetail = new QObject(form.get());
        dsDetail->setObjectName("dsDetail");

        master = new DataSet(&db(), form.get());
        master->setSql("select * from STORECGRKM order by CODE");
        master->setUpdateTable("STORECGRKM");
        master->setKeyFields("BILLID");
        master->setUpdateMode(DataSet::UpdateMode::Cached);
        // Runs on every master append. BILLTYPE comes from the fixture's billType, so a test that
        // sets billType before NewBill chooses the kind of the new bill.
        master->setOnNewRecord([this](DataSet& m) {
            // The generated key is 8 characters long, which the first test checks.
            m.setValue("BILLID", NextKeyValue(db(), "STORECGRKM"));
            // The bill number is built from the table, the date and the "RK" prefix, so every new
            // number starts with "RK".
            m.setValue("CODE", GetBillNo(db(), "STORECGRKM", "20150310", "RK"));
            m.setValue("BILLDATE", QDate(2015, 3, 10));
            m.setValue("YYYYMM", "201503");
            m.setValue("BILLTYPE", billType);
            m.setValue("VENDORID", "V1");
        });

        detail = new DataSet(&db(), form.get());
        detail->setSql("select * from STORECGRKD where BILLID = :BILLID order by ITEMNO");
        detail->setUpdateTable("STORECGRKD");
        detail->setKeyFields("BILLID;ITEMNO");
        detail->setUpdateMode(DataSet::UpdateMode::Cached);
        detail->addCalcField("GOODSNAME", FieldType::String);
        detail->addCalcField("INF_COSTINGTYPEID", FieldType::Integer);
        // Goods "G1" gets costing type 2 and every other goods gets 1. The tests show that costing
        // type 2 makes a batch number required and enables the batch combo.
        detail->setOnCalcFields([](DataSet& d) {
            const QString g = d.value("GOODSID").toString();
            d.setValue("GOODSNAME", g == "G1" ? QString("可乐") : g == "G2" ? QString("雪碧") : QString());
            d.setValue("INF_COSTINGTYPEID", g == "G1" ? 2 : 1);
        });
        detail->setOnNewRecord([this](DataSet& d) {
            d.setValue("BILLID", master->value("BILLID"));
            // Line numbers come from a counter that is never reset within a test, padded to 4
            // digits: the first line is "0001", the second "0002", and later bills keep counting
            // up.
            d.setValue("ITEMNO", QString::number(++item).rightJustified(4, '0'));
        });
        // Binds the detail's :BILLID parameter to the master's BILLID, so the lines follow
        // whichever master row is current.
        detail->setMasterLink(master, "BILLID", "BILLID");

        // The controller is parented to the form, so form.reset() destroys it together with the
        // datasets and buttons.
        op = new TDBOperation(form.get());
        op->mDataSet = master;
        op->dDataSet = detail;
        op->AConnection = &db();
        op->mKeyFieldName = "BILLID";
        op->MasterTableName = "STORECGRKM";
        op->DetailTableName = "STORECGRKD";
        op->StrFlagDH = "RK";
        // 1 marks an incoming bill. Tests set it to -1 to reach the outgoing checks on stock and
        // batches.
        op->INOUTFLAG = 1;
        op->FORMCOM = form.get();
        op->USERNAME = "王五";
        op->CURRYYYYMM = "201503";
        // Both datasets are opened before SetControlsState, so the first state is plain browsing:
        // NEW enabled, POST disabled, grid read-only.
        master->open();
        detail->open();
        op->SetControlsState();
    }
    void TearDown() override
    {
        // The form goes first, taking the controller and both datasets with it, while the
        // fixture's database is still set up.
        form.reset();
        AppFixture::TearDown();
    }

    // Dereferences findChild's result without a check, so the name must belong to a widget created
    // in SetUp or added to the form by the test.
    bool enabled(const char* name) { return form->findChild<QWidget*>(name)->isEnabled(); }
    void setLine(const Line& l)
    {
        // An empty goods string stores null. This is the blank line that the save drops before
        // checking that a bill has lines.
        detail->setValue("GOODSID", l.goods.isEmpty() ? QVariant() : QVariant(l.goods));
        detail->setValue("UNITID", "U1");
        detail->setValue("STOREID", l.store);
        detail->setValue("UNITQTY", l.qty);
        if (!l.batch.isEmpty())
            detail->setValue("BATCHCODE", l.batch);
        if (!l.flow.isEmpty())
            detail->setValue("REDETAILBILLFLOWID", l.flow);
        // Posting puts the line into the cached dataset only; nothing reaches the database before
        // SaveCurrentBill.
        detail->post();
    }
    // A new bill with the given lines, not yet saved.
    void typeBill(const QList<Line>& lines)
    {
        // NewBill already opens the first line, so only later lines are appended. With an empty
        // list the bill keeps one blank line in edit, which the text-import test relies on.
        op->NewBill();
        for (int i = 0; i < lines.size(); ++i) {
            if (i > 0)
                op->AppendDetailLine();
            setLine(lines[i]);
        }
    }
    // A new bill with the given lines, saved and read back as the database keeps it (QUANTITY, the base
    // quantity, is written by the save).
    void saveBill(const QList<Line>& lines)
    {
        typeBill(lines);
        // Both datasets are refreshed after the save so that values the save wrote into the tables
        // can be read back.
        op->SaveCurrentBill();
        master->refresh();
        detail->refresh();
    }
    // Runs a controller operation; true when it ended by a silent abort.
    template <class F> bool aborted(F fn)
    {
        try {
            fn();
        } catch (const SilentAbort&) {
            return true;
        }
        return false;
    }
    int bills() { return db().scalar("select count(*) from STORECGRKM").toInt(); }
    int lines() { return db().scalar("select count(*) from STORECGRKD").toInt(); }
    FakeMessages& boxes() { return *services.messages; }
    // Answers are taken in order by the message boxes that follow. Clearing first keeps a leftover
    // answer from an earlier step out of this one.
    void answer(std::initializer_list<BoxAnswer> a)
    {
        boxes().answers.clear();
        for (BoxAnswer x : a)
            boxes().answers.enqueue(x);
    }

    std::unique_ptr<QWidget> form;
    Grid* grid = nullptr;
    QObject* dsDetail = nullptr;
    DataSet* master = nullptr;
    DataSet* detail = nullptr;
    TDBOperation* op = nullptr;
    // Read by the master's OnNewRecord at each NewBill.
    int billType = 1;
    int item = 0;
};

TEST_P(BillWindowTest, NewBillTakesKeyAndNumberAndSavesMasterWithLinesAtOnce)
{
    EXPECT_TRUE(enabled("ToolButtonNEW"));
    EXPECT_FALSE(enabled("ToolButtonPOST"));
    EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Two lines of G2, with quantities 5 and 2.
    typeBill({{"G2", "S1", 5}, {"G2", "S1", 2}});
    EXPECT_TRUE(op->NeedSaveFlag);
    EXPECT_TRUE(op->NewMasterFlag);
    const QString id = master->value("BILLID").toString();
    EXPECT_EQ(id.size(), 8);
    EXPECT_TRUE(master->value("CODE").toString().startsWith("RK")) << master->value("CODE").toString().toStdString();
    EXPECT_FALSE(enabled("ToolButtonNEW"));
    EXPECT_FALSE(enabled("ToolButtonClose"));
    EXPECT_TRUE(enabled("ToolButtonPOST"));
    EXPECT_TRUE(enabled("ButtonADD"));
    EXPECT_NE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(dsDetail->property("autoEdit").toBool());
    // Master and lines exist only in the cache until the save.
    EXPECT_EQ(bills(), 0); // nothing reaches the database before the save

    op->SaveCurrentBill();
    EXPECT_FALSE(op->NeedSaveFlag);
    EXPECT_FALSE(op->NewMasterFlag);
    EXPECT_TRUE(enabled("ToolButtonNEW"));
    EXPECT_FALSE(enabled("ToolButtonPOST"));
    EXPECT_FALSE(dsDetail->property("autoEdit").toBool());
    // Both cached lines were written under the new key by the single save.
    EXPECT_EQ(db().scalar("select count(*) from STORECGRKD where BILLID = ?", {id}).toInt(), 2);

    op->NewBill();
    EXPECT_NE(master->value("BILLID").toString(), id);
    // No box appears during the whole run: the NewBill after a save has nothing unsaved to ask
    // about.
    EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join("|").toStdString();
}

TEST_P(BillWindowTest, UnsavedChangesAskBeforeANewBill)
{
    typeBill({{"G2"}});
    const QString first = master->value("BILLID").toString();

    // Cancel on the save question makes NewBill abort silently, and the first bill stays current
    // and dirty.
    answer({BoxAnswer::Cancel});
    EXPECT_TRUE(aborted([&] { op->NewBill(); }));
    ASSERT_EQ(boxes().shown.size(), 1);
    EXPECT_EQ(boxes().shown[0].text, "当前数据资料已被修改，是否需要保存？");
    EXPECT_EQ(boxes().shown[0].buttons, BoxButtons::YesNoCancel);
    EXPECT_EQ(boxes().shown[0].defaultButton, BoxAnswer::No);
    EXPECT_EQ(master->value("BILLID").toString(), first);
    EXPECT_TRUE(op->NeedSaveFlag);

    answer({BoxAnswer::No});
    // No discards the unsaved bill, so its key is not found among the master rows afterwards.
    op->NewBill(); // the first bill is dropped
    const QString second = master->value("BILLID").toString();
    EXPECT_NE(second, first);
    EXPECT_FALSE(master->locate("BILLID", first));
    setLine({"G2"});

    // Yes saves the second bill before a third one is started. The dropped first bill never
    // reached the table.
    answer({BoxAnswer::Yes});
    op->NewBill(); // the second is saved first
    EXPECT_EQ(db().scalar("select count(*) from STORECGRKM where BILLID = ?", {second}).toInt(), 1);
    EXPECT_EQ(db().scalar("select count(*) from STORECGRKM where BILLID = ?", {first}).toInt(), 0);
    EXPECT_NE(master->value("BILLID").toString(), second);
}

TEST_P(BillWindowTest, CancelAfterNewLeavesNoEmptyBillAndCancelAfterEditRestoresTheLines)
{
    typeBill({{"G2", "S1", 3}});
    op->SaveCurrentBill();
    const QString saved = master->value("BILLID").toString();

    // A new bill cancelled at once disappears, and the saved bill is current again, with one
    // master row in the cache and one in the table.
    op->NewBill();
    op->CancelBill();
    EXPECT_FALSE(op->NeedSaveFlag);
    EXPECT_FALSE(op->NewMasterFlag);
    EXPECT_EQ(master->recordCount(), 1);
    EXPECT_EQ(master->value("BILLID").toString(), saved);
    EXPECT_EQ(bills(), 1);

    // The edit changes the quantity from 3 to 9 and adds a second line. Cancel must restore the
    // saved state: one line, quantity 3, no pending changes.
    op->EditBill();
    detail->edit();
    detail->setValue("UNITQTY", 9);
    detail->post();
    op->AppendDetailLine();
    setLine({"G2"});
    op->CancelBill();
    EXPECT_TRUE(enabled("ToolButtonNEW"));
    ASSERT_EQ(detail->recordCount(), 1);
    EXPECT_DOUBLE_EQ(detail->value("UNITQTY").toDouble(), 3);
    EXPECT_FALSE(detail->hasPendingChanges());
}

// A save that does not commit keeps everything the operator typed, and the bill can be saved again.
TEST_P(BillWindowTest, FailedSaveKeepsTheBillDirtyAndEditable)
{
    typeBill({{"G2", "S1", 4}});
    const QString id = master->value("BILLID").toString();
    detail->edit();
    // ITEMNO is part of the line key, so a null value makes the database reject the insert during
    // the save.
    detail->setValue("ITEMNO", QVariant()); // the database refuses a line without a number
    detail->post();

    // The save shows one error box and aborts. The flags, edit mode and POST button stay as they
    // were, and no line reached the table, so the operator can correct the line and save again.
    EXPECT_TRUE(aborted([&] { op->SaveCurrentBill(); }));
    EXPECT_EQ(boxes().count(BoxIcon::Error), 1);
    EXPECT_TRUE(op->NeedSaveFlag);
    EXPECT_TRUE(op->NewMasterFlag);
    EXPECT_TRUE(master->isEditing());
    EXPECT_TRUE(enabled("ToolButtonPOST"));
    EXPECT_EQ(lines(), 0);

    detail->edit();
    detail->setValue("ITEMNO", "0001");
    detail->post();
    // The same bill, saved again after the fix, goes through with the quantity typed before the
    // failure.
    op->SaveCurrentBill();
    EXPECT_FALSE(op->NeedSaveFlag);
    EXPECT_EQ(db().scalar("select UNITQTY from STORECGRKD where BILLID = ?", {id}).toDouble(), 4);
}

TEST_P(BillWindowTest, LineChecksByBillKind)
{
    // A batch flow with 9.5 received and nothing drawn yet: an outgoing line of 10 is refused, 9.5
    // passes, and an unknown flow id is refused too.
    db().exec("INSERT INTO DETAILBILLFLOW (ID, GOODSID, STOREID, BATCHCODE, INQTY, REFQTY) "
              "VALUES ('F1', 'G1', 'S1', 'B01', 9.5, 0)");
    struct Case {
        int type;
        int inout;
        QList<Line> lines;
        // The text of the one box that refuses the save. Empty means the bill must save.
        QString refusal; // empty: saves
    };
    const QString empty = "单据明细不能为空，不能保存单据，请重新修改单据保存或取消单据";
    const QList<Case> cases = {
        {1, 1, {{""}}, empty},                              // the blank line goes, then nothing is left
        {4, 1, {}, {}},                                     // a sales receipt may have no lines
        {21, 1, {}, empty},                                 // an invoice registration may not
        {701, 1, {{"G2", ""}}, {}},                         // orders need no warehouse
        {1, 1, {{"G2", ""}}, "货品:雪碧的仓库不能为空！"},
        {1, 1, {{"G1", "S1", 1}}, "货品:可乐的批号不能为空！"},
        {511, 1, {{"G1", "S1", 1}}, {}},                    // templates need no batch number
        {2, -1, {{"G1", "S1", 10, "B01", "F1"}}, "货品:可乐引用的批次数量不够出库的！"},
        {2, -1, {{"G1", "S1", 9.5, "B01", "F1"}}, {}},
        {2, -1, {{"G1", "S1", 1, "B01", "NOFLOW"}}, "货品:可乐引用的批次数量不够出库的！"},
        {12, -1, {{"G1", "S1", 10, "B01", "F1"}}, {}},      // a sales return draws on no batch
    };
    // All cases run on one window. Each case starts a new bill, and a refused bill is cancelled so
    // the next NewBill meets no save question.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Set before NewBill because the master's OnNewRecord reads billType.
        billType = c.type;
        op->INOUTFLAG = c.inout;
        boxes().clear();
        op->NewBill();
        // Drops the blank line NewBill opened, so the bill has no lines at all.
        if (c.lines.isEmpty())
            detail->cancel();
        for (int i = 0; i < c.lines.size(); ++i) {
            if (i > 0)
                op->AppendDetailLine();
            setLine(c.lines[i]);
        }
        const QString id = master->value("BILLID").toString();
        const bool refused = aborted([&] { op->SaveCurrentBill(); });
        EXPECT_EQ(refused, !c.refusal.isEmpty());
        if (refused) {
            EXPECT_EQ(boxes().texts(), QStringList{c.refusal});
            EXPECT_TRUE(op->NeedSaveFlag);
            op->CancelBill();
        } else {
            EXPECT_TRUE(boxes().shown.isEmpty()) << boxes().texts().join("|").toStdString();
            EXPECT_EQ(db().scalar("select count(*) from STORECGRKM where BILLID = ?", {id}).toInt(), 1);
            // A saved bill keeps no line without goods: the blank line was dropped, not stored.
            EXPECT_EQ(db().scalar("select count(*) from STORECGRKD where BILLID = ? and GOODSID is null", {id}).toInt(), 0);
        }
    }
}

TEST_P(BillWindowTest, PostedBillsCannotBeChangedAndTemplatesSayEnabled)
{
    // Two posted bills put straight into the table: kind 1 and kind 511, the template kind, which
    // gets its own refusal texts.
    db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLTYPE, FLAGPOST) VALUES ('P1', 'A', 1, 1), ('P2', 'B', 511, 1)");
    master->refresh();
    const struct {
        const char* id;
        const char* editText;
        const char* deleteText;
    } cases[] = {{"P1", "此单据已经记帐不能修改！", "此单据已经记帐不能删除！"},
                 {"P2", "此单据已经启用不能修改！", "此单据已经启用不能删除！"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(master->locate("BILLID", QString(c.id)));
        boxes().clear();
        // Edit and Delete each abort after one box, shown in that order. Neither puts the master
        // into edit or marks the bill dirty.
        EXPECT_TRUE(aborted([&] { op->EditBill(); }));
        EXPECT_TRUE(aborted([&] { op->DeleteBill(); }));
        EXPECT_EQ(boxes().texts(), (QStringList{c.editText, c.deleteText}));
        EXPECT_FALSE(master->isEditing());
        EXPECT_FALSE(op->NeedSaveFlag);
    }
    EXPECT_EQ(bills(), 2);
}

TEST_P(BillWindowTest, DeleteRemovesMasterAndLinesTogether)
{
    typeBill({{"G2"}, {"G2"}});
    op->SaveCurrentBill();
    const QString id = master->value("BILLID").toString();

    // No on the delete confirmation leaves the bill and its lines in place.
    answer({BoxAnswer::No});
    op->DeleteBill();
    EXPECT_EQ(bills(), 1);
    EXPECT_EQ(boxes().texts(), QStringList{"确定删除当前单据吗！"});

    // Posted meanwhile at another workstation: the database refuses, and the lines stay with their bill.
    db().exec("UPDATE STORECGRKM SET FLAGPOST = 1 WHERE BILLID = ?", {id});
    answer({BoxAnswer::Yes});
    // The delete aborts after the database refuses it, and master and lines are still there.
    EXPECT_TRUE(aborted([&] { op->DeleteBill(); }));
    EXPECT_EQ(bills(), 1);
    EXPECT_EQ(lines(), 2);
    // Unposts directly in the table, then CancelBill and a refresh leave the failed state so the
    // next delete starts from a clean read.
    db().exec("UPDATE STORECGRKM SET FLAGPOST = 0 WHERE BILLID = ?", {id});
    op->CancelBill();
    master->refresh();

    answer({BoxAnswer::Yes});
    op->DeleteBill();
    EXPECT_EQ(bills(), 0);
    EXPECT_EQ(lines(), 0);
    EXPECT_FALSE(op->NeedSaveFlag);
    // The key of the deleted bill is cleared once the delete has gone through.
    EXPECT_TRUE(op->CurrentDeleteBillNo.isEmpty());

    // A new bill never saved is only dropped.
    typeBill({{"G2"}});
    answer({BoxAnswer::Yes});
    op->DeleteBill();
    EXPECT_EQ(bills(), 0);
    EXPECT_FALSE(op->NeedSaveFlag);
    EXPECT_TRUE(master->isEmpty());
}

TEST_P(BillWindowTest, PostAndUnpostThroughTheLedger)
{
    typeBill({{"G2", "S1", 6}});
    op->SaveCurrentBill();
    const QString id = master->value("BILLID").toString();

    // Posting sets FLAGPOST and POSTMAN, which comes from USERNAME, in the table, and updates the
    // current master row too, so a following Edit is refused.
    op->PostBill();
    EXPECT_EQ(boxes().texts(), QStringList{"本次记帐成功"});
    EXPECT_EQ(db().scalar("select FLAGPOST from STORECGRKM where BILLID = ?", {id}).toInt(), 1);
    EXPECT_EQ(db().scalar("select POSTMAN from STORECGRKM where BILLID = ?", {id}).toString(), "王五");
    EXPECT_EQ(master->value("FLAGPOST").toInt(), 1);
    EXPECT_TRUE(aborted([&] { op->EditBill(); }));

    boxes().clear();
    // Posting a posted bill shows only the repeat-posting message.
    op->PostBill();
    EXPECT_EQ(boxes().texts(), QStringList{"此单据已经记帐，不能重复记帐"});

    boxes().clear();
    op->UnpostBill();
    EXPECT_EQ(boxes().texts(), QStringList{"本次取消记帐成功"});
    EXPECT_EQ(db().scalar("select FLAGPOST from STORECGRKM where BILLID = ?", {id}).toInt(), 0);
    boxes().clear();
    // A second unpost finds nothing to undo and shows the message for that case.
    op->UnpostBill();
    EXPECT_EQ(boxes().texts(), QStringList{"已经取消记帐（或者不是本会计期间的单据，不能取消记帐） "});
}

TEST_P(BillWindowTest, PostRepliesByResultCode)
{
    typeBill({{"G2"}});
    op->SaveCurrentBill();
    struct Case {
        int code;
        bool throws;
        QString text;
        BoxIcon icon;
    };
    const QList<Case> cases = {{0, false, "帐套未启用，不能记帐", BoxIcon::Information},
                               {1, false, "此单据已经记帐，不能重复记帐", BoxIcon::Information},
                               {7, false, {}, BoxIcon::None},
                               {5, true, "连接中断", BoxIcon::Error}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each case installs its own STORE_Tally for the loop body. The fourth output is the
        // result code and the third a message.
        ProcFake tally("STORE_Tally", [c](Connection&, const QVariantList& in) -> ProcResult {
            if (c.throws)
                throw KxError("连接中断");
            ProcResult r;
            r.outputs = {in.value(0), in.value(1), QString("帐套未启用，不能记帐"), c.code};
            return r;
        });
        boxes().clear();
        // PostBill is called without aborted(), so none of these cases may throw. Even the thrown
        // KxError ends as an error box with the exception's text.
        op->PostBill();
        if (c.text.isEmpty()) {
            EXPECT_TRUE(boxes().shown.isEmpty());
        } else {
            ASSERT_EQ(boxes().shown.size(), 1);
            EXPECT_EQ(boxes().shown[0].text, c.text);
            EXPECT_EQ(boxes().shown[0].icon, c.icon);
        }
    }
}

TEST_P(BillWindowTest, StockWarningBeforeOutgoingPosts)
{
    QStringList stores;
    QStringList calls;
    // Reports 10 in stock for every call and records the warehouse passed as the first input.
    ProcFake qty("GETGOODSIDEQTY", [&](Connection&, const QVariantList& in) {
        stores << in.value(0).toString();
        ProcResult r;
        r.outputs = {in.value(0), in.value(1), in.value(2), 10.0};
        return r;
    });
    ProcFake tally("STORE_Tally", postingInto(calls));
    // A saved line of 12 against 10 in stock: a shortage once the bill is outgoing.
    saveBill({{"G2", "S1", 12}});

    op->INOUTFLAG = -1;
    // No on the shortage question aborts before STORE_Tally is called. The stock was asked for the
    // line's warehouse, S1.
    answer({BoxAnswer::No});
    EXPECT_TRUE(aborted([&] { op->PostBill(); }));
    EXPECT_EQ(boxes().texts(), QStringList{"货品:雪碧不够出库的！是否继续记帐?"});
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(stores, QStringList{"S1"});

    // A transfer asks about the source warehouse on the master; the save question comes after the stock one.
    db().exec("UPDATE STORECGRKM SET BILLTYPE = 5, CLIENTID = 'S9'");
    master->refresh();
    op->EditBill();
    boxes().clear();
    stores.clear();
    // The first Yes continues past the shortage and the second saves the edited bill. Then the
    // bill is posted once.
    answer({BoxAnswer::Yes, BoxAnswer::Yes});
    op->PostBill();
    EXPECT_EQ(stores, QStringList{"S9"});
    ASSERT_GE(boxes().shown.size(), 2);
    EXPECT_EQ(boxes().shown[0].text, "货品:雪碧不够出库的！是否继续记帐?");
    EXPECT_EQ(boxes().shown[1].text, "当前数据资料已被修改，是否需要保存？");
    EXPECT_EQ(calls.size(), 1);

    // Incoming bills are not checked.
    op->INOUTFLAG = 1;
    stores.clear();
    boxes().clear();
    op->PostBill();
    EXPECT_TRUE(stores.isEmpty());
    EXPECT_EQ(calls.size(), 2);
}

TEST_P(BillWindowTest, ADatabaseErrorInTheStockCheckIsNoShortStock)
{
    QStringList calls;
    ProcFake qty("GETGOODSIDEQTY", [&](Connection&, const QVariantList&) -> ProcResult {
        // Every stock query fails with a DbError that carries the engine and SQLSTATE 08006.
        throw DbError(QStringLiteral("连接中断"), GetParam(), QStringLiteral("08006"));
    });
    ProcFake tally("STORE_Tally", postingInto(calls));
    saveBill({{"G2", "S1", 12}});
    op->INOUTFLAG = -1;
    boxes().clear();
    // The error escapes PostBill instead of being read as a shortage: no question is shown and
    // nothing is posted.
    EXPECT_THROW(op->PostBill(), DbError);
    EXPECT_TRUE(boxes().texts().isEmpty());   // no stock question: the error box says what happened
    EXPECT_TRUE(calls.isEmpty());

    // With the view gone, BatchQtyEnough throws rather than answering "not enough".
    db().exec(QStringLiteral("DROP VIEW VIEWGoodsBATCHCODE"));
    EXPECT_THROW(op->BatchQtyEnough(QStringLiteral("F1"), 1), DbError);
}

TEST_P(BillWindowTest, LineStatesFollowTheGoods)
{
    typeBill({{"G1", "S1", 1, "B01"}});
    detail->edit();
    // The states are taken from the current line. For G1 (costing type 2) the batch combo is
    // enabled, the vendor combo disabled, and the VENDORNAME column gets flag T.
    op->SetLineControlsState();
    EXPECT_TRUE(enabled("wwDBComboDlg4"));
    EXPECT_FALSE(enabled("wwDBComboDlgVENDOR"));
    EXPECT_TRUE(enabled("wwDBComboDlg1"));
    EXPECT_EQ(grid->selected(), (QStringList{"GOODSID\t10\t货品\tF", "BATCHCODE\t10\t批号\tF", "VENDORNAME\t10\t供应商\tT"}));
    detail->setValue("GOODSID", "G2");
    // Switching the goods to G2 disables the batch combo and gives the BATCHCODE column flag T.
    op->SetLineControlsState();
    EXPECT_FALSE(enabled("wwDBComboDlg4"));
    EXPECT_EQ(grid->selected()[1], "BATCHCODE\t10\t批号\tT");
    op->CancelBill();
    // With the bill cancelled and no line in edit, both line combos are disabled.
    op->SetLineControlsState();
    EXPECT_FALSE(enabled("wwDBComboDlg1"));
    EXPECT_FALSE(enabled("wwDBComboDlg4"));
}

TEST_P(BillWindowTest, ColumnLayoutOfTheOperator)
{
    // A plain widget with a "columnList" property serves as the bill grid. The controller reads
    // and writes that property.
    auto* g = new QWidget(form.get());
    const QStringList designed = {"GOODSID\t10\t货品\tF", "UNITQTY\t8\t数量\tF", "MEMO\t20\t备注\tF"};
    g->setProperty("columnList", designed);
    op->wwDBGridBill = g;
    // Selects which operator's SETCOL rows are applied.
    op->USERID = "0002";
    op->ApplyColumnSettings();
    EXPECT_EQ(g->property("columnList").toStringList(), designed); // no rows: the designed list stays

    // Rows for operator 0002: GOODSID with ID 1, UNITQTY with ID 2, MEMO with ID 10 and SHOWFLAG
    // 0. LEN ' 12 ' carries spaces and comes out as width 12.
    for (const auto& r : {std::tuple{"2", "UNITQTY", "件数", 1}, std::tuple{"1", "GOODSID", "商品", 1},
                          std::tuple{"10", "MEMO", "备注", 0}})
        db().exec("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, FABC, FGROUP, "
                  "SHOWFLAG) VALUES ('STORECGRKM', 'TRV5000PRO', '0002', ?, ?, ' 12 ', ?, 'T', '', ?)",
                  {std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r)});
    op->ApplyColumnSettings();
    // Rows give the caption (CHINESENAME), the width and the T flag (FABC). The hidden MEMO is
    // left out of the list.
    EXPECT_EQ(g->property("columnList").toStringList(), (QStringList{"GOODSID\t12\t商品\tT", "UNITQTY\t12\t件数\tT"}));
    // A hidden column also hides the dataset field.
    EXPECT_FALSE(detail->fieldByName("MEMO").isVisible());

    // Applied again (a kept window opened afresh), the layout starts from the design: the remark shown
    // again comes back with its field, and a designed column no row names keeps its place at the end.
    db().exec("UPDATE SETCOL SET SHOWFLAG = 1 WHERE FEILDNAME = 'MEMO'");
    db().exec("DELETE FROM SETCOL WHERE FEILDNAME = 'UNITQTY'");
    op->ApplyColumnSettings();
    // MEMO is shown again, now from its row, and UNITQTY, which has lost its row, comes back
    // unchanged from the design at the end.
    EXPECT_EQ(g->property("columnList").toStringList(), (QStringList{"GOODSID\t12\t商品\tT", "MEMO\t12\t备注\tT", designed[1]}));
    EXPECT_TRUE(detail->fieldByName("MEMO").isVisible());
}

// Stand-ins for the dialogs the launchers open: the controller reaches them only by component name.
class FakeDialog : public QDialog {
public:
    explicit FakeDialog(QWidget* p) : QDialog(p)
    {
        for (const char* n : {"fcLabelGoodscode", "fcLabelgoodsname", "fcLabelquantity", "fcLabeltaxrate"})
            (new QLabel(this))->setObjectName(n);
        for (const char* n : {"Edit6", "Editdisc", "Edittaxrate", "EditTAXAMT", "EditTableName", "EditRETURNSTR"})
            (new QLineEdit(this))->setObjectName(n);
        auto* combo = new QComboBox(this);
        combo->setEditable(true);
        combo->setObjectName("wwDBLookupCombo1");
        (new QListWidget(this))->setObjectName("ListBox1");
        auto* rows = new DataSet(nullptr, this);
        rows->setObjectName("ADOQueryXX");
        for (const char* f : {"GOODSID", "UNITID", "STOREID"})
            rows->addField(f, FieldType::String);
        rows->addField("QTY", FieldType::Float);
        rows->addField("PRICE", FieldType::Float);
    }
};

struct DialogAnswer {
    // Saves the current runner when the object is built, installs f for its lifetime and puts the
    // saved runner back on destruction, so no dialog runs modally in a test.
    std::function<int(QDialog&)> old = TDBOperation::dialogRunner();
    explicit DialogAnswer(std::function<int(QDialog&)> f) { TDBOperation::dialogRunner() = std::move(f); }
    ~DialogAnswer() { TDBOperation::dialogRunner() = old; }
};

// Tries a label, then a combo, then a line edit. The last lookup is not checked, so the name must
// exist.
QString childText(QDialog& d, const char* name)
{
    if (auto* l = d.findChild<QLabel*>(name))
        return l->text();
    if (auto* c = d.findChild<QComboBox*>(name))
        return c->currentText();
    return d.findChild<QLineEdit*>(name)->text();
}

TEST_P(BillWindowTest, TheLayoutButtonOpensTheEditorOnTheTemplateOperatorsRows)
{
    // Removes existing STORECGRKM layout rows so that only the rows below are read.
    db().exec("DELETE FROM SETCOL WHERE BILLNAME = 'STORECGRKM'");
    // Rows for operator 0001, inserted with ID 2 before ID 1, each with a QSCHINESENAME. Another
    // row belongs to operator 0002.
    for (const auto& r : {std::tuple{"2", "UNITQTY", "件数", "数量"}, std::tuple{"1", "GOODSID", "商品", "货品"}})
        db().exec("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME, QSCHINESENAME) "
                  "VALUES ('STORECGRKM', 'TRV5000PRO', '0001', ?, ?, '10', ?, ?)",
                  {std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r)});
    db().exec("INSERT INTO SETCOL (BILLNAME, PROGRAMNAME, USERID, ID, FEILDNAME, LEN, CHINESENAME) "
              "VALUES ('STORECGRKM', 'TRV5000PRO', '0002', '1', 'MEMO', '10', '备注')");
    Startup::installWindowOpeners();
    QString title;
    QStringList defaults;
    // Records the title and column 1 of every row of the editor's grid, then rejects, so no layout
    // is changed.
    DialogAnswer runner([&](QDialog& d) {
        title = d.windowTitle();
        auto* t = d.findChild<QTableWidget*>("wwDBGrid1");
        for (int r = 0; t && r < t->rowCount(); ++r)
            defaults << t->item(r, 1)->text();
        return int(QDialog::Rejected);
    });
    op->ShowColumnSettings();
    // Clears the dialog and bill opener set up above so this test's state does not reach later
    // tests.
    TDBOperation::columnSettingsDialog() = nullptr;
    setBillOpener({});
    EXPECT_EQ(title, "自定义列");
    // The defaults are operator 0001's QSCHINESENAME values in ID order: GOODSID (ID 1) first,
    // though it was inserted second.
    EXPECT_EQ(defaults, (QStringList{"货品", "数量"}));
}

TEST_P(BillWindowTest, FindBillOffersTheKindsConditionsAndReturnsTheQuery)
{
    FormRegistry::instance().add("TDLGFrmFINDBILL", [](QWidget* p) { return new FakeDialog(p); });
    QStringList offered;
    QString stem;
    // Captured by reference, so changing it later decides how the second FindBill ends.
    int answer = QDialog::Accepted;
    DialogAnswer runner([&](QDialog& d) {
        for (int i = 0; i < d.findChild<QListWidget*>("ListBox1")->count(); ++i)
            offered << d.findChild<QListWidget*>("ListBox1")->item(i)->text();
        stem = childText(d, "EditTableName");
        // The query the dialog hands back through EditRETURNSTR, which FindBill stores as the
        // master query.
        d.findChild<QLineEdit*>("EditRETURNSTR")->setText("select * from STORECGRKM where CODE = 'RK1'");
        return answer;
    });
    EXPECT_TRUE(op->FindBill());
    // The account set's own catalogue: a purchase receipt offers its vendor, goods and invoice items in
    // the catalogue's order, and nothing that reads a client or an order's delivery.
    ASSERT_GE(offered.size(), 3);
    EXPECT_EQ(offered.mid(0, 2), (QStringList{"单号", "开单日期"}));
    for (const char* item : {"供应商名称", "货品名称", "批号", "总金额", "发票状态", "备注"})
        EXPECT_TRUE(offered.contains(item)) << item;
    for (const char* item : {"客户名称", "交货日期", "收款方式", "组装件名称"})
        EXPECT_FALSE(offered.contains(item)) << item;
    // The dialog is told the master table's name without its trailing "M".
    EXPECT_EQ(stem, "STORECGRK");
    EXPECT_EQ(op->qryMasterSQLFIND, "select * from STORECGRKM where CODE = 'RK1'");
    EXPECT_EQ(op->qryDetailSQLFIND, " select * from  STORECGRKD where BILLID=:BILLID ORDER BY ITEMNO");

    answer = QDialog::Rejected;
    op->qryMasterSQLFIND.clear();
    // A rejected dialog returns false and leaves the master query untouched, here still empty.
    EXPECT_FALSE(op->FindBill());
    EXPECT_TRUE(op->qryMasterSQLFIND.isEmpty());
}

TEST_P(BillWindowTest, PriceDialogShowsTheLineAndHistoryAndWritesTheChoice)
{
    FormRegistry::instance().add("TDlgFrmCGPRICE", [](QWidget* p) { return new FakeDialog(p); });
    // The price history for this goods holds two rows, 3.5 and 3.0.
    ProcFake history("GETGOODS_CGPRICE", priceRows({3.5, 3.0}));
    typeBill({{"G2", "S1", 12}});
    detail->edit();
    detail->setValue("UNITPRICE", 4.25);
    detail->setValue("DISC", 0);
    detail->setValue("TAXRATE", 13);

    QStringList shown;
    QString comboText = "3.4", discText = "95";
    DialogAnswer runner([&](QDialog& d) {
        for (const char* n : {"fcLabelgoodsname", "fcLabelquantity", "fcLabeltaxrate", "Edit6", "Editdisc", "wwDBLookupCombo1"})
            shown << childText(d, n);
        d.findChild<QComboBox*>("wwDBLookupCombo1")->setCurrentText(comboText);
        d.findChild<QLineEdit*>("Editdisc")->setText(discText);
        return QDialog::Accepted;
    });
    op->EnterPurchasePrice(detail, "V1", "G2", "U1");
    // The dialog shows the goods name from the calc field, quantity 12, the tax rate with "%", the
    // current price 4.25, a discount of 0 shown as "100", and the first history price in the
    // combo.
    EXPECT_EQ(shown, (QStringList{"雪碧", "12", "13%", "4.25", "100", "3.5"}));
    // Accepting writes the combo text as UNITPRICE (3.4) and the discount field as DISC (95).
    EXPECT_DOUBLE_EQ(detail->value("UNITPRICE").toDouble(), 3.4);
    EXPECT_DOUBLE_EQ(detail->value("DISC").toDouble(), 95);

    // A price that is not a number changes nothing on the line.
    comboText = "三块";
    discText = "90";
    // A price that is not a number throws KxError. The 90 typed as discount is not written either,
    // so the line keeps 3.4 and 95.
    EXPECT_THROW(op->EnterPurchasePrice(detail, "V1", "G2", "U1"), KxError);
    EXPECT_DOUBLE_EQ(detail->value("UNITPRICE").toDouble(), 3.4);
    EXPECT_DOUBLE_EQ(detail->value("DISC").toDouble(), 95);
}

TEST_P(BillWindowTest, TextImportAddsTheDialogsRowsAsLines)
{
    FormRegistry::instance().add("TDlgFrmTxtInToBILL", [](QWidget* p) { return new FakeDialog(p); });
    DialogAnswer runner([](QDialog& d) {
        // Fills the dialog's row dataset with two rows: the first has a blank warehouse, the
        // second warehouse S2 and price 60.
        DataSet* rows = d.findChild<DataSet*>("ADOQueryXX");
        rows->open();
        const QVariantList data[] = {{"G2", "U1", "", 3.0, 2.5}, {"G2", "U1", "S2", 1.0, 60.0}};
        for (const QVariantList& r : data) {
            rows->append();
            const QStringList names = {"GOODSID", "UNITID", "STOREID", "QTY", "PRICE"};
            for (int i = 0; i < names.size(); ++i)
                rows->setValue(names[i], r[i]);
            rows->post();
        }
        return QDialog::Accepted;
    });
    typeBill({});
    // The first row lands on the blank line NewBill opened. Its empty STOREID leaves the S1 set
    // here in place.
    detail->setValue("STOREID", "S1"); // the first, still blank line takes the first row
    op->ImportLinesFromText();
    ASSERT_EQ(detail->recordCount(), 2);
    // The first row keeps line number 0001 and the second is appended as 0002.
    ASSERT_TRUE(detail->locate("ITEMNO", "0001"));
    EXPECT_EQ(detail->value("GOODSID").toString(), "G2");
    EXPECT_EQ(detail->value("STOREID").toString(), "S1");
    EXPECT_DOUBLE_EQ(detail->value("UNITQTY").toDouble(), 3);
    ASSERT_TRUE(detail->locate("ITEMNO", "0002"));
    EXPECT_EQ(detail->value("STOREID").toString(), "S2");
    EXPECT_DOUBLE_EQ(detail->value("UNITPRICE").toDouble(), 60);
    // Both imported lines are written by one save.
    op->SaveCurrentBill();
    EXPECT_EQ(lines(), 2);
}

// Runs every BillWindowTest once per database engine.
INSTANTIATE_ENGINES(BillWindowTest);

// ---- settlement open items ------------------------------------------------------------------------------

class OpenItemsTest : public AppFixture {
protected:
    // Receipts R1–R5: only posted bills of V1 with an open SUMAMT − DISCAMT are listed, so R1 (130
    // − 30 = 100) and R2 (50) appear and R3, R4 and R5 do not.
    void SetUp() override
    {
        AppFixture::SetUp();
        const char* rows = "INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, BILLTYPE, FLAGPOST, VENDORID, SUMAMT, DISCAMT) "
                           "VALUES (?, ?, ?, 1, ?, ?, ?, ?)";
        db().exec(rows, {"R1", "RK1", QDate(2015, 3, 1), 1, "V1", 130.0, 30.0}); // 100 open
        db().exec(rows, {"R2", "RK2", QDate(2015, 3, 2), 1, "V1", 50.0, 0.0});   // 50 open
        db().exec(rows, {"R3", "RK3", QDate(2015, 3, 3), 0, "V1", 70.0, 0.0});   // not posted
        db().exec(rows, {"R4", "RK4", QDate(2015, 3, 4), 1, "V1", 40.0, 40.0});  // settled
        db().exec(rows, {"R5", "RK5", QDate(2015, 3, 5), 1, "V2", 60.0, 0.0});   // another vendor

        master = std::make_unique<DataSet>(&db());
        master->setSql("select * from STORECGFKM");
        master->setUpdateTable("STORECGFKM");
        master->setKeyFields("BILLID");
        master->setUpdateMode(DataSet::UpdateMode::Cached);
        master->open();
        // The payment master row exists only in the cache. Its SFKTYPE 1 is changed to 2 by the
        // prepayment test.
        master->append();
        master->setValue("BILLID", "FK1");
        master->setValue("BILLTYPE", 8);
        master->setValue("SFKTYPE", 1);
        detail = std::make_unique<DataSet>(&db());
        detail->setSql("select * from STORECGFKD where BILLID = 'FK1'");
        detail->setUpdateTable("STORECGFKD");
        detail->setKeyFields("BILLID;ITEMNO");
        detail->setUpdateMode(DataSet::UpdateMode::Cached);
        detail->addCalcField("REBILL_WS_AMT", FieldType::Float);
        detail->setOnCalcFields([](DataSet& d) {
            // The open amount of a listed bill, rounded to 2 places: for R1, 130 − 30 = 100.
            d.setValue("REBILL_WS_AMT", RoundTo2(d.value("REBILLSUMAMT").toDouble() - d.value("REBILLDISCAMT").toDouble()));
        });
        detail->setOnNewRecord([this](DataSet& d) {
            d.setValue("BILLID", "FK1");
            d.setValue("ITEMNO", QString::number(++item));
        });
        detail->open();
        // This controller has no parent and no window. It gets only the connection.
        op.AConnection = &db();
    }
    QList<double> amounts()
    {
        // Posts any pending edit so that the rows read by index include the current one.
        detail->checkBrowseMode();
        QList<double> r;
        for (int i = 0; i < detail->recordCount(); ++i)
            r << detail->valueAt(i, detail->findField("AMT")).toDouble();
        return r;
    }
    QStringList codes()
    {
        QStringList r;
        for (int i = 0; i < detail->recordCount(); ++i)
            r << detail->valueAt(i, detail->findField("REBILLCODE")).toString();
        return r;
    }

    std::unique_ptr<DataSet> master, detail;
    TDBOperation op;
    int item = 0;
};

// Payments of 120, 0 and 200 against open items of 100 and 50. 120 fills RK1 with 100 and RK2 with
// the remaining 20. 0 gives every line its full open amount and raises the master to 150. 200 caps
// the lines at 100 and 50 but leaves the master at 200.
TEST_P(OpenItemsTest, PaymentSpreadsOverOpenReceiptsInOrder)
{
    const struct {
        double amt;
        QList<double> lines;
        double masterAfter;
    } cases[] = {{120, {100, 20}, 120}, {0, {100, 50}, 150}, {200, {100, 50}, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amt);
        // Reloading each round replaces the previous lines, so the codes are the same every time.
        op.LoadOpenItems(master.get(), detail.get(), 0, "V1");
        EXPECT_EQ(codes(), (QStringList{"RK1", "RK2"}));
        master->setValue("AMT", c.amt);
        op.AllocateAmount(master.get(), detail.get());
        EXPECT_EQ(amounts(), c.lines);
        EXPECT_DOUBLE_EQ(master->value("AMT").toDouble(), c.masterAfter);
    }
    EXPECT_TRUE(services.messages->shown.isEmpty());
}

TEST_P(OpenItemsTest, OpeningBalanceComesFirstAndPrepaymentsListNothing)
{
    // The vendor's opening balance of 300 with 100 already paid comes first as its own line.
    db().exec("UPDATE VENDOR SET BEGINAMOUNT = 300, SURAMT = 100 WHERE VENDORID = 'V1'");
    op.LoadOpenItems(master.get(), detail.get(), 0, "V1");
    ASSERT_EQ(codes(), (QStringList{"期初应付款", "RK1", "RK2"}));
    detail->first();
    EXPECT_EQ(detail->value("REBILLID").toString(), "V1");
    EXPECT_EQ(detail->value("REBILLTYPE").toInt(), -2);
    EXPECT_DOUBLE_EQ(detail->value("REBILLSUMAMT").toDouble(), 300);
    EXPECT_DOUBLE_EQ(detail->value("REBILLDISCAMT").toDouble(), 100);
    // The opening-balance line has REBILLID set to the vendor id, REBILLTYPE −2 and the fixed date
    // 1999-12-12.
    EXPECT_EQ(detail->fieldByName("REBILLDATE").asDate(), QDate(1999, 12, 12));

    // With SFKTYPE 2 nothing is listed, and allocation leaves the 80 typed on the master.
    master->setValue("SFKTYPE", 2);
    master->setValue("AMT", 80);
    op.LoadOpenItems(master.get(), detail.get(), 0, "V1");
    EXPECT_TRUE(detail->isEmpty());
    op.AllocateAmount(master.get(), detail.get());
    EXPECT_DOUBLE_EQ(master->value("AMT").toDouble(), 80);
}

TEST_P(OpenItemsTest, SalesInvoiceListsOnlyDeliveriesToBeInvoiced)
{
    const char* rows = "INSERT INTO STOREXSCKM (BILLID, CODE, BILLDATE, BILLTYPE, FLAGPOST, CLIENTID, SUMAMT, FaPiaoAMT, "
                       "YaoPiaoFlag) VALUES (?, ?, ?, 2, 1, 'C1', ?, ?, ?)";
    // A null invoiced amount counts as 0, so XK1 lists 80 − 0 = 80 still open.
    db().exec(rows, {"X1", "XK1", QDate(2015, 3, 1), 80.0, QVariant(), 1});  // null invoiced counts as 0
    db().exec(rows, {"X2", "XK2", QDate(2015, 3, 2), 90.0, 20.0, 0});       // not to be invoiced
    db().exec(rows, {"X3", "XK3", QDate(2015, 3, 3), 60.0, 60.0, 1});       // fully invoiced
    // Loads with 1 and client C1: only XK1 qualifies. XK2 is not marked to be invoiced and XK3 is
    // fully invoiced.
    op.LoadInvoiceOpenItems(master.get(), detail.get(), 1, "C1");
    ASSERT_EQ(codes(), QStringList{"XK1"});
    EXPECT_DOUBLE_EQ(detail->value("REBILL_WS_AMT").toDouble(), 80);
}

TEST_P(OpenItemsTest, AFailingLoadSaysSo)
{
    // A connection closed before use, so the load's query fails.
    auto lost = scratch().connect();
    lost->close();
    op.AConnection = lost.get();
    // The failure shows one error box, throws nothing and leaves the lines empty.
    op.LoadOpenItems(master.get(), detail.get(), 0, "V1");
    EXPECT_EQ(services.messages->count(BoxIcon::Error), 1);
    EXPECT_TRUE(detail->isEmpty());
}

INSTANTIATE_ENGINES(OpenItemsTest);

// ---- sums and opening windows ---------------------------------------------------------------------------

TEST(DBOperationSums, RoundHalvesAwayFromZero)
{
    const struct {
        QList<double> values;
        double sum2, sum4;
    } cases[] = {{{-1.125, -1.0}, -2.13, -2.125}, {{1.125, 1.0}, 2.13, 2.125}, {{0.00005, 1}, 1, 1.0001}, {{}, 0, 0}};
    for (const auto& c : cases) {
        DataSet ds;
        ds.addField("AMT", FieldType::Float);
        ds.open();
        for (int i = 0; i < c.values.size(); ++i) {
            ds.append();
            ds.setValue("AMT", c.values[i]);
            // The last row is left unposted and still counted.
            if (i + 1 < c.values.size()) // the last row is still being typed; it counts as well
                ds.post();
        }
        TDBOperation op;
        EXPECT_DOUBLE_EQ(op.SumField2(&ds, "AMT"), c.sum2);
        EXPECT_DOUBLE_EQ(op.SumField4(&ds, "AMT"), c.sum4);
        // An unknown field sums to 0.
        EXPECT_EQ(op.SumField2(&ds, "NOSUCH"), 0);
    }
    TDBOperation op;
    DataSet closed;
    // A dataset that was never opened sums to 0.
    EXPECT_EQ(op.SumField2(&closed, "AMT"), 0);
}

// Keeps the master query that Global holds at construction, and counts constructions and
// destructions in statics shared across the tests. refuseClose makes it ignore close requests.
class ProbeWindow : public QWidget {
public:
    explicit ProbeWindow(QWidget* p) : QWidget(p)
    {
        setObjectName("FormProbe");
        setWindowTitle("探测");
        master = Global().OpenMasterSQL;
        ++created;
    }
    ~ProbeWindow() override { ++destroyed; }
    void closeEvent(QCloseEvent* e) override
    {
        if (refuseClose)
            e->ignore();
        else
            QWidget::closeEvent(e);
    }
    QString master;
    static inline int created = 0, destroyed = 0;
    static inline bool refuseClose = false;
};

TEST(DBOperationWindows, OpenByNameReplacesTheOpenWindowOfThatKind)
{
    ServiceDoubles services;
    FormRegistry::instance().add("TFormProbe", [](QWidget* p) { return new ProbeWindow(p); });
    TDBOperation op;
    // The name "FormProbe" opens the factory registered as "TFormProbe". With the last argument 1
    // the given query is in Global while the window is built, and Global returns to "1=1"
    // afterwards.
    op.OpenFormByName("FormProbe", " select * from STORECGRKM where BILLID = 'B1'", "d", 1);
    EXPECT_EQ(ProbeWindow::created, 1);
    auto probes = [] {
        QList<ProbeWindow*> r;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<ProbeWindow*>(w))
                r << p;
        return r;
    };
    ASSERT_EQ(probes().size(), 1);
    EXPECT_EQ(probes()[0]->master, " select * from STORECGRKM where BILLID = 'B1'");
    EXPECT_EQ(probes()[0]->windowTitle(), "探测");
    EXPECT_EQ(Global().OpenMasterSQL, "1=1");

    // The name matches the open window's kind despite its case. The old window is destroyed before
    // the new one is built, and with the last argument 0 the new window sees "1=1", not "m".
    op.OpenFormByName("formprobe", "m", "d", 0);
    EXPECT_EQ(ProbeWindow::destroyed, 1);
    ASSERT_EQ(probes().size(), 1);
    EXPECT_EQ(probes()[0]->master, "1=1");

    // A window that will not close (its bill is not saved) stays and no second one appears.
    ProbeWindow::refuseClose = true;
    // The open window ignores the close, so it stays and no new window is built: created stays at
    // 2.
    op.OpenFormByName("FormProbe", {}, {}, 0);
    EXPECT_EQ(ProbeWindow::created, 2);
    ProbeWindow::refuseClose = false;

    // An unregistered name shows one message and opens nothing.
    op.OpenFormByName("FormNoSuchWindow", {}, {}, 0);
    EXPECT_EQ(services.messages->texts(), QStringList{"窗口“FormNoSuchWindow”尚未注册，无法打开。"});
    qDeleteAll(probes());
}

TEST(DBOperationWindows, DrillDownOpensTheOneBillInItsWindow)
{
    ServiceDoubles services;
    QStringList seen;
    FormRegistry::instance().add("TFormXSCKBILL", [&](QWidget* p) {
        // Records the globals during construction, which is the only time the bill query is set.
        seen << Global().OpenMasterSQL << Global().OpenDetailSQL << Global().OpenMasterParams.value("BILLID").toString();
        auto* w = new QWidget(p);
        w->setObjectName("FormXSCKBILL");
        return w;
    });
    Startup::installWindowOpeners();
    // Kind 2 opens FormXSCKBILL with a master query on :BILLID. The key, quote included, goes in
    // as a parameter value rather than into the SQL text.
    OpenBillByType(2, "B'1");
    // Kind 21 opens no window and shows no message.
    OpenBillByType(21, "B2"); // an invoice registration has no bill window to show it
    setBillOpener({});
    TDBOperation::columnSettingsDialog() = nullptr;
    EXPECT_EQ(seen, (QStringList{" select * from STOREXSCKM where  BILLID = :BILLID",
                                 " select * from STOREXSCKD where BILLID=:BILLID ORDER BY ITEMNO", "B'1"}));
    // After the open, the parameters are cleared and the master query is "1=1" again.
    EXPECT_TRUE(Global().OpenMasterParams.isEmpty());
    EXPECT_EQ(Global().OpenMasterSQL, "1=1");
    EXPECT_TRUE(services.messages->shown.isEmpty());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FormXSCKBILL")
            delete w;
}

} // namespace
} // namespace kx::test
