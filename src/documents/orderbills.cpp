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
