#include "accountset.h"

#include "data/scriptcipher.h"
#include "server/server.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>

namespace kx::test {

namespace {

QByteArray scriptDigest()
{
    static const QByteArray digest = [] {
        QFile f(defaultCreationScriptPath());
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("none");
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex().left(12);
    }();
    return digest;
}

// PostgreSQL: the schema is built once per server and script version into a template database, and every
// test copies it, which is much faster than running the script each time. Test programs run in parallel,
// so the template is built under a private name and renamed into place; the loser of a race drops its own.
QString postgresTemplate(const CreationScript& script, const NewAccountSet& settings)
{
    static QString name;
    if (!name.isEmpty())
        return name;
    const QString tpl = QStringLiteral("kxtpl_%1").arg(QString::fromLatin1(scriptDigest()));
    const ServerAdmin admin(postgresServerLink());
    if (!admin.exists(tpl)) {
        const QString own = QStringLiteral("%1_b%2").arg(tpl).arg(QCoreApplication::applicationPid());
        if (admin.exists(own))
            admin.drop(own);
        admin.create(own);
        {
            auto c = Connection::open(admin.linkTo(own));
            AccountSetCreator::populate(*c, script, settings);
        }
        try {
            auto c = Connection::open(postgresServerLink());
            c->exec(QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(own, tpl));
        } catch (const DbError&) {
            admin.drop(own);
            if (!admin.exists(tpl))
                throw;
        }
    }
    name = tpl;
    return name;
}

} // namespace

NewAccountSet AccountSetTest::fixtureSettings()
{
    NewAccountSet a;
    a.code = QStringLiteral("kxtest");
    a.companyName = QStringLiteral("测试公司");
    a.addressPhone = QStringLiteral("测试地址 010-12345678");
    return a;
}

const CreationScript& AccountSetTest::creationScript()
{
    static const CreationScript script = [] {
        const ScriptCipher cipher;
        return CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    }();
    return script;
}

void AccountSetTest::SetUp()
{
    server::registerServerProcedures();
    if (GetParam() == Engine::Sqlite) {
        EngineTest::SetUp();
        AccountSetCreator::populate(db(), creationScript(), fixtureSettings());
        return;
    }
    m_scratch = std::make_unique<ScratchDatabase>(GetParam(), QStringLiteral("kxt"),
                                                  postgresTemplate(creationScript(), fixtureSettings()));
    m_conn = m_scratch->connect();
}

} // namespace kx::test
