// An operator without the price right, logged in through the login wizard as the program starts it,
// opens the stock summary from the menu: the list, its printout and its exported file show the amounts
// of every band and no unit price.
#include "reportfixture.h"
#include "kxpaths.h"

#include "app/apphooks.h"
#include "app/formregistry.h"
#include "app/startup.h"
#include "app/systeminfo.h"
#include "printing/report.h"
#include "reports/install.h"
#include "security/functioncodes.h"
#include "security/loginwizard.h"
#include "security/passwordoption.h"
#include "security/registry.h"
#include "security/security.h"
#include "support/sheetreader.h"
#include "widgets/listcolumns.h"
#include "widgets/listviews.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kx;
using namespace kx::test;
using kx::reports::TReportWindow;

namespace {

// Fixture that runs the real start-up and login for a report test; every member below is
// initialised when the fixture is built, before SetUp, so each one holds the global state as it
// was before this test changed it.
class PriceRight : public ReportBooks {
protected:
    void SetUp() override
    {
        ReportBooks::SetUp();
        // The start-up builds the program's own data module and main window.
        main.reset();
        dm.reset();
        // Both formats point into the temporary folder, so whatever the start-up and login write
        // to user settings never reaches the real configuration; TearDown points them back at the
        // standard location.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_tmp.filePath(QStringLiteral("settings")));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_tmp.filePath(QStringLiteral("settings")));
    }
    void TearDown() override
    {
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        sec.loginRunner = m_saved.loginRunner;
        sec.SoftFlagStr = m_saved.SoftFlagStr;
        sec.UserID = m_saved.UserID;
        sec.LinkStr = m_saved.LinkStr;
        sec.DbName = m_saved.DbName;
        // Called only after the login runner, flag query, user and link have been put back.
        sec.resetOwnConnection();
        AppHooks::instance() = m_hooks;
        FormRegistry::instance().openGate = m_gate;
        ListColumnsHost::withheldField() = nullptr;
        TReportWindow::setTemplateFolder({});
        TReportWindow::setPreviewRunner({});
        SystemInfo = m_info;
        // Variables set during the test that were absent before get the empty string from value(),
        // so they are blanked rather than removed; variables that existed before get back their
        // saved value.
        const QMap<QString, QString> variables = printing::Report::globalVariables();
        for (auto it = variables.begin(); it != variables.end(); ++it)
            printing::Report::setGlobalVariable(it.key(), m_variables.value(it.key()));
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        // The base TearDown runs last because it deletes the windows, the main window and the data
        // module that the restored state was built around.
        ReportBooks::TearDown();
    }

    // The account set in the registry under a flag of this test's own, and the login wizard run on it
    // as an operator types: server, account set, operator, password, business date.
    void loginThroughTheWizard(const QString& user, const QString& password, const QDate& day)
    {
        TKorvexADOSecurity& sec = TKorvexADOSecurity::instance();
        // The link store lives in the temporary folder and starts from the scratch database's data
        // source; m_tmp is declared first, so it is built before this store and destroyed after
        // it.
        m_store = std::make_unique<LinkStore>(m_tmp.filePath(QStringLiteral("cfg/StockLINK.db")),
                                              scratch().link().value(QStringLiteral("Data Source")));
        if (GetParam() == Engine::Postgres) {
            const LinkString pg = postgresServerLink();
            // For example, host db and port 5432 are saved as "db:5432".
            m_store->save(true, pg.host() + QLatin1Char(':') + QString::number(pg.port()), pg.user(), pg.password(), true);
        }
        // "P" plus the first eight hex digits of a fresh UUID gives a nine-character flag such as
        // "P1A2B3C4D". The flag is new on every run, so the query below matches only the account
        // set this test adds, whatever other rows the master registry holds.
        const QString flag = QStringLiteral("P") + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
        {
            // The braces destroy master as soon as the account set is added, before the wizard
            // ever runs.
            auto master = AccountRegistry::openMaster(LinkString::parse(m_store->read({}).linkString));
            AccountRegistry::ensureTable(*master);
            AccountRegistry::add(*master, scratch().link().database(), QStringLiteral("价格测试帐套"), flag);
        }
        sec.SoftFlagStr = QStringLiteral("select * from Korvex   where SoftFlag = '%1'").arg(flag);
        const QString code = scratch().link().database();
        // The runner is only called later, from the login that install and the start-up trigger.
        // The strings and the date are therefore copied into it, and m_store and m_tmp must still
        // be alive at that point.
        sec.loginRunner = [this, code, user, password, day](TKorvexADOSecurity& s) {
            TFrmLogin::Options o;
            // Every server counts as reachable, and the settings dialog does nothing, so no dialog
            // waits for input.
            o.prober = [](const QString&) { return true; };
            o.dataRoot = m_tmp.filePath(QStringLiteral("ship"));   // no demo to restore
            o.settingsDialog = [](TFrmLogin&) {};
            TFrmLogin w(s, *m_store, o);
            w.initialise();
            // The steps follow the wizard's order: the server button fills DBGrid1 with account
            // sets, the row whose first cell is the scratch database is selected, and then the
            // operator, password and date are entered. If several rows match, the last one stays
            // selected.
            w.findChild<QPushButton*>(QStringLiteral("BitBtnServer"))->click();
            auto* sets = w.findChild<QTableWidget*>(QStringLiteral("DBGrid1"));
            for (int r = 0; r < sets->rowCount(); ++r)
                if (sets->item(r, 0)->text().trimmed() == code)
                    sets->setCurrentCell(r, 0);
            w.findChild<QPushButton*>(QStringLiteral("ButtonSelect"))->click();
            w.findChild<QComboBox*>(QStringLiteral("edtUserId"))->setEditText(user);
            w.findChild<QLineEdit*>(QStringLiteral("edtPassWord"))->setText(password);
            w.findChild<QDateEdit*>(QStringLiteral("DateTimePicker1"))->setDate(day);
            w.findChild<QPushButton*>(QStringLiteral("BtnOk"))->click();
            // The login succeeds only if OK accepted the dialog.
            return w.result() == QDialog::Accepted;
        };
        TKorvexADOSecurity::install();
    }

    struct Saved {
        std::function<bool(TKorvexADOSecurity&)> loginRunner;
        QString SoftFlagStr, UserID, LinkStr, DbName;
    };
    // Captures the five security fields that TearDown puts back.
    static Saved saved()
    {
        const TKorvexADOSecurity& s = TKorvexADOSecurity::instance();
        return {s.loginRunner, s.SoftFlagStr, s.UserID, s.LinkStr, s.DbName};
    }

    // A cell as the list draws it.
    static QString shownText(QAbstractItemView* view, const QModelIndex& index)
    {
        // A delegate set on the column takes precedence over the view's own delegate. Only a
        // CellTextDelegate gives the text as drawn, such as "30.00"; any other delegate falls back
        // to the raw model value.
        QAbstractItemDelegate* d = view->itemDelegateForColumn(index.column());
        if (auto* text = dynamic_cast<CellTextDelegate*>(d ? d : view->itemDelegate()))
            return text->cellText(index);
        return index.data().toString();
    }

    QTemporaryDir m_tmp;
    std::unique_ptr<LinkStore> m_store;
    Saved m_saved = saved();
    AppHooks m_hooks = AppHooks::instance();
    std::function<void(const QString&)> m_gate = FormRegistry::instance().openGate;
    TSystemInfo m_info = SystemInfo;
    QMap<QString, QString> m_variables = printing::Report::globalVariables();
};

} // namespace

TEST_P(PriceRight, WithoutTheRightTheStockSummaryShowsAmountsAndNoUnitPrice)
{
    // 10 at 3.00 before the range; in it 10 at 4.00 come in and 5 go out at 3.50, leaving 15 at 3.50.
    book(1, "V1", QDate(2015, 1, 2), {priced("A", 10, 3.00, 100, 0)});
    book(1, "V1", QDate(2015, 1, 5), {priced("A", 10, 4.00, 100, 0)});
    // The sale's 9.00 never shows: the 5 going out are costed at the average (30 + 40) / 20 =
    // 3.50, which gives 17.50, and the 15 left give 52.50.
    book(2, "K1", QDate(2015, 1, 6), {priced("A", 5, 9.00, 100, 0)});
    // The operator as the administrator made him: no price right, the rights of every function as
    // the operators window gives them, a password.
    db().exec("INSERT INTO USERS (USERID, USER_NAME, PRICEQX, PSWORD) VALUES ('0002', '张三', 0, ?)",
              {TPassWordOption::storedFormOf("8642")});
    // The function codes are synced before the stored procedure runs, so the procedure sees every
    // function when it grants the operator's rights.
    syncFunctionCodes(db(), TKorvexADOSecurity::instance().ProgName);
    db().call("INSERTTOSecurity", {"0002"});

    // The fake clock reads 9:00 on the same business date the wizard enters.
    services.clock->current = QDateTime(QDate(2015, 1, 31), QTime(9, 0));
    // The report forms are installed before the start-up, so the menu can open them.
    reports::install();
    loginThroughTheWizard("0002", "8642", QDate(2015, 1, 31));
    Startup start;
    ASSERT_TRUE(start.run()) << services.messages->texts().join('|').toStdString();
    ASSERT_EQ(SystemInfo.UserID, "0002");
    TFrmMain* mainWindow = start.mainWindow();
    mainWindow->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mainWindow));
    // Even without the price right, the operator must be able to see and use this command.
    QAction* command = mainWindow->findChild<QAction*>("N83");
    ASSERT_TRUE(command && command->isVisible() && command->isEnabled());
    command->trigger();
    QMdiSubWindow* sub = mainWindow->mdiArea()->activeSubWindow();
    auto* w = sub ? qobject_cast<TReportWindow*>(sub->widget()) : nullptr;
    ASSERT_TRUE(w);
    ASSERT_EQ(w->windowTitle(), "库存汇总表");
    // A start date of January 3 puts the January 2 receipt into the opening band. click() returns
    // only after the query worker is idle.
    w->findChild<QDateEdit*>("DateTimePicker21")->setDate(QDate(2015, 1, 3));
    click(w, "ToolButton5");

    const QStringList prices = {"BPrice", "INPrice", "OUTPrice", "Eprice"};
    const QStringList amounts = {"BAMOUNT", "INAMOUNT", "OUTAMOUNT", "EAMOUNT"};
    // Expected list text is formatted to two decimals.
    const QStringList shownAmounts = {"30.00", "40.00", "17.50", "52.50"};

    // The list: the price columns are not shown, the amounts are.
    auto* tree = qobject_cast<TreeList*>(w->list());
    ASSERT_TRUE(tree);
    QAbstractItemModel* model = tree->model();
    // The books hold a single goods item, so the summary has exactly one row.
    ASSERT_EQ(model->rowCount(), 1);
    for (int k = 0; k < 4; ++k) {
        const int price = modelSectionOf(tree->sourceModel(), prices[k]);
        const int amount = modelSectionOf(tree->sourceModel(), amounts[k]);
        ASSERT_GE(price, 0) << prices[k].toStdString();
        ASSERT_GE(amount, 0) << amounts[k].toStdString();
        EXPECT_TRUE(tree->header()->isSectionHidden(price)) << prices[k].toStdString();
        EXPECT_FALSE(tree->header()->isSectionHidden(amount)) << amounts[k].toStdString();
        EXPECT_EQ(shownText(tree, model->index(0, amount)), shownAmounts[k]) << amounts[k].toStdString();
    }

    // The print button: each band keeps its amount, and its 单价 column prints empty.
    TReportWindow::setTemplateFolder(QStringLiteral(KX_SOURCE_DATA_DIR "/KxErp3000/Report"));
    QList<QStringList> sheet;
    // Rendering replaces the preview, so the printout is captured in memory as table rows; the
    // bool argument is ignored.
    TReportWindow::setPreviewRunner([&](printing::Report& r, bool) { sheet = r.render()->tableRows(); });
    click(w, "ToolButton8");
    // The first printed row holding the opening-band title is taken as the title row. The captions
    // follow it, then the goods row.
    int titles = -1;
    for (int r = 0; r < sheet.size() && titles < 0; ++r)
        if (sheet[r].contains("上期结存"))
            titles = r;
    ASSERT_GE(titles, 0);
    ASSERT_LT(titles + 2, sheet.size());
    const QStringList& captions = sheet[titles + 1];
    const QStringList& goods = sheet[titles + 2];
    EXPECT_TRUE(goods.contains("螺丝")) << goods.join('|').toStdString();
    QStringList printedAmounts;
    int priceColumns = 0;
    // Each 金额 column contributes its goods-row value. Each 单价 column must be empty on every row
    // from the goods row down, and there must be one such column for each of the four bands.
    for (int c = 0; c < captions.size(); ++c) {
        if (captions[c] == "金额")
            printedAmounts << goods.value(c);
        if (captions[c] != "单价")
            continue;
        ++priceColumns;
        for (int r = titles + 2; r < sheet.size(); ++r)
            EXPECT_EQ(sheet[r].value(c), "") << "printed row " << r << ": " << sheet[r].join('|').toStdString();
    }
    EXPECT_EQ(priceColumns, 4);
    EXPECT_EQ(printedAmounts, shownAmounts) << printedAmounts.join('|').toStdString();

    // The export: every band with its amount and no 单价 column.
    services.files->nextSave = m_tmp.filePath("stock.xls");
    QAction* excel = w->findChild<QAction*>("EXECL1");
    ASSERT_TRUE(excel);
    excel->trigger();
    const Sheet file = SheetReader::read(m_tmp.filePath("stock.xls"));
    ASSERT_GE(file.rows.size(), 2);
    for (const char* band : {"上期结存", "本期收入", "本期发出", "本期结存"})
        EXPECT_TRUE(file.columns.contains(QString::fromUtf8(band))) << band;
    EXPECT_FALSE(file.rows[0].contains("单价")) << file.rows[0].join('|').toStdString();
    EXPECT_EQ(file.rows[0].count("金额"), 4) << file.rows[0].join('|').toStdString();
    QStringList exportedAmounts;
    for (int c = 0; c < file.rows[0].size(); ++c)
        if (file.rows[0][c] == "金额")
            exportedAmounts << file.rows[1].value(c);
    // The file holds plain numbers, so 17.50 is read back as "17.5", unlike the list's formatted
    // text.
    EXPECT_EQ(exportedAmounts, (QStringList{"30", "40", "17.5", "52.5"})) << file.rows[1].join('|').toStdString();

    // Any message box shown during the start-up, the run, the print or the export fails the test.
    EXPECT_TRUE(services.messages->shown.isEmpty()) << services.messages->texts().join('|').toStdString();
}

// The test runs once for each database engine; GetParam in the login helper picks the Postgres
// link.
INSTANTIATE_ENGINES(PriceRight);
