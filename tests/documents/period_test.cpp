// The four period windows opened by name, driven through their buttons with the message double.
#include "documents/install.h"
#include "documents/period.h"

#include "app/apphooks.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "common/accountset.h"
#include "common/fakes.h"
#include "data/procedures.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>

#include <gtest/gtest.h>

using namespace kx;

namespace {

// Swaps the body registered under a procedure name for the lifetime of the object. The constructor
// keeps the body that replace hands back, and the destructor puts it back. A stub therefore lasts
// exactly until its enclosing block ends, and the next run after that reaches the real procedure.
class ProcSwap {
public:
    ProcSwap(const QString& name, ProcBody body) : m_name(name) { m_old = ProcRegistry::instance().replace(name, std::move(body)); }
    ~ProcSwap() { ProcRegistry::instance().replace(m_name, m_old); }

private:
    QString m_name;
    ProcBody m_old;
};

// Each test starts on an enabled account set at period 201503 with one goods item. A main window
// shows the period in its panel, and a wait-box hook records every text it is asked to show.
class PeriodWindows : public test::AccountSetTest {
protected:
    void SetUp() override
    {
        AccountSetTest::SetUp();
        // Saved before anything below changes them, so TearDown can put back the hooks and system
        // info that this setup and the windows overwrite.
        savedHooks = AppHooks::instance();
        savedInfo = SystemInfo;
        // Goods A with unit A1 at rate 1 is the goods that every receipt below puts on its line.
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES ('A', 'A', '螺丝', 1, 0)");
        db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES ('A', 'A1', 1, '个', 1)");
        setState(1, "201503");
        // Fresh login state: the tests compare the login date the start procedure receives
        // (2015-03-05) and the period the windows show (2015年03月) with these values.
        SystemInfo = TSystemInfo();
        SystemInfo.UserID = "0001";
        SystemInfo.SysDate = QDateTime(QDate(2015, 3, 5), QTime(9, 0));
        SystemInfo.YYYYMM = "201503";
        dm = std::make_unique<TDmData>();
        dm->useConnection(scratch().connect());
        main = std::make_unique<TFrmMain>();
        main->showPeriod();
        // The box is handed out as a QLabel tracked by a QPointer. A test can then tell that the
        // window deleted its wait box once the step ended (box becomes null), and waitTexts holds
        // every text the window asked for, in order.
        AppHooks::instance().createWaitBox = [this](const QString& text) {
            waitTexts << text;
            box = new QLabel(text);
            return box.data();
        };
        FormRegistry& reg = FormRegistry::instance();
        // The registry outlives a single test, so the document forms are installed and registered
        // only by the first test that finds FrmYueJie missing.
        if (!reg.has("FrmYueJie")) {
            documents::install();
            reg.registerAll();
        }
    }
    void TearDown() override
    {
        // The main window and the data module are released while this test's hooks and system info
        // are still in place; only then are the saved ones restored.
        main.reset();
        dm.reset();
        // The hooks the rooms installed (the stock alarm of the bill room among them) stay for the next suite.
        AppHooks::instance() = savedHooks;
        SystemInfo = savedInfo;
        AccountSetTest::TearDown();
    }
    void setState(int status, const QString& period)
    {
        // There is no WHERE clause, so every ACCINFO row gets the status. The refusals in the
        // tests show that 1 means enabled and 0 means not yet enabled.
        db().exec("UPDATE ACCINFO SET STATUS = ?", {status});
        db().exec("UPDATE ACCOPTIONS SET OPTIONVALUE = ? WHERE OPTIONNAME = 'YYYYMM'", {period});
    }
    QPointer<TFrmPeriodStep> open(const char* name)
    {
        // The result is null when the name is not registered or the window is not a
        // TFrmPeriodStep; the EXPECT names the window in that case.
        auto* w = qobject_cast<TFrmPeriodStep*>(FormRegistry::instance().create(QString::fromLatin1(name)));
        EXPECT_TRUE(w) << name;
        w->show();
        // Returned as a QPointer so a caller sees it go null once the window has deleted itself
        // after a successful step.
        return w;
    }
    void run(TFrmPeriodStep* w)
    {
        // Cleared first so that each run's assertions see only the messages of this click.
        services.messages->clear();
        w->findChild<QPushButton*>("BitBtnRun")->click();
        // The windows close themselves with deleteLater. Flushing deferred deletes here makes a
        // finished window actually go away before the test looks at its QPointer.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The period held in the database. It is distinct from SystemInfo.YYYYMM, which is this
    // workstation's copy and can lag behind it.
    QString storedPeriod() { return db().scalar("SELECT OPTIONVALUE FROM ACCOPTIONS WHERE OPTIONNAME = 'YYYYMM'").toString(); }
    // Panel 7 of the main window, where the current period is shown as 会计期间：YYYY年MM月.
    QString panel() { return main->panel(7)->text(); }
    // A bill of the period, posted or not.
    QString receipt(const QString& code, const QString& period, bool posted)
    {
        // The BILLID is the code with an R in front: "CG-2" gives "RCG-2", which is the id the
        // closing test later posts by.
        const QString id = "R" + code;
        // The bill date is 2015-03-09 whatever the period, so only the YYYYMM column decides which
        // month's list a bill falls in.
        db().exec("INSERT INTO STORECGRKM (BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE) VALUES (?, ?, ?, ?, 1)",
                  {id, code, QDate(2015, 3, 9), period});
        // One line: two units of goods A in store 01, with amount and taxed amount both 10.
        db().exec("INSERT INTO STORECGRKD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, AMT, TAXAMT, STOREID) "
                  "VALUES (?, ?, 'A', 'A1', 2, 10, 10, '01')",
                  {id, id + "-1"});
        // When posted, output 3 of STORE_Tally must be 2, the value every test here expects of a
        // posting that went through.
        if (posted)
            EXPECT_EQ(db().call("STORE_Tally", {id, "STORECGRKM"}).output(3).toInt(), 2);
        return id;
    }

    test::ServiceDoubles services;
    std::unique_ptr<TDmData> dm;
    AppHooks savedHooks;
    TSystemInfo savedInfo;
    std::unique_ptr<TFrmMain> main;
    // Every text passed to the wait-box hook, in order of the calls.
    QStringList waitTexts;
    QPointer<QLabel> box;
};

} // namespace

TEST_P(PeriodWindows, EachOpensByItsMenuNameWithItsCaption)
{
    // One row per window: its registry name, window title, run-button text, and the note labels it
    // shows.
    const struct {
        const char* name;
        const char* caption;
        const char* button;
        QStringList labels;   // Label1, Label2, ... as far as the window has them
    } cases[] = {
        {"FORMSTART", "启用帐套", "启用帐套", {"一、操作须知：", "只有做好库存初始化后才能启用帐套！", "二、请输入启用帐套的会计期间：", "年份：", "月份："}},
        {"FrmSTORE_Calculate_Aprice", "重算本期成本", "执行重算",
         {"一、操作须知：", "二、当前会计期间：", "1、重算本期成本是重新回填销售出库单、销售退货单、领料单、退料单、报",
          "损单、其它出库单、盘点单、组装货品单、转仓单(移库)的成本价。", "2、在本会计期间月结前一定执行“重算本期成本”功能模块，以保证本期所",
          "有单据的成本价准确。", "3、如果执行\"单据取消记帐\"操作,请执行一下\"重算本期成本\"以保证成本准确；",
          "4、重算本期成本可能要花上几分钟到几十分钟的时间，具体的时间要视本期", "业务量的大小。你确认需要重新计算吗？"}},
        {"FrmYueJie", "月 末 结 帐", "本月结帐",
         {"一、操作须知：", "二、当前会计期间：", "月末结帐是确认本会计期间内所数据准确无误、保证所", "有单据都记帐。否则不能做月末结帐。",
          "三、当前会计期间未记帐单据如下："}},
        {"FrmYueJieDEL", "取 消 月 末 结 帐", "取消结帐", {"一、操作须知：", "二、当前会计期间：", "取消月末结帐是确认上一个会计期间内数据有误，才做取消结帐"}}};
    for (const auto& c : cases) {
        QPointer<TFrmPeriodStep> w = open(c.name);
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(w->findChild<QPushButton*>("BitBtnRun")->text(), QString::fromUtf8(c.button));
        // Only windows that have a period label are checked; that label shows the period set in
        // SetUp.
        if (auto* p = w->findChild<QLabel*>("LabelPeriod"))
            EXPECT_EQ(p->text(), "2015年03月") << c.name;
        EXPECT_EQ(w->findChild<QPushButton*>("BitBtnClose")->text(), "关闭");
        QStringList notes;
        // Labels are read by name in order and missing ones are skipped. The comparison therefore
        // checks both the texts and how many notes a window has.
        for (const char* l : {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8", "Label9"})
            if (auto* label = w->findChild<QLabel*>(l))
                notes << label->text();
        EXPECT_EQ(notes, c.labels) << c.name;
        w->findChild<QPushButton*>("BitBtnClose")->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The close button alone must free the window; the deferred deletes flushed just above
        // make that visible here.
        EXPECT_TRUE(w.isNull()) << c.name << " is freed when closed";
    }
}

TEST_P(PeriodWindows, NotesStayTogether)
{
    // The note lines, split in two where a sentence goes on, must not drift apart over the window's height.
    for (const char* name : {"FORMSTART", "FrmSTORE_Calculate_Aprice", "FrmYueJieDEL"}) {
        QPointer<TFrmPeriodStep> w = open(name);
        // Forces the layout to place its children now, so the geometries read below are the final
        // ones.
        w->layout()->activate();
        QList<int> rows;
        // Each distinct bottom edge counts once, so labels sitting on one row do not add a gap of
        // zero.
        for (QLabel* l : w->findChildren<QLabel*>())
            if (!rows.contains(l->geometry().bottom()))
                rows << l->geometry().bottom();
        std::sort(rows.begin(), rows.end());
        const int line = w->fontMetrics().height();
        // Neighbouring rows must be less than three text lines apart. With a 16-pixel line height,
        // for example, a gap of 48 pixels or more fails.
        for (int i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i] - rows[i - 1], 3 * line) << name << " line " << i;
        // No close button is pressed in this test, so the window is deleted directly.
        delete w.data();
    }
}

TEST_P(PeriodWindows, EnablingSendsTheChosenPeriodAndTheLoginDate)
{
    // Status 0 means the set is not enabled yet, so FORMSTART is allowed to proceed to its
    // procedure.
    setState(0, "199912");
    for (int month : {2, 12}) {
        QVariantList sent;
        // Declared inside the loop, so each month gets its own stub and the original body is back
        // after each iteration. The stub records its inputs and echoes the first two back with 0
        // as the third output. The window treats that 0 as a failure and shows its unknown-reason
        // message.
        ProcSwap p("SM_Data_START;1", [&](Connection&, const QVariantList& in) {
            sent = in;
            ProcResult r;
            r.outputs = {in.value(0), in.value(1), 0};
            return r;
        });
        QPointer<TFrmPeriodStep> w = open("FORMSTART");
        auto* f = static_cast<TFORMSTART*>(w.data());
        EXPECT_EQ(f->yearSpin()->value(), 2015);
        EXPECT_EQ(f->monthSpin()->value(), 3);
        // The spins limit the year to 2003..9999 and the month to 1..12.
        EXPECT_EQ(std::make_pair(f->yearSpin()->minimum(), f->yearSpin()->maximum()), std::make_pair(2003, 9999));
        EXPECT_EQ(std::make_pair(f->monthSpin()->minimum(), f->monthSpin()->maximum()), std::make_pair(1, 12));
        f->yearSpin()->setValue(2016);
        f->monthSpin()->setValue(month);
        run(w);
        // The period is the year followed by the month padded to two digits: month 2 gives 201602
        // and month 12 gives 201612.
        EXPECT_EQ(sent.value(0).toString(), QString("2016%1").arg(month, 2, 10, QLatin1Char('0')));
        // The second input is the date part of SystemInfo.SysDate, not the chosen period.
        EXPECT_EQ(sent.value(1).toDate(), QDate(2015, 3, 5));
        EXPECT_EQ(services.messages->texts(), QStringList{"不可知原因导致启用帐套失败，请查明后再来进行启用帐套！"});
        EXPECT_FALSE(w.isNull()) << "stays open after a refusal";
        EXPECT_TRUE(box.isNull()) << "the wait box is gone";
        delete w.data();
    }
}

TEST_P(PeriodWindows, EnablingAfterTheOpeningStockIsPosted)
{
    setState(0, "199912");
    SystemInfo.YYYYMM = "199912";
    // An opening stock bill of 199912 that has not been posted blocks enabling.
    db().exec("INSERT INTO STORECSHM (BILLID, CODE, BILLDATE, YYYYMM) VALUES ('O1', 'CSH-1', '1999-12-12', '199912')");
    db().exec("INSERT INTO STORECSHD (BILLID, ITEMNO, GOODSID, UNITID, UNITQTY, AMT, TAXAMT, STOREID) "
              "VALUES ('O1', 'O1-1', 'A', 'A1', 5, 20, 20, '01')");
    QPointer<TFrmPeriodStep> w = open("FORMSTART");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"库存初始化单据有未记帐的，不能启用帐套"});
    // The refusal comes before any wait box is asked for.
    EXPECT_TRUE(waitTexts.isEmpty());

    ASSERT_EQ(db().call("STORE_Tally", {"O1", "STORECSHM"}).output(3).toInt(), 2);
    // The year spin still holds 2015, so month 4 makes the new period 201504. The workstation, the
    // panel and ACCINFO all carry that period afterwards.
    static_cast<TFORMSTART*>(w.data())->monthSpin()->setValue(4);
    run(w);
    EXPECT_EQ(waitTexts, QStringList{"正在进行结帐数据，请稍候......"});
    EXPECT_EQ(services.messages->texts(), QStringList{"启用帐套成功！"});
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(SystemInfo.YYYYMM, "201504");
    EXPECT_EQ(panel(), "会计期间：2015年04月");
    EXPECT_EQ(db().scalar("SELECT STATUS FROM ACCINFO").toInt(), 1);

    // A second enabling of the now enabled set is refused.
    w = open("FORMSTART");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"帐套已经启用"});
    delete w.data();
}

TEST_P(PeriodWindows, ClosingListsTheUnpostedBillsAndMovesThePeriod)
{
    // Two March bills, one posted and one not. Only the unposted March bill belongs in the grid.
    receipt("CG-1", "201503", true);
    receipt("CG-2", "201503", false);
    receipt("CG-0", "201504", false); // a bill of another month is not listed
    QPointer<TFrmPeriodStep> w = open("FrmYueJie");
    auto* grid = w->findChild<QTableWidget*>("wwDBGrid1");
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(grid->item(0, 0)->text(), "CG-2");
    EXPECT_EQ(grid->item(0, 1)->text(), "2015-03-09");
    EXPECT_EQ(grid->item(0, 2)->text(), "未记帐");
    run(w);
    // Exactly one message is shown, and it uses the information icon.
    ASSERT_EQ(services.messages->shown.size(), 1);
    EXPECT_EQ(services.messages->shown[0].text, "本会计期间还有未记帐的单据，现在不能结帐");
    EXPECT_EQ(services.messages->shown[0].icon, BoxIcon::Information);

    // Posting CG-2 by its id RCG-2 removes the only obstacle to closing.
    ASSERT_EQ(db().call("STORE_Tally", {"RCG-2", "STORECGRKM"}).output(3).toInt(), 2);
    {
        // The stubbed closing returns 0 as its second output, and the window reports that as a
        // failed carry-forward. The period, the panel and the window all stay as they were.
        ProcSwap p("SM_DataToNext;1", [](Connection&, const QVariantList& in) {
            ProcResult r;
            r.outputs = {in.value(0), 0};
            return r;
        });
        run(w);
        EXPECT_EQ(services.messages->texts(), QStringList{"不可知原因导致结转失败000，请查明后再来进行结转数据！"});
        EXPECT_EQ(panel(), "会计期间：2015年03月");
        EXPECT_FALSE(w.isNull());
    }
    // After the last run the grid lists nothing, since every March bill is now posted.
    EXPECT_EQ(grid->rowCount(), 0);
    // The stub went with its block, so this run reaches the real closing. The closing moves the
    // stored period to 201504 and the window closes itself.
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"结转数据完毕！"});
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(storedPeriod(), "201504");
    EXPECT_EQ(panel(), "会计期间：2015年04月");

    // Undo: refused while a bill of April is posted, done once it is not.
    const QString april = receipt("CG-3", "201504", true);
    // CG-0 is also an April bill but unposted; only the posted April receipt just made blocks the
    // undo.
    w = open("FrmYueJieDEL");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"本期已有记帐单据，不能取消结帐"});
    // Once the April receipt is unposted (output 3 is 2), the undo goes through and moves this
    // workstation back to 201503.
    ASSERT_EQ(db().call("STORE_Tally_DEL", {april, "STORECGRKM"}).output(3).toInt(), 2);
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"取消结转数据完毕！"});
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(SystemInfo.YYYYMM, "201503");
    EXPECT_EQ(panel(), "会计期间：2015年03月");
}

TEST_P(PeriodWindows, RecomputeRefusalsErrorsAndTheExitQuestionPath)
{
    // With status 0 the recompute is refused before its procedure is reached.
    setState(0, "201503");
    QPointer<TFrmPeriodStep> w = open("FrmSTORE_Calculate_Aprice");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"帐套未启用，不能做重算本期成本"});

    setState(1, "201503");
    {
        // The stub fails by querying a table that does not exist, so the window's error path runs:
        // the failure message is shown, the wait box is deleted, and the window is kept.
        ProcSwap p("STORE_Calculate_Aprice;1", [](Connection& c, const QVariantList&) -> ProcResult {
            c.exec("SELECT * FROM NO_SUCH_TABLE");
            return {};
        });
        run(w);
        EXPECT_EQ(services.messages->texts(), QStringList{"不可知原因导致重算本期成本失败，请查明后再来进行重算本期成本！"});
        EXPECT_TRUE(box.isNull());
        EXPECT_FALSE(w.isNull());
    }
    // Another workstation closed the month meanwhile: this one takes the new period and says so.
    setState(1, "201504");
    // Only the database has moved to 201504, while SystemInfo still says 201503. The window
    // refuses, adopts the new period and shows it in both places.
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"当前会计期间已被其他工作站改为2015年04月，请确认后再执行"});
    EXPECT_EQ(panel(), "会计期间：2015年04月");
    EXPECT_EQ(w->findChild<QLabel*>("LabelPeriod")->text(), "2015年04月");
    // The periods now agree, so the same click runs the recompute and the window closes itself.
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"重算本期成本完毕！"});
    EXPECT_TRUE(w.isNull());

    // The exit question's recompute reaches the same procedure.
    services.messages->clear();
    // Called directly on the data module; the real procedure succeeds and shows no message.
    dm->RecomputePeriodCost();
    EXPECT_TRUE(services.messages->texts().isEmpty());
}

TEST_P(PeriodWindows, AClosingOrUndoThatFailsPartWayShowsTheErrorAndKeepsThePeriod)
{
    // The server's last write before it moves the period fails: nothing of the step stays.
    const auto cut = [&](const QString& event) {
        // SQLite raises inside the trigger body, while Postgres needs a plpgsql function for the
        // trigger to call. On either engine, a write of the given kind on PERIODCLOSE fails with
        // an error.
        if (db().engine() == Engine::Sqlite) {
            db().exec(QString("CREATE TRIGGER KX_CUT BEFORE %1 ON PERIODCLOSE BEGIN SELECT RAISE(ABORT, 'connection lost'); END").arg(event));
        } else {
            db().exec("CREATE OR REPLACE FUNCTION kx_cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RAISE EXCEPTION 'connection lost'; END $$");
            db().exec(QString("CREATE TRIGGER KX_CUT BEFORE %1 ON PERIODCLOSE FOR EACH ROW EXECUTE FUNCTION kx_cut()").arg(event));
        }
    };
    // Postgres names the table in DROP TRIGGER and SQLite does not.
    const auto uncut = [&] { db().exec("DROP TRIGGER KX_CUT" + QString(db().engine() == Engine::Postgres ? " ON PERIODCLOSE" : "")); };
    // Counts the 201504 opening rows in GOODSINIT, which a closing writes and its undo removes.
    const auto openings = [&] { return db().scalar("SELECT COUNT(*) FROM GOODSINIT WHERE YYYYMM = '201504'").toInt(); };
    // A posted March bill, so nothing unposted stands in the way of the closing.
    receipt("CG-1", "201503", true);

    // The closing's insert into PERIODCLOSE fails. The checks below show that neither the period
    // nor the April openings were written.
    cut("INSERT");
    QPointer<TFrmPeriodStep> w = open("FrmYueJie");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"不可知原因导致结转失败，请查明后再来进行结转数据！"});
    EXPECT_FALSE(w.isNull());
    EXPECT_TRUE(box.isNull()) << "the wait box is gone";
    EXPECT_EQ(storedPeriod(), "201503");
    EXPECT_EQ(SystemInfo.YYYYMM, "201503");
    EXPECT_EQ(panel(), "会计期间：2015年03月");
    EXPECT_EQ(openings(), 0);
    uncut();
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"结转数据完毕！"});
    ASSERT_EQ(storedPeriod(), "201504");
    ASSERT_GT(openings(), 0);

    // Now the undo's delete from PERIODCLOSE fails, so the period stays at 201504 and the April
    // openings remain.
    cut("DELETE");
    w = open("FrmYueJieDEL");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"不可知原因导致取消结转失败，请查明后再来进行取消结转数据！"});
    EXPECT_FALSE(w.isNull());
    EXPECT_EQ(storedPeriod(), "201504");
    EXPECT_EQ(panel(), "会计期间：2015年04月");
    EXPECT_GT(openings(), 0) << "the next month's openings stay with its closing";
    uncut();
    // With the trigger gone the undo completes, moving back to 201503 and removing the openings.
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"取消结转数据完毕！"});
    EXPECT_EQ(storedPeriod(), "201503");
    EXPECT_EQ(openings(), 0);
}

TEST_P(PeriodWindows, UndoOnASetNotEnabledShowsTheReason)
{
    setState(0, "201503");
    // On a set that is not enabled, the undo is refused and the window stays open.
    QPointer<TFrmPeriodStep> w = open("FrmYueJieDel");
    run(w);
    EXPECT_EQ(services.messages->texts(), QStringList{"帐套未启用，不能取消结帐"});
    EXPECT_FALSE(w.isNull());
    delete w.data();
}

// Runs every PeriodWindows test once for each database engine.
INSTANTIATE_ENGINES(PeriodWindows);
