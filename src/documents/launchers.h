#pragma once
// The launchers that fill a bill from a dialog: goods with their stock, a batch of batch goods, a line
// of an open purchase or sales order, and the invoice issued on a posted bill. Each shows its dialog
// modally (TDBOperation::dialogRunner, so tests answer in its place) and writes the choice into the
// caller's dataset; a cancelled dialog changes nothing.
#include <QString>

class QWidget;

namespace kx {
class Connection;
class DataSet;
class FormRegistry;
}

namespace kx::documents {

// Goods picker with stock: a chosen goods item becomes a line (inserted unless one is being edited)
// with its warehouse (the chosen stock row, else the goods' default) and base unit. True when a line was
// filled.
bool SelectGoods(Connection& c, DataSet& detail);
// The product of a template: the chosen goods and its base unit into the master row.
bool SelectTemplateGoods(Connection& c, DataSet& master);
// Batches with stock of the line's goods in a warehouse: the chosen batch's code, flow, dates.
bool SelectBatch(Connection& c, DataSet& detail, const QString& storeId);
// The batches a transfer line can move: those of the master's source warehouse (CLIENTID).
bool SelectTransferBatch(Connection& c, DataSet& detail, DataSet& master);
// A line of the party's posted, open, unstopped orders with a remaining quantity, copied into the line.
bool SelectPurchaseOrderLine(Connection& c, DataSet& detail, const QString& vendorId);
bool SelectSalesOrderLine(Connection& c, DataSet& detail, const QString& clientId);
// "使用模板": the template picker registered under `picker` (TDLGFormPLLLMB, TDLGFormCPJCMB); every line
// of the template chosen at OK is appended with its goods, unit and quantity (times the picker's
// multiplier "EditBeiShu" when `multiplier`) and the goods' default warehouse. False when the picker is
// not there or was cancelled.
bool ApplyTemplate(Connection& c, DataSet& detail, const QString& picker, bool multiplier, QWidget* parent = nullptr);
inline bool ApplyIssueTemplate(Connection& c, DataSet& detail, QWidget* parent = nullptr)
{
    return ApplyTemplate(c, detail, QStringLiteral("TDLGFormPLLLMB"), true, parent);
}
inline bool ApplyProductInTemplate(Connection& c, DataSet& detail, QWidget* parent = nullptr)
{
    return ApplyTemplate(c, detail, QStringLiteral("TDLGFormCPJCMB"), false, parent);
}

// Mode 0 a client's bill, 1 a vendor's: number, date, kind and amount of the invoice written into the
// master row, STATUS set, and the row saved at once.
bool IssueInvoice(Connection& c, DataSet& master, int mode);

// The dialogs of this room, by class name.
void registerBillDialogs(FormRegistry& r);

} // namespace kx::documents
