#pragma once
// The goods price window "设置货品价格": every unit of every goods in one grid, its reference and
// wholesale prices typed in place; a changed row is written by itself, at once.
#include "basicdata/masterform.h"

namespace kx {

class Grid;

class TFormGOODSPRICE : public TFormClientGongGoods {
    Q_OBJECT
public:
    explicit TFormGOODSPRICE(QWidget* parent = nullptr);

    DataSet* priceDataSet() const { return m_prices; }
    Grid* priceGrid() const { return m_grid; }
    void searchWith(const QString& condition) override;
    void ActionRefreshExecute() override;

protected:
    void formShow() override;
    void closeEvent(QCloseEvent* e) override;

private:
    void openPrices(const QString& where);

    DataSet* m_prices = nullptr;
    Grid* m_grid = nullptr;
};

} // namespace kx
