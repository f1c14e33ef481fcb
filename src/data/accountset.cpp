/*
 * Finds the enciphered creation script and builds a new account set from it. The creator reads the
 * script once, at construction, and holds the admin by reference. `create` then makes the database
 * on the server, opens it and hands it to `populate`. `populate` runs the script and writes the
 * settings inside one transaction. If anything fails after the database exists, the database is
 * dropped again.
 */
#include "data/accountset.h"
#include "kxpaths.h"

#include "data/connection.h"
#include "data/scriptcipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kx {

QString defaultCreationScriptPath()
{
    // All three places look for the same relative path, under a different root each.
    const QString rel = QStringLiteral("ini/EncryptTRV5000.sql");
    const QString env = qEnvironmentVariable("KX_DATA_DIR");
    // The variable wins even when the file is not there; the failure then surfaces when the script
    // is read.
    if (!env.isEmpty())
        return QDir(env).filePath(rel);
    // `applicationDirPath` needs a running application object; without one the search goes
    // straight to the build tree.
    if (QCoreApplication::instance()) {
        const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/") + rel);
        if (QFileInfo::exists(beside))
            return beside;
    }
    // Returned unchecked: a missing file fails at `readFile` in the constructor.
    return QDir(QStringLiteral(KX_BUILD_DATA_DIR)).filePath(rel);
}

AccountSetCreator::AccountSetCreator(const ServerAdmin& admin, const QString& scriptPath)
    : m_admin(admin)
{
    const ScriptCipher cipher;
    m_script = CreationScript::readFile(scriptPath, &cipher);
}

AccountSetCreator::AccountSetCreator(const ServerAdmin& admin, CreationScript script)
    : m_admin(admin), m_script(std::move(script))
{
}

void AccountSetCreator::populate(Connection& c, const CreationScript& script, const NewAccountSet& a)
{
    // On a connection already inside a transaction this becomes a savepoint. If any step throws
    // before `commit`, the destructor undoes the script as well as the row.
    Transaction tx(c);
    script.run(c);
    // Typed text goes in as bound values: a company called "O'Brien" must not break the statement.
    c.exec(QStringLiteral("INSERT INTO ACCINFO (GUID,DANWEINAME,BANK,STATUS,ADDRESSPHONE,STOREHSFS,YYYYMMFS,"
                          "YYYYMMFSDATE,NEGCLOSEOFF,JISUANAPRICE,PROGRAM,XS_TAXRATE,CG_TAXRATE,version,PRINTCOUNT,"
                          "QTYXiaoShu,PRICEXiaoShu) VALUES ('0001',?,' ',0,?,?,1,25,?,0,?,0,0,?,10,?,?)"),
           {a.companyName, a.addressPhone, a.costPerWarehouse ? 1 : 0, a.allowNegativeStock ? 1 : 0, a.program,
            QString::fromLatin1(kAccountSetSchemaVersion), a.qtyDecimals, a.priceDecimals});
    c.exec(QStringLiteral("UPDATE ACCINFO SET oldcode='自定义项目一(货品)',factory='自定义项目二(货品)',"
                          "makearea='自定义项目三(货品)'"));
    tx.commit();
}

LinkString AccountSetCreator::create(const NewAccountSet& a) const
{
    // The trimmed code names both the database made and the one linked to, so " abc" and "abc" are
    // the same set.
    const QString code = a.code.trimmed();
    m_admin.create(code);
    const LinkString link = m_admin.linkTo(code);
    try {
        auto c = Connection::open(link);
        populate(*c, m_script, a);
        c->close();
    } catch (...) {
        // A failing drop is swallowed so that the bare `throw` below still rethrows the creation
        // error.
        try {
            m_admin.drop(code);
        } catch (...) {
            // Deliberate: the creation error rethrown below is the one to report.
        }
        throw;
    }
    return link;
}

} // namespace kx
