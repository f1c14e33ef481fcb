#pragma once
// Bill windows on the demo account set's base data, enabled for posting in the period 202612, with the
// main window, the data module and the bill room's windows registered. Pickers, dialogs and the print
// preview answer through the test's hooks; messages through the fake message service.
#include "common/accountset.h"
#include "common/fakes.h"

#include "app/dmdata.h"
#include "app/frmmain.h"
#include "app/systeminfo.h"
#include "documents/formdoubletable.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QTemporaryDir>

#include <functional>

class QDialog;

namespace kx::test {

class BillFixture : public AccountSetTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens a bill window by its registered name.
    documents::TFormDoubleTable& open(const QString& name);
    // Opens any two-table bill window (goods or settlement) by its registered name.
    documents::TFormDoubleTableROOT& openBill(const QString& name);
    // Runs a window action by its component name.
    void trigger(const char* action);
    // Clicks a button of the window by its component name.
    void click(const char* button);
    // Runs a handler as the window's event loop would: a refusal ends it, nothing escapes.
    static bool handle(const std::function<void()>& fn);
    // Types into a cell of the line grid, as the grid's editor does.
    bool type(int row, const QString& field, const QVariant& value);
    // The next pick-list dialog chooses the row whose key is `key` and answers OK.
    void pickNext(const QString& key);
    // Picks the bill's party, `key`, through the party box's list.
    void pickParty(const QString& key);
    // 删除 answered 是: neither the bill's master row nor any of its lines is left.
    void deleteBill(const QString& master, const QString& detail, const QString& id);
    // Stock on hand of goods in a warehouse, from the ledger.
    double stock(const QString& goods, const QString& store);
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // A posted purchase receipt of goods into a warehouse, written without a window (stock for issues).
    void receive(const QString& goods, const QString& unit, const QString& store, double qty, double price = 10,
                 const QString& batch = {});
    // Messages shown since the last clear, joined.
    QString shown() const;

    ServiceDoubles services;
    TSystemInfo savedInfo;  // the login facts before the test, put back after it
    std::unique_ptr<TDmData> dm;
    std::unique_ptr<TFrmMain> main;
    documents::TFormDoubleTable* form = nullptr;     // the goods bill opened by open()
    QPointer<documents::TFormDoubleTableROOT> window; // the window opened by open() or openBill()
    QTemporaryDir tmp;
    // The last print: its variables and the PDF written by the preview hook.
    QMap<QString, QString> printed;
    QString pdf;
    bool designed = false;
    // Answers a dialog shown by a launcher (default: cancel).
    std::function<int(QDialog&)> dialogAnswer;
};

} // namespace kx::test
