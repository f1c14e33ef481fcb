/*
 * Plugs the documents module into the application in two steps. First it sets the start-up
 * stock-alarm hook on AppHooks. Then it adds a registrar to FormRegistry that maps class names to
 * factory lambdas. Four goods bills go through reuseOrCreate keyed by their own name, the other
 * bills through create, and dialogs and tools through plain new. registerBillDialogs,
 * registerFindDialogs and registerTemplatePickers add their own entries to the same registry in
 * between.
 */
#include "documents/install.h"

#include "app/apphooks.h"
#include "app/formregistry.h"
#include "documents/findbill.h"
#include "documents/goodsbills.h"
#include "documents/templates.h"
#include "documents/textimport.h"
#include "documents/launchers.h"
#include "documents/orderbills.h"
#include "documents/period.h"
#include "documents/settlementbills.h"
#include "documents/stockledger.h"
#include "documents/warehousebills.h"

#include <memory>

namespace kx::documents {

void install()
{
    // The start-up alarm: the goods outside their limits, in the alarm window, modeless and on top.
    AppHooks::instance().createStockAlarm = [](const RowSet& rows) -> QWidget* {
        // The alarm window receives the rows it is to show. WA_DeleteOnClose makes Qt delete it
        // when it closes, so the returned pointer is not the caller's to free.
        auto* w = new TDLGFormSTORELEDGER_BJ(rows);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setModal(false);
        // The window is shown before it is returned, so the caller gets a window that is already
        // visible.
        w->show();
        return w;
    };
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        // The goods bills most opened, one after another from the lists, keep their window when it closes.
        r.add(QStringLiteral("TFormStoreDouble"), [](QWidget* p) { return TFormDoubleTableROOT::reuseOrCreate<TFormStoreDouble>(p, QStringLiteral("TFormStoreDouble")); });
        r.add(QStringLiteral("TFormCGTHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::reuseOrCreate<TFormCGTHBILL>(p, QStringLiteral("TFormCGTHBILL")); });
        r.add(QStringLiteral("TFormXSCKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::reuseOrCreate<TFormXSCKBILL>(p, QStringLiteral("TFormXSCKBILL")); });
        r.add(QStringLiteral("TFormXSTHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::reuseOrCreate<TFormXSTHBILL>(p, QStringLiteral("TFormXSTHBILL")); });
        // From here on, bills get a fresh window through create each time they are opened.
        r.add(QStringLiteral("TFormCGDDBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCGDDBILL>(p); });
        r.add(QStringLiteral("TFormXSDDBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormXSDDBILL>(p); });
        r.add(QStringLiteral("TFormCKDBBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCKDBBILL>(p); });
        r.add(QStringLiteral("TFormCKPDBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCKPDBILL>(p); });
        r.add(QStringLiteral("TFormJYCKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormJYCKBILL>(p); });
        r.add(QStringLiteral("TFormJYCKTHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormJYCKTHBILL>(p); });
        r.add(QStringLiteral("TFormJYRKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormJYRKBILL>(p); });
        r.add(QStringLiteral("TFormCSHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCSHBILL>(p); });
        r.add(QStringLiteral("TFormXSSKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormXSSKBILL>(p); });
        r.add(QStringLiteral("TFormCGFKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCGFKBILL>(p); });
        r.add(QStringLiteral("TFormCGFPBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCGFPBILL>(p); });
        r.add(QStringLiteral("TFormXSFPBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormXSFPBILL>(p); });
        // Adds the price dialogs and the invoice dialog that launchers.cpp defines.
        registerBillDialogs(r);
        r.add(QStringLiteral("TDLGFormSTORELEDGER"), [](QWidget* p) { return new TDLGFormSTORELEDGER(p); });
        r.add(QStringLiteral("TDLGFormSTORELEDGER_BJ"), [](QWidget* p) {
            // The unique_ptr owns the new window while refresh runs, so the window is deleted if
            // refresh throws. release() then hands ownership to the registry's caller.
            auto w = std::make_unique<TDLGFormSTORELEDGER_BJ>(p);
            w->refresh();
            return w.release();
        });
        registerFindDialogs(r);
        r.add(QStringLiteral("TFormPLLLMBBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormPLLLMBBILL>(p); });
        r.add(QStringLiteral("TFormCPJCMBBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCPJCMBBILL>(p); });
        registerTemplatePickers(r);
        // Dialogs and tools are built with plain new, with no reuse and no create wrapper.
        r.add(QStringLiteral("TDlgFrmTxtInToBILL"), [](QWidget* p) { return new TDlgFrmTxtInToBILL(p); });
        r.add(QStringLiteral("TFORMSTART"), [](QWidget* p) { return new TFORMSTART(p); });
        r.add(QStringLiteral("TFrmSTORE_Calculate_Aprice"), [](QWidget* p) { return new TFrmSTORE_Calculate_Aprice(p); });
        r.add(QStringLiteral("TFrmYueJie"), [](QWidget* p) { return new TFrmYueJie(p); });
        r.add(QStringLiteral("TFrmYueJieDel"), [](QWidget* p) { return new TFrmYueJieDel(p); });
    });
}

} // namespace kx::documents
