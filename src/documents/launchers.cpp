#include "documents/launchers.h"

#include "app/formregistry.h"
#include "data/dataset.h"
#include "support/errors.h"

namespace kx::documents {

bool SelectGoods(Connection&, DataSet&) { return false; }
bool SelectBatch(Connection&, DataSet&, const QString&) { return false; }
bool SelectPurchaseOrderLine(Connection&, DataSet&, const QString&) { return false; }
bool SelectSalesOrderLine(Connection&, DataSet&, const QString&) { return false; }
bool IssueInvoice(Connection&, DataSet&, int) { return false; }
void registerBillDialogs(FormRegistry&) {}

} // namespace kx::documents
