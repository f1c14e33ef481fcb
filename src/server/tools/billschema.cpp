/*
 * Builds the schema scripts for the bill kinds. First the rows file's "kind" table is completed
 * from the program's bill kinds. Then each SQL file is expanded in file-name order by one
 * Expander, whose field callback billField derives quoted column lists and trigger tests from the
 * MASTER, LINE, POSTED_MASTER, POSTED_LINE and ALSO fields. The guarded fields look up a table's
 * CREATE TABLE in the expander's written text, so that table must be made before a template asks
 * for it. checkScript then checks a built CreationScript for marker placement and table kinds.
 */
#include "billschema.h"

#include "data/billkinds.h"
#include "support/errors.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace kx::schema {

namespace {

// Throws rather than answering empty, so a template naming a field the current row lacks stops the
// build instead of expanding to nothing.
QString need(const Expander& e, const QString& name)
{
    const std::optional<QString> v = e.field(name);
    if (!v)
        throw KxError(QStringLiteral("no field %1 here").arg(name));
    return *v;
}

// Repeated or trailing spaces give no empty words, so "QTY  PRICE " yields two words.
QStringList wordsOf(const Expander& e, const QString& name)
{
    return need(e, name).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// The columns of a table as the script made it before: the first word of each line of its CREATE TABLE
// but for comments and constraints.
QStringList columnsOf(const QString& table, const QString& written)
{
    // The match must start a line and the opening parenthesis must end it; the column block then
    // runs to the next line that begins with a closing parenthesis.
    const QRegularExpression create(QStringLiteral("^CREATE TABLE %1 \\(\\n").arg(QRegularExpression::escape(table)),
                                    QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = create.match(written);
    if (!m.hasMatch())
        throw KxError(QStringLiteral("the script makes no table %1 before here").arg(table));
    const qsizetype end = written.indexOf(QLatin1String("\n)"), m.capturedEnd());
    QStringList out;
    static const QRegularExpression constraint(QStringLiteral("^(--|PRIMARY |FOREIGN |UNIQUE|CHECK|CONSTRAINT )"));
    for (const QString& line : written.mid(m.capturedEnd(), end - m.capturedEnd()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        // Each kept line gives its first space-separated word, so "QTY REAL NOT NULL," gives QTY.
        if (!t.isEmpty() && !constraint.match(t).hasMatch())
            out << t.section(QLatin1Char(' '), 0, 0);
    }
    return out;
}

// Keeps the table's columns not named in mayChange, compared ignoring case, in CREATE TABLE order.
QStringList guarded(const QString& table, const QStringList& mayChange, const Expander& e)
{
    QStringList out;
    for (const QString& c : columnsOf(table, e.written()))
        if (!mayChange.contains(c, Qt::CaseInsensitive))
            out << c;
    return out;
}

// Columns A and B give "NEW.A IS NOT OLD.A OR NEW.B IS NOT OLD.B". IS NOT counts NULL against NULL
// as unchanged and NULL against a value as a change. An empty list gives an empty string.
QString changedTests(const QStringList& columns)
{
    QStringList tests;
    for (const QString& c : columns)
        tests << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(c);
    return tests.join(QLatin1String(" OR "));
}

// Words are lowercased before quoting: "QTY Price" with "," gives 'qty','price'.
QString quoted(const QStringList& words, const QString& separator)
{
    QStringList out;
    for (const QString& w : words)
        out << QLatin1Char('\'') + w.toLower() + QLatin1Char('\'');
    return out.join(separator);
}

} // namespace

// Each row's key prefixed with STORE must be the stem of a bill kind, and the row then gets that
// kind's MASTER, LINE and TYPE. The second pass requires every bill kind to have a row, so a kind
// without a row and a row without a kind both throw.
void completeBillKinds(Rows& rows)
{
    QList<Row>* kinds = rows.table(QStringLiteral("kind"));
    if (!kinds)
        throw KxError(QStringLiteral("the rows file has no table \"kind\""));
    QList<const BillKind*> seen;
    for (Row& row : *kinds) {
        const QString stem = QStringLiteral("STORE") + row.key();
        const auto k = std::find_if(billKinds().begin(), billKinds().end(),
                                    [&](const BillKind& b) { return stem == QLatin1String(b.stem); });
        if (k == billKinds().end())
            throw KxError(QStringLiteral("kind %1: the program has no bill kind of stem %2").arg(row.key(), stem));
        seen << &*k;
        row.set(QStringLiteral("MASTER"), k->masterTable());
        row.set(QStringLiteral("LINE"), k->detailTable());
        row.set(QStringLiteral("TYPE"), QString::number(k->billType));
    }
    for (const BillKind& k : billKinds())
        if (!seen.contains(&k))
            throw KxError(QStringLiteral("the bill kind %1 (%2) has no row in the table \"kind\"")
                              .arg(QString::fromUtf8(k.name), QLatin1String(k.stem)));
}

std::optional<QString> billField(const QString& name, const Expander& e)
{
    if (name == QLatin1String("POSTED_MASTER_ARRAY"))
        return quoted(wordsOf(e, QStringLiteral("POSTED_MASTER")), QStringLiteral(","));
    if (name == QLatin1String("POSTED_LINE_ARRAY"))
        return quoted(wordsOf(e, QStringLiteral("POSTED_LINE")), QStringLiteral(","));
    if (name == QLatin1String("GUARD_ARGS"))
        return quoted(wordsOf(e, QStringLiteral("MASTER")) + wordsOf(e, QStringLiteral("ALSO")), QStringLiteral(", "));
    // Line columns are guarded unless they are posted or listed in ALSO; master columns below are
    // guarded unless posted.
    if (name == QLatin1String("GUARDED_LINE") || name == QLatin1String("GUARDED_LINE_CHANGED")) {
        const QStringList columns = guarded(need(e, QStringLiteral("LINE")),
                                            wordsOf(e, QStringLiteral("POSTED_LINE")) + wordsOf(e, QStringLiteral("ALSO")), e);
        return name == QLatin1String("GUARDED_LINE") ? columns.join(QLatin1String(", ")) : changedTests(columns);
    }
    if (name == QLatin1String("GUARDED_MASTER_CHANGED"))
        return changedTests(guarded(need(e, QStringLiteral("MASTER")), wordsOf(e, QStringLiteral("POSTED_MASTER")), e));
    // Any other field name is left to the expander by answering nullopt.
    return std::nullopt;
}

QList<QPair<QString, QString>> writeSchema(const QString& rowsFile, QStringList sqlFiles)
{
    Rows rows = Rows::readFile(rowsFile);
    completeBillKinds(rows);
    // Only file names are compared, so the directories do not affect the order. This order decides
    // which tables earlier files have already made for the guarded fields.
    std::sort(sqlFiles.begin(), sqlFiles.end(),
              [](const QString& a, const QString& b) { return QFileInfo(a).fileName() < QFileInfo(b).fileName(); });
    Expander expander(rows, billField);
    QList<QPair<QString, QString>> out;
    for (const QString& path : std::as_const(sqlFiles)) {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw KxError(QStringLiteral("cannot read %1").arg(path));
        out.append({path, expander.expand(QString::fromUtf8(f.readAll()), path)});
    }
    return out;
}

void checkScript(const CreationScript& script)
{
    for (const ScriptBatch& b : script.batches()) {
        // The batch is trimmed before splitting, so leading blank lines do not push a marker off
        // its first line.
        const QStringList lines = b.sql.trimmed().split(QLatin1Char('\n'));
        for (int i = 1; i < lines.size(); ++i)
            if (CreationScript::isEngineMarker(lines[i]))
                throw KxError(QStringLiteral("an engine marker below the first line of its batch, which starts: %1").arg(lines.first()));
    }
    // Every table needs a kind, taken from a "-- data:" line before its CREATE TABLE.
    for (const auto& [table, kind] : script.tableKinds())
        if (kind.isEmpty())
            throw KxError(QStringLiteral("no \"-- data:\" line before CREATE TABLE %1").arg(table));
}

} // namespace kx::schema
