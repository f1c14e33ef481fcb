// The demo account set as an operator meets it on the first day, on both engines, through the main
// window's menu: what is typed into a window is kept.
#include "demowindows.h"

#include "app/frmjiemian.h"
#include "app/windowbar.h"
#include "basicdata/codetables.h"
#include "documents/formdoubletableroot.h"
#include "reports/reportwindow.h"
#include "security/functioncodes.h"
#include "widgets/rowstore.h"
#include "widgets/datasetmodel.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"
#include "data/dataset.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>

#include <functional>

namespace kx::test {

namespace {

class FirstDay : public DemoMenuTest {
protected:
    // A character typed into a widget, as a keyboard with an input method types it.
    static void typeChar(QWidget* w, const QString& text)
    {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
        QApplication::sendEvent(w, &press);
    }
};

} // namespace

// The warehouse window shows the name and the two flags of the warehouse in the list ready for typing:
// typing there edits that warehouse (it used to take the keys and drop them when the list moved on),
// and saving keeps it. Without the edit command (the rights hide it) the editors give nothing away.
TEST_P(FirstDay, TypingIntoTheWarehouseShownEditsItAndSavesIt)
{
    auto* w = menu<TFormCodeTable>("N10");
    ASSERT_TRUE(w);
    DataSet* ds = w->dataSet();
    ASSERT_FALSE(ds->isEditing());
    const QString key = ds->value("STOREID").toString();
    auto* name = w->findChild<QLineEdit*>("wwDBEdit8");
    ASSERT_TRUE(name && name->isEnabled());
    name->setFocus();
    name->end(false);
    typeChar(name, "甲");
    EXPECT_TRUE(ds->isEditing());
    EXPECT_TRUE(w->findChild<QToolButton*>("ToolButtonPOST")->isEnabled());
    const QString typed = name->text();
    EXPECT_TRUE(typed.endsWith("甲")) << typed.toStdString();
    auto* stopped = w->findChild<QCheckBox*>("DBCheckBox2");
    ASSERT_TRUE(stopped);
    stopped->click();
    w->findChild<QToolButton*>("ToolButtonPOST")->click();
    ASSERT_FALSE(ds->isEditing()) << services.messages->texts().join('|').toStdString();
    const RowSet r = db().query("SELECT STORENAME, flag_active FROM STORE WHERE STOREID = ?", {key});
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r.value(0, 0).toString(), typed);
    EXPECT_EQ(r.value(0, 1).toInt(), 1);

    // A check box clicked outside editing edits the record too.
    stopped->click();
    EXPECT_TRUE(ds->isEditing());
    w->findChild<QToolButton*>("ToolButtonCANCEL")->click();
    EXPECT_TRUE(stopped->isChecked()) << "cancelled: the stored flag is shown again";

    w->findChild<QToolButton*>("ToolButtonEDIT")->hide();
    typeChar(name, "乙");
    EXPECT_FALSE(ds->isEditing());
    EXPECT_EQ(name->text(), typed);
}

// A dozen windows opened from the menu on a main window as wide as a 1280-pixel screen: the main window
// stays on the screen, and every button of the window bar keeps its window's whole caption, with the
// caption as its tooltip as well (the buttons used to share the bar's width, so the purchase receipt and
// the payment both read "采…"). The bar scrolls instead: by its arrows and the mouse wheel, and to the
// button of the window that comes to the front.
TEST_P(FirstDay, ManyOpenWindowsKeepTheirWholeNamesOnTheWindowBar)
{
    main->resize(1280, 760);
    QTest::qWait(50);
    const char* items[] = {"N23", "N170", "N32", "N31", "N34", "N10", "N50", "N51", "N27", "N81", "N119", "N128", "N133", "N105"};
    for (const char* item : items) {
        QAction* a = main->findChild<QAction*>(QString::fromLatin1(item));
        ASSERT_TRUE(a) << item;
        a->trigger();
    }
    QTest::qWait(50);
    EXPECT_LE(main->width(), 1280);
    EXPECT_LE(main->minimumSizeHint().width(), 1280);
    WindowBar* bar = main->windowBar();
    ASSERT_GE(bar->count(), int(std::size(items)));
    const auto window = [&](const char* name) -> QWidget* {
        for (QMdiSubWindow* s : main->mdiArea()->subWindowList())
            if (s->widget()->objectName() == QLatin1String(name))
                return s->widget();
        return nullptr;
    };
    for (QWidget* w : {window("FormStoreDouble"), window("FormCGFKBILL")}) {
        ASSERT_TRUE(w);
        ASSERT_TRUE(bar->buttonOf(w));
        EXPECT_EQ(bar->buttonOf(w)->text(), w->windowTitle());
    }
    EXPECT_NE(bar->buttonOf(window("FormStoreDouble"))->text(), bar->buttonOf(window("FormCGFKBILL"))->text());
    for (QToolButton* b : bar->buttons()) {
        SCOPED_TRACE(b->toolTip().toStdString());
        EXPECT_EQ(b->text(), b->toolTip());
        QFont bold = b->font();
        bold.setBold(true);
        EXPECT_GE(b->width(), QFontMetrics(bold).horizontalAdvance(b->text()) + 12);
    }

    // The window in front has its button in view; the first ones are scrolled out, and the back arrow
    // brings them in.
    QToolButton* back = bar->scrollButton(false);
    QToolButton* forward = bar->scrollButton(true);
    ASSERT_TRUE(back && forward);
    EXPECT_TRUE(back->isVisible());
    EXPECT_TRUE(forward->isVisible());
    EXPECT_TRUE(bar->showsWhole(bar->buttonOf(main->mdiArea()->activeSubWindow()->widget())));
    QToolButton* first = bar->buttons().first();
    EXPECT_FALSE(bar->showsWhole(first));
    for (int i = 0; i < 30 && !bar->showsWhole(first); ++i)
        back->click();
    EXPECT_TRUE(bar->showsWhole(first));
    EXPECT_FALSE(back->isEnabled());
    first->click();
    QApplication::processEvents();
    EXPECT_TRUE(first->isChecked());
    EXPECT_EQ(bar->buttonOf(main->mdiArea()->activeSubWindow()->widget()), first);

    // The wheel scrolls it the other way; the last window brought to the front brings its button along.
    auto* area = bar->findChild<QScrollArea*>(QStringLiteral("WindowBarArea"));
    ASSERT_TRUE(area);
    QWheelEvent wheel(QPointF(10, 5), area->viewport()->mapToGlobal(QPointF(10, 5)), QPoint(), QPoint(0, -360), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
    EXPECT_FALSE(bar->showsWhole(first));
    EXPECT_TRUE(back->isEnabled());
    for (int i = 0; i < 30 && !bar->showsWhole(first); ++i)
        back->click();
    QMdiSubWindow* last = main->mdiArea()->subWindowList().last();
    ASSERT_FALSE(bar->showsWhole(bar->buttonOf(last->widget())));
    main->mdiArea()->setActiveSubWindow(last);
    EXPECT_TRUE(bar->showsWhole(bar->buttonOf(last->widget())));

    // Back to a few windows, every button is in view and the arrows go.
    for (QMdiSubWindow* s : main->mdiArea()->subWindowList().mid(3))
        s->close();
    QTest::qWait(50);
    EXPECT_FALSE(back->isVisible());
    EXPECT_FALSE(forward->isVisible());
    for (QToolButton* b : bar->buttons()) {
        EXPECT_EQ(b->text(), b->toolTip());
        EXPECT_TRUE(bar->showsWhole(b)) << b->toolTip().toStdString();
    }
}

// The purchase receipts on the demo: a bill clicked in the list below the lines becomes the bill shown
// above, and 记帐 posts that bill (the list's cursor used to move alone, so 记帐 worked on the bill still
// shown); 前单 takes the list's cursor along.
TEST_P(FirstDay, TheBillClickedInTheListIsTheBillShownAndPosted)
{
    auto* w = menu<documents::TFormDoubleTableROOT>("N50");
    ASSERT_TRUE(w);
    const QString code = db().scalar("SELECT MIN(CODE) FROM STORECGRKM WHERE FLAGPOST = 0").toString();
    ASSERT_FALSE(code.isEmpty()) << "the demo keeps an unposted receipt";
    auto* list = w->findChild<Grid*>("DetailGrid");
    ASSERT_TRUE(list);
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().row(), w->qryMaster->currentRow()) << "the list shows the bill shown from the start";
    const int section = modelSectionOf(w->dsMaster, "CODE");
    int row = -1;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->model()->index(r, section).data().toString().trimmed() == code)
            row = r;
    ASSERT_GE(row, 0);
    ASSERT_NE(w->qryMaster->value("CODE").toString().trimmed(), code);
    const QModelIndex at = list->model()->index(row, section);
    list->scrollTo(at);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(at).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(w->qryMaster->value("CODE").toString().trimmed(), code);
    services.messages->clear();
    w->findChild<QAction*>("ActionAccount")->trigger();
    EXPECT_EQ(db().scalar("SELECT FLAGPOST FROM STORECGRKM WHERE CODE = ?", {code}).toInt(), 1)
        << services.messages->texts().join('|').toStdString();

    w->findChild<QAction*>("ActionPrior")->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(list->currentIndex().row(), w->qryMaster->currentRow());
    EXPECT_EQ(list->model()->index(list->currentIndex().row(), section).data().toString().trimmed(),
              w->qryMaster->value("CODE").toString().trimmed());
}

// The navigation chart stays centred when the main window changes size (maximised after it was first
// shown, or made smaller), not where it was centred first.
TEST_P(FirstDay, TheNavigationChartStaysCentredWhenTheMainWindowChangesSize)
{
    if (!main->navigationChart())
        main->findChild<QAction*>("N185")->trigger();
    QWidget* chart = main->navigationChart();
    ASSERT_TRUE(chart);
    for (const int width : {1024, 1280, 900}) {
        main->resize(width, 700);
        QTest::qWait(50);
        auto* outer = chart->findChild<QWidget*>("Panel6");
        auto* inner = chart->findChild<QWidget*>("PanelCGXT");
        ASSERT_TRUE(outer && inner);
        EXPECT_EQ(inner->x(), TFrmJieMian::centredLeft(outer->width())) << width;
    }
}

// The posting-order list names the party of every bill: the vendor of a payment and the client of a
// receipt as well (they keep their party in one column, and used to be listed without it).
TEST_P(FirstDay, ThePostingOrderNamesThePartyOfReceiptsAndPayments)
{
    QAction* a = main->findChild<QAction*>("N171");
    ASSERT_TRUE(a);
    a->trigger();
    reports::TReportWindow* w = nullptr;
    if (QMdiSubWindow* s = main->mdiArea()->activeSubWindow())
        w = qobject_cast<reports::TReportWindow*>(s->widget());
    ASSERT_TRUE(w);
    w->ToolButton5Click();
    RowStoreModel* rows = w->rows();
    ASSERT_TRUE(rows);
    rows->fetchAll();
    const int code = modelSectionOf(rows, "BILLCODE"), vendor = modelSectionOf(rows, "VENDORNAME"),
              client = modelSectionOf(rows, "CLIENTNAME");
    ASSERT_GE(code, 0);
    ASSERT_GE(vendor, 0);
    ASSERT_GE(client, 0);
    const QString period = db().scalar("SELECT MAX(YYYYMM) FROM POSTLOG").toString();
    struct Kind {
        const char* table;
        const char* party;
        int column;
    };
    for (const Kind& k : {Kind{"STORECGFKM", "VENDOR", vendor}, Kind{"STOREXSSKM", "CLIENT", client}}) {
        SCOPED_TRACE(k.table);
        const RowSet bills = db().query(QStringLiteral("SELECT M.CODE, P.NAME FROM %1 M JOIN %2 P ON P.%2ID = M.VENDOR_CLIENT_ID"
                                                       " WHERE M.FLAGPOST = 1 AND M.YYYYMM = ?")
                                            .arg(QLatin1String(k.table), QLatin1String(k.party)),
                                        {period});
        ASSERT_FALSE(bills.rows.isEmpty());
        int found = 0;
        for (int r = 0; r < rows->rowCount(); ++r)
            for (const QVariantList& b : bills.rows)
                if (rows->value(r, code).toString().trimmed() == b[0].toString().trimmed()) {
                    EXPECT_EQ(rows->value(r, k.column).toString().trimmed(), b[1].toString().trimmed()) << b[0].toString().toStdString();
                    ++found;
                }
        EXPECT_EQ(found, bills.size());
    }
}

// The purchase receipts on the demo show each line's quantity in the auxiliary unit with three
// decimals (a quotient such as 46 台 at 6 a 箱 showed fifteen digits and widened its column).
TEST_P(FirstDay, AuxiliaryQuantitiesShowThreeDecimals)
{
    auto* w = menu<documents::TFormDoubleTableROOT>("N50");
    ASSERT_TRUE(w);
    Grid* lines = w->lineGrid();
    const int aux = modelSectionOf(lines->model(), "FUZHUQTY");
    ASSERT_GE(aux, 0);
    const QRegularExpression shown(QStringLiteral("^-?[0-9,]*\\.[0-9]{3}$"));
    int seen = 0;
    w->findChild<QAction*>("ActionFirst")->trigger();
    for (int bill = 0; bill < w->qryMaster->recordCount(); ++bill) {
        for (int r = 0; r < lines->model()->rowCount(); ++r) {
            const QString text = lines->model()->index(r, aux).data().toString();
            if (text.isEmpty())
                continue;
            EXPECT_TRUE(shown.match(text).hasMatch()) << text.toStdString();
            ++seen;
        }
        w->findChild<QAction*>("ActionNext")->trigger();
    }
    EXPECT_GT(seen, 0);
}

// The operator-rights window shows every function's code and name whole, at every level of the tree
// (the columns kept a fixed width and cut the deeper codes and the longer names).
TEST_P(FirstDay, TheRightsTreeShowsCodesAndNamesWhole)
{
    // The function codes follow this program's windows, as at every login.
    syncFunctionCodes(db(), TKorvexADOSecurity::instance().ProgName);
    main->resize(1280, 760);
    main->findChild<QAction*>("N97")->trigger();
    QMdiSubWindow* s = main->mdiArea()->activeSubWindow();
    ASSERT_TRUE(s);
    auto* tree = s->widget()->findChild<QTreeView*>("cxDBTreeList1");
    ASSERT_TRUE(tree);
    tree->expandAll();
    QTest::qWait(50);
    const QFontMetrics fm(tree->font());
    int checked = 0;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < tree->model()->rowCount(parent); ++r) {
            for (int c : {0, 1}) {
                const QModelIndex i = tree->model()->index(r, c, parent);
                const QString text = i.data().toString();
                EXPECT_GE(tree->visualRect(i).width(), fm.horizontalAdvance(text) + 6) << text.toStdString();
                ++checked;
            }
            walk(tree->model()->index(r, 0, parent));
        }
    };
    walk({});
    EXPECT_GT(checked, 50);
}

INSTANTIATE_ENGINES(FirstDay);

} // namespace kx::test
