#pragma once
// The purchase and sales goods bills: purchase receipt, purchase return, sales delivery, sales return.
#include "documents/formdoubletable.h"

namespace kx::documents {

// An entry of a grid's column list: field, width, title and whether the column is read-only.
QString billColumn(const char* field, int width, const char* title, bool readOnly = false);

// A taxed kind with a vendor or client: tables, prefix, stock direction, type, caption, default columns.
GoodsBillSpec taxedBillSpec(const char* master, const char* detail, const char* prefix, int inOut, int type,
                            const char* caption, Party party);

// The default line columns of the taxed kinds: the same pricing columns, the links, remarks and custom
// fields in each kind's own order.
enum class TaxedLines { PurchaseOrder, SalesOrder, PurchaseReceipt, PurchaseReturn, SalesDelivery, SalesReturn };
QStringList taxedLineColumns(TaxedLines kind);
// The five line custom fields ("自定义项目一(单据)" to "自定义项目五(单据)").
void appendCustomLineColumns(QStringList& columns);

// 采购入库: goods bought from a vendor come into stock; lines may come from open purchase orders.
class TFormStoreDouble : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormStoreDouble(QWidget* parent = nullptr);
};

// 采购退货: goods go back to a vendor; an invoice may be issued on the posted return.
class TFormCGTHBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormCGTHBILL(QWidget* parent = nullptr);
};

// 销售出库: goods sold to a client leave stock; lines may come from open sales orders.
class TFormXSCKBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormXSCKBILL(QWidget* parent = nullptr);

protected:
    void setPrintVariables(printing::Report& report) override;
};

// 销售退货: goods come back from a client; an invoice may be issued on the posted return.
class TFormXSTHBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormXSTHBILL(QWidget* parent = nullptr);
};

} // namespace kx::documents
