#pragma once
// The dialogs that fill bill lines: the price-entry dialogs over a party's price history, the goods
// picker with stock, the order-line pickers, the batch picker and the invoice dialog. Each is modal;
// its launcher (launchers.h) prepares it and copies the choice into the bill.
#include <QDialog>
#include <QPointer>

#include <memory>

class QLineEdit;

namespace Ui {
class DlgFrmCGPRICE;
class DlgFrmOUTPRICE;
class DLGFormSTOREGOODS;
class DLGFormCGDDMX;
class DlgFrmGoodsBATCHCODE;
class DLGFormKJFP;
}

namespace kx {
class Connection;
class DataSet;
class DataSetModel;
class PicturePane;
}

namespace kx::documents {

// "单价录入": list price P0, discount D, net price P, tax-inclusive price T and amount A kept
// consistent as the operator changes any of them (F = 1 + rate / 100, Q the line's quantity).
class TDlgFrmCGPRICE : public QDialog {
    Q_OBJECT
public:
    explicit TDlgFrmCGPRICE(QWidget* parent = nullptr);
    ~TDlgFrmCGPRICE() override;
    void priceChanged();
    void discLeft();
    void netPriceLeft();
    void taxPriceLeft();
    void amountLeft();

private:
    std::unique_ptr<Ui::DlgFrmCGPRICE> ui;
};

// The same dialog on the sales side (the caller gives it the client's history).
class TDlgFrmXSPRICE : public TDlgFrmCGPRICE {
    Q_OBJECT
public:
    using TDlgFrmCGPRICE::TDlgFrmCGPRICE;
};

// The simple dialog: price and amount.
class TDlgFrmOUTPRICE : public QDialog {
    Q_OBJECT
public:
    explicit TDlgFrmOUTPRICE(QWidget* parent = nullptr);
    ~TDlgFrmOUTPRICE() override;
    void priceChanged();
    void amountLeft();

private:
    std::unique_ptr<Ui::DlgFrmOUTPRICE> ui;
};

// "选择货品": goods filtered by category, code, name, size (规格), model and stock, with the
// warehouses holding the current goods. "添加到单据" adds the current goods to the bill and stays open.
class TDLGFormSTOREGOODS : public QDialog {
    Q_OBJECT
public:
    TDLGFormSTOREGOODS(Connection& c, DataSet* destination, QWidget* parent = nullptr);
    ~TDLGFormSTOREGOODS() override;
    void filter();
    DataSet* goods() const { return m_goods; }
    DataSet* stores() const { return m_stores; }
    // The current goods into the bill's line (inserted unless one is being edited), then, with `next`,
    // a new line for the next one. False when no goods is current.
    bool addToBill(bool next);
    void chooseCategory();
    // The five pictures of the current goods, one page each.
    PicturePane* pictures() const { return m_pictures; }

private:
    void showPictures();

    std::unique_ptr<Ui::DLGFormSTOREGOODS> ui;
    Connection& m_c;
    QPointer<DataSet> m_dest;
    DataSet* m_goods;
    DataSet* m_stores;
    PicturePane* m_pictures;
    bool m_widened = false;
};

// "选择货品" over open orders: the party's posted, open, unstopped orders with a line not yet fully
// executed, and those lines. Sales (TDLGFormXSDDMX) also copies the line's batch flow.
class TDLGFormCGDDMX : public QDialog {
    Q_OBJECT
public:
    TDLGFormCGDDMX(Connection& c, DataSet* destination, const QString& partyId, bool sales, QWidget* parent = nullptr);
    ~TDLGFormCGDDMX() override;
    void filter();
    DataSet* orders() const { return m_orders; }
    DataSet* lines() const { return m_lines; }
    bool addToBill(bool next);

private:
    std::unique_ptr<Ui::DLGFormCGDDMX> ui;
    Connection& m_c;
    QPointer<DataSet> m_dest;
    QString m_party;
    bool m_sales;
    DataSet* m_orders;
    DataSet* m_lines;
    bool m_widened = false;
};

// "请选择批次产品": the batches of goods in a warehouse that still have stock, oldest expiry first.
class TDlgFrmGoodsBATCHCODE : public QDialog {
    Q_OBJECT
public:
    TDlgFrmGoodsBATCHCODE(Connection& c, const QString& storeId, const QString& goodsId, QWidget* parent = nullptr);
    ~TDlgFrmGoodsBATCHCODE() override;
    DataSet* batches() const { return m_batches; }

private:
    std::unique_ptr<Ui::DlgFrmGoodsBATCHCODE> ui;
    DataSet* m_batches;
};

// "开具发票": the invoice's date, kind, number and amount.
class TDLGFormKJFP : public QDialog {
    Q_OBJECT
public:
    explicit TDLGFormKJFP(QWidget* parent = nullptr);
    ~TDLGFormKJFP() override;
    QLineEdit* code() const;
    QLineEdit* amount() const;

private:
    std::unique_ptr<Ui::DLGFormKJFP> ui;
};

} // namespace kx::documents
