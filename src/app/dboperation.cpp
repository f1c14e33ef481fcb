/*
 * Carries a bill window's master and detail datasets through their life cycle: new, edit, delete,
 * cancel, save, post, unpost and moving between bills. NeedSaveFlag, NewMasterFlag and
 * CurrentDeleteBillNo are the state these steps share. Record steps go through m_access in
 * wrappers that return false on a null dataset, and guard turns a thrown error into a shown
 * message and a false result. Before a bill is left, AskSaveChanges offers to save or discard it,
 * and each move calls abortSilently when NeedSaveFlag is still set afterwards. The same object
 * enables the form's controls by name, opens registered forms and dialogs (prices, search, text
 * import, column settings), and fills and allocates settlement open items.
 */
#include "app/dboperation.h"

#include "data/billkinds.h"
#include "server/settlement.h"

#include "app/accessdb.h"
#include "app/columnlayoutdialog.h"
#include "app/columnlayouts.h"

#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/routines.h"
#include "app/windowbar.h"
#include "data/connection.h"
#include "data/procedures.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/figures.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QVariant>

#include <cmath>
#include <optional>

namespace kx {

namespace {

// Controls usable only while no bill is being edited, and those usable only while one is.
const char* const kBrowseControls[] = {
    "ToolButton4", "ToolButton5", "ToolButton6", "ToolButton8", "ToolButtonNEW", "ToolButtonEDIT",
    "ToolButtonDELETE", "ToolButton1", "ToolButton2", "ToolButtonPRINT", "ToolButtonDataTo", "ToolButtonSearch",
    "ToolButtonPrintStyle", "ToolButtonClose", "ToolButtonSETCOL"};
// SetControlsState enables these exactly when the master is being edited, the opposite of
// kBrowseControls; a name with no matching child reaches setEnabled as null and is left alone.
const char* const kEditControls[] = {
    "ToolButtonTxtInToBill", "wwDBComboDlgVENDOR_CLIENT", "wwDBComboDlgXIANGMU", "wwDBComboDlgYEWUYUAN",
    "ButtonFIND", "ButtonADD", "EditBarcode", "ButtonSelectMB", "ButtonSELECT", "ButtonDEL",
    "wwDBLookupCombo1", "wwDBLookupCombo2", "wwDBLookupCombo3", "wwDBLookupCombo4", "wwDBComboDlgbumen",
    "wwDBComboDlgGOODSUNIT", "wwDBComboDlg4", "ToolButtonCANCEL", "ToolButtonPOST"};

// Settlement kinds that settle no bill: prepayments.
bool isPrepayment(int sfkType) { return sfkType == 2 || sfkType == 5; }
// Bills whose lines are open items, not goods.
bool isSettlementType(int t) { return t == 4 || t == 8 || t == 21 || t == 22; }
// Bills of types 510 to 512 get the other wording in the refusals of EditBill and DeleteBill.
bool isTemplateType(int t) { return t >= 510 && t <= 512; }

// A named control may be a widget or an action, so both are handled; any other object, or null, is
// ignored.
void setEnabled(QObject* o, bool on)
{
    if (auto* w = qobject_cast<QWidget*>(o))
        w->setEnabled(on);
    else if (auto* a = qobject_cast<QAction*>(o))
        a->setEnabled(on);
}

// Sets the dynamic "readOnly" property, which only matters to objects that read it; null is
// skipped.
void setReadOnly(QObject* o, bool readOnly)
{
    if (o)
        o->setProperty("readOnly", readOnly);
}

// A KxError carries its own message text; any other exception gives what(), read as UTF-8.
QString errorText(const std::exception& e)
{
    if (auto* k = dynamic_cast<const KxError*>(&e))
        return k->message();
    return QString::fromUtf8(e.what());
}

} // namespace

TDBOperation::TDBOperation(QObject* parent) : QObject(parent), m_access(std::make_unique<TAccessDB>())
{
    setObjectName(QStringLiteral("DBOperation1"));
}

TDBOperation::~TDBOperation() = default;

// Falls back from the explicit AConnection to the master's connection, then to the detail's; with
// none it throws, so callers outside guard get the KxError.
Connection& TDBOperation::connection() const
{
    if (AConnection)
        return *AConnection;
    if (mDataSet && mDataSet->connection())
        return *mDataSet->connection();
    if (dDataSet && dDataSet->connection())
        return *dDataSet->connection();
    throw KxError(QStringLiteral("程序内部错误！数据库连接为空！"));
}

// ---- guarded dataset wrappers -------------------------------------------------------------------------

void TDBOperation::endLineWalk()
{
    // Counts down one nested line walk. Only the outermost end runs a deferred
    // SetLineControlsState, and only if one was asked for meanwhile. Example: at 2 walks with a
    // request pending, the first end leaves 1 and does nothing; the second reaches 0 and refreshes
    // once.
    if (--m_lineWalks == 0 && m_lineStateDue) {
        m_lineStateDue = false;
        guard([this] { SetLineControlsState(); });
    }
}

// SilentAbort passes with no message and any other std::exception is shown through AccessDialog,
// both giving false. Exceptions not derived from std::exception are not caught here.
bool TDBOperation::guard(const std::function<void()>& fn)
{
    try {
        fn();
        return true;
    } catch (const SilentAbort&) {
        return false;
    } catch (const std::exception& e) {
        Global().AccessDialog.ShowError(errorText(e));
        return false;
    }
}

// These wrappers return false for a null dataset without calling the helper; otherwise the
// helper's result stands.
bool TDBOperation::DataSetAppend(DataSet* ds) { return ds && m_access->AppendRecord(*ds); }
bool TDBOperation::DataSetInsert(DataSet* ds) { return ds && m_access->InsertRecord(*ds); }

// Returns 0 with no master and 1 or 0 from deleting the master alone with no detail; otherwise it
// returns the helper's count. DeleteBill counts only a result of exactly 1 as a delete still to be
// applied.
int TDBOperation::DeleteMasterAndDetail(DataSet* master, DataSet* detail)
{
    if (!master)
        return 0;
    if (!detail)
        return m_access->DeleteRecord(*master) ? 1 : 0;
    return m_access->DeleteMasterDetail(*master, *detail);
}

// Unlike the helper's own delete, a refused delete is shown: the operator has just confirmed it.
void TDBOperation::DataSetDelete(DataSet* ds)
{
    if (ds)
        guard([ds] { ds->deleteRecord(); });
}

bool TDBOperation::DataSetEdit(DataSet* ds) { return ds && m_access->EditRecord(*ds); }
bool TDBOperation::DataSetPost(DataSet* ds) { return ds && m_access->PostRecord(*ds); }
bool TDBOperation::DataSetCancel(DataSet* ds) { return ds && m_access->CancelRecord(*ds); }
bool TDBOperation::DataSetOpen(DataSet* ds) { return ds && m_access->OpenDataSet(*ds); }
bool TDBOperation::DataSetRefresh(DataSet* ds) { return ds && m_access->RefreshDataSet(*ds); }

// The four navigation wrappers skip a null dataset and return nothing, so a failed move is not
// reported to the caller.
void TDBOperation::DataSetFirst(DataSet* ds)
{
    if (ds)
        m_access->FirstRecord(*ds);
}

void TDBOperation::DataSetPrior(DataSet* ds)
{
    if (ds)
        m_access->PriorRecord(*ds);
}

void TDBOperation::DataSetNext(DataSet* ds)
{
    if (ds)
        m_access->NextRecord(*ds);
}

void TDBOperation::DataSetLast(DataSet* ds)
{
    if (ds)
        m_access->LastRecord(*ds);
}

// ---- the bill's life cycle ----------------------------------------------------------------------------

bool TDBOperation::masterEditing() const { return mDataSet && mDataSet->isEditing(); }

// Read from the master's current row; the save, post and refusal rules below all branch on this
// value.
int TDBOperation::billType() const { return fieldInt(mDataSet, QStringLiteral("BILLTYPE")); }

// The warning is shown before abortSilently runs; every validation refusal in this file goes
// through here.
void TDBOperation::warnAndAbort(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
    abortSilently();
}

// With ask false nothing is shown. Callers pass NeedSaveFlag and test it again afterwards: a
// finished save or a discard (CancelBill) clears it.
void TDBOperation::AskSaveChanges(bool ask)
{
    if (ask)
        askSave(QStringLiteral("当前数据资料已被修改，是否需要保存？"), nullptr);
}

void TDBOperation::AskSaveOnClose()
{
    if (!NeedSaveFlag)
        return;
    // FORMCOM may be null; the question then belongs to no window.
    QWidget* form = FORMCOM;
    // Behind other windows the question would stand over another window: the bill comes to the front.
    if (auto* frame = form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr; frame && frame->mdiArea()) {
        if (frame->isMinimized())
            frame->showNormal();
        frame->mdiArea()->setActiveSubWindow(frame);
    }
    // The question names the bill only when the master has a current row with a non-empty CODE and
    // the form has a title. With title X and code 001 the named text is used; an empty code gives
    // the plain question.
    const Field* number = mDataSet && mDataSet->isActive() && !mDataSet->isEmpty() ? mDataSet->findField(QStringLiteral("CODE"))
                                                                                 : nullptr;
    const QString code = number ? number->value().toString().trimmed() : QString();
    const QString kind = form ? form->windowTitle() : QString();
    askSave(code.isEmpty() || kind.isEmpty() ? QStringLiteral("当前数据资料已被修改，是否需要保存？")
                                             : QStringLiteral("%1“%2”已被修改，是否需要保存？").arg(kind, code),
            form);
}

// Answer 0 saves and 1 discards the bill's changes. about is null when AskSaveChanges calls, so
// that question has no owning window.
void TDBOperation::askSave(const QString& question, QWidget* about)
{
    switch (Global().AccessDialog.AskYesNoCancel(question, appTitle(), about)) {
    case 0:
        SaveCurrentBill();
        break;
    case 1:
        CancelBill();
        break;
    default:
        abortSilently();
    }
}

void TDBOperation::NewBill()
{
    // NeedSaveFlag still set after the question means the bill was neither saved nor discarded.
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    // Without a new row there is nothing to pre-post; going on would mark the current bill as new.
    if (!DataSetAppend(mDataSet))
        abortSilently();
    SetControlsState();
    NeedSaveFlag = true;
    // The new master row is posted at once, and reopened for edit if that leaves it browsing.
    // NewMasterFlag marks it as pre-posted so that CancelBill can delete it in immediate update
    // mode.
    if (mDataSet->state() == DataSet::State::Insert && DataSetPost(mDataSet)
        && mDataSet->state() == DataSet::State::Browse) {
        NewMasterFlag = true;
        DataSetEdit(mDataSet);
    }
    // The first detail line is appended only if the master actually ended up editing.
    if (masterEditing()) {
        DataSetAppend(dDataSet);
        NeedSaveFlag = true;
    }
}

void TDBOperation::EditBill()
{
    if (!mDataSet)
        return;
    // A FLAGPOST of 1 is refused with a warning; any other value lets editing start.
    if (fieldInt(mDataSet, QStringLiteral("FLAGPOST")) != 1) {
        // A master that is already editing is left as it is; only a failed start of editing stops
        // here.
        if (!mDataSet->isEditing() && !DataSetEdit(mDataSet))
            abortSilently();
        SetControlsState();
        NeedSaveFlag = true;
        return;
    }
    warnAndAbort(isTemplateType(billType()) ? QStringLiteral("此单据已经启用不能修改！")
                                            : QStringLiteral("此单据已经记帐不能修改！"));
}

void TDBOperation::DeleteBill()
{
    // A closed or empty master has nothing to delete, and nothing is shown.
    if (!mDataSet || !mDataSet->isActive() || mDataSet->isEmpty())
        return;
    if (fieldInt(mDataSet, QStringLiteral("FLAGPOST")) == 1)
        warnAndAbort(isTemplateType(billType()) ? QStringLiteral("此单据已经启用不能删除！")
                                                : QStringLiteral("此单据已经记帐不能删除！"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("确定删除当前单据吗！"), appTitle()))
        return;
    // Only the Insert branch below keeps this value; the other branches replace NeedSaveFlag with
    // the delete's result.
    if (mDataSet->updateMode() == DataSet::UpdateMode::Cached)
        NeedSaveFlag = true;
    // The key is kept so that ApplyBillUpdates can delete the bill's lines from DetailTableName
    // once the master is saved; BILLID is used when no key field name is set.
    CurrentDeleteBillNo = fieldText(mDataSet, mKeyFieldName.isEmpty() ? QStringLiteral("BILLID") : mKeyFieldName);
    switch (mDataSet->state()) {
    // Pending edits of both datasets are cancelled first, so the row being deleted carries no
    // unsaved changes.
    case DataSet::State::Edit:
        DataSetCancel(dDataSet);
        DataSetCancel(mDataSet);
        NeedSaveFlag = DeleteMasterAndDetail(mDataSet, dDataSet) == 1;
        break;
    case DataSet::State::Insert:
        // A bill never stored: dropping it is all there is to do.
        DataSetCancel(dDataSet);
        DataSetCancel(mDataSet);
        CurrentDeleteBillNo.clear();
        break;
    default:
        NeedSaveFlag = DeleteMasterAndDetail(mDataSet, dDataSet) == 1;
        break;
    }
    NewMasterFlag = false;
    // With nothing left to apply, no line delete is pending either.
    if (!NeedSaveFlag)
        CurrentDeleteBillNo.clear();
    // ApplyBillDeletion does nothing unless NeedSaveFlag is set, so a delete that did not go
    // through applies nothing.
    ApplyBillDeletion();
    SetControlsState();
}

void TDBOperation::CancelBill()
{
    // A bill with no unsaved changes is left untouched, even if a dataset is in edit.
    if (!NeedSaveFlag)
        return;
    DataSetCancel(dDataSet);
    DataSetCancel(mDataSet);
    // Lines and master changes already posted into the cache are dropped too; a pre-posted new bill
    // disappears with them.
    guard([this] {
        if (dDataSet && dDataSet->updateMode() == DataSet::UpdateMode::Cached)
            dDataSet->cancelUpdates();
        if (mDataSet && mDataSet->updateMode() == DataSet::UpdateMode::Cached)
            mDataSet->cancelUpdates();
    });
    // In immediate update mode the master row that NewBill pre-posted is already stored, so it is
    // deleted here; in cached mode cancelUpdates above has already dropped it.
    if (NewMasterFlag) {
        if (mDataSet && mDataSet->updateMode() == DataSet::UpdateMode::Immediate)
            DataSetDelete(mDataSet);
        NewMasterFlag = false;
    }
    CurrentDeleteBillNo.clear();
    SetControlsState();
    NeedSaveFlag = false;
}

// Lines can only be added while the master is editing. NeedSaveFlag is set even when the append
// threw and guard reported it.
void TDBOperation::AppendDetailLine()
{
    if (!masterEditing() || !dDataSet)
        return;
    guard([this] { dDataSet->append(); });
    NeedSaveFlag = true;
}

void TDBOperation::DeleteDetailLine()
{
    if (!masterEditing() || !dDataSet || !dDataSet->isActive() || dDataSet->isEmpty())
        return;
    DataSetDelete(dDataSet);
    NeedSaveFlag = true;
}

void TDBOperation::FirstBill()
{
    // Each move between bills first settles unsaved changes, the same pattern as NewBill.
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    DataSetFirst(mDataSet);
}

void TDBOperation::PriorBill()
{
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    DataSetPrior(mDataSet);
}

void TDBOperation::NextBill()
{
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    DataSetNext(mDataSet);
}

void TDBOperation::LastBill()
{
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    DataSetLast(mDataSet);
}

void TDBOperation::RefreshBill()
{
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    // Both the master and its lines are refreshed, master first.
    DataSetRefresh(mDataSet);
    DataSetRefresh(dDataSet);
}

// Finds a control of FORMCOM by object name, the form itself included, searching all descendants;
// the first match wins, and no form gives null.
QObject* TDBOperation::component(const QString& name) const
{
    if (!FORMCOM)
        return nullptr;
    if (FORMCOM->objectName() == name)
        return FORMCOM;
    return FORMCOM->findChild<QObject*>(name, Qt::FindChildrenRecursively);
}

void TDBOperation::SetControlsState()
{
    if (!FORMCOM)
        return;
    const bool editing = masterEditing();
    for (const char* n : kBrowseControls)
        setEnabled(component(QLatin1String(n)), !editing);
    for (const char* n : kEditControls)
        setEnabled(component(QLatin1String(n)), editing);
    // Every table view of the form can be edited by double click, key press or a click on a
    // selected cell while editing, and cannot be edited otherwise.
    const auto grids = FORMCOM->findChildren<QTableView*>();
    for (QTableView* g : grids)
        g->setEditTriggers(editing ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                         | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                   : QAbstractItemView::NoEditTriggers);
    // autoEdit on the detail data source follows the same editing state.
    if (QObject* ds = component(QStringLiteral("dsDetail")))
        ds->setProperty("autoEdit", editing);
}

void TDBOperation::SetLineControlsState()
{
    if (!FORMCOM)
        return;
    // During a line walk the refresh is only recorded; endLineWalk runs it once, when the
    // outermost walk ends.
    if (m_lineWalks > 0) {
        m_lineStateDue = true;
        return;
    }
    const bool editing = masterEditing();
    // A costing type of 2 on the current line opens the batch fields, and a VENDORFLAG of 1 opens
    // the vendor field.
    const bool batch = fieldInt(dDataSet, QStringLiteral("INF_COSTINGTYPEID")) == 2;
    const bool consigned = fieldInt(dDataSet, QStringLiteral("VENDORFLAG")) == 1;

    // The grid's column list carries each column's read-only flag ("T") as its fourth part. It follows
    // the current line whenever the bill is being edited, not only while that line is: a batch number
    // must be typeable on a line that was saved without one.
    if (QObject* grid = component(QStringLiteral("wwDBGrid1")); grid && editing && dDataSet && dDataSet->isActive()) {
        // Each entry is tab-separated, with the field name first; an entry with fewer than four
        // parts is skipped. Example: "BATCHCODE\tBatch\t10\tT" on a line with costing type 2
        // becomes "BATCHCODE\tBatch\t10\tF".
        QStringList list = grid->property("columnList").toStringList();
        bool changed = false;
        for (QString& entry : list) {
            QStringList parts = entry.split(QLatin1Char('\t'));
            if (parts.size() < 4)
                continue;
            const QString field = parts[0].trimmed().toUpper();
            bool readOnly;
            if (field == QLatin1String("BATCHCODE") || field == QLatin1String("PRODUCTDATE")
                || field == QLatin1String("VALIDDATE"))
                readOnly = !batch;
            else if (field == QLatin1String("VENDORNAME"))
                readOnly = !consigned;
            else
                continue;
            const QString flag = readOnly ? QStringLiteral("T") : QStringLiteral("F");
            if (parts[3] != flag) {
                parts[3] = flag;
                entry = parts.join(QLatin1Char('\t'));
                changed = true;
            }
        }
        if (changed)
            grid->setProperty("columnList", list);
    }
    // The date pickers are only set while editing; outside editing they keep whatever read-only
    // state they had.
    if (editing) {
        setReadOnly(component(QStringLiteral("wwDBDateTimePicker2")), !batch);
        setReadOnly(component(QStringLiteral("wwDBDateTimePicker3")), !batch);
    }
    // Outside editing the batch and vendor pickers stay shut, as every other editor of the bill.
    QObject* batchDlg = component(QStringLiteral("wwDBComboDlg4"));
    setReadOnly(batchDlg, !(editing && batch));
    setEnabled(batchDlg, editing && batch);
    QObject* vendorDlg = component(QStringLiteral("wwDBComboDlgVENDOR"));
    setReadOnly(vendorDlg, !(editing && consigned));
    setEnabled(vendorDlg, editing && consigned);
    // These three pickers simply follow the editing state.
    for (const char* n : {"wwDBComboDlg1", "wwDBComboDlg2", "wwDBComboDlg3"}) {
        QObject* o = component(QLatin1String(n));
        setReadOnly(o, !editing);
        setEnabled(o, editing);
    }
}

// ---- save ---------------------------------------------------------------------------------------------

void TDBOperation::SaveCurrentBill()
{
    if (!NeedSaveFlag)
        return;
    // As in ImportLinesFromText, the walk holds back line-control refreshes while the loop below
    // moves through and deletes lines.
    const LineWalk walk(*this);
    // BeforeSave, when set, runs before any check, so the checks see whatever it changed.
    if (BeforeSave)
        BeforeSave();
    const int type = billType();
    DataSet* d = dDataSet;
    // Settlement types have open-item lines rather than goods, so the goods checks are skipped for
    // them.
    if (d && d->isActive() && !isSettlementType(type)) {
        // The line being typed is posted first so that the checks see it.
        if (!DataSetPost(d))
            abortSilently();
        // i advances only past a kept line: deleting a line without goods moves the next line into
        // position i+1, so that line is still checked. Example: lines A, empty, B: i=0 checks A,
        // i=1 deletes the empty line, and i=1 then reaches B.
        int i = 0;
        while (i < d->recordCount()) {
            d->moveTo(i + 1);
            if (fieldText(d, QStringLiteral("GOODSID")).trimmed().isEmpty()) {
                d->deleteRecord();
                continue;
            }
            const QString goods = fieldText(d, QStringLiteral("GOODSNAME"));
            const bool batch = fieldInt(d, QStringLiteral("INF_COSTINGTYPEID")) == 2;
            // Types up to 500 need a warehouse on every line; below 500, batch-costed lines also
            // need a batch number.
            if (type <= 500 && fieldText(d, QStringLiteral("STOREID")).trimmed().isEmpty())
                warnAndAbort(QStringLiteral("货品:") + goods + QStringLiteral("的仓库不能为空！"));
            if (type < 500 && batch && fieldText(d, QStringLiteral("BATCHCODE")).trimmed().isEmpty())
                warnAndAbort(QStringLiteral("货品:") + goods + QStringLiteral("的批号不能为空！"));
            // With INOUTFLAG -1 or 0, a batch-costed line may not take more UNITQTY than its
            // referenced batch has left, except on types 6, 12, 702 and 216.
            if ((INOUTFLAG == -1 || INOUTFLAG == 0) && batch && type != 6 && type != 12 && type != 702 && type != 216
                && !BatchQtyEnough(fieldText(d, QStringLiteral("REDETAILBILLFLOWID")), fieldNumber(d, QStringLiteral("UNITQTY"))))
                warnAndAbort(QStringLiteral("货品:") + goods + QStringLiteral("引用的批次数量不够出库的！"));
            ++i;
        }
    }
    // Types 8 and 4 may be saved with no lines; every other type needs an open, non-empty detail.
    if (type != 8 && type != 4 && (!d || !d->isActive() || d->isEmpty()))
        warnAndAbort(QStringLiteral("单据明细不能为空，不能保存单据，请重新修改单据保存或取消单据"));
    // A save that did not commit keeps the bill as the operator typed it, open for editing and still
    // to be saved.
    if (!ApplyBillUpdates()) {
        if (mDataSet && mDataSet->isActive() && !mDataSet->isEmpty() && !mDataSet->isEditing())
            DataSetEdit(mDataSet);
        abortSilently();
    }
    // A successful save clears the bill's pending state: no pre-posted master, no pending line
    // delete, nothing left to save.
    NewMasterFlag = false;
    SetControlsState();
    CurrentDeleteBillNo.clear();
    NeedSaveFlag = false;
}

// Applies the pending deletion through ApplyBillUpdates, then clears the same state a successful
// save clears.
void TDBOperation::ApplyBillDeletion()
{
    if (!NeedSaveFlag)
        return;
    if (!ApplyBillUpdates())
        abortSilently();
    NewMasterFlag = false;
    SetControlsState();
    CurrentDeleteBillNo.clear();
    NeedSaveFlag = false;
}

bool TDBOperation::ApplyBillUpdates()
{
    // Both datasets are required; with either one missing nothing is saved and the result is
    // false.
    if (!mDataSet || !dDataSet)
        return false;
    Connection* c = nullptr;
    // A missing connection is shown through guard and ends the save as false.
    if (!guard([&] { c = &connection(); }))
        return false;
    // The helper is set up again on each save, with this window's key fields, key SQL and serial
    // lengths, and gets a fresh retry budget of LoopCount.
    m_access->SetupMasterDetail(mDataSet, dDataSet, c, mKeyFieldName, dKeyFieldName, GetMaxKeyVSql, SerialLens);
    m_access->RetryLimit = LoopCount;
    m_access->RetriesLeft = LoopCount;
    if (!m_access->SaveBill())
        return false;
    // The lines of a deleted bill go only once its master is gone for good.
    if (!CurrentDeleteBillNo.isEmpty() && !DetailTableName.isEmpty()) {
        // The id is cleared before the delete runs, so a failing line delete, reported by guard,
        // is not tried again on the next save.
        const QString id = CurrentDeleteBillNo;
        CurrentDeleteBillNo.clear();
        guard([&] { c->exec(QStringLiteral("Delete from ") + DetailTableName + QStringLiteral(" where BILLID = ?"), {id}); });
    }
    return true;
}

bool TDBOperation::BatchQtyEnough(const QString& flowId, double qty)
{
    // A database error is reported as one, not taken for a batch that is short.
    const QVariant v = connection().scalar(
        QStringLiteral("Select VALIDQTY AS QTY from  VIEWGoodsBATCHCODE  where ID = ?"), {flowId});
    // A missing batch row gives a null value, which counts as not enough. Example: VALIDQTY 5
    // against qty 5 passes; 4.9 against 5 fails.
    return !v.isNull() && v.toDouble() >= qty;
}

// ---- post and unpost ----------------------------------------------------------------------------------

void TDBOperation::PostBill()
{
    const int type = billType();
    // Type 610 needs OUTSTOREID on the master before anything else is checked.
    if (type == 610 && fieldText(mDataSet, QStringLiteral("OUTSTOREID")).trimmed().isEmpty())
        warnAndAbort(QStringLiteral("领料仓库不能为空，请先选择领料仓库和完工仓库后再记帐"));
    DataSet* d = dDataSet;
    // Stock is checked line by line for INOUTFLAG -1 or 0 on non-settlement types other than 6 and
    // 12; fetchAll makes recordCount cover every line.
    if (d && d->isActive() && !isSettlementType(type) && (INOUTFLAG == -1 || INOUTFLAG == 0) && type != 6
        && type != 12) {
        d->fetchAll();
        for (int i = 0; i < d->recordCount(); ++i) {
            d->moveTo(i + 1);
            QString store = fieldText(d, QStringLiteral("STOREID"));
            // Type 5 checks the stock under the master's CLIENTID, and type 610 under its
            // OUTSTOREID, instead of the line's STOREID.
            if (type == 5)
                store = fieldText(mDataSet, QStringLiteral("CLIENTID"));
            else if (type == 610)
                store = fieldText(mDataSet, QStringLiteral("OUTSTOREID"));
            // No stock row means nothing on hand; a database error is reported as one, never as short stock.
            double stock = -99999999.0;
            // GETGOODSIDEQTY takes store, goods and CURRYYYYMM, and its output 3 is read as the
            // quantity on hand. A null output keeps -99999999, so any line quantity above that
            // asks the question.
            const QVariant q = connection()
                                   .call(QStringLiteral("GETGOODSIDEQTY"),
                                         {store, fieldText(d, QStringLiteral("GOODSID")), CURRYYYYMM})
                                   .output(3);
            if (!q.isNull())
                stock = q.toDouble();
            // Short stock only asks: "no" calls abortSilently, and "yes" moves on to the next
            // line.
            if (fieldNumber(d, QStringLiteral("QUANTITY")) > stock
                && !Global().AccessDialog.AskYesNo(QStringLiteral("货品:") + fieldText(d, QStringLiteral("GOODSNAME"))
                                                       + QStringLiteral("不够出库的！是否继续记帐?"),
                                                   appTitle()))
                abortSilently();
        }
    }
    // Unsaved changes are settled only after the stock checks, and posting goes ahead only with
    // nothing left unsaved.
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    tallyReply(true);
}

void TDBOperation::UnpostBill()
{
    AskSaveChanges(NeedSaveFlag);
    if (NeedSaveFlag)
        abortSilently();
    tallyReply(false);
}

void TDBOperation::tallyReply(bool post)
{
    // With no current bill there is nothing to post or unpost.
    if (!mDataSet || !mDataSet->isActive() || mDataSet->isEmpty())
        return;
    // The code starts at 5, which no case handles, so a null output 3 ends in silence.
    int code = 5;
    QString reply;
    try {
        // The procedure takes the BILLID and the master table name; output 2 is the reply text and
        // output 3 the result code.
        const ProcResult r = connection().call(post ? QStringLiteral("STORE_Tally") : QStringLiteral("STORE_Tally_DEL"),
                                               {fieldText(mDataSet, QStringLiteral("BILLID")), MasterTableName});
        reply = r.output(2).toString();
        code = r.output(3).isNull() ? 5 : r.output(3).toInt();
    } catch (const std::exception& e) {
        // The operator must know that nothing was posted.
        Global().AccessDialog.ShowError(errorText(e));
        return;
    }
    const TAccessDialog& box = Global().AccessDialog;
    // Code 2 records the poster and shows a success text, code 1 shows the already-done text, code
    // 0 shows the procedure's own reply, and any other code shows nothing.
    switch (code) {
    case 2:
        // POSTMAN is written through the normal edit, post and apply path; the refresh afterwards
        // reloads what the procedure changed.
        if (DataSetEdit(mDataSet)) {
            guard([this] { mDataSet->setValue(QStringLiteral("POSTMAN"), USERNAME); });
            DataSetPost(mDataSet);
            // The posting itself is done; a failed write of the poster's name has been reported.
            if (!ApplyBillUpdates())
                guard([this] { mDataSet->cancelUpdates(); });
        }
        DataSetRefresh(mDataSet);
        // Type 611 gets its own success text.
        if (post)
            box.ShowInfo(billType() == 611 ? QStringLiteral("成功提取库存！") : QStringLiteral("本次记帐成功"));
        else
            box.ShowInfo(QStringLiteral("本次取消记帐成功"));
        break;
    case 1:
        box.ShowInfo(post ? QStringLiteral("此单据已经记帐，不能重复记帐")
                          : QStringLiteral("已经取消记帐（或者不是本会计期间的单据，不能取消记帐） "));
        break;
    case 0:
        box.ShowInfo(reply);
        break;
    default:
        break;
    }
}

// ---- services -----------------------------------------------------------------------------------------

namespace {

// Posts any pending edit so the current row's value counts, fetches every row, then sums by row
// index with controls disabled. The catch re-enables the controls before rethrowing. A value that
// does not convert counts as 0.
double columnSum(DataSet* ds, Field& f)
{
    if (ds->isEditing())
        ds->post();
    ds->fetchAll();
    double sum = 0;
    ds->disableControls();
    try {
        for (int r = 0; r < ds->recordCount(); ++r)
            sum += ds->valueAt(r, &f).toDouble();
    } catch (...) {
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    return sum;
}

} // namespace

// A missing dataset, a closed dataset or an unknown field gives 0. The sum is rounded half away
// from zero to two places: 1.125 becomes 112.5, then 113, then 1.13.
double TDBOperation::SumField2(DataSet* ds, const QString& fieldName)
{
    if (!ds || !ds->isActive())
        return 0;
    Field* f = ds->findField(fieldName);
    if (!f)
        return 0;
    return double(RoundHalfAway(columnSum(ds, *f) * 100)) / 100.0;
}

// Unlike SumField2, the field is not checked first; fieldByName decides what an unknown name does.
// Four places: 1.03125 becomes 10312.5, then 10313, then 1.0313.
double TDBOperation::SumField4(DataSet* ds, const QString& fieldName)
{
    if (!ds || !ds->isActive())
        return 0;
    return double(RoundHalfAway(columnSum(ds, ds->fieldByName(fieldName)) * 10000)) / 10000.0;
}

void TDBOperation::OpenFormByName(const QString& formName, const QString& masterSQL, const QString& detailSQL,
                                  int mode)
{
    FormRegistry& reg = FormRegistry::instance();
    if (!reg.has(formName)) {
        Global().AccessDialog.ShowWarning(QStringLiteral("窗口“%1”尚未注册，无法打开。").arg(formName));
        return;
    }
    // Only mode 1 passes the given SQL texts to the new window through Global; any other mode
    // passes "1=1".
    Global().OpenMasterSQL = mode == 1 ? masterSQL : QStringLiteral("1=1");
    Global().OpenDetailSQL = mode == 1 ? detailSQL : QStringLiteral("1=1");

    // An open window of that kind closes first; it may ask to save its bill, and a window that stays
    // open (the operator cancelled) is brought forward instead of being replaced.
    TFrmMain* main = TFrmMain::instance();
    // Windows of that name are gathered case-insensitively from the MDI subwindows and from the
    // top-level widgets, each one once.
    QList<QWidget*> open;
    if (main && main->mdiArea()) {
        for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName().compare(formName, Qt::CaseInsensitive) == 0)
                open << s->widget();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName().compare(formName, Qt::CaseInsensitive) == 0 && !open.contains(w))
            open << w;
    for (QWidget* w : open) {
        // The QPointer tells whether close() already destroyed the widget, so it is never deleted
        // twice.
        QPointer<QWidget> old(w);
        QWidget* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        const bool closed = frame ? frame->close() : w->close();
        // If a close is refused, that window is brought forward and no new window is made.
        if (!closed && old) {
            if (frame)
                main->mdiArea()->setActiveSubWindow(static_cast<QMdiSubWindow*>(frame));
            else
                w->activateWindow();
            return;
        }
        // A closed window that still exists is deleted now, before a new window with the same name
        // is created.
        if (old)
            delete old.data();
    }

    // The new window reads the texts while it is created; later windows must not see them.
    QWidget* w = nullptr;
    try {
        w = reg.create(formName);
    } catch (...) {
        Global().OpenMasterSQL = Global().OpenDetailSQL = QStringLiteral("1=1");
        throw;
    }
    Global().OpenMasterSQL = Global().OpenDetailSQL = QStringLiteral("1=1");
    // A form with no object name takes formName, so a later call can find it and close it.
    if (w->objectName().isEmpty())
        w->setObjectName(formName);
    // Under the main window the form becomes a maximised MDI subwindow; otherwise it is shown as
    // its own maximised window.
    if (main) {
        QMdiSubWindow* s = main->addFormWindow(w);
        s->showMaximized();
    } else {
        w->showMaximized();
    }
    // The window bar's button takes the title too.
    SetFormCaption(w, w->windowTitle());
}

// Uses fcButtonGroupMain when it is set, and the main window's bar otherwise; the bar caption
// changes only if the form has a button there.
void TDBOperation::SetFormCaption(QWidget* form, const QString& caption)
{
    if (!form)
        return;
    form->setWindowTitle(caption);
    WindowBar* bar = fcButtonGroupMain;
    if (!bar && TFrmMain::instance())
        bar = TFrmMain::instance()->windowBar();
    if (bar && bar->buttonOf(form))
        bar->setCaption(form, caption);
}

// A process-wide hook, empty at first. When it is set, ShowColumnSettings calls it instead of the
// built-in GridLayoutDialog.
std::function<void(TDBOperation&)>& TDBOperation::columnSettingsDialog()
{
    static std::function<void(TDBOperation&)> dialog;
    return dialog;
}

// Reads the grid's column list once for each grid seen, so the layouts that ApplyColumnSettings
// writes into columnList never become the design; a different wwDBGridBill is read again.
const QStringList& TDBOperation::designedColumns()
{
    if (m_designedFor != wwDBGridBill) {
        m_designedFor = wwDBGridBill;
        m_designedColumns = wwDBGridBill ? wwDBGridBill->property("columnList").toStringList() : QStringList();
    }
    return m_designedColumns;
}

void TDBOperation::ApplyColumnSettings()
{
    if (!wwDBGridBill)
        return;
    const QStringList& designed = designedColumns();
    QStringList columns, hidden;
    // When LayOutGridColumns returns false, the designed columns are used as they are.
    if (!LayOutGridColumns(connection(), MasterTableName, USERID, ProgName, designed, columns, &hidden))
        columns = designed;
    // The lines carry the fields of the columns shown: a window opened again shows what its last layout hid.
    QStringList shown;
    for (const QString& entry : columns)
        shown << ListColumns::fromEntry(entry).field.toUpper();
    // A field reported as hidden but still shown by some column stays visible. Example: hidden
    // PRICE and DISC, with PRICE in a shown column, leaves only DISC hidden.
    QStringList nowHidden;
    for (const QString& f : hidden)
        if (!shown.contains(f.toUpper()))
            nowHidden << f.toUpper();
    if (dDataSet) {
        // Fields hidden by the previous layout are shown again unless they are still hidden, so a
        // field the operator un-hides comes back.
        for (const QString& f : m_hiddenFields)
            if (Field* field = dDataSet->findField(f); field && !nowHidden.contains(f))
                field->setVisible(true);
        for (const QString& f : nowHidden)
            if (Field* field = dDataSet->findField(f))
                field->setVisible(false);
    }
    m_hiddenFields = nowHidden;
    // Comparing first leaves the grid property alone when the layout did not change.
    if (wwDBGridBill->property("columnList").toStringList() != columns)
        wwDBGridBill->setProperty("columnList", columns);
}

void TDBOperation::ShowColumnSettings()
{
    // SeedGridLayout receives the designed columns for this table and edition before either dialog
    // runs.
    if (wwDBGridBill)
        SeedGridLayout(connection(), MasterTableName, ListColumns::fromEntries(designedColumns()), {}, ProgName);
    if (columnSettingsDialog()) {
        columnSettingsDialog()(*this);
        return;
    }
    // Without the hook, the built-in dialog runs through dialogRunner on the connection's layouts.
    GridLayoutDialog d(connection(), MasterTableName, ProgName, FORMCOM);
    dialogRunner()(d);
}

// ---- dialog launchers ---------------------------------------------------------------------------------

namespace {

// The shortest text that reads back as the same double: 0.1 gives "0.1" and 2.0 gives "2".
QString shortest(double v) { return QString::number(v, 'g', QLocale::FloatingPointShortest); }

// Labels and line edits take the text, and a combo box takes it as its current text; any other
// object gets a "text" property, and null is ignored.
void setText(QObject* o, const QString& t)
{
    if (auto* l = qobject_cast<QLabel*>(o))
        l->setText(t);
    else if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(t);
    else if (auto* c = qobject_cast<QComboBox*>(o))
        c->setCurrentText(t);
    else if (o)
        o->setProperty("text", t);
}

// Mirrors setText for reading; an object with no "text" property gives an empty string.
QString textOf(QObject* o)
{
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return e->text();
    if (auto* c = qobject_cast<QComboBox*>(o))
        return c->currentText();
    return o ? o->property("text").toString() : QString();
}

double numberOf(QObject* o)
{
    return readFigure(textOf(o));
}

} // namespace

// Every dialog launcher here runs its dialog through this replaceable runner; the default runs
// exec() and returns its result.
std::function<int(QDialog&)>& TDBOperation::dialogRunner()
{
    static std::function<int(QDialog&)> runner = [](QDialog& d) { return d.exec(); };
    return runner;
}

// Created by the registry under FORMCOM; an object that is not a dialog is deleted and reported as
// a KxError. The caller owns the result.
std::unique_ptr<QDialog> TDBOperation::createDialog(const QString& className, const QStringList& reopen)
{
    QWidget* w = FormRegistry::instance().create(className, FORMCOM);
    auto* d = qobject_cast<QDialog*>(w);
    if (!d) {
        delete w;
        throw KxError(QStringLiteral("“%1”不是对话框").arg(className));
    }
    std::unique_ptr<QDialog> dialog(d);
    // The datasets are attached before the dialog is returned, so it opens already reading through
    // this window's connection.
    attachDialog(*d, reopen);
    return dialog;
}

// Every DataSet of the dialog is pointed at this window's connection. The named ones are closed
// and reopened so that they read through it; one with empty SQL stays closed.
void TDBOperation::attachDialog(QDialog& d, const QStringList& reopen)
{
    Connection& c = connection();
    for (DataSet* ds : d.findChildren<DataSet*>())
        ds->setConnection(&c);
    for (const QString& name : reopen)
        if (DataSet* ds = d.findChild<DataSet*>(name)) {
            ds->close();
            if (!ds->sql().isEmpty())
                ds->open();
        }
}

namespace {

// Dialogs kept for their next use, one a class, under the main window, with the registry's revision of
// the time they were made.
struct KeptDialog {
    // Becomes null once the dialog is destroyed elsewhere, for example with the main window.
    QPointer<QDialog> dialog;
    // Compared with the registry's current revision to tell apart a dialog built from an older
    // registration.
    quint64 revision = 0;
};

// A single table for the whole process, keyed by the normalised class name.
QHash<QString, KeptDialog>& keptDialogs()
{
    static QHash<QString, KeptDialog> kept;
    return kept;
}

} // namespace

std::unique_ptr<QDialog> TDBOperation::keptOrNewDialog(const QString& className, const QStringList& reopen)
{
    FormRegistry& reg = FormRegistry::instance();
    // take removes the entry, so a dialog is either in use or kept, never both.
    const KeptDialog kept = keptDialogs().take(FormRegistry::normalise(className));
    if (!kept.dialog)
        return createDialog(className, reopen);
    // From here d owns the kept dialog, so the early return below deletes it.
    std::unique_ptr<QDialog> d(kept.dialog.data());
    if (kept.revision != reg.revision())
        return createDialog(className, reopen); // the class was registered again: d goes
    // openGate, when set, gets the class name before the kept dialog is reused.
    if (reg.openGate)
        reg.openGate(className);
    // The dialog moves back under the current form and keeps its window flags.
    d->setParent(FORMCOM, d->windowFlags());
    attachDialog(*d, reopen);
    // It stands as a new one would: nothing of its last use is left.
    QMetaObject::invokeMethod(d.get(), "startAgain", Qt::DirectConnection);
    return d;
}

void TDBOperation::keepDialog(const QString& className, std::unique_ptr<QDialog> d)
{
    // Only a dialog that can stand again as new is kept, and only under a main window, which frees it.
    TFrmMain* main = TFrmMain::instance();
    // Without a main window, a dialog or a startAgain() method, d is freed when it goes out of
    // scope.
    if (!main || !d || d->metaObject()->indexOfMethod("startAgain()") < 0)
        return;
    d->setParent(main, d->windowFlags());
    KeptDialog& k = keptDialogs()[FormRegistry::normalise(className)];
    // A dialog already kept for this class is deleted and replaced.
    delete k.dialog.data();
    k = {d.release(), FormRegistry::instance().revision()};
}

void TDBOperation::ImportLinesFromText()
{
    auto d = createDialog(QStringLiteral("TDlgFrmTxtInToBILL"),
                          {QStringLiteral("ADOQuerySETCOL"), QStringLiteral("ADOQueryXX"), QStringLiteral("Look_GOODS")});
    // Any result other than Accepted imports nothing.
    if (dialogRunner()(*d) != QDialog::Accepted)
        return;
    DataSet* rows = d->findChild<DataSet*>(QStringLiteral("ADOQueryXX"));
    if (!rows || !rows->isActive() || !dDataSet || rows->isEmpty())
        return;
    // The lines are added as one step: a line being typed that has no goods yet takes the first row, one
    // with goods is kept (posted first); every other row becomes a new line, and a row the bill refuses takes
    // back what this import added. Saving or cancelling the bill stays with the operator.
    const bool fillCurrent = dDataSet->isEditing() && dDataSet->value(QStringLiteral("GOODSID")).toString().trimmed().isEmpty();
    // A line being edited that already has goods is posted, so it counts among the lines kept.
    if (!fillCurrent)
        dDataSet->checkBrowseMode();
    // before counts the lines that existed before the import, leaving out a current line the first
    // row fills, since the rollback removes that line too. Example: 3 lines with the last one
    // empty and in edit give before = 2.
    const int before = dDataSet->recordCount() - (fillCurrent ? 1 : 0);
    // The file's rows, read once.
    std::vector<ImportedLine> lines;
    lines.reserve(size_t(rows->recordCount()));
    {
        // Each column is looked up once, not once per row.
        Field* goods = &rows->fieldByName(QStringLiteral("GOODSID"));
        Field* unit = &rows->fieldByName(QStringLiteral("UNITID"));
        Field* store = &rows->fieldByName(QStringLiteral("STOREID"));
        Field* qty = &rows->fieldByName(QStringLiteral("QTY"));
        Field* price = &rows->fieldByName(QStringLiteral("PRICE"));
        for (int r = 0; r < rows->recordCount(); ++r)
            lines.push_back({rows->valueAt(r, goods), rows->valueAt(r, unit), rows->valueAt(r, qty),
                             rows->valueAt(r, price), rows->valueAt(r, store).toString().trimmed()});
    }
    // The new lines' keys are taken in one call; the window's new-line defaults hand them out.
    std::optional<KeyReservation> keys;
    // Counts the lines that need a new key, one fewer when the first row fills the current line;
    // keys are reserved only for two or more. Example: 5 rows filling the current line reserve 4.
    const int added = int(lines.size()) - (fillCurrent ? 1 : 0);
    if (added > 1 && !DetailTableName.trimmed().isEmpty())
        keys.emplace(connection(), DetailTableName, added);
    // One line as the operator would enter it: goods, unit, warehouse, quantity, price, posted.
    const auto enter = [this](const ImportedLine& l, bool append) {
        if (append)
            dDataSet->append();
        dDataSet->setValue(QStringLiteral("GOODSID"), l.goods);
        dDataSet->setValue(QStringLiteral("UNITID"), l.unit);
        if (!l.store.isEmpty())
            dDataSet->setValue(QStringLiteral("STOREID"), l.store);
        dDataSet->setValue(QStringLiteral("UNITQTY"), l.qty);
        dDataSet->setValue(QStringLiteral("UNITPRICE"), l.price);
        dDataSet->post();
    };
    // The line controls follow the current line once, when the lines are in.
    const LineWalk walk(*this);
    dDataSet->disableControls();
    // m_importingLines is set while the lines go in and is cleared on both the normal path and the
    // failing path.
    m_importingLines = true;
    try {
        if (fillCurrent) {
            enter(lines.front(), false);
            lines.erase(lines.begin());
        }
        // AppendImportedLines, when set, may take all remaining rows; if it is unset or returns
        // false, each row is entered one at a time.
        if (!lines.empty() && (!AppendImportedLines || !AppendImportedLines(lines)))
            for (const ImportedLine& l : lines)
                enter(l, true);
    } catch (...) {
        // On failure the line being entered is cancelled, lines are deleted from the end down to
        // the earlier count, controls come back, and the error is rethrown.
        m_importingLines = false;
        if (dDataSet->isEditing())
            dDataSet->cancel();
        while (dDataSet->recordCount() > before) {
            dDataSet->last();
            dDataSet->deleteRecord();
        }
        dDataSet->enableControls();
        throw;
    }
    m_importingLines = false;
    dDataSet->enableControls();
}

void TDBOperation::priceDialog(const QString& className, const QString& procedure, bool full, DataSet* detail,
                               const QString& partyId, const QString& goodsId, const QString& unitId)
{
    // With no detail dataset no dialog is made.
    if (!detail)
        return;
    auto d = createDialog(className);
    const auto child = [&d](const char* name) { return d->findChild<QObject*>(QLatin1String(name)); };
    // The dialog's labels show the current line's goods, unit, quantity and tax amount; a child
    // that is missing is skipped by setText.
    setText(child("fcLabelGoodscode"), fieldText(detail, QStringLiteral("goodscode")));
    setText(child("fcLabelgoodsname"), fieldText(detail, QStringLiteral("goodsname")));
    setText(child("fcLabelgoodsspecname"), fieldText(detail, QStringLiteral("specname")));
    setText(child("fcLabelunit"), fieldText(detail, QStringLiteral("unit")));
    setText(child("fcLabelquantity"), shortest(fieldNumber(detail, QStringLiteral("UNITQTY"))));
    setText(child("EditTAXAMT"), shortest(fieldNumber(detail, QStringLiteral("taxamt"))));
    // The full form also shows the tax rate, price and discount; a zero discount shows as 100.
    if (full) {
        const double disc = fieldNumber(detail, QStringLiteral("disc"));
        setText(child("fcLabeltaxrate"), shortest(fieldNumber(detail, QStringLiteral("taxrate"))) + QLatin1Char('%'));
        setText(child("Edit6"), shortest(fieldNumber(detail, QStringLiteral("UNITprice"))));
        setText(child("Editdisc"), disc == 0 ? QStringLiteral("100") : shortest(disc));
        setText(child("Edittaxrate"), shortest(fieldNumber(detail, QStringLiteral("taxrate"))));
    }
    // The price box lists the party's price history (价格, 价格名称) and starts at its first price.
    const ProcResult history = connection().call(procedure, {partyId, goodsId, unitId});
    if (auto* box = qobject_cast<QComboBox*>(child("wwDBLookupCombo1")); box && history.rows) {
        auto* rows = new QStandardItemModel(0, 2, box);
        rows->setHorizontalHeaderLabels({QStringLiteral("价格"), QStringLiteral("价格名称")});
        for (int r = 0; r < history.rows->size(); ++r)
            rows->appendRow({new QStandardItem(shortest(history.rows->value(r, QStringLiteral("PRICE")).toDouble())),
                             new QStandardItem(history.rows->value(r, QStringLiteral("pricename")).toString())});
        box->setModel(rows);
        box->setModelColumn(0);
    }
    if (history.rows && !history.rows->isEmpty())
        setText(child("wwDBLookupCombo1"), shortest(history.rows->value(0, QStringLiteral("PRICE")).toDouble()));
    if (dialogRunner()(*d) != QDialog::Accepted)
        return;
    // Both texts are read before the line changes, so a wrong one leaves the line as it was.
    const double price = numberOf(child("wwDBLookupCombo1"));
    // Without the full form, the discount is neither read nor written.
    const double disc = full ? numberOf(child("Editdisc")) : 0;
    // The line is put into edit only if needed; the values are set but not posted here.
    if (!detail->isEditing())
        detail->edit();
    detail->setValue(QStringLiteral("UNITPRICE"), price);
    if (full)
        detail->setValue(QStringLiteral("disc"), disc);
}

void TDBOperation::EnterPurchasePrice(DataSet* detail, const QString& vendorId, const QString& goodsId,
                                      const QString& unitId)
{
    priceDialog(QStringLiteral("TDlgFrmCGPRICE"), QStringLiteral("GETGOODS_CGPRICE"), true, detail, vendorId, goodsId,
                unitId);
}

void TDBOperation::EnterSalesPrice(DataSet* detail, const QString& clientId, const QString& goodsId,
                                   const QString& unitId)
{
    priceDialog(QStringLiteral("TDlgFrmXSPRICE"), QStringLiteral("GETGOODS_XSPRICE"), true, detail, clientId, goodsId,
                unitId);
}

// The out price reads the same sales price history but uses the short form, so only the price is
// written back.
void TDBOperation::EnterOutPrice(DataSet* detail, const QString& clientId, const QString& goodsId,
                                 const QString& unitId)
{
    priceDialog(QStringLiteral("TDlgFrmOUTPRICE"), QStringLiteral("GETGOODS_XSPRICE"), false, detail, clientId, goodsId,
                unitId);
}

bool TDBOperation::findDialog(const QString& className)
{
    // The master table's name becomes a column name of the catalogue: it must be a plain name.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (!plain.match(MasterTableName).hasMatch())
        throw KxError(QStringLiteral("单据表名“%1”不正确").arg(MasterTableName));
    // The dialog of the last search is kept for the next and stands as new each time: building it is most
    // of what a search costs before its bills are read.
    auto d = keptOrNewDialog(className, {QStringLiteral("ADOQuerybill")});
    // The list is rebuilt on every search, because a kept dialog still holds the previous list.
    if (auto* list = d->findChild<QListWidget*>(QStringLiteral("ListBox1"))) {
        list->clear();
        // Each item keeps the page that edits it, so that picking it asks the catalogue nothing more. The
        // catalogue comes with the schema and is only read: it is read once a session for each kind.
        const RowSet rows = connection().queryKept(QStringLiteral("select str, PageControl from BillSeeAbout where ")
                                                   + MasterTableName + QStringLiteral("=1 order by SunXu"));
        for (int r = 0; r < rows.size(); ++r) {
            auto* item = new QListWidgetItem(rows.value(r, 0).toString(), list);
            // A null PageControl leaves the item without page data.
            if (!rows.value(r, 1).isNull())
                item->setData(Qt::UserRole, rows.value(r, 1).toInt());
        }
    }
    // The table name is shown without its last character; for example, "BILLS" shows "BILL".
    setText(d->findChild<QObject*>(QStringLiteral("EditTableName")), MasterTableName.chopped(1));
    // The texts and returnParams are read before the dialog goes to keepDialog, which may free it.
    const int answer = dialogRunner()(*d);
    const QString sql = textOf(d->findChild<QObject*>(QStringLiteral("EditRETURNSTR")));
    const QVariantMap params = d->property("returnParams").toMap();
    keepDialog(className, std::move(d));
    if (answer != QDialog::Accepted)
        return false;
    // Only an accepted search replaces the stored search SQL and parameters, and the parameters
    // are also set on the master.
    qryMasterSQLFIND = sql;
    qryMasterParamsFIND = params;
    if (mDataSet)
        for (auto it = qryMasterParamsFIND.cbegin(); it != qryMasterParamsFIND.cend(); ++it)
            mDataSet->setParam(it.key(), it.value());
    // The detail query is rebuilt for DetailTableName, bound to the master's BILLID and ordered by
    // ITEMNO.
    qryDetailSQLFIND = QStringLiteral(" select * from  ") + DetailTableName + QStringLiteral(" where BILLID=:BILLID ORDER BY ITEMNO");
    return true;
}

bool TDBOperation::FindBill() { return findDialog(QStringLiteral("TDLGFrmFINDBILL")); }
bool TDBOperation::FindSettlementBill() { return findDialog(QStringLiteral("TDLGFrmFINDBILL_SFK")); }

// ProgName is set before the dialog runs, so the dialog can read it while it is running.
void TDBOperation::ImportColumnSettings()
{
    auto d = createDialog(QStringLiteral("TDlgFrmTxtInToDBSETCOL"), {QStringLiteral("ADOQuerySETCOL")});
    d->setProperty("ProgName", ProgName);
    dialogRunner()(*d);
}

void TDBOperation::ImportBaseData()
{
    auto d = createDialog(QStringLiteral("TformDatainto"));
    dialogRunner()(*d);
}

void TDBOperation::EditFunctionCodes()
{
    auto d = createDialog(QStringLiteral("TFORMSETFunctionM"));
    d->setProperty("ProgName", ProgName);
    // The function list is reopened with only this program's rows.
    if (DataSet* f = d->findChild<DataSet*>(QStringLiteral("AQryFunctionM"))) {
        f->close();
        f->setSql(QStringLiteral(" Select * from FunctionM WHERE   Program_Name = :PROGRAM_NAME"));
        f->setParam(QStringLiteral("PROGRAM_NAME"), ProgName);
        f->open();
    }
    dialogRunner()(*d);
}

// ---- settlement open items ----------------------------------------------------------------------------

void TDBOperation::fillOpenItems(DataSet* detail, const RowSet& rows, const QString& doneColumn)
{
    // Any edit is cancelled, then every line is deleted from the front, before one line is
    // appended for each open item.
    detail->cancel();
    while (!detail->isEmpty()) {
        detail->first();
        detail->deleteRecord();
    }
    for (int r = 0; r < rows.size(); ++r) {
        detail->append();
        detail->setValue(QStringLiteral("REBILLID"), rows.value(r, QStringLiteral("BILLID")));
        detail->setValue(QStringLiteral("REBILLTYPE"), rows.value(r, QStringLiteral("BILLTYPE")));
        detail->setValue(QStringLiteral("REBILLSUMAMT"), rows.value(r, QStringLiteral("SUMAMT")));
        // doneColumn chooses which amount counts as already done: DISCAMT for receipts and
        // payments, FaPiaoAMT for invoices.
        detail->setValue(QStringLiteral("REBILLDISCAMT"), rows.value(r, doneColumn));
        detail->setValue(QStringLiteral("REBILLCODE"), rows.value(r, QStringLiteral("CODE")));
        detail->setValue(QStringLiteral("REBILLDATE"), rows.value(r, QStringLiteral("BILLDATE")));
        detail->post();
    }
    // The detail is left in edit whenever it has lines.
    if (!detail->isEmpty())
        detail->edit();
}

void TDBOperation::LoadOpenItems(DataSet* master, DataSet* detail, int mode, const QString& partyId)
{
    if (!master || !detail)
        return;
    // Mode 1 reads the open items of sales receipts; any other mode reads those of purchase
    // payments.
    const int type = mode == 1 ? billtype::SalesReceipt : billtype::PurchasePayment;
    // Errors are shown through guard, and the lines stay as far as fillOpenItems got.
    guard([&] {
        // An advance settles no item: the lines are emptied.
        const bool advance = isPrepayment(fieldInt(master, QStringLiteral("SFKTYPE")));
        fillOpenItems(detail, advance ? RowSet{} : server::openItemRows(connection(), type, partyId), QStringLiteral("DISCAMT"));
    });
}

void TDBOperation::LoadInvoiceOpenItems(DataSet* master, DataSet* detail, int mode, const QString& partyId)
{
    if (!master || !detail)
        return;
    const int type = mode == 1 ? billtype::SalesInvoice : billtype::PurchaseInvoice;
    guard([&] { fillOpenItems(detail, server::openItemRows(connection(), type, partyId), QStringLiteral("FaPiaoAMT")); });
}

void TDBOperation::AllocateAmount(DataSet* master, DataSet* detail)
{
    if (!master || !detail || !detail->isActive())
        return;
    // A line's open amount is REBILL_WS_AMT when the detail has that field, and REBILLSUMAMT less
    // REBILLDISCAMT otherwise; for example, 1000 with 300 done leaves 700.
    const auto open = [detail] {
        if (Field* f = detail->findField(QStringLiteral("REBILL_WS_AMT")))
            return f->asFloat();
        return fieldNumber(detail, QStringLiteral("REBILLSUMAMT")) - fieldNumber(detail, QStringLiteral("REBILLDISCAMT"));
    };
    const double a = fieldNumber(master, QStringLiteral("AMT"));
    // Prepayments allocate nothing; the detail only goes back into edit.
    if (!isPrepayment(fieldInt(master, QStringLiteral("SFKTYPE")))) {
        QList<double> opens;
        for (int i = 0; i < detail->recordCount(); ++i) {
            detail->moveTo(i + 1);
            opens << open();
        }
        // Lines past the last one the amount reaches get nothing: what an earlier, larger amount gave
        // them would make the lines add up to more than the amount.
        const QList<double> share = server::allocateOldestFirst(opens, a);
        double sum = 0;
        for (int i = 0; i < detail->recordCount(); ++i) {
            detail->moveTo(i + 1);
            const double part = i < share.size() ? share[i] : 0.0;
            // A line past the shares that already holds 0 is left untouched, so only lines that
            // change are edited.
            if (i >= share.size() && detail->value(QStringLiteral("AMT")).toDouble() == 0)
                continue;
            detail->edit();
            detail->setValue(QStringLiteral("AMT"), part);
            detail->post();
            sum += part;
        }
        // A master amount below half a cent takes the lines' total, rounded to two places: -0.004
        // counts as zero, while 0.005 does not.
        if (std::abs(a) < 0.005) {
            if (!master->isEditing())
                master->edit();
            master->setValue(QStringLiteral("AMT"), RoundTo2(sum));
        }
    }
    if (!detail->isEmpty())
        detail->edit();
}

} // namespace kx
