#include "documents/orderbills.h"

#include "documents/goodsbills.h"

namespace kx::documents {

TFormCGDDBILL::TFormCGDDBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
          GoodsBillSpec s = taxedBillSpec("STORECGDDM", "STORECGDDD", "CD", 1, 701, "采购订单", Party::Vendor);
          s.invoiceColumns = false;
          s.lineColumns = taxedLineColumns({billColumn("WCQTY", 8, "已执行数量", true)});
          return s;
      }())
{
    setObjectName(QStringLiteral("FormCGDDBILL"));
}

TFormXSDDBILL::TFormXSDDBILL(QWidget* parent)
    : TFormDoubleTable(parent, [] {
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
