/*
 * Keeps the fixed table of bill kinds and answers lookups by type, master table or form name. Each
 * lookup walks the table in order and returns a pointer into the static array, so the first match
 * wins and the pointer stays valid for the whole run. `recountOrderOpenLines` uses the type lookup
 * to find the two order kinds' tables.
 */
#include "data/billkinds.h"

#include "data/connection.h"
#include "data/dialect.h"

#include <array>

namespace kx {

namespace {
using F = BillFamily;
using S = StockEffect;

// The array size must equal the number of entries. Type codes must be unique, because
// `billKindByType` returns the first match. The read-only kind has an empty form name and an empty
// prefix.
constexpr std::array<BillKind, 19> kKinds{{
    {701, "STORECGDD", "FormCGDDBILL", "CD", 1, F::Goods, S::None, "采购订单", false},
    {1, "STORECGRK", "FormStoreDouble", "RK", 1, F::Goods, S::In, "采购入库", true},
    {7, "STORECGTH", "FormCGTHBILL", "CT", -1, F::Goods, S::Out, "采购退货", false},
    {21, "STORECGFP", "FormCGFPBILL", "CF", 0, F::Settlement, S::None, "采购发票登记", false},
    {702, "STOREXSDD", "FormXSDDBILL", "XD", -1, F::Goods, S::None, "销售订单", false},
    {2, "STOREXSCK", "FormXSCKBILL", "XK", -1, F::Goods, S::Out, "销售出库", false},
    {12, "STOREXSTH", "FormXSTHBILL", "XT", -1, F::Goods, S::In, "销售退货", false},
    {22, "STOREXSFP", "FormXSFPBILL", "XF", 0, F::Settlement, S::None, "销售发票登记", false},
    {4, "STOREXSSK", "FormXSSKBILL", "SK", 0, F::Settlement, S::None, "收款单", false},
    {8, "STORECGFK", "FormCGFKBILL", "FK", 0, F::Settlement, S::None, "付款单", false},
    {215, "STOREJYCK", "FormJYCKBILL", "JC", -1, F::Goods, S::Out, "领料单", false},
    {216, "STOREJYCKTH", "FormJYCKTHBILL", "JH", 1, F::Goods, S::In, "退料单", false},
    {205, "STOREJYRK", "FormJYRKBILL", "JR", 1, F::Goods, S::In, "产品进仓单", true},
    {5, "STORECKDB", "FormCKDBBILL", "DB", -1, F::Goods, S::Transfer, "转仓单(移库)", true},
    {6, "STORECKPD", "FormCKPDBILL", "PD", -1, F::Goods, S::Count, "仓库盘点单", true},
    {-1, "STORECSH", "FormCSHBILL", "CS", 1, F::Goods, S::In, "期初库存录入", true},
    {511, "STOREPLLLMB", "FormPLLLMBBILL", "PL", 1, F::Template, S::None, "批量领料模板", false},
    {512, "STORECPJCMB", "FormCPJCMBBILL", "CJ", 1, F::Template, S::None, "产品进仓模板", false},
    {213, "STOREGJRK", "", "", 0, F::ReadOnly, S::None, "估价入库", false},
}};
} // namespace

std::span<const BillKind> billKinds()
{
    return kKinds;
}

// Compares against stem plus "M", ignoring case, after trimming. For example, "storecgrkm " finds
// the purchase receipt, type 1.
const BillKind* billKindByMaster(const QString& masterTable)
{
    const QString t = masterTable.trimmed();
    for (const BillKind& k : kKinds)
        if (k.masterTable().compare(t, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

const BillKind* billKindByType(int billType)
{
    for (const BillKind& k : kKinds)
        if (k.billType == billType)
            return &k;
    return nullptr;
}

const BillKind* billKindByForm(const QString& formName)
{
    const QString f = formName.trimmed();
    // Without this check an empty name would match the read-only kind, whose form name is "".
    if (f.isEmpty())
        return nullptr;
    for (const BillKind& k : kKinds)
        if (QLatin1String(k.formName).compare(f, Qt::CaseInsensitive) == 0)
            return &k;
    return nullptr;
}

void recountOrderOpenLines(Connection& c)
{
    for (int type : {billtype::PurchaseOrder, billtype::SalesOrder}) {
        // The result is used unchecked: both order types must stay in the table.
        const BillKind* k = billKindByType(type);
        // A set made before the count was kept has none until it is brought up to date.
        if (!c.dialect().columns(c, k->masterTable()).contains(QStringLiteral("OPENLINES"), Qt::CaseInsensitive))
            continue;
        // Counts a line as open while its executed quantity falls short of its quantity or is not
        // set. A line of 5 with WCQTY NULL compares 5 with 0, so it counts.
        const QString count = QStringLiteral("(SELECT COUNT(*) FROM %1 D WHERE D.BILLID = %2.BILLID AND D.UNITQTY <> COALESCE(D.WCQTY, 0))")
                                  .arg(k->detailTable(), k->masterTable());
        // Both %2 take the same subquery. The WHERE clause leaves untouched every order whose
        // stored count is already right.
        c.exec(QStringLiteral("UPDATE %1 SET OPENLINES = %2 WHERE OPENLINES <> %2").arg(k->masterTable(), count));
    }
}

} // namespace kx
