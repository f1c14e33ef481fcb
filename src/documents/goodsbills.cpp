/*
 * Builds the four taxed goods bills (purchase receipt, purchase return, sales delivery, sales
 * return) as GoodsBillSpec values handed to TFormDoubleTable. billColumn encodes one grid column
 * as a tab-separated entry, taxedBillSpec fills the fields these kinds share, taxedLineColumns
 * orders the line columns for each kind, and listOf turns field and title pairs into bill-list
 * columns using one shared width table. Each constructor builds its spec in a lambda that is
 * called at once, so the base class is constructed from the finished spec. The constructor body
 * then only sets the object name.
 */
#include "documents/goodsbills.h"

#include "ui_formdoubletable.h"

#include "printing/report.h"

#include <QCheckBox>
#include <QHash>

namespace kx::documents {

QString billColumn(const char* field, int width, const char* title, bool readOnly)
{
    // Example: billColumn("UNIT1", 6, "辅助单位", true) gives "UNIT1\t6\t辅助单位\tT". The title is read
    // as UTF-8, and the last field is the single letter T for read-only or F for editable.
    return QLatin1String(field) + QLatin1Char('\t') + QString::number(width) + QLatin1Char('\t')
           + QString::fromUtf8(title) + QLatin1Char('\t') + (readOnly ? QLatin1Char('T') : QLatin1Char('F'));
}

GoodsBillSpec taxedBillSpec(const char* master, const char* detail, const char* prefix, int inOut, int type,
                    const char* caption, Party party)
{
    GoodsBillSpec s;
    s.masterTable = QLatin1String(master);
    s.detailTable = QLatin1String(detail);
    s.prefix = QLatin1String(prefix);
    s.inOutFlag = inOut;
    s.billType = type;
    s.caption = QString::fromUtf8(caption);
    s.party = party;
    // The pricing family follows from the party alone: Vendor gives TaxedPurchase, and any other
    // party gives TaxedSales.
    s.pricing = party == Party::Vendor ? PricingFamily::TaxedPurchase : PricingFamily::TaxedSales;
    // Every kind built through this helper gets the invoice columns.
    s.invoiceColumns = true;
    return s;
}

namespace {

// The bill list of a purchase or sales kind: its columns by field, in order, each under its title.
QStringList listOf(std::initializer_list<std::pair<const char*, const char*>> columns)
{
    // Fields missing from this table fall back to width 10 through value(). INVOICEDATE,
    // INVOICENAME, BUMENNAME and XIANGMUNAME are such fields.
    static const QHash<QString, int> widths{{"BILLDATE", 12}, {"CODE", 18},  {"VENDORNAME", 20}, {"CLIENTNAME", 20}, {"SFLAG", 8},
                                          {"STATUS", 8},    {"MEMO", 20}, {"INVOICECODE", 12}, {"MAKEMAN", 8},     {"POSTMAN", 8},
                                          {"EMPNAME", 8},   {"FLAGPOSTNAME", 8}};
    QStringList c;
    // Columns keep the order of the initializer list, so each caller's list is also the on-screen
    // order.
    for (const auto& [field, title] : columns)
        c << billColumn(field, widths.value(QLatin1String(field), 10), title);
    return c;
}

} // namespace

QStringList taxedLineColumns(TaxedLines kind)
{
    const bool purchaseReturn = kind == TaxedLines::PurchaseReturn;
    // The pricing block is the same for every kind. Only the unit-conversion columns (UNIT1,
    // HUANSUANLV, FUZHUQTY) are read-only here.
    QStringList c{billColumn("STORENAME", 10, "仓库名称"), billColumn("GOODSCODE", 10, "货品编号"), billColumn("GOODSNAME", 16, "货品名称"),
                  billColumn("SPECNAME", 8, "规格"), billColumn("MODELNAME", 8, "型号"), billColumn("UNIT", 6, "单位"),
                  billColumn("BATCHCODE", 10, "批号"), billColumn("PRODUCTDATE", 10, "生产日期"), billColumn("VALIDDATE", 10, "有效期至"),
                  billColumn("UNITQTY", 8, "数量"), billColumn("UNIT1", 6, "辅助单位", true), billColumn("HUANSUANLV", 6, "换算率", true),
                  billColumn("FUZHUQTY", 8, "辅助数量", true), billColumn("UNITPRICE", 9, "单价"), billColumn("DISC", 7, "折扣比率"),
                  billColumn("TAXRATE", 6, "税率"), billColumn("TAXPRICE", 9, "含税价")};
    // The purchase return shows the tax before the goods amount.
    if (purchaseReturn)
        c << billColumn("TAXJIN", 9, "税金", true) << billColumn("AMT", 10, "货款金额");
    else
        c << billColumn("AMT", 10, "货款金额") << billColumn("TAXJIN", 9, "税金", true);
    // TAXAMT follows the goods amount and tax pair whichever order those two took.
    c << billColumn("TAXAMT", 10, "价税合计");
    const QStringList goodsCustom{billColumn("OLDCODE", 10, "自定义项目一(货品)"), billColumn("FACTORY", 10, "自定义项目二(货品)"),
                                  billColumn("MAKEAREA", 10, "自定义项目三(货品)")};
    const QString memo = billColumn("MEMO", 16, "备注");
    // Each kind places the goods custom fields, the remark, its read-only links and the five bill
    // custom fields in its own order. LONGNAME then closes every list.
    switch (kind) {
    case TaxedLines::PurchaseOrder:
    case TaxedLines::SalesOrder:
        // What receipts or deliveries executed is the ledger's to keep: read-only on both orders.
        c << billColumn("WCQTY", 8, kind == TaxedLines::SalesOrder ? "交货数量" : "收货数量", true) << goodsCustom;
        // The sales order puts the remark before the five bill custom fields, and the purchase
        // order puts it after them.
        if (kind == TaxedLines::SalesOrder)
            c << memo;
        appendCustomLineColumns(c);
        if (kind == TaxedLines::PurchaseOrder)
            c << memo;
        break;
    case TaxedLines::PurchaseReceipt:
        // The receipt's links back to the purchase order and the estimated receipt come after the
        // remark and are read-only.
        c << goodsCustom << memo << billColumn("RECODE", 14, "采购订单号", true) << billColumn("REGJRKCODE", 14, "估价入库单号", true);
        appendCustomLineColumns(c);
        break;
    case TaxedLines::PurchaseReturn:
        c << goodsCustom << memo;
        appendCustomLineColumns(c);
        break;
    case TaxedLines::SalesDelivery:
    case TaxedLines::SalesReturn:
        // Both sales kinds start with the remark. Only the delivery then inserts its read-only
        // sales-order link before the goods custom fields.
        c << memo;
        if (kind == TaxedLines::SalesDelivery)
            c << billColumn("RECODE", 14, "销售订单号", true);
        c << goodsCustom;
        appendCustomLineColumns(c);
        break;
    }
    c << billColumn("LONGNAME", 16, "货品类别");
    return c;
}

void appendCustomLineColumns(QStringList& c)
{
    // Builds the entries by hand in billColumn's format, all editable. Example: for i = 2, at(1)
    // takes the second character of the five-character string, giving
    // "USER_NAME2\t10\t自定义项目二(单据)\tF".
    for (int i = 1; i <= 5; ++i)
        c << QStringLiteral("USER_NAME%1\t10\t自定义项目%2(单据)\tF").arg(i).arg(QStringLiteral("一二三四五").at(i - 1));
}

TFormStoreDouble::TFormStoreDouble(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          // The prefix, the in/out flag and the bill type are passed straight into the spec's
          // prefix, inOutFlag and billType.
          GoodsBillSpec s = taxedBillSpec("STORECGRKM", "STORECGRKD", "RK", 1, 0, "采购入库", Party::Vendor);
          s.cashCaption = QStringLiteral("现款采购");
          s.lineColumns = taxedLineColumns(TaxedLines::PurchaseReceipt);
          s.listColumns = listOf({{"BILLDATE", "单据日期"}, {"CODE", "单据号"}, {"VENDORNAME", "供应商"}, {"SFLAG", "现款采购"},
                                  {"FLAGPOSTNAME", "单据状态"}, {"STATUS", "已开发票"}, {"INVOICECODE", "发票号"},
                                  {"INVOICEDATE", "发票日期"}, {"INVOICENAME", "发票类型"}, {"MAKEMAN", "制单人"},
                                  {"POSTMAN", "记帐人"}, {"BUMENNAME", "部门名称"}, {"XIANGMUNAME", "项目"}});
          s.payCaption = QStringLiteral("付款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          // Of the four kinds here, only the receipt and the delivery set orderPicker and
          // unitGuard.
          s.orderPicker = true;
          s.unitGuard = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormStoreDouble"));
}

TFormCGTHBILL::TFormCGTHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STORECGTHM", "STORECGTHD", "CT", -1, 7, "采购退货", Party::Vendor);
          s.cashCaption = QStringLiteral("退还现款");
          s.lineColumns = taxedLineColumns(TaxedLines::PurchaseReturn);
          s.listColumns = listOf({{"BILLDATE", "单据日期"}, {"CODE", "单据号"}, {"VENDORNAME", "供应商"}, {"SFLAG", "退还现款"},
                                  {"STATUS", "已开发票"}, {"INVOICECODE", "发票号"}, {"INVOICEDATE", "发票日期"},
                                  {"INVOICENAME", "发票类型"}, {"BUMENNAME", "部门名称"}, {"FLAGPOSTNAME", "记帐状态"},
                                  {"MAKEMAN", "制单人"}, {"POSTMAN", "记帐人"}, {"XIANGMUNAME", "项目"}});
          s.payCaption = QStringLiteral("收款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          // Of the four kinds here, only the two returns set invoiceIssue.
          s.invoiceIssue = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCGTHBILL"));
}

TFormXSCKBILL::TFormXSCKBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STOREXSCKM", "STOREXSCKD", "XK", -1, 2, "销售出库", Party::Client);
          s.cashCaption = QStringLiteral("现款销售");
          s.lineColumns = taxedLineColumns(TaxedLines::SalesDelivery);
          s.listColumns = listOf({{"BILLDATE", "单据日期"}, {"CODE", "单据号"}, {"CLIENTNAME", "客户"}, {"SFLAG", "现款销售"},
                                  {"STATUS", "已开发票"}, {"INVOICECODE", "发票号"}, {"INVOICEDATE", "发票日期"},
                                  {"INVOICENAME", "发票类型"}, {"FLAGPOSTNAME", "记帐状态"}, {"MEMO", "备注"},
                                  {"BUMENNAME", "部门名称"}, {"EMPNAME", "业务员"}, {"MAKEMAN", "制单人"}, {"POSTMAN", "记帐人"}});
          s.payCaption = QStringLiteral("收款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          s.addressCaption = QStringLiteral("送货地址：");
          s.orderPicker = true;
          s.unitGuard = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormXSCKBILL"));
}

void TFormXSCKBILL::setPrintVariables(printing::Report& report)
{
    // The base variables are set first, then this one is added.
    TFormDoubleTable::setPrintVariables(report);
    // An unchecked box prints a run of spaces rather than an empty value.
    report.setVariable(QStringLiteral("现款销售标志"),
                       ui->wwCheckBox1->isChecked() ? QStringLiteral("现款销售") : QStringLiteral("        "));
}

TFormXSTHBILL::TFormXSTHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STOREXSTHM", "STOREXSTHD", "XT", -1, 12, "销售退货", Party::Client);
          s.cashCaption = QStringLiteral("退还现款");
          s.lineColumns = taxedLineColumns(TaxedLines::SalesReturn);
          // The cash refund is listed after the client, under the caption of its box, as on the purchase
          // return: without it the list could not tell a refund paid in cash from one owed.
          s.listColumns = listOf({{"BILLDATE", "单据日期"}, {"CODE", "单据号"}, {"CLIENTNAME", "客户"}, {"SFLAG", "退还现款"},
                                  {"FLAGPOSTNAME", "单据状态"}, {"STATUS", "已开发票"}, {"INVOICECODE", "发票号"},
                                  {"INVOICEDATE", "发票日期"}, {"INVOICENAME", "发票类型"}, {"BUMENNAME", "部门名称"},
                                  {"EMPNAME", "业务员"}, {"MEMO", "备注"}, {"MAKEMAN", "制单人"}, {"POSTMAN", "记帐人"},
                                  {"XIANGMUNAME", "项目"}});
          s.payCaption = QStringLiteral("付款方式：");
          s.yaoPiaoCaption = QStringLiteral("要  票：");
          s.invoiceIssue = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormXSTHBILL"));
}

} // namespace kx::documents
