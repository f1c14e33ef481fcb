/*
 * Windows for the account-period steps, sharing TFrmPeriodStep. The base wires the run and close
 * buttons and fixes the window's geometry. On run it checks the subclass's preconditions, builds
 * its parameters and calls the named procedure behind a wait box. It then judges the result with
 * the subclass's succeeded and shows one of the five fixed texts, or a subclass's own failure
 * text. On success it re-reads the period into SystemInfo.YYYYMM, refreshes the main window and
 * closes. periodUnchanged stops a run when another workstation has already moved the period.
 */
#include "documents/period.h"

#include "app/accountsettings.h"
#include "app/apphooks.h"
#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/global.h"
#include "app/systeminfo.h"
#include "data/connection.h"
#include "support/guard.h"
#include "support/services.h"

#include "ui_formstart.h"
#include "ui_frmstore_calculate_aprice.h"
#include "ui_frmyuejie.h"
#include "ui_frmyuejiedel.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

namespace kx {

namespace {

void warn(const QString& text)
{
    Global().AccessDialog.ShowWarning(text);
}

} // namespace

TFrmPeriodStep::TFrmPeriodStep(const Texts& texts, QWidget* parent) : TFormRoot(parent), m_texts(texts)
{
}

// Children are looked up by object name, so every constructor calls this only after setupUi.
void TFrmPeriodStep::wire()
{
    if (auto* run = findChild<QPushButton*>(QStringLiteral("BitBtnRun")))
        connect(run, &QPushButton::clicked, this, [this] { guarded([this] { BitBtnRunClick(); }); });
    if (auto* close = findChild<QPushButton*>(QStringLiteral("BitBtnClose")))
        connect(close, &QPushButton::clicked, this, &QWidget::close);
    // The label may be absent from a form, which is why formShow tests it for null.
    m_period = findChild<QLabel*>(QStringLiteral("LabelPeriod"));
    // The window deletes itself when closed, including the close that follows a successful run.
    setAttribute(Qt::WA_DeleteOnClose);
    // A small window of its own above the main window, not one of its work windows: as large as it was
    // laid out (or as its contents need), not resizable, in the middle of the screen, without the title
    // bar's buttons (its own 关闭 closes it).
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // In each dimension the fixed size is the larger of the designed size and the size hint.
    setFixedSize(size().expandedTo(sizeHint()));
    centreOver(*this, nullptr);
}

void TFrmPeriodStep::formShow()
{
    if (m_period)
        m_period->setText(periodText(SystemInfo.YYYYMM));
}

QString TFrmPeriodStep::periodText(const QString& yyyymm)
{
    // Worked example: "202403" gives "2024年03月".
    return yyyymm.left(4) + QStringLiteral("年") + yyyymm.mid(4, 2) + QStringLiteral("月");
}

bool TFrmPeriodStep::periodUnchanged()
{
    // On a mismatch, the stored period replaces this workstation's, the main window and this
    // window show it, and the run is refused.
    const QString stored = GetCurrentPeriod(dmData().connection()).trimmed();
    if (stored == SystemInfo.YYYYMM)
        return true;
    SystemInfo.YYYYMM = stored;
    if (TFrmMain* m = TFrmMain::instance())
        m->showPeriod();
    formShow();
    warn(QStringLiteral("当前会计期间已被其他工作站改为%1，请确认后再执行").arg(periodText(stored)));
    return false;
}

bool TFrmPeriodStep::accountSetEnabled()
{
    // Any nonzero status counts as enabled.
    return GetAccountSetStatus(dmData().connection()) != 0;
}

QString TFrmPeriodStep::failureText(const ProcResult&) const
{
    // The base ignores the result and shows its fixed failure text.
    return QString::fromUtf8(m_texts.failure);
}

void TFrmPeriodStep::BitBtnRunClick()
{
    if (!checkPreconditions())
        return;
    const QVariantList in = parameters();
    QWidget* box = nullptr;
    try {
        // The box is nulled after deletion, so the catch never deletes it a second time.
        box = createWaitBox(QString::fromUtf8(m_texts.wait));
        const ProcResult r = dmData().connection().call(QString::fromLatin1(m_texts.procedure), in);
        delete box;
        box = nullptr;
        // On failure the window stays open and the period is not re-read.
        if (!succeeded(r)) {
            warn(failureText(r));
            return;
        }
    } catch (...) {
        delete box;
        warn(QString::fromUtf8(m_texts.error));
        return;
    }
    warn(QString::fromUtf8(m_texts.success));
    // The period is re-read only after the procedure succeeds.
    SystemInfo.YYYYMM = GetCurrentPeriod(dmData().connection()).trimmed();
    if (TFrmMain* m = TFrmMain::instance())
        m->showPeriod();
    close();
}

// --- enabling ----------------------------------------------------------------------------------------

TFORMSTART::TFORMSTART(QWidget* parent)
    : TFrmPeriodStep({"SM_Data_START;1", "正在进行结帐数据，请稍候......", "启用帐套成功！",
                      "不可知原因导致启用帐套失败，请查明后再来进行启用帐套！",
                      "不可知原因导致启用帐套失败，请查明后再来进行启用帐套！"},
                     parent)
{
    // The generated Ui object is local to the constructor, and only the widget pointers it found
    // are kept.
    Ui::FORMSTART ui;
    ui.setupUi(this);
    m_year = ui.SpinEditYear;
    m_month = ui.SpinEditMonth;
    wire();
}

void TFORMSTART::formShow()
{
    // The spin boxes default to the system date's month and year. This override does not call the
    // base, so no period label is set.
    const QDate d = SystemInfo.SysDate.date();
    m_month->setValue(d.month());
    m_year->setValue(d.year());
}

bool TFORMSTART::checkPreconditions()
{
    if (accountSetEnabled()) {
        warn(QStringLiteral("帐套已经启用"));
        return false;
    }
    // Any unposted bill in VIEWBILL, in any period, blocks enabling.
    if (!dmData().IsQueryEmpty(QStringLiteral("select DISTINCT CODE,BILLDATE from VIEWBILL\nWHERE FLAGPOST = 0"))) {
        warn(QStringLiteral("库存初始化单据有未记帐的，不能启用帐套"));
        return false;
    }
    return true;
}

QVariantList TFORMSTART::parameters()
{
    // Worked example: year 2024 and month 3 give "202403", which is passed with the system date
    // and 0.
    const QString period = QString::number(m_year->value()) + QStringLiteral("%1").arg(m_month->value(), 2, 10, QLatin1Char('0'));
    return {period, SystemInfo.SysDate.date(), 0};
}

bool TFORMSTART::succeeded(const ProcResult& r) const
{
    return r.output(2).toInt() == 1;
}

// --- recompute ---------------------------------------------------------------------------------------

TFrmSTORE_Calculate_Aprice::TFrmSTORE_Calculate_Aprice(QWidget* parent)
    : TFrmPeriodStep({"STORE_Calculate_Aprice;1", "正在进行重算本期成本工作，请稍候......", "重算本期成本完毕！",
                      "不可知原因导致重算本期成本失败000，请查明后再来进行重算本期成本！",
                      "不可知原因导致重算本期成本失败，请查明后再来进行重算本期成本！"},
                     parent)
{
    Ui::FrmSTORE_Calculate_Aprice ui;
    ui.setupUi(this);
    wire();
}

bool TFrmSTORE_Calculate_Aprice::checkPreconditions()
{
    // A recompute needs an enabled account set and a current period that no other workstation has
    // moved.
    if (!accountSetEnabled()) {
        warn(QStringLiteral("帐套未启用，不能做重算本期成本"));
        return false;
    }
    return periodUnchanged();
}

QVariantList TFrmSTORE_Calculate_Aprice::parameters()
{
    return {SystemInfo.YYYYMM};
}

bool TFrmSTORE_Calculate_Aprice::succeeded(const ProcResult& r) const
{
    return r.output(1).toInt() == 2;
}

// --- closing -----------------------------------------------------------------------------------------

TFrmYueJie::TFrmYueJie(QWidget* parent)
    : TFrmPeriodStep({"SM_DataToNext;1", "正在进行数据结转工作，请稍候......", "结转数据完毕！",
                      "不可知原因导致结转失败000，请查明后再来进行结转数据！",
                      "不可知原因导致结转失败，请查明后再来进行结转数据！"},
                     parent)
{
    Ui::FrmYueJie ui;
    ui.setupUi(this);
    m_grid = ui.wwDBGrid1;
    // Column widths are counted in widths of the digit '0', plus 12 pixels.
    m_grid->setColumnCount(3);
    m_grid->setHorizontalHeaderLabels({QStringLiteral("单据号"), QStringLiteral("制单日期"), QStringLiteral("单据状态")});
    const int widths[3] = {20, 10, 10};
    for (int i = 0; i < 3; ++i)
        m_grid->setColumnWidth(i, widths[i] * m_grid->fontMetrics().horizontalAdvance(QLatin1Char('0')) + 12);
    m_grid->verticalHeader()->hide();
    wire();
}

void TFrmYueJie::formShow()
{
    TFrmPeriodStep::formShow();
    loadUnposted();
}

bool TFrmYueJie::loadUnposted()
{
    const RowSet r = dmData().connection().query(
        QStringLiteral("Select  DISTINCT CODE,BILLDATE from VIEWBILL  where (yyyymm=:Operator_no_Temp) and (FLAGPOST = 0)"),
        QVariantMap{{QStringLiteral("Operator_no_Temp"), SystemInfo.YYYYMM}});
    // Setting the row count replaces the previous list, so the method can be called again with the
    // same result.
    m_grid->setRowCount(r.size());
    for (int i = 0; i < r.size(); ++i) {
        const QVariant date = Connection::normalise(r.value(i, QStringLiteral("BILLDATE")));
        // Dates are shown as yyyy-MM-dd, and any other value as its text.
        const QString dateText = date.typeId() == QMetaType::QDate ? date.toDate().toString(QStringLiteral("yyyy-MM-dd")) : date.toString();
        const QStringList cells{r.value(i, QStringLiteral("CODE")).toString(), dateText, QStringLiteral("未记帐")};
        for (int c = 0; c < 3; ++c)
            m_grid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    return r.isEmpty();
}

bool TFrmYueJie::checkPreconditions()
{
    if (!accountSetEnabled()) {
        warn(QStringLiteral("帐套未启用，不能做月结"));
        return false;
    }
    // After a stale period has been replaced, the list is reloaded for the new period.
    if (!periodUnchanged()) {
        loadUnposted();
        return false;
    }
    // The list was read when the window opened; another workstation may have saved or posted since.
    if (!loadUnposted()) {
        Global().AccessDialog.ShowInfo(QStringLiteral("本会计期间还有未记帐的单据，现在不能结帐"));
        return false;
    }
    return true;
}

QVariantList TFrmYueJie::parameters()
{
    return {SystemInfo.YYYYMM, 0};
}

bool TFrmYueJie::succeeded(const ProcResult& r) const
{
    return r.output(1).toInt() == 1;
}

// --- undoing the closing -----------------------------------------------------------------------------

TFrmYueJieDel::TFrmYueJieDel(QWidget* parent)
    : TFrmPeriodStep({"SM_DataToNextDel;1", "正在进行取消结帐数据，请稍候......", "取消结转数据完毕！", "",
                      "不可知原因导致取消结转失败，请查明后再来进行取消结转数据！"},
                     parent)
{
    Ui::FrmYueJieDel ui;
    ui.setupUi(this);
    wire();
}

bool TFrmYueJieDel::checkPreconditions()
{
    // Nothing is checked here: the server refuses with its reason, including a stale period.
    return true;
}

QVariantList TFrmYueJieDel::parameters()
{
    // Unlike the other steps, the last argument is passed as text "0" rather than a number.
    return {SystemInfo.YYYYMM, QString(), QStringLiteral("0")};
}

bool TFrmYueJieDel::succeeded(const ProcResult& r) const
{
    // Output 2 is compared as trimmed text, not as a number.
    return r.output(2).toString().trimmed() == QLatin1String("1");
}

QString TFrmYueJieDel::failureText(const ProcResult& r) const
{
    // The procedure's own reason from output 1 is shown in place of a fixed failure text.
    return r.output(1).toString();
}

} // namespace kx
