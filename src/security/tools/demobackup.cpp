// Build step: makes the demo account set from the creation script, the sample base data and a year of
// generated business, and writes it as the shipped backup.
// Usage: kx_demobackup OUT.kx CREATION_SCRIPT SEED_SQL [YYYYMM [BILLS_PER_MONTH [SEED]]]
// YYYYMM is the set's current period (default: the month of SOURCE_DATE_EPOCH, else of today); the
// bills per month make the large variant the benchmarks use.
#include "data/accountset.h"
#include "security/registry.h"
#include "server/demodata.h"
#include "server/server.h"
#include "support/errors.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4 || args.size() > 7) {
        std::fprintf(stderr, "usage: kx_demobackup OUT.kx CREATION_SCRIPT SEED_SQL [YYYYMM [BILLS_PER_MONTH [SEED]]]\n");
        return 2;
    }
    kx::server::DemoPlan plan;
    const QByteArray epoch = qgetenv("SOURCE_DATE_EPOCH");
    plan.buildMonth = epoch.isEmpty() ? QDate::currentDate() : QDateTime::fromSecsSinceEpoch(epoch.toLongLong(), Qt::UTC).date();
    if (args.size() > 4)
        plan.buildMonth = QDate::fromString(args[4] + QStringLiteral("01"), QStringLiteral("yyyyMMdd"));
    if (args.size() > 5)
        plan.billsPerMonth = args[5].toInt();
    if (args.size() > 6)
        plan.seed = args[6].toUInt();
    if (!plan.buildMonth.isValid() || plan.billsPerMonth < 1) {
        std::fprintf(stderr, "kx_demobackup: the period is YYYYMM and the bills per month a positive number\n");
        return 2;
    }
    kx::server::registerServerProcedures();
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
        const kx::server::DemoSummary sum = kx::server::generateDemo(*c, plan);
        std::printf("demo account set: %d bills, %d lines, period %s\n", sum.bills, sum.lines,
                    plan.buildMonth.toString(QStringLiteral("yyyyMM")).toUtf8().constData());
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
