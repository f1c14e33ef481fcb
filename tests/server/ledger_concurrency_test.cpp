// Several workstations posting at once: each thread has its own connection to the same account set.
#include "ledgerfixture.h"

#include <QDate>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

using namespace kx;
using namespace kx::test;
namespace bt = kx::billtype;

// Adds onThreads to LedgerTest so that several connections can work on the one account set at
// once.
class LedgerConcurrency : public LedgerTest {
protected:
    // Runs fn(k) on n threads, each with its own connection, all starting together. Failures inside the
    // threads are collected and reported here.
    void onThreads(int n, const std::function<void(Connection&, int)>& fn)
    {
        // Spin barrier: each thread counts itself in only after opening its connection, then waits
        // for all n. The calls therefore start together instead of being spread out by connection
        // setup time.
        std::atomic<int> ready{0};
        // Guards errors, which any thread may append to.
        std::mutex m;
        QStringList errors;
        std::vector<std::thread> threads;
        for (int k = 0; k < n; ++k)
            threads.emplace_back([&, k] {
                try {
                    auto c = Connection::open(scratch().link());
                    ++ready;
                    while (ready.load() < n)
                        std::this_thread::yield();
                    fn(*c, k);
                } catch (const std::exception& e) {
                    std::lock_guard<std::mutex> g(m);
                    errors << QString::fromUtf8(e.what());
                }
            });
        for (auto& t : threads)
            t.join();
        // Failures are reported on the test thread after every join, so messages from all threads
        // appear together.
        EXPECT_TRUE(errors.isEmpty()) << errors.join("; ").toStdString();
    }
};

// Both connections post the same bill. One must get 2 (posted) and the other 1. Over 5 rounds of
// two-line bills this gives 10 flow rows, 5 × 10 = 50 of A in warehouse 01, and one POSTLOG row
// per bill.
TEST_P(LedgerConcurrency, SameBillFromTwoConnectionsIsPostedOnce)
{
    for (int round = 0; round < 5; ++round) {
        BillLine a = line("A", 10), c = line("C", 5);
        a.amt = 50;
        c.amt = 10;
        const QString id = bill(bt::PurchaseReceipt, {a, c});
        // -1 makes a thread that never wrote its slot fail the min/max checks. Each thread writes
        // only codes[k], and join makes the writes visible.
        int codes[2] = {-1, -1};
        onThreads(2, [&](Connection& conn, int k) {
            codes[k] = conn.call("STORE_Tally", {id, "STORECGRKM"}).output(3).toInt();
        });
        EXPECT_EQ(std::min(codes[0], codes[1]), 1);
        EXPECT_EQ(std::max(codes[0], codes[1]), 2);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), 10);
    EXPECT_DOUBLE_EQ(qty("A", "01"), 50);
    EXPECT_EQ(count("SELECT COUNT(*) FROM POSTLOG"), 5);
}

TEST_P(LedgerConcurrency, EightConnectionsOverTenGoodsLoseNoUpdate)
{
    // 8 × 25 = 200 bills of 4 lines each, so 800 stock-flow rows are expected.
    constexpr int kThreads = 8, kBills = 25, kGoods = 10;
    setOption("NEGCLOSEOFF", 1); // the order of postings must not decide the outcome
    for (int g = 0; g < kGoods; ++g) {
        db().exec("INSERT INTO GOODS (GOODSID, CODE, NAME, INF_COSTINGTYPEID, APRICE) VALUES (?, ?, ?, 1, 0)",
                  {QString("G%1").arg(g), QString("G%1").arg(g), QString("货品%1").arg(g)});
        db().exec("INSERT INTO GOODSUNIT (GoodsID, UNITID, UNITTYPE, UNITNAME, RATE) VALUES (?, ?, 1, '个', 1)",
                  {QString("G%1").arg(g), QString("G%1U").arg(g)});
    }
    // Every thread writes its bills first (lines over the ten goods in a shuffled order), then posts them.
    struct Planned {
        QString id;
        int type;
    };
    std::vector<std::vector<Planned>> plans(kThreads);
    QMap<QString, double> expected;
    // A fixed seed makes the plan the same on every run.
    QRandomGenerator rng(7);
    for (int t = 0; t < kThreads; ++t)
        for (int b = 0; b < kBills; ++b) {
            // Every third bill (b % 3 == 2) is a delivery; the rest are receipts.
            const int type = b % 3 == 2 ? bt::SalesDelivery : bt::PurchaseReceipt;
            QList<BillLine> ls;
            // Shuffling and taking the first four gives four distinct goods per bill, in a random
            // order, so threads lock goods in different orders.
            QList<int> order{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
            std::shuffle(order.begin(), order.end(), std::mt19937(rng.generate()));
            for (int g : order.mid(0, 4)) {
                // bounded(9) gives 0–8, so quantities run from 1 to 9.
                BillLine l = line(QString("G%1").arg(g), 1 + rng.bounded(9), QString("G%1U").arg(g));
                l.amt = l.qty * 3;
                // The expected net stock per goods: receipts add, deliveries subtract.
                expected[l.goods] += type == bt::PurchaseReceipt ? l.qty : -l.qty;
                ls << l;
            }
            // All bills are written on the main connection before the threads start, so the
            // threads only post.
            plans[t].push_back({bill(type, ls), type});
        }
    std::atomic<int> done{0};
    onThreads(kThreads, [&](Connection& conn, int t) {
        for (const Planned& p : plans[t]) {
            const ProcResult r = conn.call("STORE_Tally", {p.id, billKindByType(p.type)->masterTable()});
            if (r.output(3).toInt() == 2)
                ++done;
            else
                ADD_FAILURE() << "code " << r.output(3).toInt() << " " << r.output(2).toString().toStdString();
        }
    });
    EXPECT_EQ(done.load(), kThreads * kBills);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        // A lost update would show as a balance differing from its flow rows, in quantity or
        // within half a cent of amount.
        EXPECT_NEAR(qty(it.key(), "01"), it.value(), 1e-9) << it.key().toStdString();
        EXPECT_NEAR(db().scalar("SELECT SUM(INAMOUNT - OUTAMOUNT) FROM DETAILBILLFLOW WHERE GOODSID = ?", {it.key()}).toDouble(),
                    amount(it.key(), "01"), 0.005);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM DETAILBILLFLOW"), kThreads * kBills * 4);
    // Equal counts of rows and distinct IDs show that concurrent inserts never reused a flow row
    // ID.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT ID) FROM DETAILBILLFLOW"), kThreads * kBills * 4);
}

// Four workstations settle the same delivery at once, each with a receipt for all of it: one posting
// wins, the others are told the delivery is no longer open, and nothing of theirs is written.
TEST_P(LedgerConcurrency, ReceiptsSettlingTheSameDeliveryAtOnceOneWins)
{
    db().exec("INSERT INTO CLIENT (CLIENTID, CODE, NAME) VALUES ('C1', 'C1', 'C1')");
    // Stocks 100 of A first, so each round's delivery can be posted.
    postNew(bt::PurchaseReceipt, {[] { BillLine l = line("A", 100); l.amt = 500; return l; }()});
    for (int round = 0; round < 3; ++round) {
        BillLine s = line("A", 1);
        s.taxAmt = 80;
        const QString xk = postNew(bt::SalesDelivery, {s}, {{"CLIENTID", "C1"}});
        QStringList receipts;
        for (int k = 0; k < 4; ++k) {
            const QString id = QStringLiteral("SK%1-%2").arg(round).arg(k);
            // Four receipts, each for the delivery's full 80, are written straight into the
            // tables. Only one can fit within the open amount.
            insertRow("STOREXSSKM", {{"BILLID", id}, {"CODE", id}, {"BILLDATE", QDate(2015, 1, 12)}, {"YYYYMM", "201501"},
                                     {"BILLTYPE", bt::SalesReceipt}, {"VENDOR_CLIENT_ID", "C1"}, {"AMT", 80}, {"SFKTYPE", 4}});
            insertRow("STOREXSSKD", {{"BILLID", id}, {"ITEMNO", "1"}, {"REBILLID", xk}, {"REBILLTYPE", bt::SalesDelivery}, {"AMT", 80}});
            receipts << id;
        }
        int codes[4] = {-1, -1, -1, -1};
        QString texts[4];
        onThreads(4, [&](Connection& conn, int k) {
            const ProcResult r = conn.call("STORE_Tally", {receipts[k], "STOREXSSKM"});
            codes[k] = r.output(3).toInt();
            texts[k] = r.output(2).toString();
        });
        EXPECT_EQ(std::count(std::begin(codes), std::end(codes), 2), 1);
        for (int k = 0; k < 4; ++k)
            if (codes[k] != 2) {
                EXPECT_EQ(codes[k], 0);
                EXPECT_TRUE(texts[k].endsWith("的本次结算金额超过未结金额")) << texts[k].toStdString();
            }
        // The delivery is settled once (80), not two to four times over.
        EXPECT_DOUBLE_EQ(masterValue(bt::SalesDelivery, xk, "DISCAMT").toDouble(), 80);
        // The LIKE pattern SK<round>-% selects only this round's receipts.
        EXPECT_EQ(count("SELECT COUNT(*) FROM STOREXSSKM WHERE FLAGPOST = 1 AND BILLID LIKE ?", {QStringLiteral("SK%1-%").arg(round)}), 1);
    }
    // 3 rounds with one winning receipt each give 3 client flow rows.
    EXPECT_EQ(count("SELECT COUNT(*) FROM CLIENTBILLFLOW WHERE TABLENAME = 'STOREXSSKM'"), 3);
}

INSTANTIATE_ENGINES(LedgerConcurrency);
