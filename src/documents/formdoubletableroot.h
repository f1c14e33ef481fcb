#pragma once
// The window of a two-table bill: the master row (qryMaster) and its lines (qryDetail) over a kind's
// table pair, shown with the form definition formdoubletable.ui. The root holds the layout, the two
// datasets with their data sources, the header editors bound by their "dataField" property, the
// data-state colouring, the bill controller DBOperation1 and the bill life cycle every kind shares
// (new, edit, delete, cancel, save, post, unpost, first/prior/next/last, print, find, close).
// Descendants describe their kind with a BillSpec and override the hooks they need.
//
// Windows are made in two steps so that the hooks of the descendant run from the first query on:
// construct, then FormCreate(). Use create<T>().
#include "app/dboperation.h"
#include "app/formroot.h"

#include <QPointer>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QToolButton;

namespace Ui { class FormDoubleTable; }

namespace kx {
class DataSetModel;
class Grid;
namespace printing { class Report; }
}

namespace kx::documents {

class BillBinder;

// The facts of a kind of two-table bill.
struct BillSpec {
    QString masterTable;          // "STORECGRKM"
    QString detailTable;          // "STORECGRKD"
    QString prefix;               // bill-number prefix, "RK"
    int inOutFlag = 0;            // the controller's stock direction
    int billType = 0;             // written into a new bill's BILLTYPE; 0 leaves it to the database
    QString caption;              // window caption and title, "采购入库"
    QStringList lineColumns;      // default line grid: "field\twidth\ttitle\tF/T" (T = read-only)
    QStringList listColumns;      // default bill list under the lines
    bool allPeriods = false;      // list every bill, not only the current and later periods
};

class TFormDoubleTableROOT : public TFormRoot {
    Q_OBJECT
public:
    ~TFormDoubleTableROOT() override;

    // Reads a window's bills into it; a window that fails to read them is deleted, and the failure goes on.
    static void readOrDelete(TFormDoubleTableROOT* w, void (TFormDoubleTableROOT::*read)())
    {
        try {
            (w->*read)();
        } catch (...) {
            delete w;
            throw;
        }
    }
    template <class T, class... A>
    static T* create(QWidget* parent, A&&... args)
    {
        auto* w = new T(parent, std::forward<A>(args)...);
        readOrDelete(w, &TFormDoubleTableROOT::FormCreate);
        return w;
    }
    // The window of a kind as the openers make it: the window of the kind kept since it last closed,
    // opened afresh on the bills of the texts a new window reads (Global().OpenMasterSQL), or a new one
    // that is kept when it closes. Each kind is kept under its own name.
    template <class T>
    static T* reuseOrCreate(QWidget* parent, const QString& kind)
    {
        if (auto* w = qobject_cast<T*>(keptWindow(kind))) {
            readOrDelete(w, &TFormDoubleTableROOT::reopen);
            return w;
        }
        T* w = create<T>(parent);
        static_cast<TFormDoubleTableROOT*>(w)->m_keepAs = kind;
        return w;
    }

    const BillSpec& spec() const { return m_spec; }
    // Bills read at a time from a search's result.
    static constexpr int kFindPacket = 100;
    DataSet* qryMaster = nullptr;
    DataSet* qryDetail = nullptr;
    DataSetModel* dsMaster = nullptr;
    DataSetModel* dsDetail = nullptr;
    TDBOperation* DBOperation1 = nullptr;
    printing::Report* AcReport_BILL_DOUBLE = nullptr;

    Grid* lineGrid() const;
    Grid* billList() const;
    // The field of the line grid's current column (upper case), empty when none.
    QString currentColumn() const;
    // Puts the grid's cursor on the column of a field; false when the grid does not show it.
    bool setCurrentColumn(const QString& field);
    // A line grid cell as a refusal names it: "第2行“数量”列" (row counted from 0 here, shown from 1).
    QString cellPlace(int row, const QString& field) const;
    // The window's form: components by name.
    template <class W> W* part(const char* name) const { return findChild<W*>(QLatin1String(name)); }

    // How the print preview and the designer are shown; tests answer in their place.
    static std::function<void(printing::Report&, bool design)>& reportRunner();
    // The template of a master table: <data folder>/KxErp3000/Report/<master>.apt.
    static QString templatePath(const QString& masterTable);

    // ---- handlers, bound to the actions and buttons; descendants call them as inherited handlers ----
    virtual void ActionNewExecute();
    virtual void ActionEditExecute();
    virtual void ActionDeleteExecute();
    virtual void ActionCancelExecute();
    virtual void ActionPostExecute();
    virtual void ActionAccountExecute();
    virtual void ToolButton2Click();
    void ActionFirstExecute();
    void ActionPriorExecute();
    void ActionNextExecute();
    void ActionLastExecute();
    virtual void ActionNewSubExecute();
    virtual void ActionDeleteSubExecute();
    virtual void ToolButtonPRINTClick();
    virtual void ToolButtonPrintStyleClick();
    void ToolButtonSETCOLClick();
    void ToolButtonTxtInToBillClick();
    virtual void ToolButtonSearchClick();
    void ActionCloseExecute();
    // Department, project and employee pickers of the header and footer.
    void wwDBComboDlgbumenCustomDlg();
    void wwDBComboDlgXIANGMUCustomDlg();
    virtual void wwDBComboDlg3CustomDlg();

protected:
    TFormDoubleTableROOT(QWidget* parent, BillSpec spec);

    // Window creation: datasets, texts, opening, controls.
    virtual void FormCreate();
    // The account set's options the window works with (tax rates), read at creation and again when a
    // kept window opens the next time.
    virtual void readOptions() {}
    void formShow() override;
    void closeEvent(QCloseEvent* e) override;
    // Ctrl+Delete in the line grid while the bill is edited deletes the current line, once the
    // operator has said yes to the grid's question.
    bool eventFilter(QObject* o, QEvent* e) override;
    // Makes the line under the grid's cursor the bill's current line.
    void followLineCursor();
    // Makes the bill under the bill list's cursor the bill shown, and puts the list's cursor on the bill shown.
    void followBillCursor();
    void showBillInList();

    // ---- hooks ------------------------------------------------------------------------------------
    // Fields the datasets compute (added before they open).
    virtual void defineMasterFields();
    virtual void defineDetailFields();
    virtual void qryMasterAfterInsert();
    virtual void qryDetailAfterInsert();
    virtual void qryMasterCalcFields();
    virtual void qryDetailCalcFields() {}
    virtual void qryDetailBeforePost() {}
    // A line field changed (the new value is in place; throwing refuses it).
    virtual void qryDetailFieldChange(Field& f);
    // The master moved, was refreshed or changed outside editing.
    virtual void dsMasterDataChange() {}
    virtual void dsMasterStateChange();
    // Run by "保存" before the controller's own checks; refusals abort silently.
    virtual void CheckSave() {}
    virtual void setPrintVariables(printing::Report& report);
    virtual void BeforeEditHook() {}
    virtual void BeforeDeleteHook() {}
    virtual void BeforeLineDeleteHook() {}
    // Reads the master into the header editors again.
    void readHeader();
    // A picker that writes a key into the master's row.
    void pickIntoMaster(const std::function<bool(Connection&, DataSet&)>& picker);
    Connection& connection() const;
    BillBinder& binder() { return *m_binder; }
    bool masterEditing() const { return qryMaster && qryMaster->isEditing(); }
    bool lineEditing() const { return qryDetail && qryDetail->isEditing(); }
    // The lines of the bill shown, read to the end (a long bill's are read as far as they are shown).
    void readAllLines()
    {
        if (qryDetail && qryDetail->isActive())
            qryDetail->fetchAll();
    }

    // Lists the bills of a master text and the lines of a detail text (":BILLID" linked); bound holds
    // the values of the master text's own parameters.
    void openTexts(const QString& masterSql, const QString& detailSql, const QVariantMap& bound = {});

    std::unique_ptr<Ui::FormDoubleTable> ui;

private:
    void bindActions();
    static QWidget* keptWindow(const QString& kind);
    // Opens the bills of the creation texts: those of Global().OpenMasterSQL, or the bills of the period.
    void openCreationTexts();
    // A kept window opened again: nothing of its last bill or commands is left, as in a new window.
    void reopen();
    void print(bool design);

    BillSpec m_spec;
    std::unique_ptr<BillBinder> m_binder;
    bool m_reopening = false;   // openTexts is reading the bills afresh
    QString m_keepAs;           // the kind the window is kept under when it closes; empty: not kept
};

} // namespace kx::documents
