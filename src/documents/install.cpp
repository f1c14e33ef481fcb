#include "documents/install.h"

#include "app/formregistry.h"
#include "documents/goodsbills.h"
#include "documents/launchers.h"

namespace kx::documents {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TFormStoreDouble"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormStoreDouble>(p); });
        r.add(QStringLiteral("TFormCGTHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormCGTHBILL>(p); });
        r.add(QStringLiteral("TFormXSCKBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormXSCKBILL>(p); });
        r.add(QStringLiteral("TFormXSTHBILL"), [](QWidget* p) { return TFormDoubleTableROOT::create<TFormXSTHBILL>(p); });
        registerBillDialogs(r);
    });
}

} // namespace kx::documents
