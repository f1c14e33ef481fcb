// The last prices offered while a line is typed come from the kept price history. They must stay the
// prices of the latest posted line as the bills themselves tell it (by bill date, bill key, line key),
// whatever was posted and taken back.
#include "ledgerfixture.h"

#include <QDate>
#include <QRandomGenerator>

using namespace kx;
using namespace kx::test;

namespace {

struct Kind {
    int type;
    const char* master;
    const char* detail;
    const char* partyColumn;
    const char* proc;
    const char* lastName;
};
const Kind kReceipt{billtype::PurchaseReceipt, "STORECGRKM", "STORECGRKD", "VENDORID", "GETGOODS_CGPRICE", "最近进价"};
const Kind kDelivery{billtype::SalesDelivery, "STOREXSCKM", "STOREXSCKD", "CLIENTID", "GETGOODS_XSPRICE", "最近售价"};
const Kind* const kKinds[] = {&kReceipt, &kDelivery};

const char* const kParties[] = {"P1", "P2", "P3"};
const std::pair<const char*, const char*> kUnits[] = {{"A", "A1"}, {"A", "A2"}, {"C", "C1"}};

} // namespace

class PriceHistory : public LedgerTest {
protected:
    void SetUp() override
    {
        LedgerTest::SetUp();
        setOption(QStringLiteral("NEGCLOSEOFF"), 1);
        db().exec(QStringLiteral("UPDATE GOODSUNIT SET PPRICE = 4, SPRICE = 9"));
    }

    // The last price as the bills tell it (null: none, or the latest line has none).
    QVariant fromBills(const Kind& k, const QString& party, const QString& goods, const QString& unit)
    {
        QString sql = QStringLiteral("SELECT D.UNITPRICE FROM %1 D JOIN %2 M ON M.BILLID = D.BILLID "
                                     "WHERE M.FLAGPOST = 1 AND D.GOODSID = ? AND D.UNITID = ?")
                          .arg(QLatin1String(k.detail), QLatin1String(k.master));
        QVariantList params{goods, unit};
        if (!party.isEmpty()) {
            sql += QStringLiteral(" AND M.%1 = ?").arg(QLatin1String(k.partyColumn));
            params << party;
        }
        return db().scalar(sql + QStringLiteral(" ORDER BY M.BILLDATE DESC, M.BILLID DESC, D.ITEMNO DESC LIMIT 1"), params);
    }

    // Every party's and every goods unit's answers against the bills; returns the number compared.
    int expectSameAnswers(const QString& step)
    {
        int compared = 0;
        for (const auto& [goods, unit] : kUnits) {
            for (const Kind* k : kKinds) {
                for (const char* party : kParties) {
                    const QVariant want = fromBills(*k, QLatin1String(party), QLatin1String(goods), QLatin1String(unit));
                    const RowSet rows = *db().call(QString::fromLatin1(k->proc), {party, goods, unit}).rows;
                    const bool hasLast = rows.value(0, QStringLiteral("pricename")).toString() == QString::fromUtf8(k->lastName);
                    EXPECT_EQ(hasLast, !want.isNull()) << step.toStdString() << " " << k->proc << " " << party << " " << unit;
                    if (hasLast && !want.isNull()) {
                        EXPECT_DOUBLE_EQ(rows.value(0, QStringLiteral("PRICE")).toDouble(), want.toDouble())
                            << step.toStdString() << " " << k->proc << " " << party << " " << unit;
                    }
                    ++compared;
                }
            }
            const QVariant any = fromBills(kReceipt, QString(), QLatin1String(goods), QLatin1String(unit));
            EXPECT_DOUBLE_EQ(db().call(QStringLiteral("GET_Last_INPRICE "), {goods, unit, QVariant()}).output(2).toDouble(),
                             any.isNull() ? 4.0 : any.toDouble())
                << step.toStdString() << " any vendor " << unit;
        }
        return compared;
    }
};

TEST_P(PriceHistory, AnswersAsTheLatestPostedLineThroughPostingAndTakingBack)
{
    QRandomGenerator rng(20150110);
    QList<std::pair<const Kind*, QString>> posted;
    int takenBack = 0;
    for (int step = 0; step < 60; ++step) {
        if (!posted.isEmpty() && rng.bounded(4) == 0) {
            const auto [k, id] = posted.takeAt(int(rng.bounded(int(posted.size()))));
            const PostAnswer a = unpost(id, k->type);
            ASSERT_EQ(a.code, 2) << a.text.toStdString();
            ++takenBack;
        } else {
            const Kind* k = kKinds[rng.bounded(2)];
            QList<BillLine> lines;
            for (int n = int(rng.bounded(1, 4)); n > 0; --n) {
                const auto& [goods, unit] = kUnits[rng.bounded(3)];
                BillLine l = line(QLatin1String(goods), 1 + rng.bounded(5), QLatin1String(unit));
                l.amt = l.taxAmt = l.qty * 5;
                if (rng.bounded(6) != 0) // now and then a line without a price: it hides the older prices
                    l.unitPrice = 1 + rng.bounded(40) / 4.0;
                lines << l;
            }
            // Few dates, so that bills of one day are told apart by their keys. Now and then a receipt has
            // no vendor: its prices count only as the last price to anyone.
            const bool noParty = k == &kReceipt && rng.bounded(6) == 0;
            const QVariantMap master{{QLatin1String(k->partyColumn), noParty ? QVariant() : QVariant(QLatin1String(kParties[rng.bounded(3)]))},
                                     {QStringLiteral("BILLDATE"), QDate(2015, 1, 1 + int(rng.bounded(3)))}};
            posted << std::make_pair(k, postNew(k->type, lines, master));
        }
        expectSameAnswers(QStringLiteral("step %1").arg(step));
        if (HasFailure())
            return;
    }
    EXPECT_GT(takenBack, 5);
    EXPECT_GT(count(QStringLiteral("SELECT COUNT(*) FROM PRICEHISTORY")), 20);
}

// A backup written before the history was kept restores without it: the start-up maintenance fills it
// from the posted bills, and the answers are the same as before.
TEST_P(PriceHistory, FilledFromTheBillsWhenEmpty)
{
    postNew(kReceipt.type, {[] { BillLine l = line("A", 2, "A2"); l.unitPrice = 30; return l; }()},
            {{QStringLiteral("VENDORID"), QStringLiteral("P1")}});
    postNew(kDelivery.type, {[] { BillLine l = line("C", 1, "C1"); l.unitPrice = 7.5; return l; }()},
            {{QStringLiteral("CLIENTID"), QStringLiteral("P2")}});
    const int rows = count(QStringLiteral("SELECT COUNT(*) FROM PRICEHISTORY"));
    ASSERT_EQ(rows, 2);
    db().exec(QStringLiteral("DELETE FROM PRICEHISTORY"));
    db().call(QStringLiteral("UPDATE_DATA"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM PRICEHISTORY")), rows);
    expectSameAnswers(QStringLiteral("refilled"));
}

// Sets made by earlier builds have the party's prices indexed goods first or party first, beside the goods'
// index, or (SQLite) one goods-first index for both prices: opening one once gives it the indexes new sets
// are made with (SQLite: one party-first index for both prices; PostgreSQL: the party's prices party first
// beside the goods' index), drops the ones they take the place of, and leaves the answers as they were.
TEST_P(PriceHistory, ASetWithEarlierIndexesGetsTheCurrentOnesOnce)
{
    postNew(kReceipt.type, {[] { BillLine l = line("A", 2, "A2"); l.unitPrice = 30; return l; }()},
            {{QStringLiteral("VENDORID"), QStringLiteral("P1")}});
    postNew(kDelivery.type, {[] { BillLine l = line("C", 1, "C1"); l.unitPrice = 7.5; return l; }()},
            {{QStringLiteral("CLIENTID"), QStringLiteral("P2")}});
    const bool pg = db().engine() == Engine::Postgres;
    const auto indexes = [&] {
        QStringList names;
        for (const auto& r : db().query(pg ? QStringLiteral("SELECT UPPER(indexname) FROM pg_indexes WHERE schemaname = current_schema() "
                                                            "AND tablename = 'pricehistory' AND indexname LIKE 'ix_%' ORDER BY 1")
                                           : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = "
                                                            "'PRICEHISTORY' AND name LIKE 'IX_%' ORDER BY 1"))
                                  .rows)
            names << r.value(0).toString();
        return names;
    };
    const QStringList current = pg ? QStringList{"IX_PRICEHISTORY_BYPARTY", "IX_PRICEHISTORY_GOODS"}
                                   : QStringList{"IX_PRICEHISTORY_PARTYPRICE"};
    ASSERT_EQ(indexes(), current);
    const char* const goodsIndex = "CREATE INDEX IX_PRICEHISTORY_GOODS ON PRICEHISTORY (TABLENAME, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO)";
    QList<QStringList> earlier = {
        {"CREATE INDEX IX_PRICEHISTORY_PARTY ON PRICEHISTORY (TABLENAME, GOODSID, UNITID, PARTYID, BILLDATE, BILLID, ITEMNO)", goodsIndex},
        {"CREATE INDEX IX_PRICEHISTORY_BYPARTY ON PRICEHISTORY (TABLENAME, PARTYID, GOODSID, UNITID, BILLDATE, BILLID, ITEMNO)", goodsIndex},
    };
    if (!pg)
        earlier << QStringList{"CREATE INDEX IX_PRICEHISTORY_GOODSPARTY ON PRICEHISTORY (TABLENAME, GOODSID, UNITID, PARTYID, BILLDATE, "
                               "BILLID, ITEMNO, UNITPRICE)"};
    for (const QStringList& made : earlier) {
        for (const QString& name : indexes())
            db().exec(QStringLiteral("DROP INDEX ") + name);
        for (const QString& sql : made)
            db().exec(sql);
        for (int run = 0; run < 2; ++run) {
            server::ensurePriceHistoryIndexes(db());
            EXPECT_EQ(indexes(), current) << made.first().toStdString() << " " << run;
        }
        expectSameAnswers(QStringLiteral("reindexed"));
    }
}

INSTANTIATE_ENGINES(PriceHistory);
