#include "documents/formdoubletableroot.h"
#include "kxpaths.h"

#include "ui_formdoubletable.h"

#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/picklists.h"
#include "app/routines.h"
#include "app/systeminfo.h"
#include "documents/billbinder.h"
#include "documents/linecelldelegate.h"
#include "printing/datasetsource.h"
#include "printing/report.h"
#include "support/apptitle.h"
#include "support/figures.h"
#include "support/guard.h"
#include "widgets/datasetmodel.h"
#include "widgets/gridtexts.h"
#include "widgets/listviews.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolButton>

namespace kx::documents {

namespace {

const QString kNoBill = QStringLiteral("1=1");
constexpr int kFitLines = 16;

} // namespace

TFormDoubleTableROOT::TFormDoubleTableROOT(QWidget* parent, BillSpec spec)
    : TFormRoot(parent), ui(std::make_unique<Ui::FormDoubleTable>()), m_spec(std::move(spec))
{
    ui->setupUi(this);
    setWindowTitle(m_spec.caption);
    ui->Label3->setText(m_spec.caption);
    ui->ToolButtonSearch->setToolTip(QStringLiteral("单据查找"));
    // The posting state keeps the room of "已记帐" while it is blank, so that the header's editors stay
    // where they are when a bill is posted, saved or started.
    ui->fcLabel4->ensurePolished();
    QFont state = ui->fcLabel4->font();
    state.setBold(true);
    ui->fcLabel4->setMinimumWidth(QFontMetrics(state).horizontalAdvance(QStringLiteral("已记帐")) + 2);

    qryMaster = new DataSet(nullptr, this);
    qryMaster->setObjectName(QStringLiteral("qryMaster"));
    qryDetail = new DataSet(nullptr, this);
    qryDetail->setObjectName(QStringLiteral("qryDetail"));
    dsMaster = new DataSetModel(qryMaster, this);
    dsMaster->setObjectName(QStringLiteral("dsMaster"));
    dsDetail = new DataSetModel(qryDetail, this);
    dsDetail->setObjectName(QStringLiteral("dsDetail"));

    DBOperation1 = new TDBOperation(this);
    DBOperation1->mDataSet = qryMaster;
    DBOperation1->dDataSet = qryDetail;
    DBOperation1->mKeyFieldName = QStringLiteral("BILLID");
    DBOperation1->ProgName = QStringLiteral("TRV5000PRO");
    DBOperation1->wwDBGridBill = lineGrid();

    AcReport_BILL_DOUBLE = new printing::Report(this);
    AcReport_BILL_DOUBLE->setObjectName(QStringLiteral("AcReport_BILL_DOUBLE"));
    AcReport_BILL_DOUBLE->addDataSet(QStringLiteral("单据主表"), printing::reportSource(qryMaster));
    AcReport_BILL_DOUBLE->addDataSet(QStringLiteral("单据从表"), printing::reportSource(qryDetail));

    lineGrid()->setSelected(m_spec.lineColumns);
    // The lines' columns fit the texts of the lines the pane shows when the bill opens.
    lineGrid()->setFitRows(kFitLines);
    lineGrid()->setSourceModel(dsDetail);
    lineGrid()->setSelectionBehavior(QAbstractItemView::SelectItems);
    lineGrid()->setItemDelegate(new LineCellDelegate(lineGrid()));
    billList()->setSelected(m_spec.listColumns);
    // The bills' list shares the window with the lines and shows no more rows than their pane: its columns
    // fit the texts of as many bills, not of the 40 rows a whole list fits (each bill read for it works out
    // its party's and names' columns).
    billList()->setFitRows(kFitLines);
    billList()->setSourceModel(dsMaster);
    // The bill picked in the list below is the bill shown above (and the one 记帐, 修改 or 删除 work on);
    // the list's cursor follows the bill shown when 前单, 后单 or a find moves to another.
    connect(billList()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        QMetaObject::invokeMethod(this, [this] { followBillCursor(); }, Qt::QueuedConnection);
    });
    // Queued: the list's model reads the bills afresh first when they were just read.
    connect(qryMaster, &DataSet::afterScroll, this, [this] {
        QMetaObject::invokeMethod(this, [this] { showBillInList(); }, Qt::QueuedConnection);
    });

    m_binder = std::make_unique<BillBinder>(qryMaster, QList<QWidget*>{ui->Panel6, ui->Panel7, ui->Panel3});
    bindActions();
    lineGrid()->installEventFilter(this);
    // The line the operator puts the grid's cursor on is the current line of the bill: "删除明细" and
    // Ctrl+Delete delete that line, and leaving an untouched new line drops it. The dataset follows once
    // the view has finished moving (a row removed moves the cursor while the removal is under way).
    connect(lineGrid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        QMetaObject::invokeMethod(this, [this] { followLineCursor(); }, Qt::QueuedConnection);
    });
}

void TFormDoubleTableROOT::followBillCursor()
{
    const QModelIndex i = billList()->currentIndex();
    if (!i.isValid() || !qryMaster->isActive() || qryMaster->isEditing() || i.row() == qryMaster->currentRow()
        || i.row() >= qryMaster->recordCount())
        return;
    guarded([&] { qryMaster->setCurrentRow(i.row()); });
    showBillInList();
}

void TFormDoubleTableROOT::showBillInList()
{
    const int row = qryMaster->isActive() ? qryMaster->currentRow() : -1;
    QAbstractItemModel* m = billList()->model();
    if (!m || row < 0 || row >= m->rowCount())
        return;
    const QModelIndex i = billList()->currentIndex();
    if (i.isValid() && i.row() == row)
        return;
    // The list's own move back to the bill finds it shown already. The cursor goes to a column the list
    // shows: on a hidden one (the key) the list would not scroll the bill into view.
    int column = i.isValid() ? i.column() : 0;
    if (billList()->isColumnHidden(column)) {
        const QHeaderView* h = billList()->horizontalHeader();
        for (int v = 0; v < h->count(); ++v)
            if (!h->isSectionHidden(h->logicalIndex(v))) {
                column = h->logicalIndex(v);
                break;
            }
    }
    const QModelIndex to = m->index(row, column);
    billList()->selectionModel()->setCurrentIndex(to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    billList()->scrollTo(to);
}

void TFormDoubleTableROOT::followLineCursor()
{
    const QModelIndex i = lineGrid()->currentIndex();
    if (!i.isValid() || !qryDetail->isActive() || qryDetail->controlsDisabled() || i.row() == qryDetail->currentRow()
        || i.row() >= qryDetail->recordCount())
        return;
    guarded([&] { qryDetail->setCurrentRow(i.row()); });
    // A line that may not be left (its checks refused) keeps the cursor.
    const int row = qryDetail->currentRow();
    if (row != i.row() && row >= 0 && row < lineGrid()->model()->rowCount())
        lineGrid()->setCurrentIndex(lineGrid()->model()->index(row, i.column()));
}

bool TFormDoubleTableROOT::eventFilter(QObject* o, QEvent* e)
{
    if (o == lineGrid() && e->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Delete && (k->modifiers() & Qt::ControlModifier)) {
            // Lines are deleted only while the bill is being edited, as by "删除明细".
            if (masterEditing() && qryDetail->isActive() && !qryDetail->isEmpty())
                guarded([this] {
                    if (Global().AccessDialog.AskYesNo(gridtexts::deleteRecord(), appTitle()))
                        ActionDeleteSubExecute();
                });
            return true;
        }
        // Down on the last line of a bill being edited starts the next line, as "增加明细" does (in the
        // windows that have it), once the last line has its goods; on a line still without goods it stays.
        if (k->key() == Qt::Key_Down && !(k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier))
            && masterEditing() && ui->ButtonADD->isVisibleTo(this) && ui->ButtonADD->isEnabled() && qryDetail->isActive()
            && !qryDetail->isEmpty() && lineGrid()->currentIndex().row() == lineGrid()->model()->rowCount() - 1) {
            // A cell still being typed is kept: its editor closes, and so commits, as the grid takes the focus.
            if (QWidget* f = QApplication::focusWidget(); f && f != lineGrid() && lineGrid()->isAncestorOf(f))
                lineGrid()->setFocus();
            if (!fieldText(qryDetail, "GOODSID").trimmed().isEmpty())
                guarded([this] { ActionNewSubExecute(); });
            return true;
        }
    }
    return TFormRoot::eventFilter(o, e);
}

TFormDoubleTableROOT::~TFormDoubleTableROOT() = default;

Grid* TFormDoubleTableROOT::lineGrid() const { return ui->wwDBGrid1; }
Grid* TFormDoubleTableROOT::billList() const { return ui->DetailGrid; }

QString TFormDoubleTableROOT::currentColumn() const
{
    const QModelIndex i = lineGrid()->currentIndex();
    if (!i.isValid())
        return {};
    return modelFieldName(dsDetail, i.column()).toUpper();
}

bool TFormDoubleTableROOT::setCurrentColumn(const QString& field)
{
    const int section = modelSectionOf(dsDetail, field);
    if (section < 0 || lineGrid()->isColumnHidden(section))
        return false;
    const int row = std::max(0, qryDetail->currentRow());
    lineGrid()->setCurrentIndex(lineGrid()->model()->index(row, section));
    return true;
}

QString TFormDoubleTableROOT::cellPlace(int row, const QString& field) const
{
    const int section = modelSectionOf(dsDetail, field);
    QString caption = section < 0 ? QString() : lineGrid()->model()->headerData(section, Qt::Horizontal).toString();
    if (caption.isEmpty()) {
        const Field* f = qryDetail->findField(field);
        caption = f ? f->displayLabel() : field;
    }
    return figurePlace(row + 1, caption);
}

Connection& TFormDoubleTableROOT::connection() const { return DBOperation1->connection(); }

std::function<void(printing::Report&, bool)>& TFormDoubleTableROOT::reportRunner()
{
    static std::function<void(printing::Report&, bool)> runner = [](printing::Report& r, bool design) {
        if (design)
            r.design();
        else
            r.preview();
    };
    return runner;
}

QString TFormDoubleTableROOT::templatePath(const QString& masterTable)
{
    const QString rel = QStringLiteral("KxErp3000/Report/") + masterTable + QStringLiteral(".apt");
    const QString env = qEnvironmentVariable("KX_DATA_DIR");
    if (!env.isEmpty())
        return QDir(env).filePath(rel);
    for (const QString& dir : {GetAppPath() + QStringLiteral("data/"), GetAppPath()})
        if (QFileInfo::exists(dir + rel))
            return dir + rel;
    return QDir(QStringLiteral(KX_BUILD_DATA_DIR)).filePath(rel);
}

void TFormDoubleTableROOT::bindActions()
{
    addActions(findChildren<QAction*>());
    for (QAction* a : findChildren<QAction*>())
        a->setShortcutContext(Qt::WindowShortcut);
    // A bill's lines may be read only as far as shown; every command works on all of them.
    const auto bind = [this](QAction* a, void (TFormDoubleTableROOT::*handler)()) {
        connect(a, &QAction::triggered, this, [this, handler] {
            guarded([this, handler] {
                readAllLines();
                (this->*handler)();
            });
        });
    };
    const auto button = [this](QAbstractButton* b, void (TFormDoubleTableROOT::*handler)()) {
        connect(b, &QAbstractButton::clicked, this, [this, handler] {
            guarded([this, handler] {
                readAllLines();
                (this->*handler)();
            });
        });
    };
    const std::pair<QAction*, QToolButton*> tools[] = {
        {ui->ActionNew, ui->ToolButtonNEW},     {ui->ActionEdit, ui->ToolButtonEDIT},
        {ui->ActionDelete, ui->ToolButtonDELETE}, {ui->ActionCancel, ui->ToolButtonCANCEL},
        {ui->ActionPost, ui->ToolButtonPOST},   {ui->ActionFirst, ui->ToolButton6},
        {ui->ActionPrior, ui->ToolButton4},     {ui->ActionNext, ui->ToolButton5},
        {ui->ActionLast, ui->ToolButton8},      {ui->ActionAccount, ui->ToolButton1},
        {ui->ActionAccountCANCEL, ui->ToolButton2}, {ui->ActionPrint, ui->ToolButtonPRINT},
        {ui->ActionClose, ui->ToolButtonClose}};
    for (const auto& [a, b] : tools)
        b->setDefaultAction(a);
    bind(ui->ActionNew, &TFormDoubleTableROOT::ActionNewExecute);
    bind(ui->ActionEdit, &TFormDoubleTableROOT::ActionEditExecute);
    bind(ui->ActionDelete, &TFormDoubleTableROOT::ActionDeleteExecute);
    bind(ui->ActionCancel, &TFormDoubleTableROOT::ActionCancelExecute);
    bind(ui->ActionPost, &TFormDoubleTableROOT::ActionPostExecute);
    bind(ui->ActionFirst, &TFormDoubleTableROOT::ActionFirstExecute);
    bind(ui->ActionPrior, &TFormDoubleTableROOT::ActionPriorExecute);
    bind(ui->ActionNext, &TFormDoubleTableROOT::ActionNextExecute);
    bind(ui->ActionLast, &TFormDoubleTableROOT::ActionLastExecute);
    bind(ui->ActionAccount, &TFormDoubleTableROOT::ActionAccountExecute);
    bind(ui->ActionAccountCANCEL, &TFormDoubleTableROOT::ToolButton2Click);
    bind(ui->ActionPrint, &TFormDoubleTableROOT::ToolButtonPRINTClick);
    bind(ui->ActionClose, &TFormDoubleTableROOT::ActionCloseExecute);
    bind(ui->ActionNewSub, &TFormDoubleTableROOT::ActionNewSubExecute);
    bind(ui->ActionDeleteSub, &TFormDoubleTableROOT::ActionDeleteSubExecute);
    bind(ui->N1, &TFormDoubleTableROOT::ToolButtonPrintStyleClick);
    bind(ui->N2, &TFormDoubleTableROOT::ToolButtonSETCOLClick);
    button(ui->ButtonADD, &TFormDoubleTableROOT::ActionNewSubExecute);
    button(ui->ButtonDEL, &TFormDoubleTableROOT::ActionDeleteSubExecute);
    button(ui->ToolButtonSETCOL, &TFormDoubleTableROOT::ToolButtonSETCOLClick);
    button(ui->ToolButtonTxtInToBill, &TFormDoubleTableROOT::ToolButtonTxtInToBillClick);
    button(ui->ToolButtonSearch, &TFormDoubleTableROOT::ToolButtonSearchClick);
    auto* menu = new QMenu(ui->ToolButtonSETCOL);
    menu->setObjectName(QStringLiteral("PopupMenu1"));
    menu->addAction(ui->N1);
    menu->addAction(ui->N2);
    ui->ToolButtonSETCOL->setMenu(menu);
    ui->ToolButtonSETCOL->setPopupMode(QToolButton::MenuButtonPopup);

    m_binder->addButton(ui->wwDBComboDlgbumen, [this] { wwDBComboDlgbumenCustomDlg(); });
    m_binder->addButton(ui->wwDBComboDlgXIANGMU, [this] { wwDBComboDlgXIANGMUCustomDlg(); });
    m_binder->addButton(ui->wwDBComboDlg3, [this] { wwDBComboDlg3CustomDlg(); });
}

// ---- creation and opening -----------------------------------------------------------------------------

void TFormDoubleTableROOT::FormCreate()
{
    Connection& c = dmData().connection();
    qryMaster->setConnection(&c);
    qryDetail->setConnection(&c);
    DBOperation1->AConnection = &c;
    DBOperation1->MasterTableName = m_spec.masterTable;
    DBOperation1->DetailTableName = m_spec.detailTable;
    DBOperation1->StrFlagDH = m_spec.prefix;
    DBOperation1->INOUTFLAG = m_spec.inOutFlag;
    DBOperation1->GetMaxKeyVSql.clear();

    qryMaster->setUpdateTable(m_spec.masterTable);
    qryMaster->setKeyFields(QStringLiteral("BILLID"));
    qryMaster->setUpdateMode(DataSet::UpdateMode::Cached);
    qryDetail->setUpdateTable(m_spec.detailTable);
    qryDetail->setKeyFields(QStringLiteral("BILLID;ITEMNO"));
    qryDetail->setUpdateMode(DataSet::UpdateMode::Cached);
    qryDetail->setMasterLink(qryMaster, QStringLiteral("BILLID"), QStringLiteral("BILLID"));
    defineMasterFields();
    defineDetailFields();
    qryMaster->setOnNewRecord([this](DataSet&) { qryMasterAfterInsert(); });
    qryMaster->setOnCalcFields([this](DataSet&) { qryMasterCalcFields(); });
    qryDetail->setOnNewRecord([this](DataSet&) { qryDetailAfterInsert(); });
    qryDetail->setOnCalcFields([this](DataSet&) { qryDetailCalcFields(); });
    qryDetail->setBeforePost([this](DataSet&) { qryDetailBeforePost(); });
    qryDetail->setOnFieldChange([this](Field& f) { qryDetailFieldChange(f); });
    // While the bills are read afresh the window follows them once, when they are in (openTexts).
    connect(qryMaster, &DataSet::stateChanged, this, [this] {
        if (!m_reopening)
            guarded([this] { dsMasterStateChange(); });
    });
    // The batch and vendor columns and editors follow the current line and its goods.
    const auto lineMoved = [this] {
        if (!m_reopening)
            guarded([this] { DBOperation1->SetLineControlsState(); });
    };
    connect(qryDetail, &DataSet::afterScroll, this, lineMoved);
    connect(qryDetail, &DataSet::rowsReset, this, lineMoved);
    connect(qryDetail, &DataSet::fieldChanged, this, [lineMoved](Field* f) {
        // The goods' costing is looked up by goods and unit: the unit, set after the goods, counts too.
        static const QStringList goodsKind{QStringLiteral("GOODSID"), QStringLiteral("UNITID"),
                                           QStringLiteral("INF_COSTINGTYPEID"), QStringLiteral("VENDORFLAG")};
        if (f && goodsKind.contains(f->name(), Qt::CaseInsensitive))
            lineMoved();
    });
    const auto masterMoved = [this] {
        if (m_reopening)
            return;
        guarded([this] {
            readHeader();
            if (!masterEditing() && !lineEditing())
                dsMasterDataChange();
        });
    };
    connect(qryMaster, &DataSet::afterScroll, this, masterMoved);
    // The bill list shows its flags (现款, 已开发票) as 是 or 否, not as 1 and 0.
    connect(qryMaster, &DataSet::afterOpen, this, [this] {
        for (const char* n : {"SFLAG", "STATUS"})
            if (Field* f = qryMaster->findField(QLatin1String(n)))
                f->setDisplayFormat(QStringLiteral("是;否"));
    });
    connect(qryMaster, &DataSet::rowsReset, this, masterMoved);
    connect(qryMaster, &DataSet::afterRefresh, this, masterMoved);
    connect(qryMaster, &DataSet::dataChanged, this, [this](Field*) {
        if (!m_reopening)
            guarded([this] { readHeader(); });
    });
    connect(qryMaster, &DataSet::afterPost, this, masterMoved);

    DBOperation1->FORMCOM = this;
    DBOperation1->USERNAME = SystemInfo.UserName;
    DBOperation1->USERID = SystemInfo.UserID;
    DBOperation1->ApplyColumnSettings();
    openCreationTexts();
}

QWidget* TFormDoubleTableROOT::keptWindow(const QString& kind)
{
    TFrmMain* main = TFrmMain::instance();
    return main ? main->takeKeptWindow(kind) : nullptr;
}

void TFormDoubleTableROOT::reopen()
{
    TDBOperation& op = *DBOperation1;
    op.NeedSaveFlag = op.NewMasterFlag = false;
    op.CurrentDeleteBillNo.clear();
    op.PrintCount = 0;
    op.qryMasterSQL.clear();
    op.qryDetailSQL.clear();
    op.qryMasterSQLFIND.clear();
    op.qryDetailSQLFIND.clear();
    op.qryMasterParamsFIND.clear();
    op.USERNAME = SystemInfo.UserName;
    op.USERID = SystemInfo.UserID;
    op.CURRYYYYMM = SystemInfo.YYYYMM;
    setWindowTitle(m_spec.caption);
    ui->EditBarcode->clear();
    readOptions();
    op.ApplyColumnSettings();
    openCreationTexts();
    // The views start at the top left, with no cursor of the last bill's.
    for (Grid* g : {lineGrid(), billList()}) {
        g->scrollToTop();
        g->horizontalScrollBar()->setValue(0);
    }
}

void TFormDoubleTableROOT::openCreationTexts()
{
    QString masterSql = QStringLiteral(" select * from ") + m_spec.masterTable
                        + (m_spec.allPeriods ? QStringLiteral(" ") : QStringLiteral(" where  YYYYMM >= :YYYYMM "))
                        + QStringLiteral("ORDER BY CODE");
    QString detailSql = QStringLiteral(" select * from ") + m_spec.detailTable
                        + QStringLiteral(" where BILLID=:BILLID ORDER BY ITEMNO");
    QVariantMap bound;
    if (Global().OpenMasterSQL != kNoBill) {
        masterSql = Global().OpenMasterSQL;
        detailSql = Global().OpenDetailSQL;
        bound = Global().OpenMasterParams;
    }
    openTexts(masterSql, detailSql, bound);
}

void TFormDoubleTableROOT::openTexts(const QString& masterSql, const QString& detailSql, const QVariantMap& bound)
{
    qryMaster->disableControls();
    qryDetail->disableControls();
    m_reopening = true;
    const struct Done {
        bool& reopening;
        ~Done() { reopening = false; }
    } done{m_reopening};
    try {
        qryDetail->close();
        qryMaster->close();
        qryMaster->setSql(masterSql);
        if (qryMaster->paramNames().contains(QStringLiteral("YYYYMM")))
            qryMaster->setParam(QStringLiteral("YYYYMM"), SystemInfo.YYYYMM);
        for (auto it = bound.cbegin(); it != bound.cend(); ++it)
            if (qryMaster->paramNames().contains(it.key()))
                qryMaster->setParam(it.key(), it.value());
        qryDetail->setSql(detailSql);
        qryMaster->open();
        qryDetail->setParam(QStringLiteral("BILLID"), fieldText(qryMaster, "BILLID"));
        qryDetail->open();
    } catch (...) {
        m_reopening = false;
        qryDetail->enableControls();
        qryMaster->enableControls();
        throw;
    }
    // The views take the new rows; the header, the bill's state and its line controls follow once, below.
    qryDetail->enableControls();
    qryMaster->enableControls();
    m_reopening = false;
    DBOperation1->SetControlsState();
    dsMasterStateChange();
    readHeader();
    dsMasterDataChange();
}

void TFormDoubleTableROOT::formShow()
{
    dsMasterDataChange();
    DBOperation1->CURRYYYYMM = SystemInfo.YYYYMM;
}

void TFormDoubleTableROOT::closeEvent(QCloseEvent* e)
{
    // Unsaved work is offered for saving; "取消" keeps the window open.
    const bool closing = guarded([this] {
        DBOperation1->AskSaveOnClose();
        if (DBOperation1->NeedSaveFlag)
            abortSilently();
    });
    if (!closing) {
        e->ignore();
        return;
    }
    TFormRoot::closeEvent(e);
    // A window of a kind that is kept stays for the next bill of its kind, unless it holds unsaved work or
    // was closed because the operator's rights on it could not be read.
    if (!m_keepAs.isEmpty() && !rightsUnread() && !masterEditing() && !lineEditing() && !DBOperation1->NeedSaveFlag)
        if (TFrmMain* main = TFrmMain::instance(); main && main->keepWindow(this, m_keepAs))
            setAttribute(Qt::WA_DeleteOnClose, false);
}

// ---- hooks --------------------------------------------------------------------------------------------

void TFormDoubleTableROOT::defineMasterFields()
{
    for (const char* n : {"VENDORNAME", "VENDOR_CONTATOR", "VENDOR_PHONE", "VENDOR_ADDRESS", "CLIENTNAME",
                          "CLIENT_CONTATOR", "CLIENT_PHONE", "CLIENT_ADDRESS", "XIANGMUNAME", "BUMENNAME", "EMPNAME",
                          "FLAGPOSTNAME", "INVOICENAME", "PAYTYPENAME"})
        qryMaster->addCalcField(QLatin1String(n), FieldType::String);
}

void TFormDoubleTableROOT::defineDetailFields() {}

void TFormDoubleTableROOT::qryMasterAfterInsert()
{
    Connection& c = connection();
    qryMaster->setValue(QStringLiteral("BILLID"), NextKeyValue(c, m_spec.masterTable));
    qryMaster->setValue(QStringLiteral("YYYYMM"), SystemInfo.YYYYMM);
    const QDate day = SystemInfo.SysDate.isValid() ? SystemInfo.SysDate.date() : QDate::currentDate();
    qryMaster->setValue(QStringLiteral("CODE"),
                        GetBillNo(c, m_spec.masterTable, day.toString(QStringLiteral("yyyyMMdd")), m_spec.prefix,
                                  QStringLiteral("  ")));
    qryMaster->setValue(QStringLiteral("BILLDATE"), day);
    qryMaster->setValue(QStringLiteral("MAKEMAN"), SystemInfo.UserName);
    if (m_spec.billType != 0)
        qryMaster->setValue(QStringLiteral("BILLTYPE"), m_spec.billType);
}

void TFormDoubleTableROOT::qryDetailAfterInsert()
{
    qryDetail->setValue(QStringLiteral("ITEMNO"), NextKeyValue(connection(), m_spec.detailTable));
    qryDetail->setValue(QStringLiteral("BILLID"), qryMaster->value(QStringLiteral("BILLID")));
}

void TFormDoubleTableROOT::qryMasterCalcFields()
{
    TDmData& dm = dmData();
    DataSetRow row(*qryMaster);
    if (qryMaster->findField(QStringLiteral("CLIENTID")))
        dm.FillClientContact(row);
    if (qryMaster->findField(QStringLiteral("VENDORID")))
        dm.FillVendorContact(row);
    qryMaster->setValue(QStringLiteral("XIANGMUNAME"), dm.GetXiangmuName(fieldText(qryMaster, "XIANGMUID")));
    qryMaster->setValue(QStringLiteral("BUMENNAME"), dm.GetBumenName(fieldText(qryMaster, "BUMENID")));
    qryMaster->setValue(QStringLiteral("EMPNAME"), dm.GetEmployName(fieldText(qryMaster, "EMPID")));
    qryMaster->setValue(QStringLiteral("FLAGPOSTNAME"),
                        fieldText(qryMaster, "FLAGPOST") == QLatin1String("1") ? QStringLiteral("已记帐")
                                                                                : QStringLiteral("      "));
    if (Field* f = qryMaster->findField(QStringLiteral("INVOICEFLAG")))
        qryMaster->setValue(QStringLiteral("INVOICENAME"), TDmData::GetInvoiceKindName(int(f->asInteger())));
    if (qryMaster->findField(QStringLiteral("PAYTYPEID")))
        qryMaster->setValue(QStringLiteral("PAYTYPENAME"), dm.GetPayTypeName(fieldText(qryMaster, "PAYTYPEID")));
}

void TFormDoubleTableROOT::qryDetailFieldChange(Field&) {}

void TFormDoubleTableROOT::dsMasterStateChange()
{
    const bool editing = masterEditing();
    dsMaster->setAutoEdit(editing);
    dsDetail->setAutoEdit(editing);
    QPalette title = ui->Label3->palette();
    title.setColor(QPalette::WindowText, editing ? Qt::red : Qt::blue);
    ui->Label3->setPalette(title);
    ui->Label3->setProperty("stateColour", editing ? QStringLiteral("red") : QStringLiteral("blue"));
    m_binder->setEditing(editing);
    billList()->setEnabled(!editing);
    DBOperation1->SetLineControlsState();
}

void TFormDoubleTableROOT::readHeader() { m_binder->read(); }

// ---- the life cycle -----------------------------------------------------------------------------------

void TFormDoubleTableROOT::ActionNewExecute()
{
    DBOperation1->NewBill();
    // The first line's goods code takes what is typed next, wherever the focus was before.
    if (qryDetail->isActive() && setCurrentColumn(QStringLiteral("GOODSCODE")))
        lineGrid()->setFocus();
}

void TFormDoubleTableROOT::ActionEditExecute()
{
    BeforeEditHook();
    if (!qryMaster->isActive() || qryMaster->isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("没有单据可以修改"));
        abortSilently();
    }
    DBOperation1->EditBill();
}

void TFormDoubleTableROOT::ActionDeleteExecute()
{
    BeforeDeleteHook();
    DBOperation1->DeleteBill();
}

void TFormDoubleTableROOT::ActionCancelExecute() { DBOperation1->CancelBill(); }

void TFormDoubleTableROOT::ActionPostExecute()
{
    // A value still in an editor reaches its field before the checks.
    ui->wwDBEdit1->setFocus();
    {
        const TDBOperation::LineWalk walk(*DBOperation1);
        CheckSave();
        DBOperation1->SaveCurrentBill();
    }
    DBOperation1->RefreshBill();
}

void TFormDoubleTableROOT::ActionAccountExecute()
{
    if (!qryMaster->isActive() || qryMaster->isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("没有单据可以记帐"));
        abortSilently();
    }
    if (fieldText(qryMaster, "FLAGPOST") == QLatin1String("1")) {
        Global().AccessDialog.ShowWarning(QStringLiteral("此单据已经记帐，不能重复记帐"));
        abortSilently();
    }
    DBOperation1->PostBill();
}

void TFormDoubleTableROOT::ToolButton2Click()
{
    if (!qryMaster->isActive() || qryMaster->isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("没有单据可以取消记帐"));
        abortSilently();
    }
    DBOperation1->UnpostBill();
}

void TFormDoubleTableROOT::ActionFirstExecute() { DBOperation1->FirstBill(); }
void TFormDoubleTableROOT::ActionPriorExecute() { DBOperation1->PriorBill(); }
void TFormDoubleTableROOT::ActionNextExecute() { DBOperation1->NextBill(); }
void TFormDoubleTableROOT::ActionLastExecute() { DBOperation1->LastBill(); }

void TFormDoubleTableROOT::ActionNewSubExecute()
{
    DBOperation1->AppendDetailLine();
    // The goods code of the new line takes what is typed next, not the button just pressed.
    if (setCurrentColumn(QStringLiteral("GOODSCODE")))
        lineGrid()->setFocus();
}

void TFormDoubleTableROOT::ActionDeleteSubExecute()
{
    BeforeLineDeleteHook();
    DBOperation1->DeleteDetailLine();
}

void TFormDoubleTableROOT::ToolButtonPRINTClick() { print(false); }
void TFormDoubleTableROOT::ToolButtonPrintStyleClick() { print(true); }

void TFormDoubleTableROOT::print(bool design)
{
    if (masterEditing())
        return;
    printing::Report& report = *AcReport_BILL_DOUBLE;
    const QString path = templatePath(m_spec.masterTable);
    if (design) {
        report.loadForDesign(path);
    } else {
        if (!QFileInfo::exists(path)) {
            Global().AccessDialog.ShowWarning(QStringLiteral("打印格式文件“%1”不存在，不能打印").arg(QDir::toNativeSeparators(path)));
            abortSilently();
        }
        report.loadFromFile(path);
    }
    setPrintVariables(report);
    reportRunner()(report, design);
}

void TFormDoubleTableROOT::setPrintVariables(printing::Report&) {}

void TFormDoubleTableROOT::ToolButtonSETCOLClick() { DBOperation1->ShowColumnSettings(); }
void TFormDoubleTableROOT::ToolButtonTxtInToBillClick() { DBOperation1->ImportLinesFromText(); }

void TFormDoubleTableROOT::ToolButtonSearchClick()
{
    if (!DBOperation1->FindBill())
        return;
    // A search over every period may find very many bills: the list reads them a packet at a time.
    qryMaster->setPacketSize(kFindPacket);
    openTexts(DBOperation1->qryMasterSQLFIND, DBOperation1->qryDetailSQLFIND, DBOperation1->qryMasterParamsFIND);
}

void TFormDoubleTableROOT::ActionCloseExecute() { close(); }

void TFormDoubleTableROOT::pickIntoMaster(const std::function<bool(Connection&, DataSet&)>& picker)
{
    if (!masterEditing())
        return;
    picker(connection(), *qryMaster);
    readHeader();
}

void TFormDoubleTableROOT::wwDBComboDlgbumenCustomDlg()
{
    pickIntoMaster([](Connection& c, DataSet& m) { return SelectDepartment(c, m, QStringLiteral("BUMENID")); });
}

void TFormDoubleTableROOT::wwDBComboDlgXIANGMUCustomDlg()
{
    pickIntoMaster([](Connection& c, DataSet& m) { return SelectProject(c, m, QStringLiteral("XIANGMUID")); });
}

void TFormDoubleTableROOT::wwDBComboDlg3CustomDlg()
{
    pickIntoMaster([](Connection& c, DataSet& m) { return PickEmploy(c, m, QStringLiteral("EMPID")); });
}

} // namespace kx::documents
