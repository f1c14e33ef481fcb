#include "documents/goodsbills.h"

#include "ui_formdoubletable.h"

#include "printing/report.h"

#include <QCheckBox>

namespace kx::documents {

QString billColumn(const char* field, int width, const char* title, bool readOnly)
{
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
    s.pricing = party == Party::Vendor ? PricingFamily::TaxedPurchase : PricingFamily::TaxedSales;
    s.invoiceColumns = true;
    s.lineColumns = taxedLineColumns();
    const char* partyCol = party == Party::Vendor ? "VENDORNAME" : "CLIENTNAME";
    const char* partyTitle = party == Party::Vendor ? "供应商" : "客户";
    s.listColumns = {billColumn("BILLDATE", 12, "单据日期"), billColumn("CODE", 18, "单据号"), billColumn(partyCol, 20, partyTitle),
                     billColumn("SFLAG", 8, "现款"), billColumn("FLAGPOSTNAME", 8, "记帐状态"), billColumn("STATUS", 8, "已开发票"),
                     billColumn("INVOICECODE", 12, "发票号"), billColumn("INVOICEDATE", 10, "发票日期"),
                     billColumn("INVOICENAME", 10, "发票类型"), billColumn("BUMENNAME", 10, "部门名称"), billColumn("EMPNAME", 8, "业务员"),
                     billColumn("MEMO", 20, "备注"), billColumn("MAKEMAN", 8, "制单人"), billColumn("POSTMAN", 8, "记帐人"),
                     billColumn("XIANGMUNAME", 10, "项目")};
    return s;
}

namespace {

// The kind's cash flag under its own caption, on the bill and in the bill list (现款采购, 退还现款, 现款销售):
// the list said only 现款, on a return too, where the flag is money paid back.
void setCashCaption(GoodsBillSpec& s, const char* cash)
{
    s.cashCaption = QString::fromUtf8(cash);
    for (QString& c : s.listColumns)
        if (c.startsWith(QLatin1String("SFLAG\t")))
            c = billColumn("SFLAG", 8, cash);
}

} // namespace

QStringList taxedLineColumns(const QStringList& extra)
{
    QStringList c{billColumn("STORENAME", 10, "仓库名称"), billColumn("GOODSCODE", 10, "货品编号"), billColumn("GOODSNAME", 16, "货品名称"),
                  billColumn("SPECNAME", 8, "规格"), billColumn("MODELNAME", 8, "型号"), billColumn("UNIT", 6, "单位"),
                  billColumn("BATCHCODE", 10, "批号"), billColumn("PRODUCTDATE", 10, "生产日期"), billColumn("VALIDDATE", 10, "有效期至"),
                  billColumn("UNITQTY", 8, "数量"), billColumn("UNIT1", 6, "辅助单位", true), billColumn("HUANSUANLV", 6, "换算率", true),
                  billColumn("FUZHUQTY", 8, "辅助数量", true), billColumn("UNITPRICE", 9, "单价"), billColumn("DISC", 7, "折扣比率"),
                  billColumn("TAXRATE", 6, "税率"), billColumn("TAXPRICE", 9, "含税价"), billColumn("AMT", 10, "货款金额"),
                  billColumn("TAXJIN", 9, "税金", true), billColumn("TAXAMT", 10, "价税合计"), billColumn("OLDCODE", 10, "货品自定义一"),
                  billColumn("FACTORY", 10, "货品自定义二"), billColumn("MAKEAREA", 10, "货品自定义三"), billColumn("MEMO", 16, "备注")};
    c << extra;
    appendCustomLineColumns(c);
    c << billColumn("LONGNAME", 16, "货品类别");
    return c;
}

void appendCustomLineColumns(QStringList& c)
{
    for (int i = 1; i <= 5; ++i)
        c << QStringLiteral("USER_NAME%1\t10\t自定义项目%2(单据)\tF").arg(i).arg(QStringLiteral("一二三四五").at(i - 1));
}

TFormStoreDouble::TFormStoreDouble(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STORECGRKM", "STORECGRKD", "RK", 1, 0, "采购入库", Party::Vendor);
          setCashCaption(s, "现款采购");
          s.payCaption = QStringLiteral("付款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          s.orderPicker = true;
          s.unitGuard = true;
          s.lineColumns = taxedLineColumns({billColumn("RECODE", 14, "采购订单号", true), billColumn("REGJRKCODE", 14, "估价入库单号", true)});
          return s;
      }())
{
    setObjectName(QStringLiteral("FormStoreDouble"));
}

TFormCGTHBILL::TFormCGTHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STORECGTHM", "STORECGTHD", "CT", -1, 7, "采购退货", Party::Vendor);
          setCashCaption(s, "退还现款");
          s.payCaption = QStringLiteral("收款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          s.invoiceIssue = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCGTHBILL"));
}

TFormXSCKBILL::TFormXSCKBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STOREXSCKM", "STOREXSCKD", "XK", -1, 2, "销售出库", Party::Client);
          setCashCaption(s, "现款销售");
          s.payCaption = QStringLiteral("收款方式：");
          s.yaoPiaoCaption = QStringLiteral("要   票：");
          s.addressCaption = QStringLiteral("送货地址：");
          s.orderPicker = true;
          s.unitGuard = true;
          s.lineColumns = taxedLineColumns({billColumn("RECODE", 14, "销售订单号", true)});
          return s;
      }())
{
    setObjectName(QStringLiteral("FormXSCKBILL"));
}

void TFormXSCKBILL::setPrintVariables(printing::Report& report)
{
    TFormDoubleTable::setPrintVariables(report);
    report.setVariable(QStringLiteral("现款销售标志"),
                       ui->wwCheckBox1->isChecked() ? QStringLiteral("现款销售") : QStringLiteral("        "));
}

TFormXSTHBILL::TFormXSTHBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STOREXSTHM", "STOREXSTHD", "XT", -1, 12, "销售退货", Party::Client);
          setCashCaption(s, "退还现款");
          s.payCaption = QStringLiteral("付款方式：");
          s.yaoPiaoCaption = QStringLiteral("要  票：");
          s.invoiceIssue = true;
          return s;
      }())
{
    setObjectName(QStringLiteral("FormXSTHBILL"));
}

} // namespace kx::documents
