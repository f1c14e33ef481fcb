#pragma once
// The stock-count generator and the stock alarm: two windows over the book stock the ledger keeps.
#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <memory>

#include "server/stockcount.h"

namespace Ui {
class DLGFormGOODSDR;
class DLGFormSTORELEDGER;
class DLGFormSTORELEDGER_BJ;
}

namespace kx {
class Connection;
class DataSet;
struct RowSet;
}

namespace kx::documents {

// "生成盘点单": previews the book stock of one warehouse by category, code, name, costing kind and zero
// stock, and makes a stock-count bill of the last preview's selection ("生成", enabled once previewed).
class TDLGFormSTORELEDGER : public QDialog {
    Q_OBJECT
public:
    explicit TDLGFormSTORELEDGER(QWidget* parent = nullptr);
    ~TDLGFormSTORELEDGER() override;

    void preview();
    void create();
    void chooseCategory();
    DataSet* rows() const { return m_rows; }
    // The inputs of the last preview, in the order STORELEDGER takes them.
    const QVariantList& selection() const { return m_selection; }
    // The number of the bill the last "生成" made.
    const QString& createdCode() const { return m_created; }

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    Connection& connection() const;
    void fillStores();
    void alignFooter();

    std::unique_ptr<Ui::DLGFormSTORELEDGER> ui;
    DataSet* m_rows;
    QVariantList m_selection;
    QString m_created;
};

// "库存报警": the goods whose stock lies outside their minimum or maximum.
class TDLGFormSTORELEDGER_BJ : public QDialog {
    Q_OBJECT
public:
    // Empty until refresh() reads STORELEDGER_BJ for the current period.
    explicit TDLGFormSTORELEDGER_BJ(QWidget* parent = nullptr);
    // Shows rows already read (the start-up alarm).
    TDLGFormSTORELEDGER_BJ(const RowSet& rows, QWidget* parent = nullptr);
    ~TDLGFormSTORELEDGER_BJ() override;

    DataSet* rows() const { return m_rows; }
    void load(const RowSet& rows);
    void refresh();

protected:
    void showEvent(QShowEvent* e) override;

private:
    std::unique_ptr<Ui::DLGFormSTORELEDGER_BJ> ui;
    std::unique_ptr<DataSet> m_owned;
    DataSet* m_rows;
};

// "选择货品资料和仓库": the goods for opening stock, by category, code, name and costing kind, and the
// warehouse they go into. "全部添加到单据" takes the last filter.
class TDLGFormGOODSDR : public QDialog {
    Q_OBJECT
public:
    explicit TDLGFormGOODSDR(QWidget* parent = nullptr);
    ~TDLGFormGOODSDR() override;

    void filter();
    void chooseCategory();
    DataSet* rows() const { return m_rows; }
    // The warehouse and the goods filter of the last "过滤".
    const server::StockSelection& selection() const { return m_selection; }

private:
    std::unique_ptr<Ui::DLGFormGOODSDR> ui;
    DataSet* m_rows;
    server::StockSelection m_selection;
};

// The warehouse and goods chosen for opening stock; false when nothing was chosen.
bool SelectGoodsAndStore(server::StockSelection& chosen, QWidget* parent = nullptr);

// The generator, modally; true when it made a bill.
bool ShowStockCountGenerator(QWidget* parent = nullptr);
// The alarm on demand, modally.
void ShowStockAlarm(QWidget* parent = nullptr);

} // namespace kx::documents
