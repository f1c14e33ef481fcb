#pragma once
// Creating an account set: an empty database, the creation script, and the first settings row.
#include "data/creationscript.h"
#include "data/serveradmin.h"

namespace kx {

// The schema version of the account sets this program creates and works with; an older set is brought to
// it by the upgrade script.
inline constexpr const char* kAccountSetSchemaVersion = "6.3";

// What the operator types on the creation pages.
struct NewAccountSet {
    QString code;                 // the database name
    QString companyName;
    QString addressPhone;
    int qtyDecimals = 2;
    int priceDecimals = 4;
    bool costPerWarehouse = true;
    bool allowNegativeStock = true;
    QString program = QStringLiteral("TRV5000PRO");
};

// Where the shipped enciphered creation script lies: $KX_DATA_DIR/ini, else the data folder beside the
// program, else the build tree's data folder.
QString defaultCreationScriptPath();

class AccountSetCreator {
public:
    // Reads and deciphers the script at once: a missing or damaged script fails here, before anything
    // exists on the server.
    AccountSetCreator(const ServerAdmin& admin, const QString& scriptPath = defaultCreationScriptPath());
    AccountSetCreator(const ServerAdmin& admin, CreationScript script);

    // Creates the database, runs the script and writes the ACCINFO row and the custom captions, all of it
    // in one transaction. On any failure the database this call created is dropped again and the error
    // is thrown on; nothing half created is left behind. Returns the link to the new account set.
    LinkString create(const NewAccountSet& a) const;

    // Runs the script and the settings row on an existing empty database (the tests' fixture uses this).
    static void populate(Connection& c, const CreationScript& script, const NewAccountSet& a);

private:
    const ServerAdmin& m_admin;
    CreationScript m_script;
};

} // namespace kx
