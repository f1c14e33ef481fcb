// The shipped demo account set used as an operator uses it on the first day, on both engines, through
// the main window's menu: the stock reports' warehouse filter gives each warehouse its own figures.
#include "demowindows.h"

#include "app/billtypes.h"
#include "app/dboperation.h"
#include "app/frmmain.h"
#include "app/menucommands.h"
#include "widgets/listcolumns.h"
#include "widgets/rowstore.h"
#include "app/picklists.h"
#include "basicdata/masterform.h"
#include "data/dataset.h"
#include "documents/formdoubletablesfk.h"
#include "documents/period.h"
#include "server/period.h"
#include "support/guard.h"
#include "reports/reportspec.h"
#include "reports/reportwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QAbstractItemView>

namespace kx::test {

namespace {

class DemoBooks : public DemoMenuTest {
protected:
    QString sum(const QString& sql, const QVariantList& params = {})
    {
        return reports::totalText(db().scalar(sql, params).toDouble());
    }
};

} // namespace

TEST_P(DemoBooks, WarehouseFilterGivesEachWarehouseItsOwnFigures)
{
    // A warehouse keyed as older account sets key them (eight characters) and holding nothing: its item
    // must send its own key, not the first four characters of its text.
    db().exec("INSERT INTO STORE (STOREID, CODE, STORENAME) VALUES ('00000009', '09', '旧仓库')");
    const QDate from = QDate::currentDate().addYears(-2), to = QDate::currentDate().addMonths(2);
    struct Report {
        const char* action;
        const char* field;   // the footer total compared
        QString all, one;    // the same figure from the books: all warehouses, one warehouse
    };
    const QString stock = QStringLiteral("SELECT COALESCE(SUM(QTY), 0) FROM STOCKBALANCE");
    const QString in = QStringLiteral("SELECT COALESCE(SUM(INQTY), 0) FROM DETAILBILLFLOW WHERE BILLDATE BETWEEN ? AND ?");
    for (const Report& r : {Report{"N83", "EQTY", stock, stock + QStringLiteral(" WHERE STOREID = ?")},
                            Report{"N84", "INQTY", in, in + QStringLiteral(" AND STOREID = ?")},
                            Report{"N4", "UNITQTY", stock, stock + QStringLiteral(" WHERE STOREID = ?")}}) {
        SCOPED_TRACE(r.action);
        auto* w = menu<reports::TReportWindow>(r.action);
        ASSERT_TRUE(w);
        auto* box = w->findChild<QComboBox*>(QStringLiteral("ComboBoxStore"));
        ASSERT_TRUE(box);
        if (auto* d = w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker21")))
            d->setDate(from);
        if (auto* d = w->findChild<QDateEdit*>(QStringLiteral("DateTimePicker22")))
            d->setDate(to);
        const bool dated = QLatin1String(r.action) == QLatin1String("N84");
        QStringList figures;
        for (int i = 0; i < box->count(); ++i) {
            const QString key = box->itemData(i).toString();
            SCOPED_TRACE(box->itemText(i).toStdString());
            ASSERT_TRUE(box->itemText(i).startsWith(key)) << "an item shows its key";
            box->setCurrentIndex(i);
            w->ToolButton5Click();
            QVariantList p;
            if (dated)
                p << from << to;
            if (key != QLatin1String("0000"))
                p << key;
            const QString expected = sum(key == QLatin1String("0000") ? r.all : r.one, p);
            EXPECT_EQ(w->footerText(QString::fromLatin1(r.field)), expected);
            figures << expected;
        }
        // Five warehouses, each with its own figure.
        EXPECT_GE(figures.size(), 5);
        EXPECT_EQ(QSet<QString>(figures.begin(), figures.end()).size(), figures.size()) << figures.join(' ').toStdString();
        w->close();
    }
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

TEST_P(DemoBooks, TreeRebuildLeavesEveryFullNameRight)
{
    for (const auto& [action, table] : {std::pair{"N13", "GOODSTYPE"}, std::pair{"N30", "AREA"}}) {
        SCOPED_TRACE(table);
        // Each node's path and full name from its parents, as an operator reads the tree.
        const auto rows = [&] {
            QMap<QString, QStringList> out;   // code -> (path, long name)
            const RowSet r = db().query(QStringLiteral("SELECT LCODE, NAME, PREVNO, GOODSNOJS, LONGNAME FROM %1").arg(QLatin1String(table)));
            QMap<QString, std::pair<QString, QString>> node;
            for (const auto& row : r.rows)
                node[row[0].toString()] = {row[1].toString(), row[2].toString()};
            for (const auto& row : r.rows) {
                QString code = row[0].toString(), path, name;
                for (int depth = 0; node.contains(code) && depth < 10; ++depth) {
                    path.prepend(code);
                    name = name.isEmpty() ? node[code].first : node[code].first + QStringLiteral(" →") + name;
                    code = node[code].second;
                }
                EXPECT_EQ(code, QStringLiteral("0000")) << row[0].toString().toStdString();
                EXPECT_EQ(row[3].toString(), path) << row[0].toString().toStdString();
                EXPECT_EQ(row[4].toString(), name) << row[0].toString().toStdString();
                out[row[0].toString()] = {row[3].toString(), row[4].toString()};
            }
            return out;
        };
        const auto before = rows();
        EXPECT_GE(before.size(), 10);
        EXPECT_GT(db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE PREVNO <> '0000'").arg(QLatin1String(table))).toInt(), 4);
        auto* w = menu<QWidget>(action);
        ASSERT_TRUE(w);
        auto* make = w->findChild<QPushButton*>(QStringLiteral("ButtonMakeTree"));
        ASSERT_TRUE(make);
        services.messages->clear();
        QTest::mouseClick(make, Qt::LeftButton);
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("树型结构维护成功")});
        EXPECT_EQ(rows(), before);
        w->close();
    }
    EXPECT_EQ(db().scalar("SELECT LONGNAME FROM GOODSTYPE WHERE NAME = '厨房电器'").toString(), QStringLiteral("电器 →厨房电器"));
}

TEST_P(DemoBooks, AReceiptAPaymentAndAMonthClosingWorkWithoutAnySetUp)
{
    const QString period = SystemInfo.YYYYMM;
    // A receipt from the client who owes most, and a payment to the vendor owed most: each settles all
    // that is open ("自动收款" with no amount), paid in the first way the list offers.
    for (const auto& [action, partySql] :
         {std::pair{"N81", "SELECT CLIENTID FROM STOREXSCKM WHERE FLAGPOST = 1 GROUP BY CLIENTID ORDER BY SUM(SUMAMT - DISCAMT) DESC"},
          std::pair{"N51", "SELECT VENDORID FROM STORECGRKM WHERE FLAGPOST = 1 GROUP BY VENDORID ORDER BY SUM(SUMAMT - DISCAMT) DESC"}}) {
        SCOPED_TRACE(action);
        auto* w = menu<documents::TFormDoubleTableSFK>(action);
        ASSERT_TRUE(w);
        const QString party = db().scalar(QString::fromLatin1(partySql)).toString();
        w->findChild<QAction*>(QStringLiteral("ActionNew"))->trigger();
        setPickRunner([party](PickListDialog& d) {
            for (int r = 0; r < d.rows().size(); ++r)
                if (d.rows().value(r, d.keyField()).toString().trimmed() == party)
                    d.setCurrentRow(r);
            return int(QDialog::Accepted);
        });
        guarded([w] { w->wwDBComboDlgVENDOR_CLIENTCustomDlg(); });
        setPickRunner({});
        ASSERT_GT(w->qryDetail->recordCount(), 0) << "open items of " << party.toStdString();
        w->findChild<QAbstractButton*>(QStringLiteral("ButtonSelectMB"))->click();
        auto* pay = w->findChild<QComboBox*>(QStringLiteral("wwDBLookupComboPAY"));
        ASSERT_TRUE(pay);
        ASSERT_GE(pay->count(), 2) << "the demo's payment methods";
        pay->setCurrentIndex(pay->findText(QStringLiteral("现金")));
        emit pay->activated(pay->currentIndex());
        w->findChild<QAction*>(QStringLiteral("ActionPost"))->trigger();
        ASSERT_FALSE(w->qryMaster->isEditing()) << services.messages->texts().join('|').toStdString();
        services.messages->clear();
        w->findChild<QAction*>(QStringLiteral("ActionAccount"))->trigger();
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("本次记帐成功")});
        EXPECT_EQ(w->qryMaster->value("FLAGPOST").toInt(), 1);
        EXPECT_GT(w->qryMaster->value("AMT").toDouble(), 0);
        EXPECT_EQ(w->qryMaster->value("POSTMAN").toString(), QStringLiteral("系统管理员"));
        w->DBOperation1->NeedSaveFlag = false;
        w->close();
    }

    // The month's pending bills, posted from their windows as the closing window lists them; then the close.
    setBillOpener([](const QString& form, const QString& m, const QString& d) { TDBOperation().OpenFormByName(form, m, d, 1); });
    const RowSet pending = db().query("SELECT BILLID, BILLTYPE FROM VIEWBILL WHERE YYYYMM = ? AND FLAGPOST = 0", {period});
    EXPECT_GT(pending.size(), 0) << "the demo leaves bills to post";
    for (int r = 0; r < pending.size(); ++r) {
        OpenBillByType(pending.value(r, 1).toInt(), pending.value(r, 0).toString());
        auto* bill = qobject_cast<documents::TFormDoubleTableROOT*>(main->mdiArea()->activeSubWindow()->widget());
        ASSERT_TRUE(bill);
        services.messages->clear();
        bill->findChild<QAction*>(QStringLiteral("ActionAccount"))->trigger();
        EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("本次记帐成功")});
        bill->close();
    }
    setBillOpener({});
    auto* close = menu<TFrmPeriodStep>("N88");
    ASSERT_TRUE(close);
    services.messages->clear();
    close->BitBtnRunClick();
    EXPECT_EQ(services.messages->texts(), QStringList{QStringLiteral("结转数据完毕！")});
    EXPECT_EQ(SystemInfo.YYYYMM, server::nextPeriod(period));
    EXPECT_EQ(db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(), server::nextPeriod(period));
}

// The demo's first clients and vendors (KH001, KH002, GYS001, GYS002) stand in their areas as every
// other partner does, and every client has its level and the sales department following it, every vendor
// the purchasing department. They had no area: clicking their area did not list them (their bills listed
// under no area), and saving them again was refused with "客户所属区域不能为空".
TEST_P(DemoBooks, EveryPartnerStandsInItsAreaAndSavesAsItIs)
{
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM CLIENT WHERE COALESCE(AREAID, '') = '' OR COALESCE(LEV, 0) NOT BETWEEN 1 AND 5 "
                          "OR COALESCE(BUMENID, '') = ''").toInt(), 0);
    EXPECT_EQ(db().scalar("SELECT COUNT(*) FROM VENDOR WHERE COALESCE(AREAID, '') = '' OR COALESCE(BUMENID, '') = ''").toInt(), 0);
    const struct {
        const char* action;
        const char* area;       // clicked in the area tab
        QStringList listed;     // among the partners it lists
        const char* saved;      // edited and saved unchanged
        const char* level;      // the list's level of the saved one (clients)
        const char* department; // and its department
    } cases[] = {{"N32", "0005", {"KH001", "KH002"}, "KH001", "一级", "销售部"},
                 {"N31", "0005", {"GYS001"}, "GYS001", nullptr, "采购部"},
                 {"N31", "0012", {"GYS002"}, "GYS002", nullptr, "采购部"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.saved);
        auto* w = menu<TFormClientGongGoods>(c.action);
        ASSERT_TRUE(w) << services.messages->texts().join('|').toStdString();
        auto* tree = w->findChild<QTreeWidget*>("cxDBTreeList");
        ASSERT_TRUE(tree);
        QTreeWidgetItem* area = nullptr;
        for (QTreeWidgetItemIterator it(tree); *it && !area; ++it)
            if ((*it)->data(0, Qt::UserRole).toString() == QLatin1String(c.area))
                area = *it;
        ASSERT_TRUE(area);
        // The area tab in front, the region opened, a click on the province.
        auto* tabs = w->findChild<QTabWidget*>();
        for (QWidget* p = tree; p && tabs; p = p->parentWidget())
            if (tabs->indexOf(p) >= 0)
                tabs->setCurrentWidget(p);
        if (area->parent())
            area->parent()->setExpanded(true);
        QTest::qWait(1);
        tree->scrollToItem(area);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, tree->visualItemRect(area).center());
        DataSet* list = w->listDataSet();
        list->fetchAll();
        QStringList codes;
        int row = -1;
        for (int r = 0; r < list->recordCount(); ++r) {
            codes << list->valueAt(r, list->findField("CODE")).toString().trimmed();
            if (codes.last() == QLatin1String(c.saved))
                row = r;
        }
        for (const QString& code : c.listed)
            EXPECT_TRUE(codes.contains(code)) << code.toStdString() << " in " << codes.join(' ').toStdString();
        ASSERT_GE(row, 0);
        if (c.level)
            EXPECT_EQ(list->displayTextAt(row, list->findField("LEVName")), QString::fromUtf8(c.level));
        EXPECT_EQ(list->displayTextAt(row, list->findField("BuMenName")), QString::fromUtf8(c.department));
        w->selectListRow(row);
        services.messages->clear();
        w->findChild<QAbstractButton*>("ToolButtonEDIT")->click();
        w->findChild<QAbstractButton*>("ToolButtonPOST")->click();
        EXPECT_EQ(services.messages->texts(), QStringList());
        EXPECT_FALSE(w->recordDataSet()->isEditing());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Every report window opened from the menu has the focus in its first filter (the list when it has
// none), never on a tool button; typing into its list goes to the first row starting with what was
// typed, and says so in the grid's words when no row does.
TEST_P(DemoBooks, ReportWindowsOpenInTheirFirstFilterAndTheirListsFindByTyping)
{
    QApplication::setActiveWindow(main.get());
    int reports = 0;
    for (const MenuCommand& c : menuCommands()) {
        if (c.kind != MenuKind::Open && c.kind != MenuKind::Single && c.kind != MenuKind::NewEach)
            continue;
        auto* w = menu<reports::TReportWindow>(c.item);
        if (!w)
            continue;
        SCOPED_TRACE(c.target);
        ++reports;
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        EXPECT_TRUE(w->isAncestorOf(focus)) << focus->objectName().toStdString();
        EXPECT_FALSE(qobject_cast<QToolButton*>(focus)) << focus->objectName().toStdString();
        QWidget* panel = w->findChild<QWidget*>(QStringLiteral("Panel1"));
        const bool filters = std::any_of(panel->children().begin(), panel->children().end(), [&](QObject* o) {
            auto* x = qobject_cast<QWidget*>(o);
            return x && x->isVisibleTo(w) && x->isEnabled() && (x->focusPolicy() & Qt::TabFocus);
        });
        EXPECT_EQ(panel->isAncestorOf(focus), filters) << focus->objectName().toStdString();
        if (!filters)
            EXPECT_EQ(focus, w->list());
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_GT(reports, 40);
    // The current stock list finds a goods by the letters of its code.
    auto* w = menu<reports::TReportWindow>("N4");
    ASSERT_TRUE(w);
    w->findChild<QAbstractButton*>(QStringLiteral("ToolButton5"))->click();
    QAbstractItemView* list = w->list();
    ASSERT_GT(list->model()->rowCount(), 2) << services.messages->texts().join('|').toStdString();
    const int codes = modelSectionOf(w->rows(), QStringLiteral("GOODSCODE")) >= 0
                          ? modelSectionOf(w->rows(), QStringLiteral("GOODSCODE"))
                          : modelSectionOf(w->rows(), QStringLiteral("CODE"));
    ASSERT_GE(codes, 0);
    const int last = list->model()->rowCount() - 1;
    const QString code = list->model()->index(last, codes).data().toString();
    ASSERT_FALSE(code.isEmpty());
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, codes));
    QTest::keyClicks(list, code);
    EXPECT_TRUE(list->currentIndex().data().toString().startsWith(code, Qt::CaseInsensitive))
        << list->currentIndex().data().toString().toStdString();
    EXPECT_NE(QToolTip::text(), QStringLiteral("没有找到相匹配的值"));
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClicks(list, QStringLiteral("~~"));
    EXPECT_EQ(QToolTip::text(), QStringLiteral("没有找到相匹配的值"));
}

INSTANTIATE_ENGINES(DemoBooks);

} // namespace kx::test
