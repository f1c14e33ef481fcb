// Build step: makes the demo account set from the creation script and the sample base data, and writes
// it as the shipped backup.  Usage: kx_demobackup OUT.kx CREATION_SCRIPT SEED_SQL
#include "data/accountset.h"
#include "security/registry.h"
#include "support/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: kx_demobackup OUT.kx CREATION_SCRIPT SEED_SQL\n");
        return 2;
    }
    try {
        QTemporaryDir dir;
        const kx::ServerAdmin admin(kx::LinkString::sqlite(dir.path(), QStringLiteral("master")));
        kx::NewAccountSet a;
        a.code = QStringLiteral("TRV5000PRODEMO");
        a.companyName = QStringLiteral("TRV5000PRO演示帐套");
        a.addressPhone = QStringLiteral("广州市天河区演示路1号 020-12345678");
        const kx::AccountSetCreator creator(admin, args[2]);
        const kx::LinkString link = creator.create(a);
        auto c = kx::Connection::open(link);
        QFile seed(args[3]);
        if (!seed.open(QIODevice::ReadOnly | QIODevice::Text))
            throw kx::KxError(QStringLiteral("cannot read %1").arg(args[3]));
        QTextStream in(&seed);
        in.setEncoding(QStringConverter::Utf8);
        kx::Transaction t(*c);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
                c->exec(line);
        }
        t.commit();
        kx::KxBackup::write(*c, args[1], a.program);
    } catch (const kx::KxError& e) {
        std::fprintf(stderr, "kx_demobackup: %s\n", e.message().toUtf8().constData());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kx_demobackup: %s\n", e.what());
        return 1;
    }
    return 0;
}
