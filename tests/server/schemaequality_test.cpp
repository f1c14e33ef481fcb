// The shipped creation script makes the schema of the plain script data/creationscript-expected.txt
// (data/README.txt tells how that is brought up to date): every table, index, view, trigger and function as
// the engine reports it, and the kind of data each table holds. SQLite keeps the statements' texts, which
// the upgrade steps and the benchmarks' cache compare, so they must be the same to the letter; PostgreSQL
// keeps its own rendering of them, compared but for white space.
#include "common/testdb.h"
#include "data/accountset.h"
#include "data/scriptcipher.h"
#include "server/period.h"
#include "server/reportprocs.h"

#include <QMap>

#include <algorithm>

using namespace kx;
using namespace kx::test;

namespace {

using Catalogue = QMap<QString, QString>;

void add(Catalogue& into, Connection& c, const QString& kind, const QString& sql)
{
    for (const QVariantList& r : c.query(sql).rows)
        into.insert(kind + QLatin1Char(' ') + r.value(0).toString(), r.value(1).toString().simplified());
}

// Every object of the schema by kind and name, with its definition. SQLite: the statement as kept, and each
// table's triggers and indexes in the order they were made (triggers of one event run in that order).
// PostgreSQL: columns, constraints and the server's definitions.
Catalogue catalogue(Connection& c)
{
    Catalogue out;
    if (!c.dialect().isPostgres()) {
        for (const QVariantList& r : c.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite%'")).rows)
            out.insert(r.value(0).toString() + QLatin1Char(' ') + r.value(1).toString(), r.value(2).toString());
        add(out, c, QStringLiteral("order of"),
            QStringLiteral("SELECT tbl_name || ' ' || type, group_concat(name, ' ') FROM "
                           "(SELECT tbl_name, type, name FROM sqlite_master WHERE type IN ('trigger', 'index') ORDER BY rowid) "
                           "GROUP BY tbl_name, type"));
        return out;
    }
    const QString ns = QStringLiteral("(SELECT oid FROM pg_namespace WHERE nspname = current_schema())");
    add(out, c, QStringLiteral("column"),
        QStringLiteral("SELECT r.relname || '.' || a.attnum || ' ' || a.attname, format_type(a.atttypid, a.atttypmod) "
                       "|| CASE WHEN a.attnotnull THEN ' NOT NULL' ELSE '' END || COALESCE(' DEFAULT ' || pg_get_expr(d.adbin, d.adrelid), '') "
                       "FROM pg_class r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped "
                       "LEFT JOIN pg_attrdef d ON d.adrelid = r.oid AND d.adnum = a.attnum WHERE r.relkind = 'r' AND r.relnamespace = %1")
            .arg(ns));
    add(out, c, QStringLiteral("constraint"),
        QStringLiteral("SELECT conrelid::regclass || '.' || conname, pg_get_constraintdef(oid) FROM pg_constraint WHERE connamespace = %1").arg(ns));
    add(out, c, QStringLiteral("index"),
        QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema()"));
    add(out, c, QStringLiteral("view"),
        QStringLiteral("SELECT viewname, definition FROM pg_views WHERE schemaname = current_schema()"));
    add(out, c, QStringLiteral("trigger"),
        QStringLiteral("SELECT r.relname || '.' || t.tgname, pg_get_triggerdef(t.oid) FROM pg_trigger t JOIN pg_class r ON r.oid = t.tgrelid "
                       "WHERE NOT t.tgisinternal AND r.relnamespace = %1").arg(ns));
    add(out, c, QStringLiteral("function"),
        QStringLiteral("SELECT proname || '(' || pg_get_function_identity_arguments(oid) || ')', pg_get_functiondef(oid) "
                       "FROM pg_proc WHERE pronamespace = %1 AND prokind = 'f'").arg(ns));
    add(out, c, QStringLiteral("statistics"),
        QStringLiteral("SELECT stxname, pg_get_statisticsobjdef(oid) FROM pg_statistic_ext WHERE stxnamespace = %1").arg(ns));
    add(out, c, QStringLiteral("sequence"),
        QStringLiteral("SELECT sequencename, data_type || ' ' || start_value || ' ' || increment_by FROM pg_sequences "
                       "WHERE schemaname = current_schema()"));
    return out;
}

// What tells a made object from the same one made again: SQLite's row of it, PostgreSQL's object ids and
// the row versions of the functions.
QStringList identities(Connection& c)
{
    const QString sql = c.dialect().isPostgres()
        ? QStringLiteral("SELECT 'trigger ' || tgname || ' ' || oid FROM pg_trigger WHERE NOT tgisinternal "
                         "UNION ALL SELECT 'object ' || relname || ' ' || oid FROM pg_class WHERE relnamespace = "
                         "(SELECT oid FROM pg_namespace WHERE nspname = current_schema()) "
                         "UNION ALL SELECT 'function ' || proname || ' ' || xmin FROM pg_proc WHERE pronamespace = "
                         "(SELECT oid FROM pg_namespace WHERE nspname = current_schema()) ORDER BY 1")
        : QStringLiteral("SELECT type || ' ' || name || ' ' || rowid FROM sqlite_master ORDER BY 1");
    QStringList out;
    for (const QVariantList& r : c.query(sql).rows)
        out << r.value(0).toString();
    return out;
}

QStringList differences(const Catalogue& expected, const Catalogue& made)
{
    QStringList out;
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        if (!made.contains(it.key()))
            out << QStringLiteral("missing: %1").arg(it.key());
        else if (made.value(it.key()) != it.value())
            out << QStringLiteral("%1\n  expected: %2\n  made:     %3").arg(it.key(), it.value(), made.value(it.key()));
    }
    for (auto it = made.begin(); it != made.end(); ++it)
        if (!expected.contains(it.key()))
            out << QStringLiteral("not expected: %1").arg(it.key());
    return out;
}

class SchemaEquality : public ::testing::TestWithParam<Engine> {};

} // namespace

TEST_P(SchemaEquality, TheScriptMakesTheSchemaOfThePlainScriptItReplaced)
{
    const CreationScript expectedScript = CreationScript::readFile(QStringLiteral(KX_EXPECTED_CREATION_SCRIPT), nullptr);
    const ScriptCipher cipher;
    const CreationScript shipped = CreationScript::readFile(defaultCreationScriptPath(), &cipher);
    const ScratchDatabase expectedSet(GetParam(), QStringLiteral("kxeq")), madeSet(GetParam(), QStringLiteral("kxeq"));
    auto expected = expectedSet.connect();
    auto made = madeSet.connect();
    expectedScript.run(*expected);
    shipped.run(*made);

    const Catalogue want = catalogue(*expected);
    EXPECT_GT(std::count_if(want.keyBegin(), want.keyEnd(), [](const QString& k) { return k.startsWith(QLatin1String("trigger ")); }), 60);
    const QStringList diff = differences(want, catalogue(*made));
    EXPECT_TRUE(diff.isEmpty()) << diff.size() << " differences:\n" << diff.join(QLatin1Char('\n')).toStdString();

    // What each table holds, as the business-data reset reads it from the script.
    EXPECT_EQ(shipped.tableKinds(), expectedScript.tableKinds());

    // A set the plain script made is current for the upgrade steps that compare it with the shipped script:
    // they change nothing in it.
    const QStringList before = identities(*expected);
    EXPECT_EQ(server::ensureReportDefinitions(*expected, shipped), 0);
    server::ensureCountLineGuard(*expected, shipped);
    EXPECT_EQ(identities(*expected), before);
}

INSTANTIATE_ENGINES(SchemaEquality);
