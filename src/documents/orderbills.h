#pragma once
// The purchase and sales orders: goods bills with a party that move no stock; receipts and deliveries
// are drawn from their open lines.
#include "documents/formdoubletable.h"

namespace kx::documents {

// An order with "中止执行": stopping cancels what is left to execute on every line, for good.
class TFormOrderBill : public TFormDoubleTable {
    Q_OBJECT
public:
    void ButtonSTOPClick();
    // Refused while a receipt or delivery draws on the order.
    void ToolButton2Click() override;

protected:
    TFormOrderBill(QWidget* parent, GoodsBillSpec spec);
    void FormCreate() override;
    void BeforeDeleteHook() override;

private:
    // The number of a bill (posted or not) with a line taken from the current order; empty when none.
    QString drawnBy();
    void refuseWhileDrawn(const QString& what);
};

// 采购订单
class TFormCGDDBILL : public TFormOrderBill {
    Q_OBJECT
public:
    explicit TFormCGDDBILL(QWidget* parent = nullptr);

protected:
    void FormCreate() override;
};

// 销售订单
class TFormXSDDBILL : public TFormOrderBill {
    Q_OBJECT
public:
    explicit TFormXSDDBILL(QWidget* parent = nullptr);
};

} // namespace kx::documents
