/*
 * Opens the pickers that bills use and writes the chosen rows into the bill's master or detail
 * dataset. Every dialog runs through TDBOperation::dialogRunner, and a cancelled dialog returns
 * false. When an accepted dialog has nothing to take, nothingChosen drops the detail line the
 * caller had started. Invalid input shows a warning and then calls abortSilently.
 * registerBillDialogs adds the module's price and invoice dialogs to the registry.
 */
#include "documents/launchers.h"

#include "app/dboperation.h"
#include "app/dmdata.h"
#include "app/formregistry.h"
#include "app/global.h"
#include "data/dataset.h"
#include "documents/billdialogs.h"
#include "support/errors.h"
#include "support/figures.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace kx::documents {

namespace {

// Routes every dialog here through the same runner, so whatever dialogRunner returns decides how
// they are shown.
int run(QDialog& d) { return TDBOperation::dialogRunner()(d); }

// An OK on an empty list drops the line the caller had just started.
bool nothingChosen(DataSet& detail)
{
    // Cancels only a line still in edit. The result is always false, so callers see the same
    // result as a cancelled dialog.
    if (detail.isEditing())
        detail.cancel();
    return false;
}

bool orderLine(Connection& c, DataSet& detail, const QString& party, bool sales)
{
    // The sales flag, set by the two wrappers below, tells the dialog whether the party is a
    // client or a vendor.
    TDLGFormCGDDMX d(c, &detail, party, sales);
    d.filter();
    if (run(d) != QDialog::Accepted)
        return false;
    // An inactive result set counts as empty.
    if (!d.lines()->isActive() || d.lines()->isEmpty())
        return nothingChosen(detail);
    return d.addToBill(false);
}

} // namespace

bool SelectGoods(Connection& c, DataSet& detail)
{
    TDLGFormSTOREGOODS d(c, &detail);
    d.filter();
    if (run(d) != QDialog::Accepted)
        return false;
    if (!d.goods()->isActive() || d.goods()->isEmpty())
        return nothingChosen(detail);
    return d.addToBill(false);
}

bool SelectTemplateGoods(Connection& c, DataSet& master)
{
    // The goods picker without "添加到单据": one goods for the template's product, on its base unit.
    TDLGFormSTOREGOODS d(c, nullptr);
    // No detail dataset is given and the add-to-bill button is hidden when it exists. The choice
    // is taken only from the current goods row after OK.
    if (auto* add = d.findChild<QWidget*>(QStringLiteral("Button5")))
        add->hide();
    d.filter();
    if (run(d) != QDialog::Accepted || !d.goods()->isActive() || d.goods()->isEmpty())
        return false;
    // The master is put into edit but not posted; posting is left to the caller.
    if (!master.isEditing())
        master.edit();
    master.setValue(QStringLiteral("GOODSID"), d.goods()->value(QStringLiteral("GOODSID")));
    // The old unit is cleared before FillBaseUnitID runs for the new GOODSID.
    master.setValue(QStringLiteral("UNITID"), QVariant());
    dmData().FillBaseUnitID(master);
    return true;
}

bool SelectBatch(Connection& c, DataSet& detail, const QString& storeId)
{
    TDlgFrmGoodsBATCHCODE d(c, storeId, detail.value(QStringLiteral("GOODSID")).toString());
    if (run(d) != QDialog::Accepted)
        return false;
    DataSet* b = d.batches();
    // Only emptiness is checked here. The batch set is not tested for isActive as the other
    // pickers' sets are.
    if (b->isEmpty())
        return nothingChosen(detail);
    if (!detail.isEditing())
        detail.edit();
    detail.setValue(QStringLiteral("BATCHCODE"), b->value(QStringLiteral("BATCHCODE")));
    // The chosen batch row's ID is stored as the line's REDETAILBILLFLOWID.
    detail.setValue(QStringLiteral("REDETAILBILLFLOWID"), b->value(QStringLiteral("ID")));
    detail.setValue(QStringLiteral("VALIDDATE"), b->value(QStringLiteral("VALIDDATE")));
    detail.setValue(QStringLiteral("PRODUCTDATE"), b->value(QStringLiteral("PRODUCTDATE")));
    return true;
}

bool SelectTransferBatch(Connection& c, DataSet& detail, DataSet& master)
{
    // The source store is read from the master's CLIENTID. A blank value warns and aborts before
    // the batch dialog opens.
    const QString source = master.value(QStringLiteral("CLIENTID")).toString().trimmed();
    if (source.isEmpty()) {
        Global().AccessDialog.ShowWarning(QStringLiteral("先选择转出仓库"));
        abortSilently();
    }
    return SelectBatch(c, detail, source);
}

bool SelectPurchaseOrderLine(Connection& c, DataSet& detail, const QString& vendorId)
{
    return orderLine(c, detail, vendorId, false);
}

bool SelectSalesOrderLine(Connection& c, DataSet& detail, const QString& clientId)
{
    return orderLine(c, detail, clientId, true);
}

bool ApplyTemplate(Connection& c, DataSet& detail, const QString& picker, bool multiplier, QWidget* parent)
{
    // An unregistered picker name returns false without opening anything.
    if (!FormRegistry::instance().has(picker))
        return false;
    // The unique_ptr deletes the picker on every return path, including the throws below.
    std::unique_ptr<QWidget> w(FormRegistry::instance().create(picker, parent));
    auto* d = qobject_cast<QDialog*>(w.get());
    // A registered form that is not a QDialog is refused, and the unique_ptr deletes it.
    if (!d)
        return false;
    // Only datasets with no connection that are not yet open get the bill's connection. Any others
    // keep their own.
    for (DataSet* ds : d->findChildren<DataSet*>())
        if (!ds->connection() && !ds->isActive())
            ds->setConnection(&c);
    if (run(*d) != QDialog::Accepted)
        return false;
    // The chosen template lines are read from the picker's child dataset named qryDetail.
    DataSet* lines = d->findChild<DataSet*>(QStringLiteral("qryDetail"));
    if (!lines || !lines->isActive() || lines->isEmpty())
        return nothingChosen(detail);
    double times = 1;
    if (multiplier) {
        // The multiplier is read once, before any line: a wrong one adds nothing.
        const auto* edit = d->findChild<QLineEdit*>(QStringLiteral("EditBeiShu"));
        // A picker without the multiplier edit uses 1.
        const QString typed = edit ? edit->text().trimmed() : QStringLiteral("1");
        const FigureProblem p = parseFigure(typed, &times);
        // A number out of range gets the figure refusal message. Any other parse problem, or a
        // value of 0 or below such as "0" or "-2", gets the generic message.
        if (p == FigureProblem::OutOfRange) {
            Global().AccessDialog.ShowWarning(figureRefusal(figurePlace(QStringLiteral("领料模板倍数")), typed, p));
            abortSilently();
        }
        if (p != FigureProblem::None || times <= 0) {
            Global().AccessDialog.ShowWarning(QStringLiteral("领料模板倍数“%1”不是有效的数字").arg(typed));
            abortSilently();
        }
    }
    TDmData& dm = dmData();
    for (int r = 0; r < lines->recordCount(); ++r) {
        // moveTo is given r + 1, so it takes 1-based positions.
        lines->moveTo(r + 1);
        // An empty line the operator has not used yet takes the first template line.
        if (!detail.isEditing()) {
            // Example: the detail holds one line with a blank GOODSID and is not in edit. The
            // first template line fills that line, and every later line is appended, because the
            // posted line now has goods. A line the caller left in edit takes the first template
            // line directly.
            if (!detail.isEmpty() && detail.value(QStringLiteral("GOODSID")).toString().trimmed().isEmpty())
                detail.edit();
            else
                detail.append();
        }
        detail.setValue(QStringLiteral("GOODSID"), lines->value(QStringLiteral("GOODSID")));
        detail.setValue(QStringLiteral("UNITID"), lines->value(QStringLiteral("UNITID")));
        // Example: a template quantity of 2.5 with a multiplier of 4 gives UNITQTY 10.
        detail.setValue(QStringLiteral("UNITQTY"), lines->value(QStringLiteral("UNITQTY")).toDouble() * times);
        dm.FillDefaultStore(detail);
        // Each line is posted before the next one, so the detail is out of edit again at the top
        // of the loop.
        detail.post();
    }
    return true;
}

bool IssueInvoice(Connection&, DataSet& master, int mode)
{
    TDLGFormKJFP d;
    TDmData& dm = dmData();
    // Mode 0 shows the client from CLIENTID, and any other mode shows the vendor from VENDORID.
    d.findChild<QLabel*>(QStringLiteral("fcLabel2"))
        ->setText(mode == 0 ? QStringLiteral("客 户：  ") + dm.GetClientName(master.value(QStringLiteral("CLIENTID")).toString())
                            : QStringLiteral("供应商：  ") + dm.GetVendorName(master.value(QStringLiteral("VENDORID")).toString()));
    d.findChild<QLabel*>(QStringLiteral("fcLabel3"))
        ->setText(QStringLiteral("单  号：  ") + master.value(QStringLiteral("CODE")).toString());
    if (run(d) != QDialog::Accepted)
        return false;
    const QString typed = d.amount()->text().trimmed();
    double amount = 0;
    const FigureProblem problem = parseFigure(typed, &amount);
    if (problem == FigureProblem::OutOfRange) {
        Global().AccessDialog.ShowWarning(figureRefusal(figurePlace(QStringLiteral("发票金额")), typed, problem));
        abortSilently();
    }
    // Zero is refused as well as text that does not parse.
    if (problem != FigureProblem::None || amount == 0) {
        Global().AccessDialog.ShowWarning(QStringLiteral("发票金额不正确！"));
        abortSilently();
    }
    // The kind is matched by its text to INVOICEFLAG 1, 2 or 3. Any other text leaves INVOICEFLAG
    // unchanged.
    const QString kind = d.findChild<QComboBox*>(QStringLiteral("wwDBLookupCombo3"))->currentText().trimmed();
    master.edit();
    try {
        master.setValue(QStringLiteral("INVOICECODE"), d.code()->text());
        master.setValue(QStringLiteral("INVOICEDATE"), d.findChild<QDateEdit*>(QStringLiteral("DateTimePicker21"))->date());
        if (kind == QStringLiteral("收据"))
            master.setValue(QStringLiteral("INVOICEFLAG"), 1);
        else if (kind == QStringLiteral("普通发票"))
            master.setValue(QStringLiteral("INVOICEFLAG"), 2);
        else if (kind == QStringLiteral("增值税发票"))
            master.setValue(QStringLiteral("INVOICEFLAG"), 3);
        master.setValue(QStringLiteral("STATUS"), 1);
        // The amount is stored negated: typing 150 writes -150 to FaPiaoAMT.
        master.setValue(QStringLiteral("FaPiaoAMT"), -amount);
        master.post();
        // The record is posted first and then written with applyUpdates. Either one throwing falls
        // into the catch below.
        master.applyUpdates();
    } catch (...) {
        // Nothing of the invoice stays on the bill when it could not be written.
        master.cancel();
        master.cancelUpdates();
        throw;
    }
    return true;
}

void registerBillDialogs(FormRegistry& r)
{
    r.add(QStringLiteral("TDlgFrmCGPRICE"), [](QWidget* p) { return new TDlgFrmCGPRICE(p); });
    r.add(QStringLiteral("TDlgFrmXSPRICE"), [](QWidget* p) { return new TDlgFrmXSPRICE(p); });
    r.add(QStringLiteral("TDlgFrmOUTPRICE"), [](QWidget* p) { return new TDlgFrmOUTPRICE(p); });
    r.add(QStringLiteral("TDLGFormKJFP"), [](QWidget* p) { return new TDLGFormKJFP(p); });
}

} // namespace kx::documents
