/*
 * Purchase and sales order windows built on the double-table goods bill. The shared base adds a
 * stop button that marks the order stopped and records each line's unexecuted quantity. It refuses
 * deletion and unposting while a receipt or delivery bill holds a line drawn from the order.
 * FormCreate relabels the invoice date and number as delivery date and address and shows the
 * stopped flag read-only. The two concrete forms differ in the spec that orderSpec builds, and the
 * purchase order also formats its tax-inclusive price.
 */
#include "documents/orderbills.h"

#include "ui_formdoubletable.h"

#include "app/global.h"
#include "app/systeminfo.h"
#include "data/connection.h"
#include "documents/billbinder.h"
#include "documents/goodsbills.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"

#include <QLayout>
#include <QPushButton>

namespace kx::documents {

TFormOrderBill::TFormOrderBill(QWidget* parent, GoodsBillSpec spec) : TFormDoubleTable(parent, std::move(spec))
{
    // The button joins Panel7's layout, and its click runs through guarded, which is where
    // abortSilently ends the handler.
    auto* stop = new QPushButton(QStringLiteral("中止执行"), ui->Panel7);
    stop->setObjectName(QStringLiteral("ButtonSTOP"));
    ui->Panel7->layout()->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, [this] { guarded([this] { ButtonSTOPClick(); }); });
}

void TFormOrderBill::ButtonSTOPClick()
{
    // Every refusal ends in abortSilently, and none of the checks below returns by itself, so a
    // refused check stops the click there.
    const auto refuse = [](const QString& t) {
        Global().AccessDialog.ShowWarning(t);
        abortSilently();
    };
    if (!qryMaster->isActive() || qryMaster->isEmpty())
        refuse(QStringLiteral("没有订单单据可以终止"));
    if (masterEditing())
        refuse(QStringLiteral("请先保存或取消正在编辑的单据"));
    const QString code = qryMaster->value(QStringLiteral("CODE")).toString();
    const QString id = qryMaster->value(QStringLiteral("BILLID")).toString();
    Connection& c = connection();
    // SFLAG is read from the database rather than from the open dataset, so a stop made elsewhere
    // since the list was read is caught.
    if (c.scalar(QStringLiteral("SELECT SFLAG FROM %1 WHERE BILLID = ?").arg(spec().masterTable), {id}).toInt() == 1)
        refuse(QStringLiteral("此") + code + QStringLiteral("订单已经中止执行了"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("中止执行此") + code + QStringLiteral("订单吗？"), appTitle()))
        abortSilently();
    // The flag and the line quantities change in one transaction: both or neither.
    Transaction t(c);
    c.exec(QStringLiteral("UPDATE %1 SET SFLAG = 1 WHERE BILLID = ?").arg(spec().masterTable), {id});
    // Worked example: a line of 10 with WCQTY 4 gets ZhongZhiQTY 6; a null WCQTY counts as 0, so
    // the whole 10 is stopped.
    c.exec(QStringLiteral("UPDATE %1 SET ZhongZhiQTY = UNITQTY - COALESCE(WCQTY, 0) WHERE BILLID = ?").arg(spec().detailTable),
           {id});
    t.commit();
    // The refresh shows the stopped flag on the read-only checkbox.
    qryMaster->refresh();
}

QString TFormOrderBill::drawnBy()
{
    if (!qryMaster->isActive() || qryMaster->isEmpty())
        return {};
    // Sales orders are drawn by delivery lines (STOREXSCKD/M) and purchase orders by receipt lines
    // (STORECGRKD/M).
    const bool sales = goodsSpec().party == Party::Client;
    const QString lines = sales ? QStringLiteral("STOREXSCKD") : QStringLiteral("STORECGRKD");
    const QString bills = sales ? QStringLiteral("STOREXSCKM") : QStringLiteral("STORECGRKM");
    // A drawing line is one whose REITEMNO matches an item of this order and whose RECODE is
    // either empty or this order's code. The result is ordered by bill CODE.
    return connection()
        .scalar(QStringLiteral("SELECT M.CODE FROM %1 D JOIN %2 M ON M.BILLID = D.BILLID JOIN %3 O ON O.ITEMNO = D.REITEMNO "
                               "WHERE O.BILLID = ? AND (D.RECODE IS NULL OR D.RECODE = '' OR D.RECODE = ?) ORDER BY M.CODE")
                    .arg(lines, bills, spec().detailTable),
                {qryMaster->value(QStringLiteral("BILLID")), qryMaster->value(QStringLiteral("CODE"))})
        .toString()
        .trimmed();
}

void TFormOrderBill::refuseWhileDrawn(const QString& what)
{
    const QString by = drawnBy();
    // An empty answer means nothing draws on the order, so the action goes ahead.
    if (by.isEmpty())
        return;
    Global().AccessDialog.ShowWarning(QStringLiteral("订单已经被单据%1引用，不能%2").arg(by, what));
    abortSilently();
}

void TFormOrderBill::BeforeDeleteHook()
{
    // The base hook runs first, and the drawn check follows it.
    TFormDoubleTable::BeforeDeleteHook();
    refuseWhileDrawn(QStringLiteral("删除"));
}

void TFormOrderBill::ToolButton2Click()
{
    // The check comes before the base unposting, so a refusal leaves the bill as posted.
    refuseWhileDrawn(QStringLiteral("取消记帐"));
    TFormDoubleTable::ToolButton2Click();
}

void TFormOrderBill::FormCreate()
{
    TFormDoubleTable::FormCreate();
    // The delivery date and address are typed freely into the invoice date and number columns.
    ui->LabelVOICEDATE->setText(QStringLiteral("交货日期："));
    ui->LabelINVOICECODE->setText(QStringLiteral("交货地址："));
    // Both editors become writable and visible, with boundReadOnly cleared to match, even though
    // the spec sets invoiceColumns false.
    ui->wwDBDateTimePickerVOICEDATE->setReadOnly(false);
    ui->wwDBEditINVOICECODE->setReadOnly(false);
    for (QWidget* w : {static_cast<QWidget*>(ui->LabelVOICEDATE), static_cast<QWidget*>(ui->wwDBDateTimePickerVOICEDATE),
                       static_cast<QWidget*>(ui->LabelINVOICECODE), static_cast<QWidget*>(ui->wwDBEditINVOICECODE)}) {
        w->setProperty("boundReadOnly", false);
        w->setVisible(true);
    }
    // The stopped state is shown, never typed: only "中止执行" stops an order.
    ui->wwCheckBox1->setText(QStringLiteral("中止执行"));
    ui->wwCheckBox1->setProperty("boundReadOnly", true);
    ui->wwCheckBox1->setEnabled(false);
    ui->wwCheckBox1->setVisible(true);
    // The binder is given the current editing state once the properties above are set.
    binder().setEditing(masterEditing());
}

namespace {

QStringList orderList(bool sales)
{
    // Sales orders add the salesman column, and purchase orders add the memo column at the end.
    QStringList c{billColumn("BILLDATE", 10, "单据日期"), billColumn("CODE", 16, "单据号"),
                  sales ? billColumn("CLIENTNAME", 20, "客户") : billColumn("VENDORNAME", 20, "供应商"),
                  billColumn("INVOICEDATE", 10, "交货日期"), billColumn("INVOICECODE", 20, "交货地址")};
    if (sales)
        c << billColumn("EMPNAME", 8, "业务员");
    c << billColumn("FLAGPOSTNAME", 8, "单据状态") << billColumn("BUMENNAME", 10, "部门名称") << billColumn("MAKEMAN", 8, "制单人")
      << billColumn("POSTMAN", 8, "记帐人");
    if (!sales)
        c << billColumn("MEMO", 20, "备注");
    return c;
}

GoodsBillSpec orderSpec(bool sales)
{
    // Sales orders use the client tables and party, purchase orders the vendor ones, and the other
    // arguments mirror each other.
    GoodsBillSpec s = sales ? taxedBillSpec("STOREXSDDM", "STOREXSDDD", "XD", -1, 702, "销售订单", Party::Client)
                            : taxedBillSpec("STORECGDDM", "STORECGDDD", "CD", 1, 701, "采购订单", Party::Vendor);
    s.invoiceColumns = false;
    s.yaoPiaoCaption = QStringLiteral("要   票：");
    s.lineColumns = taxedLineColumns(sales ? TaxedLines::SalesOrder : TaxedLines::PurchaseOrder);
    s.listColumns = orderList(sales);
    return s;
}

} // namespace

TFormCGDDBILL::TFormCGDDBILL(QWidget* parent) : TFormOrderBill(parent, orderSpec(false))
{
    setObjectName(QStringLiteral("FormCGDDBILL"));
}

void TFormCGDDBILL::FormCreate()
{
    TFormOrderBill::FormCreate();
    // The purchase order keeps a format on its tax-inclusive price, the account set's price format: a price
    // worked back from an amount is not shown to fifteen places.
    const auto format = [this] {
        if (Field* f = qryDetail->findField(QStringLiteral("TAXPRICE")))
            f->setDisplayFormat(SystemInfo.PriceFormat.trimmed().isEmpty() ? QString() : SystemInfo.PriceFormat);
    };
    format();
    connect(qryDetail, &DataSet::afterOpen, this, format);
}

TFormXSDDBILL::TFormXSDDBILL(QWidget* parent) : TFormOrderBill(parent, orderSpec(true))
{
    setObjectName(QStringLiteral("FormXSDDBILL"));
}

} // namespace kx::documents
