#include "basicdata/install.h"

#include "app/formregistry.h"
#include "app/dmdata.h"
#include "basicdata/codetables.h"
#include "basicdata/datainto.h"
#include "basicdata/exceltotext.h"
#include "basicdata/goodsform.h"

namespace kx::basicdata {

void install()
{
    FormRegistry::instance().addRegistrar([](FormRegistry& r) {
        r.add(QStringLiteral("TFormExeclToTxt"), [](QWidget* p) { return new TFormExeclToTxt(p); });
        // The import wizard is modal: the opener runs exec() on it, on the account set's connection.
        r.add(QStringLiteral("TformDatainto"), [](QWidget* p) -> QWidget* {
            TDmData* dm = TDmData::instance();
            return dm ? new TformDatainto(dm->connection(), p) : nullptr;
        });
        r.add(QStringLiteral("TFormGOODS"), [](QWidget* p) { return new TFormGOODS(p); });
        for (const CodeTable& t : codeTables()) {
            const CodeTable* table = &t;
            r.add(t.className, [table](QWidget* p) { return new TFormCodeTable(*table, p); });
        }
    });
}

} // namespace kx::basicdata
