/*
 * Sets up and tears down each bill-window test, and gives tests small helpers that drive a window
 * by its component names. SetUp loads the demo seed one statement per line, enables the account
 * set for period 202612 and fixes the login facts. It then builds the data module and main window,
 * and swaps the report and dialog runners for hooks that record prints and defer to dialogAnswer.
 * Most helpers act on the one window held in `window`, so openBill or open must run first.
 * TearDown puts the hooks and login facts back and flushes deferred deletions before the base
 * class tears down.
 */
#include "billfixture.h"

#include "app/dboperation.h"
#include "app/formregistry.h"
#include "app/picklists.h"
#include "app/systeminfo.h"
#include "data/procedures.h"
#include "documents/install.h"
#include "printing/report.h"
#include "widgets/datasetmodel.h"
#include "widgets/listviews.h"

#include "support/guard.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

namespace kx::test {

void BillFixture::SetUp()
{
    AccountSetTest::SetUp();
    // savedInfo is copied before any field of SystemInfo changes, so TearDown can restore the
    // global exactly as this test found it.
    savedInfo = SystemInfo;
    QFile seed(QStringLiteral(KX_DEMO_SEED));
    ASSERT_TRUE(seed.open(QIODevice::ReadOnly | QIODevice::Text));
    QTextStream in(&seed);
    // Each line of the seed file is run as a whole statement, so every seed statement must fit on
    // one line; blank lines and lines starting with "--" are skipped.
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
            db().exec(line);
    }
    // STATUS 1 enables the account set here; the opening-stock tests set it back to 0 themselves
    // before opening FormCSHBILL.
    db().exec("UPDATE ACCINFO SET STATUS = 1, CG_TAXRATE = 17, XS_TAXRATE = 17 WHERE GUID = '0001'");
    db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = '202612' WHERE OPTIONNAME = 'YYYYMM'");
    db().exec("UPDATE GOODS SET ENGLISHINAME = '6900001' WHERE GOODSID = '00000001'");
    db().exec("UPDATE GOODS SET ENGLISHINAME = '6900002' WHERE GOODSID = '00000002'");
    // The login period and business date agree with the YYYYMM option written above, so windows
    // and database see the same period 202612.
    SystemInfo.YYYYMM = QStringLiteral("202612");
    SystemInfo.SysDate = QDateTime(QDate(2026, 12, 12), QTime(9, 0));
    SystemInfo.UserID = QStringLiteral("0001");
    SystemInfo.UserName = QStringLiteral("管理员");

    dm = std::make_unique<TDmData>();
    dm->useConnection(scratch().connect());
    main = std::make_unique<TFrmMain>();
    // The static flag survives across tests, so documents::install() runs once per process while
    // registerAll still runs on every SetUp.
    static bool installed = false;
    if (!installed) {
        documents::install();
        installed = true;
    }
    FormRegistry::instance().registerAll();

    // The report hook keeps the report's variables and the design flag; only a preview (design
    // false) writes bill.pdf into the test's temporary directory, replacing any earlier one.
    documents::TFormDoubleTableROOT::reportRunner() = [this](printing::Report& r, bool design) {
        printed = r.variables();
        designed = design;
        if (!design) {
            pdf = tmp.filePath(QStringLiteral("bill.pdf"));
            r.exportPdf(pdf);
        }
    };
    // With no dialogAnswer set, every launcher dialog is answered Rejected without being shown.
    TDBOperation::dialogRunner() = [this](QDialog& d) { return dialogAnswer ? dialogAnswer(d) : int(QDialog::Rejected); };
}

void BillFixture::TearDown()
{
    // `window` is a QPointer, so it is already null here if the test deleted the window itself,
    // and this block is skipped.
    if (window) {
        window->DBOperation1->NeedSaveFlag = false;
        delete window;
        window = nullptr;
        form = nullptr;
    }
    // The hooks go back to the interactive runners: a real exec() for dialogs and the report's own
    // design or preview.
    setPickRunner({});
    TDBOperation::dialogRunner() = [](QDialog& d) { return d.exec(); };
    documents::TFormDoubleTableROOT::reportRunner() = [](printing::Report& r, bool design) {
        design ? void(r.design()) : r.preview();
    };
    // main and dm are reset only after the window is gone, so the window never outlives the main
    // window or data module.
    main.reset();
    dm.reset();
    // Windows a test closed or left to be deleted go now, with the activations their going brings, so
    // that none of it reaches the next test's window halfway through its typing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents runs after the deferred deletions so that any events those deletions post are
    // also handled before the next test.
    QCoreApplication::processEvents();
    SystemInfo = savedInfo;
    AccountSetTest::TearDown();
}

documents::TFormDoubleTable& BillFixture::open(const QString& name)
{
    openBill(name);
    // form stays null for a settlement window, which is not a TFormDoubleTable; pickParty asserts
    // on that.
    form = qobject_cast<documents::TFormDoubleTable*>(window);
    EXPECT_NE(form, nullptr) << name.toStdString();
    return *form;
}

documents::TFormDoubleTableROOT& BillFixture::openBill(const QString& name)
{
    QWidget* w = FormRegistry::instance().create(name);
    window = qobject_cast<documents::TFormDoubleTableROOT*>(w);
    EXPECT_NE(window, nullptr) << name.toStdString();
    // With delete-on-close off, closing the window does not delete it; deletion is left to the
    // test or to TearDown.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    return *window;
}

void BillFixture::trigger(const char* action)
{
    // findChild searches all descendants by object name, so a component nested in any panel is
    // found.
    QAction* a = window->findChild<QAction*>(QLatin1String(action));
    ASSERT_NE(a, nullptr) << action;
    a->trigger();
}

void BillFixture::click(const char* button)
{
    QAbstractButton* b = window->findChild<QAbstractButton*>(QLatin1String(button));
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

bool BillFixture::handle(const std::function<void()>& fn) { return guarded(fn); }

bool BillFixture::type(int row, const QString& field, const QVariant& value)
{
    // Typing goes through the grid's model with EditRole, so the model's own editing rules apply;
    // the result is whatever setData returns, and a field missing from dsDetail gives section -1.
    QAbstractItemModel* m = window->lineGrid()->model();
    const int section = modelSectionOf(window->dsDetail, field);
    EXPECT_GE(section, 0) << field.toStdString();
    return m->setData(m->index(row, section), value, Qt::EditRole);
}

void BillFixture::pickNext(const QString& key)
{
    // The runner walks every row and selects each one whose trimmed key equals `key`, so the last
    // match wins. If nothing matches, the current row is left alone, and the dialog is answered
    // Accepted in every case.
    setPickRunner([key](PickListDialog& d) {
        for (int r = 0; r < d.rows().size(); ++r)
            if (d.rows().value(r, d.keyField()).toString().trimmed() == key)
                d.setCurrentRow(r);
        return int(QDialog::Accepted);
    });
}

void BillFixture::pickParty(const QString& key)
{
    ASSERT_NE(form, nullptr);
    pickNext(key);
    // The party box's handler is called directly; the list it opens is answered by the runner
    // pickNext installed.
    form->wwDBComboDlg1CustomDlg();
}

void BillFixture::deleteBill(const QString& master, const QString& detail, const QString& id)
{
    // One Yes is queued on the fake message service to answer the delete's confirmation.
    services.messages->answers.enqueue(BoxAnswer::Yes);
    trigger("ActionDelete");
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(master), {id}).toInt(), 0) << master.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE BILLID = ?").arg(detail), {id}).toInt(), 0) << detail.toStdString();
}

double BillFixture::stock(const QString& goods, const QString& store)
{
    // The stock is read from output 3 of GETGOODSIDEQTY, called with warehouse, goods and the
    // fixed period 202612.
    return db().call(QStringLiteral("GETGOODSIDEQTY"), {store, goods, QStringLiteral("202612")}).output(3).toDouble();
}

QVariant BillFixture::scalar(const QString& sql, const QVariantList& params) { return db().scalar(sql, params); }

void BillFixture::receive(const QString& goods, const QString& unit, const QString& store, double qty, double price,
                          const QString& batch)
{
    // The static counter keeps SEED1, SEED2, … unique across all tests in the process; each is
    // used as both bill id and code.
    static int n = 0;
    const QString id = QStringLiteral("SEED%1").arg(++n);
    db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, VENDORID) VALUES (?, ?, ?, '202612', '00000001')",
              {id, id, QDate(2026, 12, 1)});
    // AMT and TAXAMT are both qty × price with DISC 100 and TAXRATE 0. For example, 999999 at
    // 12.3456 gives 12345587.6544. An empty batch is written as NULL.
    db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, STOREID, UNITQTY, UNITPRICE, DISC, TAXRATE, AMT, TAXAMT,"
              " TAXJIN, BATCHCODE) VALUES (?, ?, ?, ?, ?, ?, ?, 100, 0, ?, ?, 0, ?)",
              {id, id, goods, unit, store, qty, price, qty * price, qty * price, batch.isEmpty() ? QVariant() : QVariant(batch)});
    const ProcResult r = db().call(QStringLiteral("STORE_Tally"), {id, QStringLiteral("STORECGRKM")});
    // Posting must leave output 3 equal to 2; otherwise output 2's text is reported as the
    // failure.
    ASSERT_EQ(r.output(3).toInt(), 2) << r.output(2).toString().toStdString();
}

// With no messages this is an empty string; with one it is that text alone.
QString BillFixture::shown() const { return services.messages->texts().join(QLatin1Char('|')); }

} // namespace kx::test
