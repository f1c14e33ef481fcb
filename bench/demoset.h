#pragma once
// The demo account set at a given size as a benchmark fixture: made once by the demo generator and kept
// as a backup in the benchmark cache outside the source tree ($KX_BENCH_CACHE, else the user's cache
// folder's kx-bench), named by the generator's version, a digest of the tables and triggers the creation
// script makes and of the seed data, and its size. A later run finds it there and makes nothing; a
// generator, table, trigger or seed that changed gives another name, so a stale set is never taken for a
// current one. Indexes and views are left out of the digest: the set's rows do not depend on them, and a
// restore builds them from the current script, so a new index does not mean making a big set again.
#include "data/accountset.h"
#include "data/connection.h"
#include "data/kxbackup.h"
#include "data/scriptcipher.h"
#include "data/serveradmin.h"
#include "server/demodata.h"
#include "support/errors.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace kx::bench {

// The month the fixture sets are built in, so that every size has the same calendar.
inline QDate demoSetMonth() { return QDate(2026, 12, 1); }

inline QString benchCacheFolder()
{
    const QString env = qEnvironmentVariable("KX_BENCH_CACHE");
    const QString dir = !env.isEmpty() ? env
                                       : QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                                             + QStringLiteral("/kx-bench");
    QDir().mkpath(dir);
    return dir;
}

inline QString demoSetPath(const QString& scriptPath, const QString& seedPath, int billsPerMonth)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    {
        QFile f(seedPath);
        if (!f.open(QIODevice::ReadOnly))
            throw KxError(QStringLiteral("cannot read ") + seedPath);
        h.addData(f.readAll());
    }
    {
        // The tables and triggers as the script makes them on the embedded engine.
        QTemporaryDir dir;
        const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
        NewAccountSet a;
        a.code = QStringLiteral("KXDIGEST");
        a.companyName = QStringLiteral("digest");
        auto c = Connection::open(AccountSetCreator(admin, scriptPath).create(a));
        for (const auto& r : c->query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'trigger') "
                                                    "AND sql IS NOT NULL ORDER BY type, name"))
                 .rows)
            for (const QVariant& v : r)
                h.addData(v.toString().toUtf8() + '\n');
        c->close();
    }
    return QStringLiteral("%1/demo-g%2-%3-%4.kx")
        .arg(benchCacheFolder())
        .arg(server::kDemoGeneratorVersion)
        .arg(QString::fromLatin1(h.result().toHex().left(10)))
        .arg(billsPerMonth);
}

// The cached set's backup, made first when it is not there (into a file beside it, renamed when whole).
inline QString cachedDemoSet(const QString& scriptPath, const QString& seedPath, int billsPerMonth)
{
    const QString path = demoSetPath(scriptPath, seedPath, billsPerMonth);
    if (QFile::exists(path))
        return path;
    std::printf("making the demo set of %d bills a month into %s\n", billsPerMonth, qPrintable(path));
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    QTemporaryDir dir;
    const ServerAdmin admin(LinkString::sqlite(dir.path(), QStringLiteral("master")));
    NewAccountSet a;
    a.code = QStringLiteral("TRV5000PRODEMO");
    a.companyName = QStringLiteral("TRV5000PRO演示帐套");
    const AccountSetCreator creator(admin, scriptPath);
    auto c = Connection::open(creator.create(a));
    QFile seed(seedPath);
    if (!seed.open(QIODevice::ReadOnly | QIODevice::Text))
        throw KxError(QStringLiteral("cannot read ") + seedPath);
    QTextStream in(&seed);
    in.setEncoding(QStringConverter::Utf8);
    {
        Transaction t(*c);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (!line.isEmpty() && !line.startsWith(QLatin1String("--")))
                c->exec(line);
        }
        t.commit();
    }
    server::DemoPlan plan;
    plan.buildMonth = demoSetMonth();
    plan.billsPerMonth = billsPerMonth;
    const server::DemoSummary sum = server::generateDemo(*c, plan);
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    KxBackup::write(*c, part, a.program);
    c->close();
    QFile::remove(path);
    if (!QFile::rename(part, path))
        throw KxError(QStringLiteral("cannot write ") + path);
    std::printf("made %d bills, %d lines in %.1f min\n", sum.bills, sum.lines, double(timer.elapsed()) / 60000.0);
    std::fflush(stdout);
    return path;
}

} // namespace kx::bench
