#pragma once
// The bill controller every business window holds as DBOperation1. On a bill window it owns the life
// cycle of one master-detail bill (new, edit, delete, cancel, save, post, unpost), switches the owner
// window's buttons and editors by their component names, and wraps guarded dataset operations. Other
// windows use its dataset wrappers, column sums, column layouts and the opening of windows by name.
#include "data/dataset.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QDialog;

#include <functional>
#include <vector>
#include <memory>

namespace kx {

class Connection;
class TAccessDB;
class WindowBar;

// One line of a text file on its way into a bill: goods, unit, warehouse (blank: the line's own),
// quantity and price (null when the file has no such column).
struct ImportedLine {
    QVariant goods, unit, qty, price;
    QString store;
};

class TDBOperation : public QObject {
    Q_OBJECT
public:
    explicit TDBOperation(QObject* parent = nullptr);
    ~TDBOperation() override;

    // ---- properties, as the windows set them --------------------------------------------------------
    QPointer<DataSet> mDataSet;         // the bill's master (qryMaster)
    QPointer<DataSet> dDataSet;         // the bill's lines (qryDetail); on report windows the result
    QPointer<WindowBar> fcButtonGroupMain;
    Connection* AConnection = nullptr;  // the account set; the master's connection when not set
    QString mKeyFieldName;
    QString dKeyFieldName;
    QString GetMaxKeyVSql;
    int SerialLens = 4;
    int LoopCount = 3;
    QString MasterTableName;
    QString DetailTableName;
    QString StrFlagDH;
    bool NeedSaveFlag = false;
    bool NewMasterFlag = false;
    QString CurrentDeleteBillNo;
    QString USERNAME;
    QPointer<QWidget> FORMCOM;
    QPointer<DataSet> WorkQuery;
    int PrintCount = 0;
    int INOUTFLAG = 0;                  // -1 takes stock out, 1 brings it in, 0 neither
    QString CURRYYYYMM;
    QString ProgName = QStringLiteral("TRV5000PRO");
    QPointer<QWidget> wwDBGridBill;
    QString qryMasterSQL, qryDetailSQL;
    QString qryMasterSQLFIND, qryDetailSQLFIND;
    // The values of the find text's parameters; FindBill also sets them on the master (mDataSet), where
    // they stay when its text changes.
    QVariantMap qryMasterParamsFIND;
    QString USERID;
    // The window's own save rules, run before every save of the bill, whichever way the save is reached
    // (the "保存" button or the save question); a refusal aborts silently.
    std::function<void()> BeforeSave;

    // ---- guarded dataset wrappers: an error is shown and the wrapper answers false ------------------
    bool DataSetAppend(DataSet* ds);
    bool DataSetInsert(DataSet* ds);
    // Deletes every line, then the master row; 1 on success.
    int DeleteMasterAndDetail(DataSet* master, DataSet* detail);
    void DataSetDelete(DataSet* ds);
    bool DataSetEdit(DataSet* ds);
    bool DataSetPost(DataSet* ds);
    bool DataSetCancel(DataSet* ds);
    bool DataSetOpen(DataSet* ds);
    bool DataSetRefresh(DataSet* ds);
    void DataSetFirst(DataSet* ds);
    void DataSetPrior(DataSet* ds);
    void DataSetNext(DataSet* ds);
    void DataSetLast(DataSet* ds);

    // ---- the bill's life cycle ----------------------------------------------------------------------
    // Ask: "当前数据资料已被修改，是否需要保存？" Yes saves, No cancels, Cancel aborts silently.
    void AskSaveChanges(bool ask);
    // The same when the window closes (by itself, or with every window at the exit or a restore): the
    // window comes to the front and the question names the bill, "采购入库“RK-...”已被修改，是否需要保存？".
    void AskSaveOnClose();
    void NewBill();
    void EditBill();
    void DeleteBill();
    void CancelBill();
    void AppendDetailLine();
    void DeleteDetailLine();
    void FirstBill();
    void PriorBill();
    void NextBill();
    void LastBill();
    void RefreshBill();
    void SetControlsState();
    // The line's columns and editors follow the current line. While the lines are walked (the save's
    // checks), they follow once, when the walk ends, whether it ends normally or by a refusal.
    void SetLineControlsState();
    class LineWalk {
    public:
        explicit LineWalk(TDBOperation& op) : m_op(op) { ++m_op.m_lineWalks; }
        ~LineWalk() { m_op.endLineWalk(); }
        LineWalk(const LineWalk&) = delete;
        LineWalk& operator=(const LineWalk&) = delete;

    private:
        TDBOperation& m_op;
    };

    // ---- save ---------------------------------------------------------------------------------------
    // Checks the lines by bill kind and saves master and lines in one transaction. A refused check or a
    // failed save leaves the bill being edited with the operator's changes and aborts silently.
    void SaveCurrentBill();
    // The save without line checks, after a delete.
    void ApplyBillDeletion();
    // Master and lines (and the lines of a deleted bill) in one transaction; false when rolled back.
    bool ApplyBillUpdates();
    bool BatchQtyEnough(const QString& flowId, double qty);

    // ---- post and unpost ----------------------------------------------------------------------------
    void PostBill();
    void UnpostBill();

    // ---- services -----------------------------------------------------------------------------------
    // Rounded sums over every row; 0 when the dataset is not open (SumField2 also: no such field).
    double SumField2(DataSet* ds, const QString& fieldName);
    double SumField4(DataSet* ds, const QString& fieldName);
    // Opens a registered window by name; mode 1 hands it the master and detail texts of one bill.
    void OpenFormByName(const QString& formName, const QString& masterSQL, const QString& detailSQL, int mode);
    void SetFormCaption(QWidget* form, const QString& caption);
    // The operator's column layout of the bill grid, from SETCOL, over the grid's designed column list
    // (the list the grid held when a layout was first applied or shown): a window opened again starts
    // from its design. The fields of hidden columns are hidden in the lines (dDataSet), those of shown
    // ones shown.
    void ApplyColumnSettings();
    // The layout editor "自定义列" over the template operator's rows of the window, which it first gives
    // the rows of the grid's designed columns it lacks (and every operator his). The change reaches the
    // windows opened afterwards.
    void ShowColumnSettings();

    // The grid's column list ("field\twidth\ttitle\tF/T[\tgroup]") is its property "columnList".
    // Tests may show the layout editor in their own way; unset, ShowColumnSettings shows it modally
    // through dialogRunner().
    static std::function<void(TDBOperation&)>& columnSettingsDialog();

    // ---- dialog launchers: each creates its dialog by class name, connects the dialog's datasets to the
    // account set, shows it modally and frees it ------------------------------------------------------
    // Lines read from a text file (the dialog's ADOQueryXX rows: GOODSID, UNITID, STOREID, QTY, PRICE).
    void ImportLinesFromText();
    // While the lines of a text file are being added: each line takes the file's price, so the window
    // skips its party-price look-up.
    bool ImportingLines() const { return m_importingLines; }
    // A window whose new lines follow only the goods bills' common rules adds imported lines itself, in
    // one pass, with the figures and refusals adding them one by one would give; it answers false when
    // they are to be added one by one instead.
    std::function<bool(const std::vector<ImportedLine>&)> AppendImportedLines;
    // Price dialogs over the current line, with the party's price history; the line must be in edit state.
    void EnterPurchasePrice(DataSet* detail, const QString& vendorId, const QString& goodsId, const QString& unitId);
    void EnterSalesPrice(DataSet* detail, const QString& clientId, const QString& goodsId, const QString& unitId);
    void EnterOutPrice(DataSet* detail, const QString& clientId, const QString& goodsId, const QString& unitId);
    // The find dialogs; true when the operator chose, with the texts in qryMasterSQLFIND / qryDetailSQLFIND.
    bool FindBill();
    bool FindSettlementBill();
    void ImportColumnSettings();
    void ImportBaseData();
    void EditFunctionCodes();
    // Shows a dialog modally; tests answer in its place.
    static std::function<int(QDialog&)>& dialogRunner();

    // ---- settlement open items ----------------------------------------------------------------------
    // Mode 0: the vendor's open purchase receipts (payments); mode 1: the client's open deliveries (receipts).
    void LoadOpenItems(DataSet* master, DataSet* detail, int mode, const QString& partyId);
    // Mode 0 purchase invoices, mode 1 sales invoices: posted bills to be invoiced and not fully invoiced.
    void LoadInvoiceOpenItems(DataSet* master, DataSet* detail, int mode, const QString& partyId);
    // Spreads the master's AMT over the lines from the first; an AMT of 0 settles every line in full.
    void AllocateAmount(DataSet* master, DataSet* detail);

    Connection& connection() const;
    // The owned helper that guards the dataset operations and saves the bill.
    TAccessDB& AccessDB() const { return *m_access; }

private:
    std::unique_ptr<TAccessDB> m_access;
    int m_lineWalks = 0;
    bool m_lineStateDue = false;
    void endLineWalk();
    bool guard(const std::function<void()>& fn);
    bool masterEditing() const;
    int billType() const;
    void warnAndAbort(const QString& text);
    void askSave(const QString& question, QWidget* about);
    void tallyReply(bool post);
    void fillOpenItems(DataSet* detail, const RowSet& rows, const QString& doneColumn);
    QObject* component(const QString& name) const;
    std::unique_ptr<QDialog> createDialog(const QString& className, const QStringList& reopen = {});
    void attachDialog(QDialog& d, const QStringList& reopen);
    std::unique_ptr<QDialog> keptOrNewDialog(const QString& className, const QStringList& reopen);
    static void keepDialog(const QString& className, std::unique_ptr<QDialog> d);
    void priceDialog(const QString& className, const QString& procedure, bool full, DataSet* detail,
                     const QString& partyId, const QString& goodsId, const QString& unitId);
    bool findDialog(const QString& className);
    // The grid's designed column list, read from the grid the first time a layout is applied or shown.
    const QStringList& designedColumns();
    bool m_importingLines = false;
    QStringList m_designedColumns;
    QPointer<QWidget> m_designedFor;
    QStringList m_hiddenFields;   // the line fields the last layout hid
};

} // namespace kx
