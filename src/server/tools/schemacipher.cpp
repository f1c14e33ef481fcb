// Build step: enciphers the plain schema source (schema/*.sql, applied in name order) into the shipped
// creation script.   kx_schemacipher OUTPUT INPUT.sql...
#include "data/creationscript.h"
#include "data/scriptcipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: kx_schemacipher OUTPUT INPUT.sql...\n");
        return 2;
    }
    const QString output = args.takeFirst();
    std::sort(args.begin(), args.end(),
              [](const QString& a, const QString& b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    try {
        kx::CreationScript all;
        for (const QString& in : args) {
            try {
                const kx::CreationScript part = kx::CreationScript::readFile(in, nullptr);
                // Each file says what its tables hold, so that none takes the kind of the file before it
                // (the business-data reset empties the tables of "-- data: business").
                for (const auto& [table, kind] : part.tableKinds())
                    if (kind.isEmpty()) {
                        std::fprintf(stderr, "%s: no \"-- data:\" line before CREATE TABLE %s\n", qPrintable(in), qPrintable(table));
                        return 1;
                    }
                all.append(part);
            } catch (const kx::KxError& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(in), e.message().toUtf8().constData());
                return 1;
            }
        }
        QDir().mkpath(QFileInfo(output).absolutePath());
        QSaveFile out(output);
        if (!out.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            return 1;
        }
        const kx::ScriptCipher cipher;
        all.write(out, &cipher);
        if (!out.commit()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(output));
            return 1;
        }
        // Read it back the way the program will, so a broken script never ships.
        const kx::CreationScript back = kx::CreationScript::readFile(output, &cipher);
        if (back.batches().size() != all.batches().size()) {
            std::fprintf(stderr, "%s does not read back\n", qPrintable(output));
            return 1;
        }
    } catch (const kx::KxError& e) {
        std::fprintf(stderr, "%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}
