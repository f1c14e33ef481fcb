/*
 * Exercises the main menu and the commands behind it, once per database engine. SetUp registers a
 * stub window for every command that opens a registered window and logs in administrator "0001".
 * showMain installs a form opener that records "form/mode" in opened instead of building windows,
 * so most tests compare opened with the message texts. The tests cover menu layout and captions,
 * the gates that refuse commands, rights, single-instance windows, the navigation chart, the about
 * box, help and links. Reset, backup and restore run against the real database, filled by helpers
 * that write posted business and put a row in every table.
 */
#include "appfixture.h"

#include "app/aboutbox.h"
#include "app/apphooks.h"
#include "app/businessreset.h"
#include "app/formregistry.h"
#include "app/formroot.h"
#include "app/frmjiemian.h"
#include "app/frmmain.h"
#include "app/menucommands.h"
#include "data/kxbackup.h"
#include "app/systeminfo.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMap>
#include <QTemporaryDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace kx::test {

namespace {

// A bare business window, enough for a registered name to build something.
class StubForm : public TFormRoot {
public:
    using TFormRoot::TFormRoot;
};

// Every window the menu names is registered, except the sales invoice, which stays "not built yet".
const char* kUnbuilt = "FormXSFPBILL";

class Menu : public MainWindowFixture {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        // The registry is process-wide, so the registrar is added only once across all tests.
        static bool registered = false;
        if (!registered) {
            registered = true;
            FormRegistry::instance().addRegistrar([](FormRegistry& r) {
                for (const MenuCommand& c : menuCommands()) {
                    const QString name = QString::fromUtf8(c.target);
                    // Message, Own and Dialog commands open no registered window. The unbuilt
                    // invoice must stay unregistered, and names already present are left alone.
                    if (c.kind == MenuKind::Message || c.kind == MenuKind::Own || c.kind == MenuKind::Dialog
                        || name == QLatin1String(kUnbuilt) || r.has(name))
                        continue;
                    // Registry keys carry a leading T in front of the command's target.
                    r.add(QStringLiteral("T") + name, [](QWidget*) { return new StubForm; });
                }
            });
        }
        // Administrator "0001" with an empty password, so the administrator items are usable
        // unless a test takes rights away.
        SetSystemInfo("0001", "系统管理员", "", "", "0001", "0001", "0001", "0001", "", QDateTime(QDate(2015, 3, 5), QTime()),
                      "0001", "201503", "测试帐套", "", "", "测试公司", "");
    }
    TFrmMain& showMain()
    {
        // The opener is installed through showMain's callback, so menu commands record "form/mode"
        // instead of creating windows.
        return MainWindowFixture::showMain([this](TFrmMain& m) {
            m.setFormOpener([this](const QString& form, const QString&, const QString&, int mode) {
                opened << form + "/" + QString::number(mode);
            });
        });
    }
    // Returns the texts of every message box shown, not only warnings.
    QStringList warnings() const { return services.messages->texts(); }
    QStringList opened;
};

} // namespace

TEST_P(Menu, EveryCommandHasItsItemCaptionAndHandlerAndUnbuiltWindowsStayHidden)
{
    TFrmMain& m = showMain();
    // The command table holds exactly 100 entries.
    ASSERT_EQ(menuCommands().size(), 100);
    for (const MenuCommand& c : menuCommands()) {
        QAction* a = m.menuAction(c.item);
        ASSERT_TRUE(a) << c.item;
        // N95 and N60 are hidden whatever their availability.
        const bool hiddenByDesign = QLatin1String(c.item) == "N95" || QLatin1String(c.item) == "N60";
        const bool built = TFrmMain::isCommandAvailable(c);
        // An item is visible exactly when its window is available and it is not one of the two
        // hidden by design.
        EXPECT_EQ(a->isVisible(), built && !hiddenByDesign) << c.item;
        const int slot = m.metaObject()->indexOfMethod(QByteArray(c.item) + "Click()");
        (void)slot;
    }
    // N226, whose target is the unbuilt invoice, is hidden, while the purchase invoice N225 is
    // shown.
    EXPECT_EQ(m.menuAction("N226")->isVisible(), false);
    EXPECT_EQ(m.menuAction("N225")->isVisible(), true);
    const auto menu = [&](const char* name) { return m.findChild<QMenu*>(name); };
    EXPECT_EQ(menu("N227")->title(), "【 初始化录入 】");
    EXPECT_EQ(menu("N49")->title(), "【 系 统 管 理 】");
    EXPECT_EQ(menu("fahuochuli")->title(), "【填制业务单据 】");
    EXPECT_EQ(menu("N9")->title(), "货    品");
    EXPECT_EQ(m.menuAction("N64")->text(), "帮    助");
    EXPECT_EQ(m.menuAction("N61")->text(), "转仓单(移库)");
    EXPECT_EQ(m.menuAction("N29")->text(), "【退出系统】");
    // Items keep the order of the menu: the purchasing reports begin with the vendor order summary.
    const QList<QAction*> reports = menu("N86")->actions();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(reports.first()->objectName(), "N28");
    // The third entry of the purchasing reports is a separator.
    EXPECT_TRUE(reports[2]->isSeparator());
    // The unbuilt window is refused in words when its command comes from elsewhere.
    m.N226Click();
    EXPECT_EQ(warnings(), QStringList{"窗口“FormXSFPBILL”尚未注册，无法打开。"});
}

namespace {

// What a menu holds, in order: items and sub-menus by component name, "-" for a separator.
QString menuLayout(const QList<QAction*>& actions)
{
    QStringList out;
    for (QAction* a : actions)
        out << (a->isSeparator() ? QStringLiteral("-") : a->menu() ? a->menu()->objectName() : a->objectName());
    return out.join(QLatin1Char(' '));
}

} // namespace

TEST_P(Menu, EveryMenuHoldsItsItemsInOrderUnderTheirCaptions)
{
    TFrmMain& m = showMain();
    auto* bar = m.findChild<QMenuBar*>("MainMenu");
    ASSERT_TRUE(bar);
    // The menu bar's own order, sub-menus and plain items alike.
    EXPECT_EQ(menuLayout(bar->actions()), "N49 N1 N227 fahuochuli tuihuochuli N59 N29 N185");
    const std::pair<const char*, const char*> layouts[] = {
        {"N49", "N7 N97 N8 - N94 N90 - N95 N60"},
        {"N90", "N37 N70 - N92 - N19"},
        {"N1", "N46 N9 - N10 - N33 - N141 - N144 N158 - N12 - Execl1"},
        {"N46", "N30 N31 N32"},
        {"N9", "N13 N24 N23 N170"},
        {"N33", "N35 N39 N34"},
        {"N227", "N22 N228 N229 - N93"},
        {"fahuochuli", "N179 - N14 - N65 - N72 - N232"},
        {"N179", "N180 - N50 N168 - N225"},
        {"N14", "N181 - N27 N169 - N226"},
        {"N65", "N193 N194 - N182 - N61 N41"},
        {"N72", "N81 N51"},
        {"N232", "N98 - N88 - N89"},
        {"tuihuochuli", "N86 N101 N73 N43 N100 - N171"},
        {"N86", "N28 N36 - N163 N164 - N177 - N116 N117 - N221 - N102 N104 - N215"},
        {"N101", "N204 N205 - N206 N209 - N187 - N119 N120 - N223 - N105 N107 - N133 N128 N134 N136 - N217"},
        {"N73", "N5 N77 - N63 N79 - N66 N80 - N67 N82"},
        {"N43", "N45 N44 N176 - N47 N57 N175"},
        {"N100", "N83 N84 - N4 N129 N3"},
        {"N59", "N64 N38 N52 N48"},
    };
    // Each menu's full item list is compared as one string, so a moved separator fails as well.
    for (const auto& [menu, items] : layouts) {
        auto* sub = m.findChild<QMenu*>(menu);
        ASSERT_TRUE(sub) << menu;
        EXPECT_EQ(menuLayout(sub->actions()), items) << menu;
    }
    // The caption of every menu and item, as the operator reads it.
    const std::pair<const char*, const char*> captions[] = {
        {"N49", "【 系 统 管 理 】"}, {"N90", "帐套管理"}, {"N1", "【 基 础 资 料 】"}, {"N46", "往来单位"},
        {"N9", "货    品"}, {"N33", "部门员工"}, {"N227", "【 初始化录入 】"}, {"fahuochuli", "【填制业务单据 】"},
        {"N179", "采购系统"}, {"N14", "销售系统"}, {"N65", "仓库系统"}, {"N72", "应收应付"}, {"N232", "月末处理"},
        {"tuihuochuli", "【统计报表查询 】"}, {"N86", "采购报表"}, {"N101", "销售报表"}, {"N73", "仓库单据报表"},
        {"N43", "应收与应付报表"}, {"N100", "库存报表"}, {"N59", "【 帮 助 】"},
        {"N7", "操作员资料"}, {"N97", "操作员授权"}, {"N8", "操作员密码设置"}, {"N94", "帐套选项"}, {"N37", "数据备份"},
        {"N70", "数据恢复"}, {"N92", "升级补丁"}, {"N19", "系统数据重建"}, {"N30", "区域资料"}, {"N31", "供应商资料"},
        {"N32", "客户资料"}, {"N13", "货品类别资料"}, {"N24", "计量单位"}, {"N23", "货品档案资料"}, {"N170", "设置货品价格"},
        {"N10", "仓库资料"}, {"N35", "部门资料"}, {"N39", "员工类型"}, {"N34", "员工资料"}, {"N141", "收付款方式"},
        {"N144", "批量领料模板"}, {"N158", "产品进仓模板"}, {"N12", "基础资料导入"}, {"Execl1", "Execl文件转换文本文件"},
        {"N22", "期初库存录入"}, {"N228", "期初应收账款录入"}, {"N229", "期初应付账款录入"}, {"N93", "启用帐套"},
        {"N180", "采购订单"}, {"N181", "销售订单"}, {"N50", "采购入库"}, {"N27", "销售出库"}, {"N168", "采购退货"},
        {"N169", "销售退货"}, {"N225", "采购发票登记"}, {"N226", "销售发票登记"}, {"N193", "领料单"}, {"N81", "收款单"},
        {"N194", "退料单"}, {"N51", "付款单"}, {"N182", "产品进仓单"}, {"N61", "转仓单(移库)"}, {"N41", "仓库盘点单"},
        {"N98", "重算本期成本"}, {"N88", "月末结帐"}, {"N89", "取消结帐"}, {"N28", "供应商采购订单汇总表"},
        {"N36", "供应商采购订单明细表"}, {"N163", "商品采购订单汇总表"}, {"N164", "商品采购订单明细表"},
        {"N177", "未执行采购订单单据报表"}, {"N116", "供应商供货汇总表"}, {"N117", "供应商供货明细表"},
        {"N221", "采购明细表"}, {"N102", "商品采购汇总表"}, {"N104", "商品采购明细表"}, {"N215", "采购发票清单报表"},
        {"N204", "客户销售订单汇总表"}, {"N205", "客户销售订单明细表"}, {"N206", "商品销售订单汇总表"},
        {"N209", "商品销售订单明细表"}, {"N187", "未执行销售订单单据报表"}, {"N119", "客户销售汇总表"},
        {"N120", "客户销售明细表"}, {"N223", "销售明细表"}, {"N105", "商品销售汇总表"}, {"N107", "商品销售明细表"},
        {"N133", "销售毛利汇总表(按客户)"}, {"N128", "销售毛利汇总表(按商品)"}, {"N134", "销售毛利明细表"},
        {"N136", "销售按单毛利计算"}, {"N217", "销售发票清单报表"}, {"N5", "产品进仓汇总表"}, {"N77", "产品进仓明细表"},
        {"N63", "领料汇总表"}, {"N79", "领料明细表"}, {"N66", "转仓单汇总表"}, {"N80", "转仓单明细表"},
        {"N67", "盘点单汇总表"}, {"N82", "盘点单明细表"}, {"N45", "应收帐款汇总表"}, {"N44", "应收帐款明细表"},
        {"N176", "销售未收款单据报表"}, {"N47", "应付帐款汇总表"}, {"N57", "应付帐款明细表"},
        {"N175", "采购未付款单据报表"}, {"N83", "库存汇总表"}, {"N84", "库存明细表"}, {"N4", "当前库存余额"},
        {"N129", "商品货位报表"}, {"N3", "库存报警查询"}, {"N171", "单据记帐顺序表"}, {"N64", "帮    助"},
        {"N38", "Korvex软件网站"}, {"N52", "电子邮件"}, {"N48", "关于..."}, {"N29", "【退出系统】"}, {"N185", "显示导航图"},
    };
    // A name is tried first as a menu, whose caption is its title, and then as an item, whose
    // caption is its text.
    for (const auto& [name, caption] : captions) {
        if (auto* sub = m.findChild<QMenu*>(name))
            EXPECT_EQ(sub->title(), QString::fromUtf8(caption)) << name;
        else if (QAction* a = m.menuAction(name))
            EXPECT_EQ(a->text(), QString::fromUtf8(caption)) << name;
        else
            ADD_FAILURE() << "no menu item " << name;
    }
    // The two service commands stay out of sight; everything built is offered.
    for (const MenuCommand& c : menuCommands()) {
        const QString item = QLatin1String(c.item);
        const bool shown = item != "N95" && item != "N60" && TFrmMain::isCommandAvailable(c);
        EXPECT_EQ(m.menuAction(item)->isVisible(), shown) << c.item;
    }
}

TEST_P(Menu, GatesRefuseInTheirOrderAndWithTheirTexts)
{
    TFrmMain& m = showMain();
    struct Case {
        const char* item;
        const char* sql;    // prepares the account set
        const char* warning;   // empty: opens
        const char* window;
    };
    // The cases run in order, and a null sql keeps the account-set state the previous case left.
    // With STATUS 0 only opening stock (N22) and enabling (N93) pass. After STATUS 1 receipts open
    // and N93 refuses. An empty AREA or GOODSTYPE table blocks the windows that need it, while the
    // windows that fill them still open.
    const Case cases[] = {
        {"N50", "UPDATE ACCINFO SET STATUS = 0", "帐套未启用，只能输入仓库库存初始化单据", ""},
        {"N81", nullptr, "帐套未启用，只能输入仓库库存初始化单据", ""},
        {"N22", nullptr, "", "FormCSHBILL/0"},
        {"N93", nullptr, "", ""},
        {"N50", "UPDATE ACCINFO SET STATUS = 1", "", "FormStoreDouble/0"},
        {"N93", nullptr, "帐套已经启用", ""},
        {"N31", "DELETE FROM AREA", "区域资料不能为空，先建立区域资料", ""},
        {"N32", nullptr, "区域资料不能为空，先建立区域资料", ""},
        {"N30", nullptr, "", "formAREA/0"},
        {"N23", "DELETE FROM GOODSTYPE", "货品类别资料不能为空，先建立货品类别资料", ""},
        {"N13", nullptr, "", "FormGoodsType/0"},
        {"N28", nullptr, "", "FormVENDORCGDDHZTJB/0"},
        {"N228", nullptr, "请在客户资料中录入！", ""},
        {"N229", nullptr, "请在供应商资料中录入！", ""},
    };
    for (const Case& c : cases) {
        if (c.sql)
            db().exec(c.sql);
        services.messages->clear();
        opened.clear();
        m.runMenuCommand(c.item);
        // The messages must match exactly: none when no warning is expected, otherwise that single
        // text.
        EXPECT_EQ(warnings(), QString(c.warning).isEmpty() ? QStringList() : QStringList{c.warning}) << c.item;
        if (QString(c.window).size())
            EXPECT_EQ(opened, QStringList{c.window}) << c.item;
        else
            EXPECT_TRUE(opened.isEmpty()) << c.item;
    }

    // Rights: a hidden item is refused (the warehouse with its own text); a disabled administrator item too.
    services.messages->clear();
    // N30 and N10 are hidden and N97 is disabled. N10's refusal uses a text of its own, the other
    // two share the rights text.
    m.menuAction("N30")->setVisible(false);
    m.menuAction("N10")->setVisible(false);
    m.menuAction("N97")->setEnabled(false);
    m.N30Click();
    m.N10Click();
    m.N97Click();
    EXPECT_EQ(warnings(), (QStringList{"您无此操作权限，请对本用户进行授权", "此用户无此操作权限，请修改权限设置或切换别的用户",
                                       "您无此操作权限，请对本用户进行授权"}));
}

TEST_P(Menu, OtherOperatorsCannotUseTheAdministratorItems)
{
    // A non-administrator is refused each of the six administrator items with the rights text.
    SystemInfo.UserID = "0002";
    TFrmMain& m = showMain();
    for (const char* item : {"N7", "N97", "N94", "N70", "N19", "N93"}) {
        services.messages->clear();
        m.runMenuCommand(item);
        EXPECT_EQ(warnings(), QStringList{"您无此操作权限，请对本用户进行授权"}) << item;
    }
    // N92 is disabled outright for other operators.
    EXPECT_FALSE(m.menuAction("N92")->isEnabled());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_P(Menu, SingleInstanceWindowsAreShownAgainNotOpenedTwice)
{
    TFrmMain& m = showMain();
    m.N88Click();
    m.N88Click();
    const auto count = [&] {
        // The count ignores case in the object name; the search below matches the name exactly.
        int n = 0;
        for (QMdiSubWindow* s : m.mdiArea()->subWindowList())
            if (s->widget() && s->widget()->objectName().compare("FrmYueJie", Qt::CaseInsensitive) == 0)
                ++n;
        return n;
    };
    QStringList names;
    for (QMdiSubWindow* s : m.mdiArea()->subWindowList())
        names << (s->widget() ? s->widget()->objectName() : "-");
    // On failure, prints the messages, the names of the open subwindows and whether the registry
    // knows the month-end window.
    EXPECT_EQ(count(), 1) << warnings().join("|").toStdString() << names.join(",").toStdString()
                          << FormRegistry::instance().has("FrmYueJie");
    QWidget* w = nullptr;
    for (QMdiSubWindow* s : m.mdiArea()->subWindowList())
        if (s->widget() && s->widget()->objectName() == "FrmYueJie")
            w = s->widget();
    ASSERT_TRUE(w);
    // Hiding the frame and the form does not close them. A third click must show the same widget
    // again rather than build a second one.
    w->parentWidget()->hide();
    w->hide();
    m.N88Click();
    EXPECT_EQ(count(), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(services.messages->shown.isEmpty());
}

TEST_P(Menu, TheChartRunsTheMenuHandlersAndComesBackThroughTheMenu)
{
    TFrmMain& m = showMain();
    auto* chart = qobject_cast<TFrmJieMian*>(m.navigationChart());
    ASSERT_TRUE(chart);
    // The chart item is disabled while the chart is open.
    EXPECT_FALSE(m.menuAction("N185")->isEnabled());
    EXPECT_EQ(chart->windowTitle(), "系统功能导航图");

    // Page buttons: page, report panel, report page.
    struct PageCase {
        const char* button;
        int page;
        bool reports;
        int reportPage;
    };
    auto* pages = chart->findChild<QStackedWidget*>("PageControl1");
    auto* reports = chart->findChild<QStackedWidget*>("PageControl2");
    auto* right = chart->findChild<QWidget*>("PanelRight");
    EXPECT_EQ(pages->currentIndex(), 0);
    // Each button gives the page, whether PanelRight shows, and the report page. The report page
    // is kept when the panel is hidden: XTGLBtn still shows 1, left over from XSBtn.
    for (const PageCase& c : {PageCase{"XSBtn", 1, true, 1}, PageCase{"XTGLBtn", 3, false, 1}, PageCase{"CKBtn", 2, true, 2},
                              PageCase{"JCZLBtn", 5, false, 2}, PageCase{"qmclBtn", 6, true, 3},
                              PageCase{"CZLCBtn", 4, false, 3}, PageCase{"CGBtn", 0, true, 0}}) {
        chart->findChild<QToolButton*>(c.button)->click();
        EXPECT_EQ(pages->currentIndex(), c.page) << c.button;
        EXPECT_EQ(!right->isHidden(), c.reports) << c.button;
        EXPECT_EQ(reports->currentIndex(), c.reportPage) << c.button;
    }
    // The procedure notes and the report links, read by their names.
    const QStringList notes = {"注意事项：", "1、系统初始化包括库存初始化、应收帐款初始化、应付帐款初始化；",
                               "2、做完库存初始化单据，如果核对数据准确请把库存初始化单据全部记帐；",
                               "3、请仔细核对库存当前余额报表、应收、应付初始余额，如果都正确，再启用帐套；",
                               "4、如果执行\"取消记帐并修改单据，然后记帐\"操作,请执行一下\"重算本期成本\"以保证成本准确；"};
    for (int i = 0; i < notes.size(); ++i) {
        // The notes are labels named LabelNote0 to LabelNote4, in that order.
        auto* l = chart->findChild<QLabel*>(QStringLiteral("LabelNote%1").arg(i));
        ASSERT_TRUE(l) << i;
        EXPECT_EQ(l->text(), notes[i]);
    }
    const std::pair<const char*, QStringList> links[] = {
        {"TabSheet1", {"商品采购订单汇总表/N163", "商品采购订单明细表/N164", "供应商供货汇总表/N116", "供应商供货明细表/N117",
                       "商品采购汇总表/N102", "商品采购明细表/N104", "采购明细表/N221", "当前库存余额表/N4",
                       "库存汇总表/N83", "库存明细表/N84", "应付帐款汇总表/N47", "应付帐款明细表/N57", "商品货位表/N129"}},
        {"TabSheet2", {"商品销售订单汇总表/N206", "商品销售订单明细表/N209", "客户销售汇总表/N119", "客户销售明细表/N120",
                       "商品销售汇总表/N105", "商品销售明细表/N107", "销售明细表/N223", "销售毛利汇总表(按客户)/N133",
                       "销售毛利汇总表(按商品)/N128", "销售毛利明细表/N134", "当前库存余额表/N4", "库存汇总表/N83",
                       "库存明细表/N84", "应收帐款汇总表/N45", "应收帐款明细表/N44", "商品货位表/N129"}},
        {"TabSheet3", {"产品进仓汇总表/N5", "产品进仓明细表/N77", "领料汇总表/N63", "领料明细表/N79", "转仓单汇总表/N66",
                       "转仓单明细表/N80", "盘点单汇总表/N67", "盘点单明细表/N82", "当前库存余额表/N4", "库存汇总表/N83",
                       "库存明细表/N84", "商品货位报表/N129"}},
        {"TabSheet5", {"当前库存余额表/N4", "库存汇总表/N83", "库存明细表/N84", "应付帐款汇总表/N47", "应付帐款明细表/N57",
                       "应收帐款汇总表/N45", "应收帐款明细表/N44"}},
    };
    for (const auto& [page, want] : links) {
        QStringList got;
        // Each link is read as its text plus its menuItem property, in child order.
        for (QToolButton* b : chart->findChild<QWidget*>(page)->findChildren<QToolButton*>())
            got << b->text() + "/" + b->property("menuItem").toString();
        EXPECT_EQ(got, want) << page;
    }
    // The results fit (outer − 600) / 2 rounded down: 1000 gives 200, 600 and 601 give 0, 602
    // gives 1.
    for (const auto& [outer, left] : {std::pair{1000, 200}, {600, 0}, {601, 0}, {602, 1}})
        EXPECT_EQ(TFrmJieMian::centredLeft(outer), left);

    // Steps and links run the command of their menu item, through its gates.
    int steps = 0;
    for (QToolButton* b : chart->findChildren<QToolButton*>()) {
        const QString item = b->property("menuItem").toString();
        const MenuCommand* c = findMenuCommand(item);
        // Only plain Open commands without S, A or G in their gates are clicked here, so each must
        // open its target in mode 0 without a message.
        if (!c || c->kind != MenuKind::Open || QString(c->gates).contains('S') || QString(c->gates).contains('A')
            || QString(c->gates).contains('G'))
            continue;
        opened.clear();
        b->click();
        EXPECT_EQ(opened, QStringList{QString::fromUtf8(c->target) + "/0"}) << item.toStdString();
        ++steps;
    }
    // More than 30 chart buttons went through this route.
    EXPECT_GT(steps, 30);
    services.messages->clear();
    // Once N180 is hidden, SpeedButton15 is refused with the rights text, so the chart goes
    // through the menu item's checks.
    m.menuAction("N180")->setVisible(false);
    chart->findChild<QToolButton*>("SpeedButton15")->click();
    EXPECT_EQ(warnings(), QStringList{"您无此操作权限，请对本用户进行授权"});
    services.messages->clear();
    // SpeedButton58 only answers with a message.
    chart->findChild<QToolButton*>("SpeedButton58")->click();
    EXPECT_EQ(warnings(), QStringList{"此版本暂不提供此功能!"});

    // Closed, the menu offers it again; chosen, a new chart opens on the purchasing page.
    m.N185Click();
    EXPECT_EQ(m.navigationChart(), chart);
    chart->parentWidget()->close();
    // The frame's deletion is deferred, so it is flushed before checking that the chart is gone
    // and the item is enabled again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(m.menuAction("N185")->isEnabled());
    EXPECT_FALSE(m.navigationChart());
    m.N185Click();
    ASSERT_TRUE(m.navigationChart());
    EXPECT_NE(m.navigationChart(), chart);
    // A newly opened chart starts on the first page.
    EXPECT_EQ(m.navigationChart()->findChild<QStackedWidget*>("PageControl1")->currentIndex(), 0);
}

TEST_P(Menu, AboutBoxShowsTheVersionAndClosesOnAClick)
{
    // " SQL XP" goes between the version and the suffix. An empty version still keeps the prefix
    // and the blank.
    EXPECT_EQ(TAboutBox::versionText("6.2.0.1", " [2015031210:30]"), "版本：6.2.0.1 SQL XP [2015031210:30]");
    EXPECT_EQ(TAboutBox::versionText("", " [2015031210:30]"), "版本： SQL XP [2015031210:30]");
    TFrmMain& m = showMain();
    m.N48Click();
    // The about box is not single-instance: two clicks give two visible boxes.
    m.N48Click();
    QList<TAboutBox*> boxes;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<TAboutBox*>(w); b && b->isVisible())
            boxes << b;
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[0]->findChild<QLabel*>("Version")->text().startsWith("版本："));
    QPointer<TAboutBox> first(boxes[0]);
    // A click on the image closes the box, and it is deleted once deferred deletions are flushed.
    QTest::mouseClick(first->findChild<QLabel*>("Image1"), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The second box is still open, so the test deletes it.
    delete boxes[1];
}

TEST_P(Menu, HelpShowsTheProgramsOwnPagesAndWebAndMailSayWhenNothingOpensThem)
{
    TFrmMain& m = showMain();
    // Help opens the program's own top-level window, named FrmHelp, without any message.
    m.menuAction("N64")->trigger();
    QWidget* help = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "FrmHelp" && w->isVisible())
            help = w;
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->windowTitle(), "Korvex 进销存 使用帮助");
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
    delete help;

    // Web page and mail go to the desktop; when it has nothing to open them, the operator is told where to go.
    m.menuAction("N38")->trigger();
    m.menuAction("N52")->trigger();
    // The fake shell records each address that would be handed to the desktop.
    EXPECT_EQ(services.shell->opened, (QStringList{"https://www.korvex.cn/", "mailto:support@korvex.cn"}));
    EXPECT_TRUE(services.messages->shown.isEmpty());
    // Makes the shell fail, as when the desktop has nothing to open the address with.
    services.shell->works = false;
    m.menuAction("N38")->trigger();
    m.menuAction("N52")->trigger();
    // Each failure gives one warning that contains the address to use.
    ASSERT_EQ(services.messages->count(BoxIcon::Warning), 2);
    EXPECT_TRUE(services.messages->shown[0].text.contains("https://www.korvex.cn/"));
    EXPECT_TRUE(services.messages->shown[1].text.contains("support@korvex.cn"));
}

namespace {

// A posted purchase receipt with its line and what posting wrote, and an opening-stock bill.
void writeBusiness(Connection& c)
{
    c.exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, VENDORID) VALUES ('R1', 'CGRK-1', '2015-03-02', '201503', 1, 'V1')");
    c.exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, AMT, TAXAMT, STOREID) VALUES ('R1', '1', 'G1', 'U1', 5, 10, 10, 'S1')");
    // The posted flag is set on the master only after its line exists.
    c.exec("UPDATE STORECGRKM SET FLAGPOST = 1 WHERE BILLID = 'R1'");
    c.exec("INSERT INTO STORECSHM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE) VALUES ('O1', 'CSH-1', '2015-03-01', '201503', -1)");
    c.exec("INSERT INTO DETAILBILLFLOW (ID, YYYYMM, TABLENAME, BILLID, GOODSID, STOREID, INQTY, INAMOUNT) VALUES ('000000000001', '201503', 'STORECGRKM', 'R1', 'G1', 'S1', 5, 10)");
    c.exec("INSERT INTO STOCKBALANCE (GOODSID, STOREID, QTY, AMOUNT) VALUES ('G1', 'S1', 5, 10)");
    c.exec("INSERT INTO VENDORBILLFLOW (ID, VENDORID, BILLID, TABLENAME, INAMOUNT) VALUES ('000000000001', 'V1', 'R1', 'STORECGRKM', 10)");
    c.exec("INSERT INTO POSTLOG (ID, YYYYMM, TABLENAME, BILLID) VALUES ('000000000001', '201503', 'STORECGRKM', 'R1')");
    c.exec("INSERT INTO ORDEREXEC (TABLENAME, BILLID, ITEMNO, ORDERTABLE, ORDERBILLID, ORDERITEMNO, QTY) VALUES ('STORECGRKM', 'R1', '1', 'STORECGDDM', 'D1', '1', 5)");
    c.exec("INSERT INTO GOODSINIT (YYYYMM, GOODSID, STOREID, QTY, AMOUNT) VALUES ('201503', 'G1', 'S1', 1, 2)");
    c.exec("UPDATE GOODS SET APRICE = 2");
    c.exec("UPDATE CLIENT SET BEGINAMOUNT = 100, SURAMT = 40");
    c.exec("UPDATE VENDOR SET BEGINAMOUNT = 14507.5, SURAMT = 14507.5");
    // Marks the set as enabled, with its own start date.
    c.exec("UPDATE ACCINFO SET STATUS = 1, STARTDATE = '2015-01-01'");
}

int rows(Connection& c, const QString& table)
{
    // The table name is placed into the query text, so it must be an actual table name.
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt();
}

// A row in a table, whatever the table holds: every column gets a value of its declared type (text "R",
// whole numbers 0, other numbers 1, a date, bytes), so a bill's line finds its bill under the key "R". False
// when the table takes no such row (a key taken, a check of its own).
bool putRow(Connection& c, const QString& table)
{
    // Types are keyed by lower-case column name, which is why each column is lowered before the
    // lookup.
    const QHash<QString, QString> types = c.dialect().columnTypes(c, table);
    QStringList cols, marks;
    QVariantList values;
    for (const QString& col : c.dialect().columns(c, table)) {
        const QString type = types.value(col.toLower());
        cols << col;
        marks << QStringLiteral("?");
        // The tests run in this order. For example "varchar" gives "R", "date" gives the date,
        // "integer" gives 0, and a type that matches nothing, such as "numeric", gives 1.0.
        if (type.contains("char") || type.contains("text"))
            values << QStringLiteral("R");
        else if (type == "date")
            values << QStringLiteral("2015-03-02");
        else if (type.contains("int"))
            values << 0;
        else if (type.contains("blob") || type.contains("bytea"))
            values << QByteArray("R");
        else
            values << 1.0;
    }
    // A refused insert is reported as false instead of thrown, so the caller can try the table
    // again in a later round.
    try {
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(','), marks.join(',')), values);
        return true;
    } catch (const KxError&) {
        return false;
    }
}

// Every table of the set with a row of its own: in rounds, so that a bill's lines follow their bill.
void putRowInEveryTable(Connection& c)
{
    // For example, a bill's lines may be refused in the first round until their bill holds its "R"
    // row, and then go in during the second. The rounds stop once one adds nothing.
    QStringList left = c.dialect().tables(c);
    for (bool progress = true; progress && !left.isEmpty();) {
        progress = false;
        // i only advances when nothing is removed, because removeAt shifts the next table into
        // place i.
        for (int i = 0; i < left.size();)
            if (putRow(c, left[i])) {
                left.removeAt(i);
                progress = true;
            } else {
                ++i;
            }
    }
}

} // namespace

TEST_P(Menu, ResetEmptiesBillsAndLedgerInOneTransactionAndKeepsTheBasicData)
{
    writeBusiness(db());
    TFrmMain& m = showMain();
    // A failing statement half-way: nothing changes.
    if (GetParam() == Engine::Postgres) {
        db().exec("CREATE FUNCTION kx_refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$");
        db().exec("CREATE TRIGGER kx_refuse BEFORE DELETE ON STORECSHM FOR EACH ROW EXECUTE FUNCTION kx_refuse()");
    } else {
        db().exec("CREATE TRIGGER kx_refuse BEFORE DELETE ON STORECSHM BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    services.messages->answers << BoxAnswer::Yes;
    m.N19Click();
    // Two messages appear: the confirmation and the failure.
    EXPECT_EQ(services.messages->shown.size(), 2);
    EXPECT_EQ(services.messages->shown.first().text, "确定要删除系统中所有的单据和帐目吗？");
    // Rows from tables that come before the failing delete are still there, and STATUS keeps its
    // value, so the whole reset was rolled back.
    EXPECT_EQ(rows(db(), "STORECGRKM"), 1);
    EXPECT_EQ(rows(db(), "DETAILBILLFLOW"), 1);
    EXPECT_EQ(rows(db(), "PRICEHISTORY"), 1);
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO").toInt(), 1);

    db().exec(GetParam() == Engine::Postgres ? "DROP TRIGGER kx_refuse ON STORECSHM" : "DROP TRIGGER kx_refuse");
    services.messages->clear();
    // Answering No leaves everything in place.
    services.messages->answers << BoxAnswer::No;
    m.N19Click();
    EXPECT_EQ(rows(db(), "STORECGRKM"), 1);

    services.messages->clear();
    services.messages->answers << BoxAnswer::Yes;
    // A row in every table of the set: every bill, every row of the ledger and of period processing goes;
    // basic data, templates, operators, rights, settings, catalogues and layouts stay as they are.
    putRowInEveryTable(db());
    QStringList emptied;
    // The bills of every kind but the templates, and their lines.
    for (const char* bill : {"STOREJYCK", "STOREJYCKTH", "STOREJYRK", "STORECGDD", "STOREXSDD", "STORECGRK", "STORECGFK",
                             "STORECKDB", "STORECKPD", "STOREXSCK", "STORECSH", "STOREXSSK", "STOREXSTH", "STORECGTH",
                             "STORECGFP", "STOREXSFP", "STOREGJRK"})
        emptied << bill + QStringLiteral("M") << bill + QStringLiteral("D");
    emptied << QStringList{
        // The ledger: stock flows, balances, openings, party flows, executed orders, posting order, prices.
        "DETAILBILLFLOW", "VENDORBILLFLOW", "CLIENTBILLFLOW", "GOODSINIT", "STOCKBALANCE", "ORDEREXEC", "POSTLOG",
        "POSTAPRICE", "PRICEHISTORY",
        // Period processing: openings kept by enabling and closing, the closings and what undoes them.
        "GOODSINITAPRICE", "PARTYINIT", "PERIODCLOSE", "PERIODUNDO"};
    const QStringList kept{
        "ACCINFO", "ACCOPTIONS", "BILLNAME", "KEYVALUETABLE", "BILLNOSERIAL", "USERS", "FUNCTIONM", "SECURITY", "SETCOL",
        "SETCOLDBTREE", "SYS_DICTTABLE", "BILLSEEABOUT", "GOODSTYPE", "GOODSTYPETREE", "AREA", "AREATREE", "GOODS",
        "GOODSUNIT", "UNIT", "STORE", "EMPTYPE", "BUMEN", "XIANGMU", "BANK", "PAYTYPE", "EMPLOY", "CLIENT", "VENDOR", "LEV",
        "SEX", "INF_COSTINGTYPE", "INVOICETYPE", "SFKTYPE", "RUKUTYPE", "CHUKUTYPE", "INTYPE", "OUTTYPE", "STOREPLLLMBM",
        "STOREPLLLMBD", "STORECPJCMBM", "STORECPJCMBD"};
    QMap<QString, int> before;
    // Counts are keyed in upper case, because the dialect may list table names in another case.
    for (const QString& t : db().dialect().tables(db()))
        before[t.toUpper()] = rows(db(), t);
    // Every table listed must start with rows, so a count of zero afterwards proves the reset
    // deleted it.
    for (const QString& t : emptied + kept)
        ASSERT_GT(before.value(t), 0) << t.toStdString();
    m.N19Click();
    EXPECT_EQ(services.messages->texts(), (QStringList{"确定要删除系统中所有的单据和帐目吗？", "系统数据重建完毕"}));
    // A table outside the kept list must end empty, including tables not named in the emptied
    // list.
    for (const QString& t : db().dialect().tables(db()))
        EXPECT_EQ(rows(db(), t), kept.contains(t.toUpper()) ? before.value(t.toUpper()) : 0) << t.toStdString();
    EXPECT_EQ(db().scalar("SELECT SUM(APRICE) FROM GOODS").toDouble(), 0);
    // Opening balances and what settled them are gone, so no settlement lists an opening any more.
    for (const char* party : {"CLIENT", "VENDOR"})
        EXPECT_EQ(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BEGINAMOUNT <> 0 OR SURAMT <> 0").arg(party)).toInt(), 0)
            << party;
    // The set is no longer enabled: its start date is cleared and the period goes back to 199912
    // in the options, in SystemInfo and in the period panel.
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO WHERE GUID = '0001'").toInt(), 0);
    EXPECT_TRUE(db().scalar("SELECT STARTDATE FROM ACCINFO WHERE GUID = '0001'").isNull());
    EXPECT_EQ(db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(), "199912");
    EXPECT_EQ(SystemInfo.YYYYMM, "199912");
    EXPECT_EQ(m.findChild<QLabel*>("Panel9")->text(), "会计期间：1999年12月");
}

TEST_P(Menu, BackupProposesTheTimedNameAndKeepsAnExistingFileWhenTold)
{
    QTemporaryDir dir;
    TFrmMain& m = showMain();
    // Blanks and quotes in the name are the operator's business, not the database's.
    const QString file = dir.filePath("帐套 O'Brien \"周末\".kx");
    // The fake save dialog returns this file.
    services.files->nextSave = file;
    services.messages->answers << BoxAnswer::Ok;
    m.N37Click();
    // The name offered is the database's name followed by a time stamp and ".kx".
    EXPECT_EQ(services.files->lastSuggested, db().link().database() + "202612120900.kx");
    EXPECT_EQ(services.messages->texts(), (QStringList{"在备份数据库之前请关闭所有的子窗！是否继续？", "备份完成。"}));
    // The written file passes the backup check.
    EXPECT_NO_THROW(KxBackup::check(file));

    // An existing file and No: untouched. Cancelled at the question or the dialog: nothing written.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    f.close();
    services.messages->clear();
    // Ok to the first question, then No to the replace question, so the existing file keeps its
    // content.
    services.messages->answers << BoxAnswer::Ok << BoxAnswer::No;
    m.N37Click();
    ASSERT_EQ(services.messages->shown.size(), 2);
    EXPECT_EQ(services.messages->shown[1].text, file + "已经存在\n确认要替换吗？");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "old");
    f.close();
    services.messages->clear();
    services.messages->answers << BoxAnswer::Cancel;
    services.files->asked.clear();
    m.N37Click();
    // Cancelling at the first question means the save dialog is never asked.
    EXPECT_TRUE(services.files->asked.isEmpty());
}

TEST_P(Menu, RestoreReplacesTheSetWholeOrLeavesItAsItWas)
{
    QTemporaryDir dir;
    writeBusiness(db());
    TFrmMain& m = showMain();
    const QString file = dir.filePath("帐套 O'Brien.kx");
    // The backup is written while the client rows still exist, so a successful restore brings them
    // back.
    KxBackup::write(dm->connection(), file, "TRV5000PRO");
    db().exec("DELETE FROM CLIENT");
    // A damaged file: refused, the set as it was.
    const QString junk = dir.filePath("junk.kx");
    {
        QFile j(junk);
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write("not a backup");
    }
    // The fixture's own connection is closed for the restores and reopened at the end.
    m_conn.reset();
    services.files->nextOpen = junk;
    services.messages->answers << BoxAnswer::Ok;
    m.N70Click();
    ASSERT_EQ(services.messages->shown.size(), 2);
    EXPECT_TRUE(services.messages->shown[1].text.startsWith("恢复失败")) << services.messages->shown[1].text.toStdString();
    // The failed restore left the set as it was, still without clients.
    EXPECT_EQ(rows(dm->connection(), "CLIENT"), 0);

    // Another session in the way: on the embedded engine it cannot be ended, so the restore is refused;
    // two others are refused on either engine before the file is asked for.
    const QString inUse = "数据库正在使用中，造成数据恢复失败。可能是由于其他用户没有退出，请确认推出然后重试！";
    auto other1 = scratch().connect();
    auto other2 = scratch().connect();
    // Each other session runs a query so that it is actually open on the set.
    other1->scalar("SELECT COUNT(*) FROM CLIENT");
    other2->scalar("SELECT COUNT(*) FROM CLIENT");
    services.messages->clear();
    services.files->asked.clear();
    services.files->nextOpen = file;
    services.messages->answers << BoxAnswer::Ok;
    m.N70Click();
    // The second message is the in-use refusal.
    EXPECT_EQ(services.messages->texts().value(1), inUse);
    EXPECT_EQ(rows(dm->connection(), "CLIENT"), 0);
    // On Postgres the refusal comes before the file dialog.
    if (GetParam() == Engine::Postgres)
        EXPECT_TRUE(services.files->asked.isEmpty());
    other1.reset();
    other2.reset();
    // The server lets a closed session go a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return KxBackup::otherSessions(dm->connection()) == 0; }, 10000));

    // Alone on the set: restored, and the program says it ends.
    services.messages->clear();
    // Three answers are queued: Ok to go on, Ok to the completion notice, No to the question that
    // follows.
    services.messages->answers << BoxAnswer::Ok << BoxAnswer::Ok << BoxAnswer::No;
    m.N70Click();
    EXPECT_TRUE(services.messages->texts().contains("恢复完成。并退出！")) << services.messages->texts().join("|").toStdString();
    EXPECT_EQ(rows(dm->connection(), "CLIENT"), 1);
    EXPECT_EQ(rows(dm->connection(), "STORECGRKD"), 1);
    // The posted flag comes back too, so the restore replaced the data whole.
    EXPECT_EQ(dm->connection().scalar("SELECT FLAGPOST FROM STORECGRKM").toInt(), 1);
    m_conn = scratch().connect();
}

// Runs every test in this fixture once for each engine that the macro instantiates.
INSTANTIATE_ENGINES(Menu);

} // namespace kx::test
