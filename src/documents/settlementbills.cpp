/*
 * Builds the four settlement bill windows from one description. describeSettlement fills a
 * SettlementBillSpec with the master and detail tables, the bill prefix and type, and every
 * caption and column list. It picks the wording from two flags. Each window's constructor passes
 * its spec to the TFormDoubleTableSFK base and sets its object name.
 */
#include "documents/settlementbills.h"

#include "documents/goodsbills.h"

namespace kx::documents {

namespace {

// The sales flag chooses between receipt and payment wording and between a client and a vendor
// party. The invoice flag overrides the wording with invoice terms. For example, sales=true and
// invoice=false give "收款金额：", "已收金额", "未收金额" and "本次收款". With invoice=true the same titles read
// "发票金额：", "已开票金额", "未开票金额" and "本次开票金额".
SettlementBillSpec describeSettlement(const char* master, const char* detail, const char* prefix, int type, const char* caption,
                                  bool sales, bool invoice)
{
    SettlementBillSpec s;
    s.masterTable = QLatin1String(master);
    s.detailTable = QLatin1String(detail);
    s.prefix = QLatin1String(prefix);
    s.billType = type;
    s.caption = QString::fromUtf8(caption);
    s.sales = sales;
    s.invoice = invoice;
    // w is the verb shared by the settled, open and current amount titles built below. Invoice
    // wins over sales when both are set.
    const QString w = invoice ? QStringLiteral("开票") : sales ? QStringLiteral("收") : QStringLiteral("付");
    s.amountCaption = invoice ? QStringLiteral("发票金额：") : sales ? QStringLiteral("收款金额：") : QStringLiteral("付款金额：");
    s.kindCaption = sales ? QStringLiteral("收款类型：") : QStringLiteral("付款类型：");
    s.methodCaption = sales ? QStringLiteral("收款方式：") : QStringLiteral("付款方式：");
    s.allocateCaption = invoice ? QStringLiteral("自动开票") : sales ? QStringLiteral("自动收款") : QStringLiteral("自动付款");
    // Sales invoices name the party "客户名称：". Sales receipts use the padded "客    户：". Both
    // purchase kinds use "供应商：".
    s.partyCaption = sales ? (invoice ? QStringLiteral("客户名称：") : QStringLiteral("客    户：")) : QStringLiteral("供应商：");
    const QString done = QStringLiteral("已") + w + QStringLiteral("金额");
    s.doneTitle = done;
    const QString open = QStringLiteral("未") + w + QStringLiteral("金额");
    const QString now = invoice ? QStringLiteral("本次开票金额") : QStringLiteral("本次") + w + QStringLiteral("款");
    // The three amount columns whose titles depend on w are written out directly as tab-separated
    // field, width, title and flag. The two derived amounts carry T and the entered AMT carries F.
    s.lineColumns = {billColumn("REBILLCODE", 26, "单号", true),         billColumn("REBILLDATE", 12, "单据日期", true),
                     billColumn("REBILLTYPENAME", 10, "单据类型", true), billColumn("REBILLSUMAMT", 15, "总金额", true),
                     QStringLiteral("REBILLDISCAMT\t12\t%1\tT").arg(done), QStringLiteral("REBILL_WS_AMT\t12\t%1\tT").arg(open),
                     QStringLiteral("AMT\t15\t%1\tF").arg(now),          billColumn("MEMO", 20, "备注")};
    const QString party = sales ? (invoice ? QStringLiteral("客户名称") : QStringLiteral("客户")) : QStringLiteral("供应商");
    s.listColumns = {billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                     QStringLiteral("VENDOR_CLIENT_NAME\t20\t%1\tF").arg(party)};
    // Invoice lists show the invoice's type, date, number and amount. Receipt and payment lists
    // instead show the kind, amount, bank and method, titled with 收款 or 付款, plus the ticket
    // number.
    if (invoice) {
        s.listColumns << billColumn("INVOICENAME", 10, "发票类型") << billColumn("INVOICEDATE", 10, "发票日期")
                      << billColumn("INVOICECODE", 14, "发票号") << billColumn("AMT", 12, "发票金额");
    } else {
        const char* m = sales ? "收款" : "付款";
        s.listColumns << QStringLiteral("SFKTYPENAME\t10\t%1类型\tF").arg(QString::fromUtf8(m))
                      << QStringLiteral("AMT\t12\t%1金额\tF").arg(QString::fromUtf8(m))
                      << QStringLiteral("BANKNAME\t12\t%1\tF").arg(sales ? QStringLiteral("收款去向") : QStringLiteral("付款来源"))
                      << QStringLiteral("PAYTYPENAME\t10\t%1方式\tF").arg(QString::fromUtf8(m)) << billColumn("OLDBILLCODE", 12, "票号");
    }
    // These trailing columns are appended for every variant.
    s.listColumns << billColumn("BUMENNAME", 10, "部门") << billColumn("EMPNAME", 8, "经手人") << billColumn("FLAGPOSTNAME", 8, "单据状态")
                  << billColumn("MAKEMAN", 8, "制单人") << billColumn("POSTMAN", 8, "记帐人");
    return s;
}

} // namespace

// Sales flag set, invoice flag clear: receipt wording with a client party.
TFormXSSKBILL::TFormXSSKBILL(QWidget* parent)
    : TFormDoubleTableSFK(parent, describeSettlement("STOREXSSKM", "STOREXSSKD", "SK", 4, "销售收款", true, false))
{
    setObjectName(QStringLiteral("FormXSSKBILL"));
}

TFormCGFKBILL::TFormCGFKBILL(QWidget* parent)
    : TFormDoubleTableSFK(parent, describeSettlement("STORECGFKM", "STORECGFKD", "FK", 8, "采购付款", false, false))
{
    setObjectName(QStringLiteral("FormCGFKBILL"));
}

// Both purchase invoices and sales invoices set the invoice flag; the sales flag alone separates
// them.
TFormCGFPBILL::TFormCGFPBILL(QWidget* parent)
    : TFormDoubleTableSFK(parent, describeSettlement("STORECGFPM", "STORECGFPD", "CF", 21, "采购发票登记", false, true))
{
    setObjectName(QStringLiteral("FormCGFPBILL"));
}

TFormXSFPBILL::TFormXSFPBILL(QWidget* parent)
    : TFormDoubleTableSFK(parent, describeSettlement("STOREXSFPM", "STOREXSFPD", "XF", 22, "销售发票登记", true, true))
{
    setObjectName(QStringLiteral("FormXSFPBILL"));
}

} // namespace kx::documents
