#pragma once
// The settlement bills: sales receipts, purchase payments, purchase and sales invoice registrations.
#include "documents/formdoubletablesfk.h"

namespace kx::documents {

// 销售收款: money from a client, settling its open deliveries and opening receivable, or an advance.
class TFormXSSKBILL : public TFormDoubleTableSFK {
    Q_OBJECT
public:
    explicit TFormXSSKBILL(QWidget* parent = nullptr);
};

// 采购付款: money to a vendor, settling its open purchase receipts and opening payable, or an advance.
class TFormCGFKBILL : public TFormDoubleTableSFK {
    Q_OBJECT
public:
    explicit TFormCGFKBILL(QWidget* parent = nullptr);
};

// 采购发票登记: a vendor's invoice spread over its posted receipts still to be invoiced.
class TFormCGFPBILL : public TFormDoubleTableSFK {
    Q_OBJECT
public:
    explicit TFormCGFPBILL(QWidget* parent = nullptr);
};

// 销售发票登记: an invoice issued to a client spread over its posted deliveries still to be invoiced.
class TFormXSFPBILL : public TFormDoubleTableSFK {
    Q_OBJECT
public:
    explicit TFormXSFPBILL(QWidget* parent = nullptr);
};

} // namespace kx::documents
