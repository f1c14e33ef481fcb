/*
 * Adds a registrar to the window registry that maps each basic-data class name to a factory taking
 * the parent widget. The client and vendor windows share one partner class, split by the
 * constructor flag. The goods-type and area windows share one tree class. Each entry of
 * codeTables() is registered under its own class name.
 */
#include "basicdata/install.h"

#include "app/formregistry.h"
#include "app/dmdata.h"
#include "basicdata/codetables.h"
#include "basicdata/datainto.h"
#include "basicdata/exceltotext.h"
#include "basicdata/goodsform.h"
#include "basicdata/goodsprice.h"
#include "basicdata/partyforms.h"
#include "basicdata/treeforms.h"

namespace kx::basicdata {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TFormExeclToTxt"), [](QWidget* p) { return new TFormExeclToTxt(p); });
        // The import wizard is modal: the opener runs exec() on it, on the account set's connection.
        r.add(QStringLiteral("TformDatainto"), [](QWidget* p) -> QWidget* {
            // Without the account set's data module there is no connection, so the factory returns
            // null instead of a window.
            TDmData* dm = TDmData::instance();
            return dm ? new TformDatainto(dm->connection(), p) : nullptr;
        });
        r.add(QStringLiteral("TFormGOODS"), [](QWidget* p) { return new TFormGOODS(p); });
        r.add(QStringLiteral("TFormGOODSPRICE"), [](QWidget* p) { return new TFormGOODSPRICE(p); });
        r.add(QStringLiteral("TFormClient"), [](QWidget* p) { return new TFormPartner(false, p); });
        r.add(QStringLiteral("TFormVENDOR"), [](QWidget* p) { return new TFormPartner(true, p); });
        r.add(QStringLiteral("TFormEMPLOY"), [](QWidget* p) { return new TFormEMPLOY(p); });
        r.add(QStringLiteral("TFormGoodsType"), [](QWidget* p) { return new TFormCodeTree(CodeTree::GoodsType, p); });
        r.add(QStringLiteral("TFormAREA"), [](QWidget* p) { return new TFormCodeTree(CodeTree::Area, p); });
        for (const CodeTable& t : codeTables()) {
            // The factory keeps the address of the table entry, not a copy, so that entry must
            // still exist whenever the window is created.
            const CodeTable* table = &t;
            r.add(t.className, [table](QWidget* p) { return new TFormCodeTable(*table, p); });
        }
    });
}

} // namespace kx::basicdata
