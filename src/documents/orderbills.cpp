#include "documents/orderbills.h"

#include "ui_formdoubletable.h"

#include "app/global.h"
#include "data/connection.h"
#include "documents/goodsbills.h"
#include "support/apptitle.h"
#include "support/errors.h"
#include "support/guard.h"

#include <QLayout>
#include <QPushButton>

namespace kx::documents {

TFormOrderBill::TFormOrderBill(QWidget* parent, GoodsBillSpec spec) : TFormDoubleTable(parent, std::move(spec))
{
    auto* stop = new QPushButton(QStringLiteral("中止执行"), ui->Panel7);
    stop->setObjectName(QStringLiteral("ButtonSTOP"));
    ui->Panel7->layout()->addWidget(stop);
    connect(stop, &QPushButton::clicked, this, [this] { guarded([this] { ButtonSTOPClick(); }); });
}

void TFormOrderBill::ButtonSTOPClick()
{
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
    if (c.scalar(QStringLiteral("SELECT SFLAG FROM %1 WHERE BILLID = ?").arg(spec().masterTable), {id}).toInt() == 1)
        refuse(QStringLiteral("此") + code + QStringLiteral("订单已经中止执行了"));
    if (!Global().AccessDialog.AskYesNo(QStringLiteral("中止执行此") + code + QStringLiteral("订单吗？"), appTitle()))
        abortSilently();
    Transaction t(c);
    c.exec(QStringLiteral("UPDATE %1 SET SFLAG = 1 WHERE BILLID = ?").arg(spec().masterTable), {id});
    c.exec(QStringLiteral("UPDATE %1 SET ZhongZhiQTY = UNITQTY - COALESCE(WCQTY, 0) WHERE BILLID = ?").arg(spec().detailTable),
           {id});
    t.commit();
    qryMaster->refresh();
}

QString TFormOrderBill::drawnBy()
{
    if (!qryMaster->isActive() || qryMaster->isEmpty())
        return {};
    const bool sales = goodsSpec().party == Party::Client;
    const QString lines = sales ? QStringLiteral("STOREXSCKD") : QStringLiteral("STORECGRKD");
    const QString bills = sales ? QStringLiteral("STOREXSCKM") : QStringLiteral("STORECGRKM");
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
    if (by.isEmpty())
        return;
    Global().AccessDialog.ShowWarning(QStringLiteral("订单已经被单据%1引用，不能%2").arg(by, what));
    abortSilently();
}

void TFormOrderBill::BeforeDeleteHook()
{
    TFormDoubleTable::BeforeDeleteHook();
    refuseWhileDrawn(QStringLiteral("删除"));
}

void TFormOrderBill::ToolButton2Click()
{
    refuseWhileDrawn(QStringLiteral("取消记帐"));
    TFormDoubleTable::ToolButton2Click();
}

TFormCGDDBILL::TFormCGDDBILL(QWidget* parent)
    : TFormOrderBill(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STORECGDDM", "STORECGDDD", "CD", 1, 701, "采购订单", Party::Vendor);
          s.invoiceColumns = false;
          s.lineColumns = taxedLineColumns({billColumn("WCQTY", 8, "已执行数量", true)});
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCGDDBILL"));
}

TFormXSDDBILL::TFormXSDDBILL(QWidget* parent)
    : TFormOrderBill(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STOREXSDDM", "STOREXSDDD", "XD", -1, 702, "销售订单", Party::Client);
          s.addressCaption = QStringLiteral("送货地址：");
          s.invoiceColumns = false;
          s.lineColumns = taxedLineColumns({billColumn("WCQTY", 8, "已执行数量", true)});
          return s;
      }())
{
    setObjectName(QStringLiteral("FormXSDDBILL"));
}

} // namespace kx::documents
