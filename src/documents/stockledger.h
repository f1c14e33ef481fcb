#pragma once
// The stock-count generator and the stock alarm: two windows over the book stock the ledger keeps.
#include <QDialog>
#include <QStringList>
#include <QVariantList>

#include <memory>

namespace Ui {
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

private:
    Connection& connection() const;
    void fillStores();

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

// The generator, modally; true when it made a bill.
bool ShowStockCountGenerator(QWidget* parent = nullptr);
// The alarm on demand, modally.
void ShowStockAlarm(QWidget* parent = nullptr);

} // namespace kx::documents
