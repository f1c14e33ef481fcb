/*
 * Builds the navigation chart from three tables and wires every button to the main window's menu
 * handlers. Step buttons are created on each page's inner panel, and report links on the report
 * tab sheets. Each button calls the matching TFrmMain handler through runHandler, or shows a plain
 * message when it has none. The page buttons sit in an exclusive group, and showPage selects a
 * page and centres its inner panel. An event filter on the inner panels draws the lines between
 * steps. The first show picks the purchase page, and closing the chart re-enables the main menu's
 * N185 command.
 */
#include "app/frmjiemian.h"

#include "ui_frmjiemian.h"

#include "app/frmmain.h"
#include "app/global.h"
#include "support/guard.h"
#include "support/services.h"

#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QPainter>
#include <QShowEvent>
#include <QTimer>
#include <QToolButton>

namespace kx {

namespace {

using Handler = void (TFrmMain::*)();

// A step of a business area: the button on the page's inner panel and the command it runs
// (or, without a command, the plain message it shows).
struct Step {
    const char* panel;
    const char* button;
    const char* caption;
    // The menu item's name is stored on the button as its "menuItem" property. A null item marks a
    // note step: it has no handler and shows message instead.
    const char* item;
    Handler handler;
    const char* message;
};

// Stringizes the item and pastes it into the handler's name, so N180 gives "N180" and
// &TFrmMain::N180Click. Every item named here must have a matching Click member of TFrmMain.
#define KX_STEP(panel, button, caption, item) {panel, button, caption, #item, &TFrmMain::item##Click, nullptr}
// Leaves item and handler null; buildSteps takes the null item as the sign to show the text.
#define KX_NOTE(panel, button, caption, text) {panel, button, caption, nullptr, nullptr, text}

// Order within a panel is layout order: the nth entry of a panel goes to column n%3, row n/3.
// PanelCGXT's five entries therefore fill row 0 with three steps and row 1 with two.
const Step kSteps[] = {
    KX_STEP("PanelCGXT", "SpeedButton15", "采购订单", N180),
    KX_STEP("PanelCGXT", "SpeedButton4", "采购入库", N50),
    KX_STEP("PanelCGXT", "SpeedButton8", "采购退货", N168),
    KX_STEP("PanelCGXT", "SpeedButton7", "采购发票登记", N225),
    KX_STEP("PanelCGXT", "SpeedButton21", "付款单", N51),
    KX_STEP("PanelXSXT", "SpeedButton50", "销售订单", N181),
    KX_STEP("PanelXSXT", "SpeedButton11", "销售出库", N27),
    KX_STEP("PanelXSXT", "SpeedButton13", "销售退货", N169),
    KX_STEP("PanelXSXT", "SpeedButton2", "销售发票登记", N226),
    KX_STEP("PanelXSXT", "SpeedButton16", "收款单", N81),
    KX_STEP("PanelCKXT", "SpeedButton17", "领料单", N193),
    KX_STEP("PanelCKXT", "SpeedButton19", "退料单", N194),
    KX_STEP("PanelCKXT", "SpeedButton51", "产品进仓单", N182),
    KX_STEP("PanelCKXT", "SpeedButton20", "转仓单", N61),
    KX_STEP("PanelCKXT", "SpeedButton55", "仓库盘点单", N41),
    KX_STEP("PanelCKXT", "SpeedButton56", "批量领料模板", N144),
    KX_STEP("PanelCKXT", "SpeedButton53", "产品进仓模板", N158),
    KX_STEP("PanelXTGL", "SpeedButton34", "操作员资料", N7),
    KX_STEP("PanelXTGL", "SpeedButton35", "操作员授权", N97),
    KX_STEP("PanelXTGL", "SpeedButton36", "操作员密码设置", N8),
    KX_STEP("PanelXTGL", "SpeedButton37", "期初库存录入", N22),
    KX_NOTE("PanelXTGL", "SpeedButton48", "应收帐款初始化", "应收帐款初始化在客户档案资料的\"应收帐款期初\"项目输入"),
    KX_NOTE("PanelXTGL", "SpeedButton49", "应付帐款初始化", "应付帐款初始化在供应商档案资料的\"应付帐款期初\"项目输入"),
    KX_STEP("PanelXTGL", "SpeedButton38", "帐套选项", N94),
    KX_STEP("PanelXTGL", "SpeedButton39", "启用帐套", N93),
    KX_STEP("PanelXTGL", "SpeedButton40", "系统数据重建", N19),
    KX_STEP("PanelXTGL", "SpeedButton41", "基础资料导入", N12),
    KX_STEP("PanelXTGL", "SpeedButton42", "数据备份", N37),
    KX_STEP("PanelXTGL", "SpeedButton43", "数据恢复", N70),
    KX_STEP("PanelJCZL", "SpeedButton22", "区域资料", N30),
    KX_STEP("PanelJCZL", "SpeedButton23", "供应商资料", N31),
    KX_STEP("PanelJCZL", "SpeedButton24", "客户资料", N32),
    KX_STEP("PanelJCZL", "SpeedButton25", "货品类别资料", N13),
    KX_STEP("PanelJCZL", "SpeedButton27", "计量单位", N24),
    KX_STEP("PanelJCZL", "SpeedButton26", "货品档案资料", N23),
    KX_STEP("PanelJCZL", "SpeedButton10", "仓库资料", N10),
    KX_STEP("PanelJCZL", "SpeedButton31", "部门资料", N35),
    KX_STEP("PanelJCZL", "SpeedButton33", "员工类型", N39),
    KX_STEP("PanelJCZL", "SpeedButton32", "员工资料", N34),
    KX_STEP("PanelJCZL", "SpeedButton45", "收付款方式", N141),
    KX_STEP("PanelQMCL", "SpeedButton46", "重算本期成本", N98),
    KX_STEP("PanelQMCL", "SpeedButton57", "月末结帐", N88),
    KX_STEP("PanelQMCL", "SpeedButton47", "取消结帐", N89),
    KX_NOTE("PanelQMCL", "SpeedButton58", "年末结转", "此版本暂不提供此功能!"),
};

// A report link on a PageControl2 tab sheet, named by page, that runs a menu command.
struct Link {
    const char* page;
    const char* caption;
    const char* item;
    Handler handler;
};

#define KX_LINK(page, caption, item) {page, caption, #item, &TFrmMain::item##Click}

// The same command may appear on several tabs (N4 appears on four). Each occurrence gets its own
// button, and the object names differ by tab.
const Link kLinks[] = {
    KX_LINK("TabSheet1", "商品采购订单汇总表", N163), KX_LINK("TabSheet1", "商品采购订单明细表", N164),
    KX_LINK("TabSheet1", "供应商供货汇总表", N116),   KX_LINK("TabSheet1", "供应商供货明细表", N117),
    KX_LINK("TabSheet1", "商品采购汇总表", N102),     KX_LINK("TabSheet1", "商品采购明细表", N104),
    KX_LINK("TabSheet1", "采购明细表", N221),         KX_LINK("TabSheet1", "当前库存余额表", N4),
    KX_LINK("TabSheet1", "库存汇总表", N83),          KX_LINK("TabSheet1", "库存明细表", N84),
    KX_LINK("TabSheet1", "应付帐款汇总表", N47),      KX_LINK("TabSheet1", "应付帐款明细表", N57),
    KX_LINK("TabSheet1", "商品货位表", N129),
    KX_LINK("TabSheet2", "商品销售订单汇总表", N206), KX_LINK("TabSheet2", "商品销售订单明细表", N209),
    KX_LINK("TabSheet2", "客户销售汇总表", N119),     KX_LINK("TabSheet2", "客户销售明细表", N120),
    KX_LINK("TabSheet2", "商品销售汇总表", N105),     KX_LINK("TabSheet2", "商品销售明细表", N107),
    KX_LINK("TabSheet2", "销售明细表", N223),         KX_LINK("TabSheet2", "销售毛利汇总表(按客户)", N133),
    KX_LINK("TabSheet2", "销售毛利汇总表(按商品)", N128), KX_LINK("TabSheet2", "销售毛利明细表", N134),
    KX_LINK("TabSheet2", "当前库存余额表", N4),       KX_LINK("TabSheet2", "库存汇总表", N83),
    KX_LINK("TabSheet2", "库存明细表", N84),          KX_LINK("TabSheet2", "应收帐款汇总表", N45),
    KX_LINK("TabSheet2", "应收帐款明细表", N44),      KX_LINK("TabSheet2", "商品货位表", N129),
    KX_LINK("TabSheet3", "产品进仓汇总表", N5),       KX_LINK("TabSheet3", "产品进仓明细表", N77),
    KX_LINK("TabSheet3", "领料汇总表", N63),          KX_LINK("TabSheet3", "领料明细表", N79),
    KX_LINK("TabSheet3", "转仓单汇总表", N66),        KX_LINK("TabSheet3", "转仓单明细表", N80),
    KX_LINK("TabSheet3", "盘点单汇总表", N67),        KX_LINK("TabSheet3", "盘点单明细表", N82),
    KX_LINK("TabSheet3", "当前库存余额表", N4),       KX_LINK("TabSheet3", "库存汇总表", N83),
    KX_LINK("TabSheet3", "库存明细表", N84),          KX_LINK("TabSheet3", "商品货位报表", N129),
    KX_LINK("TabSheet5", "当前库存余额表", N4),       KX_LINK("TabSheet5", "库存汇总表", N83),
    KX_LINK("TabSheet5", "库存明细表", N84),          KX_LINK("TabSheet5", "应付帐款汇总表", N47),
    KX_LINK("TabSheet5", "应付帐款明细表", N57),      KX_LINK("TabSheet5", "应收帐款汇总表", N45),
    KX_LINK("TabSheet5", "应收帐款明细表", N44),
};

// Page buttons: the PageControl1 page, whether the report panel shows, the outer and inner panel, and
// the PageControl2 page (-1: unchanged).
struct PageButton {
    const char* button;
    int page;
    bool reports;
    const char* outer;
    const char* inner;
    int reportPage;
};

// showPage acts only for a button whose object name appears here. kSteps has no PanelCZLC entries,
// so that page shows its panel as designed.
const PageButton kPages[] = {
    {"CGBtn", 0, true, "Panel6", "PanelCGXT", 0},      {"XSBtn", 1, true, "Panel7", "PanelXSXT", 1},
    {"CKBtn", 2, true, "Panel9", "PanelCKXT", 2},      {"XTGLBtn", 3, false, "Panel14", "PanelXTGL", -1},
    {"CZLCBtn", 4, false, "Panel15", "PanelCZLC", -1}, {"JCZLBtn", 5, false, "Panel16", "PanelJCZL", -1},
    {"qmclBtn", 6, true, "Panel17", "PanelQMCL", 3},
};

// Does nothing while no main window exists. Otherwise it calls the handler on the main window
// itself, so the command runs exactly as its menu item would.
void runHandler(Handler h)
{
    if (TFrmMain* m = TFrmMain::instance())
        (m->*h)();
}

} // namespace

TFrmJieMian::TFrmJieMian(QWidget* parent) : TFormRoot(parent), ui(std::make_unique<Ui::FrmJieMian>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("FrmJieMian"));
    setWindowTitle(QStringLiteral("系统功能导航"));
    // Exclusive, so one page button is checked at a time. showEvent and resizeEvent later find the
    // current page through the group's checked button.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const PageButton& p : kPages) {
        auto* b = findChild<QToolButton*>(QLatin1String(p.button));
        group->addButton(b);
        connect(b, &QToolButton::clicked, this, [this, b] { showPage(b); });
    }
    connect(ui->Image6, &QLabel::linkActivated, this,
            [] { guarded([] { Services::shell().open(QStringLiteral("https://www.korvex.cn/")); }); });
    buildSteps();
    buildLinks();
}

TFrmJieMian::~TFrmJieMian() = default;

int TFrmJieMian::centredLeft(int outerWidth)
{
    // A width of 1000 gives (1000-600)/2 = 200. Any width of 600 or less gives 0, so the panel
    // stays at the left edge instead of moving off it.
    return outerWidth > 600 ? (outerWidth - 600) / 2 : 0;
}

void TFrmJieMian::buildSteps()
{
    // Counts the steps already placed on each panel, giving each new step its slot index.
    QHash<QString, int> placed;
    for (const Step& s : kSteps) {
        auto* panel = findChild<QFrame*>(QLatin1String(s.panel));
        // operator[] inserts 0 on a panel's first use and the post-increment returns it, so a
        // panel's first step gets slot 0.
        const int i = placed[QLatin1String(s.panel)]++;
        auto* b = new QToolButton(panel);
        b->setObjectName(QLatin1String(s.button));
        b->setText(QString::fromUtf8(s.caption));
        // Slot 4 gives column 1, row 1, so the button lands at (220, 130). Three 150-wide columns
        // 190 apart span x 30 to 560, inside the 600 design width.
        b->setGeometry(30 + (i % 3) * 190, 30 + (i / 3) * 100, 150, 48);
        b->setStyleSheet(QStringLiteral("QToolButton { background: #eaf2fb; border: 1px solid #7aa3cc; border-radius: 6px; }"
                                        "QToolButton:hover { background: #d3e5f7; }"));
        if (s.item) {
            b->setProperty("menuItem", QString::fromLatin1(s.item));
            const Handler h = s.handler;
            connect(b, &QToolButton::clicked, this, [h] { runHandler(h); });
        } else {
            const QString text = QString::fromUtf8(s.message);
            connect(b, &QToolButton::clicked, this, [text] {
                MessageRequest r;
                r.text = text;
                r.caption = QStringLiteral("【Korvex进销存2015标准版】");
                Services::messages().show(r);
            });
        }
    }
    // The flow of each area is drawn as arrows from one step to the next.
    for (const PageButton& p : kPages)
        if (auto* inner = findChild<QFrame*>(QLatin1String(p.inner)))
            inner->installEventFilter(this);
}

void TFrmJieMian::buildLinks()
{
    for (const Link& l : kLinks) {
        QWidget* page = findChild<QWidget*>(QLatin1String(l.page));
        auto* b = new QToolButton(page);
        // Drops the first eight characters ("TabSheet") of the page name. N4 on TabSheet1 becomes
        // Link1_N4, which keeps the same item distinct across tabs.
        b->setObjectName(QStringLiteral("Link%1_%2").arg(QLatin1String(l.page).mid(8), QLatin1String(l.item)));
        b->setText(QString::fromUtf8(l.caption));
        b->setAutoRaise(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QToolButton { color: #1f5fa8; text-decoration: underline; border: none; }"));
        b->setProperty("menuItem", QString::fromLatin1(l.item));
        const Handler h = l.handler;
        connect(b, &QToolButton::clicked, this, [h] { runHandler(h); });
        // A button is added to the page's layout only when the page has one; otherwise it stays
        // where it was created.
        if (auto* lay = page->layout())
            lay->addWidget(b);
    }
    // The trailing stretch packs the links at the top. The static_cast requires each of these four
    // pages to have a box layout.
    for (QWidget* page : {ui->TabSheet1, ui->TabSheet2, ui->TabSheet3, ui->TabSheet5})
        static_cast<QBoxLayout*>(page->layout())->addStretch();
}

// Installed only on the inner panels. It paints during the panel's own paint event, then returns
// the base result so the panel still paints itself.
bool TFrmJieMian::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::Paint) {
        auto* panel = static_cast<QWidget*>(watched);
        QPainter p(panel);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x7a, 0xa3, 0xcc), 2));
        QToolButton* prev = nullptr;
        // Children come in creation order, so the lines follow kSteps order; any tool button child
        // of the panel counts.
        for (QObject* o : panel->children()) {
            auto* b = qobject_cast<QToolButton*>(o);
            if (!b)
                continue;
            // Steps of one row are joined left to right; a new row starts a new line of the flow.
            if (prev && prev->y() == b->y())
                p.drawLine(QPoint(prev->geometry().right(), prev->geometry().center().y()),
                           QPoint(b->geometry().left(), b->geometry().center().y()));
            prev = b;
        }
    }
    return TFormRoot::eventFilter(watched, e);
}

// Every entry is checked and only the one whose name matches the button acts. A button not listed
// in kPages changes nothing.
void TFrmJieMian::showPage(QAbstractButton* pageButton)
{
    for (const PageButton& p : kPages) {
        if (pageButton->objectName() != QLatin1String(p.button))
            continue;
        // Checked here as well, so a call not caused by a click (showEvent's) still marks the
        // button in the group.
        pageButton->setChecked(true);
        ui->PageControl1->setCurrentIndex(p.page);
        ui->PanelRight->setVisible(p.reports);
        auto* outer = findChild<QWidget*>(QLatin1String(p.outer));
        auto* inner = findChild<QWidget*>(QLatin1String(p.inner));
        // Only x is recentred; the inner panel keeps its designed y.
        inner->move(centredLeft(outer->width()), inner->y());
        if (p.reportPage >= 0)
            ui->PageControl2->setCurrentIndex(p.reportPage);
    }
}

void TFrmJieMian::showEvent(QShowEvent* e)
{
    // The chart applies no rights to itself: its steps go through the menu's gates.
    QWidget::showEvent(e);
    // m_shown makes the purchase page the default only on the first non-spontaneous show. Later
    // shows keep the page the user chose.
    if (m_shown || e->spontaneous())
        return;
    m_shown = true;
    showPage(ui->CGBtn);
    // Once laid out, the page is centred in the width it really has.
    QTimer::singleShot(0, this, [this] {
        if (QAbstractButton* b = qobject_cast<QAbstractButton*>(findChild<QButtonGroup*>()->checkedButton()))
            showPage(b);
    });
}

void TFrmJieMian::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The main window maximised or made smaller: the page is centred again in its new width.
    if (!m_shown)
        return;
    QTimer::singleShot(0, this, [this] {
        if (auto* group = findChild<QButtonGroup*>())
            if (QAbstractButton* b = group->checkedButton())
                showPage(b);
    });
}

void TFrmJieMian::closeEvent(QCloseEvent* e)
{
    // applyRights keeps the main menu's N185 command disabled while the chart is open. Closing the
    // chart enables it again.
    if (TFrmMain* m = TFrmMain::instance())
        if (QAction* a = m->menuAction(QStringLiteral("N185")))
            a->setEnabled(true);
    QWidget::closeEvent(e);
}

} // namespace kx
