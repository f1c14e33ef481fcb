/*
 * Maps integer BILLTYPE codes to display names, and to the form and master/detail table pair of
 * their bill window. It also opens one bill through an opener that is installed from outside and
 * kept in a function-local static. OpenBillByType builds the master and detail SQL for one BILLID
 * and calls the opener inside an OpenMasterParamsScope carrying that BILLID. Unmapped codes give
 * nullopt.
 */
#include "app/billtypes.h"

#include "app/global.h"
#include "data/dataset.h"

namespace kx {

namespace {

BillOpener& opener()
{
    static BillOpener o;
    return o;
}

} // namespace

// Codes -1, 3, 9, 10, 11, 13, 213 and 217 have names but no entry in billTargetOf, so
// OpenBillByType opens nothing for them.
std::optional<QString> billTypeName(int t)
{
    switch (t) {
    case -1: return QStringLiteral("库存初始");
    case 1: return QStringLiteral("采购入库");
    case 2: return QStringLiteral("销售出库");
    case 3: return QStringLiteral("其他收入");
    case 4: return QStringLiteral("销售收款");
    case 5: return QStringLiteral("转仓单");
    case 6: return QStringLiteral("仓库盘点");
    case 7: return QStringLiteral("采购退货");
    case 8: return QStringLiteral("采购付款");
    case 9: return QStringLiteral("其它入库");
    case 10: return QStringLiteral("其它出库");
    case 11: return QStringLiteral("银行存取款");
    case 12: return QStringLiteral("销售退货");
    case 13: return QStringLiteral("费用开支");
    case 205: return QStringLiteral("产品进仓");
    case 213: return QStringLiteral("估价入库");
    case 215: return QStringLiteral("领料单");
    case 216: return QStringLiteral("退料单");
    case 217: return QStringLiteral("报损单");
    case 701: return QStringLiteral("采购订单");
    case 702: return QStringLiteral("销售订单");
    default: return std::nullopt;
    }
}

void BillTypeName(DataSet& ds, const QString& codeField, const QString& nameField)
{
    const Field& code = ds.fieldByName(codeField);
    // A null code leaves nameField unchanged, the same as an unknown code.
    if (code.isNull())
        return;
    if (const auto name = billTypeName(code.asInt()))
        ds.fieldByName(nameField).setValue(*name);
}

std::optional<BillTarget> billTargetOf(int t)
{
    auto pair = [](const char* form, const char* kind) {
        const QString k = QString::fromLatin1(kind);
        // For example, type 1 gives form "FormStoreDouble" with tables "STORECGRKM" and
        // "STORECGRKD".
        return BillTarget{QString::fromLatin1(form), QStringLiteral("STORE") + k + u'M', QStringLiteral("STORE") + k + u'D'};
    };
    switch (t) {
    case 1: return pair("FormStoreDouble", "CGRK");
    case 2: return pair("FormXSCKBILL", "XSCK");
    case 4: return pair("FormXSSKBILL", "XSSK");
    case 5: return pair("FormCKDBBILL", "CKDB");
    case 6: return pair("FormCKPDBILL", "CKPD");
    case 7: return pair("FormCGTHBILL", "CGTH");
    case 8: return pair("FormCGFKBILL", "CGFK");
    case 12: return pair("FormXSTHBILL", "XSTH");
    case 205: return pair("FormJYRKBILL", "JYRK");
    case 215: return pair("FormJYCKBILL", "JYCK");
    case 216: return pair("FormJYCKTHBILL", "JYCKTH");
    case 701: return pair("FormCGDDBILL", "CGDD");
    case 702: return pair("FormXSDDBILL", "XSDD");
    default: return std::nullopt;
    }
}

// Replaces any opener set before.
void setBillOpener(BillOpener o) { opener() = std::move(o); }

void OpenBillByType(int billType, const QString& billId)
{
    const auto target = billTargetOf(billType);
    // Returns silently when the type has no bill window or no opener is installed.
    if (!target || !opener())
        return;
    // The key comes from a report row; it is bound to the window's master query, never spliced into it.
    const QString blanks = billType == 1 ? QStringLiteral(" ") : QStringLiteral("  ");
    const QString master = QStringLiteral(" select * from ") + target->masterTable + QStringLiteral(" where") + blanks +
                           QStringLiteral("BILLID = :BILLID");
    const QString detail = QStringLiteral(" select * from ") + target->detailTable +
                           QStringLiteral(" where BILLID=:BILLID ORDER BY ITEMNO");
    // Declared before the opener call, so this scope object stays alive for the whole call.
    OpenMasterParamsScope bound({{QStringLiteral("BILLID"), billId}});
    opener()(target->formName, master, detail);
}

} // namespace kx
