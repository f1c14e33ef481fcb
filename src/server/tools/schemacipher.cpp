// Build step: writes the schema source (schema/*.sql, applied in name order, their templates written out for
// the rows of the rows file) into the shipped creation script, enciphered, and the same text plain beside it.
//   kx_schemacipher OUTPUT PLAIN ROWS INPUT.sql...
#include "billschema.h"

#include "data/creationscript.h"
#include "data/scriptcipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <functional>

namespace {

bool save(const QString& path, const std::function<void(QIODevice&)>& write)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    write(out);
    if (!out.commit()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: kx_schemacipher OUTPUT PLAIN ROWS INPUT.sql...\n");
        return 2;
    }
    const QString output = args.takeFirst();
    const QString plain = args.takeFirst();
    const QString rows = args.takeFirst();
    try {
        kx::CreationScript all;
        QString text;
        for (const auto& [file, written] : kx::schema::writeSchema(rows, args)) {
            try {
                const kx::CreationScript script = kx::CreationScript::fromLines(written.split(QLatin1Char('\n')));
                kx::schema::checkScript(script);
                all.append(script);
            } catch (const kx::KxError& e) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(file), e.message().toUtf8().constData());
                return 1;
            }
            text += written;
        }
        const kx::ScriptCipher cipher;
        if (!save(output, [&](QIODevice& out) { all.write(out, &cipher); })
            || !save(plain, [&](QIODevice& out) { out.write(text.toUtf8()); }))
            return 1;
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
