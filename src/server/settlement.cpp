/*
 * Finds a party's open items, spreads a settlement amount over them oldest first, and writes a
 * receipt, payment or invoice registration bill. saveSettlement checks the draft and builds its
 * lines, either from allocateOldestFirst over openItems or from the hand allocations matched
 * against them. It requires the lines to add up to the amount, takes a key and a number, and
 * writes master and lines in one transaction. When asked, it then posts through postBill. Amounts
 * are compared with a tolerance of half a cent throughout.
 */
#include "server/settlement.h"

#include "data/billkinds.h"
#include "data/connection.h"
#include "data/dberror.h"
#include "data/procedures.h"
#include "support/decimalround.h"

#include <QSqlQuery>

#include <cmath>

namespace kx::server {

namespace {

// Half a cent: a difference below it counts as zero, both for a zero amount and when comparing
// sums.
constexpr double kCent = 0.005;

bool isSales(int billType) { return billType == billtype::SalesReceipt || billType == billtype::SalesInvoice; }
bool isInvoice(int billType) { return billType == billtype::PurchaseInvoice || billType == billtype::SalesInvoice; }

// Advances (receipt kind 5, payment kind 2) settle no open item.
bool isAdvance(int billType, int sfkType) { return sfkType == (isSales(billType) ? 5 : 2); }

// A refusal carries no bill id or code, so callers can tell that nothing was written.
SettlementResult refused(const QString& text) { return {QString(), QString(), {TallyRefused, text}}; }

} // namespace

// Rounded to four decimals, so 100 with 33.33333 settled gives 66.6667.
double OpenItem::open() const { return std::round((sumAmt - done) * 10000) / 10000; }

RowSet openItemRows(Connection& c, int billType, const QString& partyId)
{
    const bool sales = isSales(billType);
    const QString bills = sales ? QStringLiteral("STOREXSCKM") : QStringLiteral("STORECGRKM");
    const QString partyCol = sales ? QStringLiteral("CLIENTID") : QStringLiteral("VENDORID");
    const QString party = partyId.trimmed();
    // Amounts are kept to the cent: what is less than half a cent from settled is settled.
    if (isInvoice(billType))
        return c.query(QStringLiteral("Select BILLID,BILLTYPE,SUMAMT,FaPiaoAMT,CODE,BILLDATE from  %1 WHERE "
                                      "ABS(SUMAMT-COALESCE(FaPiaoAMT,0)) >= 0.005 and flagpost=1 AND yaopiaoflag=1 AND %2 = ?\n"
                                      "ORDER BY BILLDATE, CODE")
                           .arg(bills, partyCol),
                       {party});
    // For receipts and payments, the party's opening balance is joined to the party's posted bills
    // that are still open. The balance comes from the client or vendor row, uses the party id as
    // its BILLID and gets a fixed old date so it sorts first. Invoices take no opening balance and
    // only posted bills with yaopiaoflag set.
    return c.query(QStringLiteral("Select %2 AS BILLID, %3 AS BILLTYPE, BEGINAMOUNT AS SUMAMT, SURAMT AS DISCAMT, "
                                  "'%4' AS CODE, '1999-12-12' AS BILLDATE from %5 WHERE ABS(BEGINAMOUNT-SURAMT) >= 0.005 "
                                  "AND %2 = ?\nUNION ALL\n"
                                  "Select BILLID,BILLTYPE,SUMAMT,DISCAMT,CODE,BILLDATE from  %1 WHERE "
                                  "ABS(SUMAMT-DISCAMT) >= 0.005 and flagpost=1 AND %2 = ?\n"
                                  // The allocation walks the items in order: the opening balance, then oldest first.
                                  "ORDER BY BILLDATE, CODE")
                       .arg(bills, partyCol, sales ? QStringLiteral("-3") : QStringLiteral("-2"),
                            sales ? QStringLiteral("期初应收款") : QStringLiteral("期初应付款"),
                            sales ? QStringLiteral("CLIENT") : QStringLiteral("VENDOR")),
                   {party, party});
}

// Each row becomes an OpenItem, with the id trimmed so it matches trimmed allocation ids; the
// fourth column (DISCAMT or FaPiaoAMT) becomes done.
QList<OpenItem> openItems(Connection& c, int billType, const QString& partyId)
{
    const RowSet r = openItemRows(c, billType, partyId);
    QList<OpenItem> items;
    items.reserve(r.size());
    for (const QVariantList& row : r.rows)
        items.append({row.value(0).toString().trimmed(), row.value(1).toInt(), row.value(2).toDouble(),
                      row.value(3).toDouble(), row.value(4).toString(), row.value(5)});
    return items;
}

QList<double> allocateOldestFirst(const QList<double>& open, double amount)
{
    QList<double> out;
    out.reserve(open.size());
    // Below half a cent counts as zero, so the whole open list comes back as the share of each
    // item.
    if (std::abs(amount) < kCent) {
        out = open;
        return out;
    }
    double a = amount;
    // Example: open 100, 50, 30 and an amount of 120 give 100, then the rounded remainder 20, and
    // stop, so 30 is never reached. An amount of 200 gives 100, 50, 30 with 20 left over, which
    // saveSettlement then refuses as unequal.
    for (double o : open) {
        // Half a cent of floating-point noise does not make an item "more than is left".
        if (a - o < -kCent) {
            out.append(roundMoney(a));
            break;
        }
        out.append(o);
        a -= o;
    }
    return out;
}

SettlementResult saveSettlement(Connection& c, const SettlementDraft& d, bool post)
{
    const BillKind* k = billKindByType(d.billType);
    if (!k || k->family != BillFamily::Settlement)
        return refused(QStringLiteral("未知的单据类型"));
    const bool sales = isSales(d.billType);
    const bool invoice = isInvoice(d.billType);
    const QString what = invoice ? QStringLiteral("发票") : sales ? QStringLiteral("收款") : QStringLiteral("付款");
    const QString party = d.partyId.trimmed();
    if (party.isEmpty())
        return refused(sales ? QStringLiteral("客户不能为空") : QStringLiteral("供应商不能为空"));
    if (d.amount < 0)
        return refused(what + QStringLiteral("金额不能为负数"));

    // The lines: by hand, or the amount over the open items oldest first.
    QList<std::pair<OpenItem, double>> lines;
    double amount = d.amount;
    // Advances skip the open items entirely and get no lines; they only need an amount of at least
    // half a cent.
    if (!isAdvance(d.billType, d.sfkType)) {
        const QList<OpenItem> items = openItems(c, d.billType, party);
        if (items.isEmpty())
            return refused((sales ? QStringLiteral("此客户") : QStringLiteral("此供应商")) + QStringLiteral("没有未结的单据"));
        // Without hand allocations the amount is spread oldest first, and each reached item is
        // paired with its share.
        if (d.allocations.isEmpty()) {
            QList<double> open;
            for (const OpenItem& i : items)
                open << i.open();
            const QList<double> share = allocateOldestFirst(open, amount);
            double sum = 0;
            for (int i = 0; i < share.size(); ++i) {
                lines.append({items[i], share[i]});
                sum += share[i];
            }
            // A zero amount became a full settlement, so the bill's amount is the sum of every
            // open amount.
            if (std::abs(amount) < kCent)
                amount = roundMoney(sum);
        } else {
            double sum = 0;
            for (const auto& [billId, amt] : d.allocations) {
                // Each hand allocation must name an open item of this party by trimmed id, be
                // non-negative, and exceed the item's open amount by no more than half a cent. The
                // first one that fails refuses the whole draft.
                const auto it = std::find_if(items.begin(), items.end(), [&](const OpenItem& i) { return i.billId == billId.trimmed(); });
                if (it == items.end())
                    return refused(QStringLiteral("单据") + billId + QStringLiteral("不是未结的单据"));
                if (amt < 0)
                    return refused(QStringLiteral("本次") + what + QStringLiteral("金额不能为负数"));
                if (amt - it->open() > kCent)
                    return refused(QStringLiteral("单据") + it->code + QStringLiteral("的本次结算金额超过未结金额"));
                lines.append({*it, roundMoney(amt)});
                sum += amt;
            }
            // With a zero amount, the sum of the hand amounts becomes the bill's amount.
            if (std::abs(amount) < kCent)
                amount = roundMoney(sum);
        }
        double sum = 0;
        for (const auto& l : lines)
            sum += l.second;
        if (std::abs(roundMoney(sum) - amount) >= kCent)
            return refused(what + QStringLiteral("金额和") + what + QStringLiteral("明细项总金额不相等。"));
    } else if (amount < kCent) {
        return refused(what + QStringLiteral("金额不能为0"));
    }

    const QString master = k->masterTable();
    // An invalid date stands for today, and an empty period is read from the YYYYMM option of
    // ACCOPTIONS.
    const QDate day = d.billDate.isValid() ? d.billDate : QDate::currentDate();
    QString period = d.yyyymm;
    if (period.isEmpty())
        period = c.scalar(QStringLiteral("SELECT optionvalue FROM ACCOPTIONS WHERE UPPER(optionname) = 'YYYYMM'")).toString().trimmed();
    // Keys and numbers are taken, and committed, before the bill's own unit of work.
    const QString billId = c.call(QStringLiteral("GETKEYVALUE"), {master}).output(1).toString().trimmed();
    const QString code = c.call(QStringLiteral("GET_BILL_NO"), {master, day.toString(Qt::ISODate), QLatin1String(k->prefix)})
                             .output(3)
                             .toString()
                             .trimmed();
    // Both the key and the bill number must come back; otherwise the draft is refused before the
    // transaction starts.
    if (billId.isEmpty() || code.isEmpty())
        return refused(QStringLiteral("没有正常取得单据号"));

    // A receipt or payment without a kind settles open items (4 and 1), and says so in the bill, as the
    // window shows it; an invoice registration has no kind.
    const int settlingKind = d.sfkType ? d.sfkType : d.billType == 4 ? 4 : d.billType == 8 ? 1 : 0;
    try {
        Transaction tx(c);
        // The master starts unposted, with FLAGPOST 0 and WFPAMT 0. An empty payTypeId or bumenId
        // and a zero settling kind go in as NULL.
        QString cols = QStringLiteral("BILLID, CODE, BILLDATE, YYYYMM, BILLTYPE, FLAGPOST, MAKEMAN, EMPID, MEMO, OLDBILLCODE, "
                                      "VENDOR_CLIENT_ID, AMT, PAYTYPEID, BUMENID, SFKTYPE, WFPAMT");
        QVariantList values{billId, code, day, period, d.billType, 0, d.makeMan, d.empId, d.memo, d.ticket, party, amount,
                            d.payTypeId.isEmpty() ? QVariant() : QVariant(d.payTypeId),
                            d.bumenId.isEmpty() ? QVariant() : QVariant(d.bumenId),
                            settlingKind ? QVariant(settlingKind) : QVariant(), 0.0};
        // Invoice registrations add three columns; an invalid date and a zero flag go in as NULL.
        if (invoice) {
            cols += QStringLiteral(", INVOICEDATE, INVOICECODE, INVOICEFLAG");
            values << (d.invoiceDate.isValid() ? QVariant(d.invoiceDate) : QVariant()) << d.invoiceCode
                   << (d.invoiceFlag ? QVariant(d.invoiceFlag) : QVariant());
        }
        // One placeholder per value, 16 for a receipt or payment and 19 for an invoice, always in
        // step with cols.
        QString marks;
        for (int i = 0; i < values.size(); ++i)
            marks += i ? QStringLiteral(", ?") : QStringLiteral("?");
        c.exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(master, cols, marks), values);
        // Lines are numbered within the bill, in allocation order.
        QSqlQuery ins = c.prepare(QStringLiteral("INSERT INTO %1 (BILLID, ITEMNO, REBILLID, REBILLTYPE, REBILLSUMAMT, "
                                                 "REBILLDISCAMT, AMT, REBILLDATE, REBILLCODE) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
                                      .arg(k->detailTable()));
        int n = 0;
        for (const auto& [item, amt] : lines) {
            // ITEMNO is the line's position padded to eight digits, starting at 00000001.
            // REBILLDISCAMT records what the item had settled when it was read.
            const QVariant vals[] = {billId, QStringLiteral("%1").arg(++n, 8, 10, QLatin1Char('0')), item.billId, item.billType,
                                     item.sumAmt, item.done, amt, item.billDate, item.code};
            for (int i = 0; i < int(std::size(vals)); ++i)
                ins.bindValue(i, vals[i]);
            c.execPrepared(ins);
        }
        tx.commit();
    } catch (const DbError& e) {
        // The database's refusal (a closed period, a lost connection): nothing of the bill was written.
        return refused(e.message().left(60));
    }
    // Saved but not yet posted: tally reports done even when post is false.
    SettlementResult r{billId, code, {TallyDone, QString()}};
    // Posting runs after the commit and gets the new key and the master table. Its result replaces
    // tally, so a refusal reaches the caller there.
    if (post)
        r.tally = postBill(c, billId, master);
    return r;
}

} // namespace kx::server
