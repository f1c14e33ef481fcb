// One password hash as login makes it, and one check of a password at login, each as a ratio to the plain
// PBKDF2-HMAC-SHA256 call with the same work factor (bound: 1.2 times: the hash is that call plus a salt and
// a text form). The absolute time is printed too, so that logging in stays quick as the work factor rises.
// Exit code 1 when a figure is over its bound or a check fails.
//   bench_passwordhash [hashes]
#include "benchengines.h"
#include "security/passwordoption.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <nettle/pbkdf2.h>

#include <cstdio>
#include <cstdlib>

using kx::TPassWordOption;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 5;
    const int iterations = TPassWordOption::currentIterations();
    const QByteArray key("secret-123");
    const QByteArray salt(16, 'x');
    QByteArray out(32, '\0');
    TPassWordOption::hashPassword(QStringLiteral("warm-up"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        pbkdf2_hmac_sha256(size_t(key.size()), reinterpret_cast<const uint8_t*>(key.constData()), unsigned(iterations),
                           size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), size_t(out.size()),
                           reinterpret_cast<uint8_t*>(out.data()));
    const double raw = double(t.nsecsElapsed()) / 1e6 / n;
    t.restart();
    QString stored;
    for (int i = 0; i < n; ++i)
        stored = TPassWordOption::hashPassword(QStringLiteral("secret-123"));
    const double hash = double(t.nsecsElapsed()) / 1e6 / n;
    t.restart();
    bool ok = true;
    for (int i = 0; i < n; ++i)
        ok = ok && TPassWordOption::matches(stored, QStringLiteral("secret-123"));
    const double verify = double(t.nsecsElapsed()) / 1e6 / n;
    const QByteArray what = QStringLiteral("password hash, %1 rounds").arg(iterations).toUtf8();
    int over = kx::bench::report("-", what.constData(), hash, raw, 1.2);
    over += kx::bench::report("-", "login check of a stored hash", verify, raw, 1.2);
    if (!ok)
        std::printf("the stored hash does not match its password\n");
    return ok && over == 0 ? 0 : 1;
}
