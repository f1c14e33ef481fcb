#include "basicdata/install.h"

#include "app/formregistry.h"
#include "basicdata/codetables.h"
#include "basicdata/exceltotext.h"

namespace kx::basicdata {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TFormExeclToTxt"), [](QWidget* p) { return new TFormExeclToTxt(p); });
        for (const CodeTable& t : codeTables()) {
            const CodeTable* table = &t;
            r.add(t.className, [table](QWidget* p) { return new TFormCodeTable(*table, p); });
        }
    });
}

} // namespace kx::basicdata
