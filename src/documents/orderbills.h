#pragma once
// The purchase and sales orders: goods bills with a party that move no stock; receipts and deliveries
// are drawn from their open lines.
#include "documents/formdoubletable.h"

namespace kx::documents {

// 采购订单
class TFormCGDDBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormCGDDBILL(QWidget* parent = nullptr);
};

// 销售订单
class TFormXSDDBILL : public TFormDoubleTable {
    Q_OBJECT
public:
    explicit TFormXSDDBILL(QWidget* parent = nullptr);
};

} // namespace kx::documents
