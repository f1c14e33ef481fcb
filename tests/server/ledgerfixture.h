#pragma once
// An account set for ledger tests: a new account set with a few goods,
// two warehouses, the account set enabled in period 201501, and helpers to write and post bills.
#include "common/accountset.h"
#include "data/billkinds.h"
#include "data/procedures.h"
#include "server/ledger.h"

#include <QVariantMap>

#include <optional>

namespace kx::test {

struct BillLine {
    QString goods;
    double qty = 0;          // UNITQTY in the unit below
    QString unit;            // empty: the goods' base unit
    QString store = QStringLiteral("01");
    double amt = 0;          // untaxed amount
    double taxAmt = 0;
    QString batch;           // BATCHCODE
    QString reFlow;          // REDETAILBILLFLOWID
    QString reCode, reItem;  // order reference
    std::optional<double> price;  // PRICE (book quantity of a count line)
    std::optional<double> aprice; // APRICE
    std::optional<double> quantity; // QUANTITY typed (count lines)
    std::optional<double> unitPrice; // UNITPRICE
    QString itemNo;          // empty: numbered in order
};

inline BillLine line(const QString& goods, double qty, const QString& unit = {})
{
    BillLine l;
    l.goods = goods;
    l.qty = qty;
    l.unit = unit;
    return l;
}

struct PostAnswer {
    int code = -1;
    QString text;
};

class LedgerTest : public AccountSetTest {
protected:
    void SetUp() override;

    // Goods: A moving average (units A1 piece, A2 box of 12), B batch goods (B1), C monthly average (C1).
    // Warehouses 01 and 02. Account set enabled, period 201501, cost per warehouse, no negative stock.
    void setOption(const QString& column, const QVariant& value);
    void setPeriod(const QString& yyyymm);

    // Writes a bill of the kind with its master table; returns its BILLID.
    QString bill(int billType, const QList<BillLine>& lines, const QVariantMap& master = {});
    PostAnswer post(const QString& billId, int billType);
    PostAnswer unpost(const QString& billId, int billType);
    QString postNew(int billType, const QList<BillLine>& lines, const QVariantMap& master = {});

    double qty(const QString& goods, const QString& store);
    double amount(const QString& goods, const QString& store);
    QVariant masterValue(int billType, const QString& billId, const QString& column);
    QVariant lineValue(int billType, const QString& billId, const QString& itemNo, const QString& column);
    int count(const QString& sql, const QVariantList& params = {});

    // Makes the next insert into DETAILBILLFLOW for this line fail with an engine error.
    void injectFlowFailure(const QString& itemNo);

    void insertRow(const QString& table, const QVariantMap& values);

    int m_seq = 0;
};

} // namespace kx::test
