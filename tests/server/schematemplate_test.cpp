// The schema source's templates: what a template writes for the rows of the rows file, the fields the bill
// kinds derive, and the messages that stop the build at a template or rows file it cannot read.
#include "server/tools/billschema.h"
#include "support/errors.h"

#include <gtest/gtest.h>

using namespace kx;
using namespace kx::schema;

namespace {

// Each "NAME: value" line gives a field of its own, such as GREETING. A line ending in ":" starts
// a table. Its first indented line is the header, and the first column is each row's key. The HAS
// column lists the words that "with" and "without" test. A "-" counts as no value, so "{each kind
// with PARTY}" picks AA and CC but not BB.
const QString kRows = QStringLiteral(
    "# a note\n"
    "GREETING: hello there\n"
    "kind:\n"
    "  KIND  PARTY   HAS\n"
    "  AA    VENDOR  goods total\n"
    "  BB    -       goods return total\n"
    "  CC    CLIENT  settlement\n"
    "side:\n"
    "  SIDE   OUT  RETURN\n"
    "  sales  AA   BB\n");

// The rows are read under the name "rows.txt" and the template under "t.sql", so error messages
// carry those names. derived is empty unless a test passes billField.
QString write(const QString& rows, const QString& text, Expander::Derived derived = {})
{
    const Rows r = Rows::parse(rows, QStringLiteral("rows.txt"));
    Expander e(r, std::move(derived));
    return e.expand(text, QStringLiteral("t.sql"));
}

} // namespace

TEST(SchemaTemplate, WritesTextForTheRowsItPicks)
{
    // A null written means the expansion must throw KxError. Some worked cases: {kind} is the key
    // in lower case, "AA" giving "aa". "with total" picks AA and BB, and "{if not first}" puts ",
    // " only between them. "{if last}" adds "." after CC alone. In the side case, {OUT.PARTY}
    // follows OUT's value AA into the kind table and gives VENDOR. "{each of OUT RETURN CC}" walks
    // AA, BB and CC while the outer {SIDE} stays visible. "{{" writes a bare "{". "{if first}"
    // outside any "each" throws.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"{each kind}{KIND} {kind};{end}", "AA aa;BB bb;CC cc;"},
        {"{each kind with goods without return}{KIND}{end}", "AA"},
        {"{each kind with PARTY}{KIND}={PARTY} {end}", "AA=VENDOR CC=CLIENT "},
        {"{each kind with total}{if not first}, {end}'{kind}'{end}", "'aa', 'bb'"},
        {"{each kind}{if return}-{else}+{end}{if last}.{end}{end}", "+-+."},
        {"{each side}{OUT.PARTY} {each of OUT RETURN CC}{KIND}/{SIDE} {end}{end}", "VENDOR AA/sales BB/sales CC/sales "},
        {"{GREETING} {{x}", "hello there {x}"},
        // A line of tags alone leaves no line behind; a note is written nowhere.
        {"a\n{-- a note}\n{each kind with settlement}\n  {KIND}\n{end}\nb", "a\n  CC\nb"},
        {"x {if first}y{end}", nullptr},
    };
    // Each case is labelled with its template text, so a failure names the case.
    for (const auto& c : cases) {
        if (!c.written) {
            EXPECT_THROW(write(kRows, QString::fromUtf8(c.text)), KxError) << c.text;
            continue;
        }
        EXPECT_EQ(write(kRows, QString::fromUtf8(c.text)), QString::fromUtf8(c.written)) << c.text;
    }
}

TEST(SchemaTemplate, NamesTheFileAndLineOfWhatItCannotRead)
{
    const struct {
        const char* rows;
        const char* text;
        const char* message;
    } cases[] = {
        {nullptr, "a\n{each kind}{NOPE}{end}", "t.sql:2: no field NOPE here"},
        {nullptr, "{each kind}\nx", "t.sql:1: {each kind} without its {end}"},
        {nullptr, "x\n{end}", "t.sql:2: \"end\" of nothing"},
        {nullptr, "{else}", "t.sql:1: \"else\" outside an \"if\""},
        {nullptr, "{each kinds}{end}", "t.sql:1: no table kinds in the rows file"},
        {nullptr, "{each kind goods}{end}", "where \"with\" or \"without\" was expected"},
        {nullptr, "{each of ZZ}{end}", "t.sql:1: no row of key ZZ"},
        {nullptr, "{each kind}{if goods total}{end}{end}", "\"if\" takes one word"},
        {nullptr, "\n\n{KIND", "t.sql:3: a \"{\" without its \"}\""},
        {nullptr, "{a b}", "no such tag: {a b}"},
        {"kind:\n  KIND  HAS\n  AA\n", "", "rows.txt:3: 1 fields where the header names 2"},
        {"kind:\n  KIND  HAS\n  AA  x\n  AA  y\n", "", "rows.txt:4: a second row of key AA"},
        {"  KIND  HAS\n", "", "rows.txt:1: a row before any \"table:\" line"},
    };
    for (const auto& c : cases) {
        try {
            // If write returns normally, the case fails. Messages are matched by containment, so
            // some cases check only the part after the file and line.
            write(c.rows ? QString::fromUtf8(c.rows) : kRows, QString::fromUtf8(c.text));
            ADD_FAILURE() << c.text << ": written";
        } catch (const KxError& e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.what();
        }
    }
}

TEST(SchemaTemplate, GuardsKeepEveryColumnButWhatPostingWrites)
{
    // POSTED_MASTER and POSTED_LINE name the columns that posting writes; they are matched to the
    // script's columns whatever the case, so FlagPost matches FLAGPOST. The GUARD_ARGS value is
    // the lower-cased master table plus ALSO: "'tm'" for AA and "'tm', 'amt'" for BB. The
    // GUARDED_LINE value is TD's columns without APRICE and without ALSO: BILLID, AMT, TaxPrice
    // for AA, and BILLID, TaxPrice for BB. The CHANGED fields join "NEW.c IS NOT OLD.c" with OR.
    // TM keeps only BILLID, because the note line and the two posted columns drop out.
    const QString rows = QStringLiteral(
        "POSTED_MASTER: SUMAMT FlagPost\n"
        "POSTED_LINE: APRICE\n"
        "kind:\n"
        "  KIND  MASTER  LINE  ALSO  HAS\n"
        "  AA    TM      TD    -     guard\n"
        "  BB    TM      TD    AMT   guard\n");
    const QString text = QStringLiteral(
        "CREATE TABLE TM (\n  BILLID VARCHAR(30) NOT NULL PRIMARY KEY,\n  SUMAMT DOUBLE PRECISION,\n"
        "  -- a note\n  FLAGPOST SMALLINT\n)\n"
        "CREATE TABLE TD (\n  BILLID VARCHAR(30) NOT NULL,\n  AMT DOUBLE PRECISION,\n  APRICE DOUBLE PRECISION,\n"
        "  TaxPrice DOUBLE PRECISION,\n  PRIMARY KEY (BILLID)\n)\n"
        "{each kind}{GUARD_ARGS} | {GUARDED_LINE} | {GUARDED_LINE_CHANGED} | {GUARDED_MASTER_CHANGED}\n{end}"
        "ARRAY[{POSTED_MASTER_ARRAY}] ARRAY[{POSTED_LINE_ARRAY}]");
    // The result is checked with endsWith because the CREATE TABLE text is written first.
    const QString written = write(rows, text, billField);
    EXPECT_TRUE(written.endsWith(QStringLiteral(
        "'tm' | BILLID, AMT, TaxPrice | NEW.BILLID IS NOT OLD.BILLID OR NEW.AMT IS NOT OLD.AMT OR NEW.TaxPrice IS NOT OLD.TaxPrice"
        " | NEW.BILLID IS NOT OLD.BILLID\n"
        "'tm', 'amt' | BILLID, TaxPrice | NEW.BILLID IS NOT OLD.BILLID OR NEW.TaxPrice IS NOT OLD.TaxPrice"
        " | NEW.BILLID IS NOT OLD.BILLID\n"
        "ARRAY['sumamt','flagpost'] ARRAY['aprice']")))
        << written.toStdString();
    try {
        write(rows, QStringLiteral("\n{each kind}{GUARDED_LINE}{end}"), billField);
        ADD_FAILURE() << "a guard of a table the script has not made";
    } catch (const KxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("t.sql:2: the script makes no table TD before here"));
    }
}

TEST(SchemaTemplate, EveryBillKindOfTheProgramHasItsRow)
{
    // A table holding CGRK alone must fail, because every other bill kind lacks its row. An
    // unknown key such as XXYY must fail as well.
    Rows rows = Rows::parse(QStringLiteral("kind:\n  KIND  HAS\n  CGRK  goods\n"), QStringLiteral("rows.txt"));
    try {
        completeBillKinds(rows);
        ADD_FAILURE() << "a rows file without most kinds";
    } catch (const KxError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("has no row in the table \"kind\""))) << e.what();
    }
    rows = Rows::parse(QStringLiteral("kind:\n  KIND  HAS\n  XXYY  goods\n"), QStringLiteral("rows.txt"));
    EXPECT_THROW(completeBillKinds(rows), KxError);

    // The real rows file passes, and completion fills in CGRK's MASTER, LINE and TYPE, which that
    // file does not write.
    rows = Rows::readFile(QStringLiteral(KX_SCHEMA_ROWS));
    completeBillKinds(rows);
    const Row* receipt = rows.byKey(QStringLiteral("CGRK"));
    ASSERT_NE(receipt, nullptr);
    EXPECT_EQ(receipt->value(QStringLiteral("MASTER")), QStringLiteral("STORECGRKM"));
    EXPECT_EQ(receipt->value(QStringLiteral("LINE")), QStringLiteral("STORECGRKD"));
    EXPECT_EQ(receipt->value(QStringLiteral("TYPE")), QStringLiteral("1"));
}

TEST(SchemaTemplate, TheBuildRefusesAScriptTheProgramWouldRunOtherwise)
{
    const struct {
        const char* text;
        // Batches end at "----------ENDFLAG". The engine marker must open its batch, though a
        // leading empty line is allowed. A CREATE TABLE needs a "-- data:" line before it in its
        // batch.
        const char* refused;   // nullptr: accepted
    } cases[] = {
        {"-- engine: postgres\nCREATE SEQUENCE S\n----------ENDFLAG\n", nullptr},
        {"\n-- engine: sqlite\n-- a note\nCREATE INDEX I ON T (A)\n----------ENDFLAG\n", nullptr},
        // Under a comment the marker would be read as a comment: the batch would run on both engines.
        {"-- a note\n-- engine: postgres\nCREATE SEQUENCE S\n----------ENDFLAG\n", "an engine marker below the first line"},
        {"-- data: settings\nCREATE TABLE T (A INTEGER)\n----------ENDFLAG\n", nullptr},
        {"CREATE TABLE T (A INTEGER)\n----------ENDFLAG\n", "no \"-- data:\" line before CREATE TABLE T"},
    };
    for (const auto& c : cases) {
        const CreationScript script = CreationScript::fromLines(QString::fromUtf8(c.text).split(QLatin1Char('\n')));
        if (!c.refused) {
            EXPECT_NO_THROW(checkScript(script)) << c.text;
            continue;
        }
        try {
            checkScript(script);
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const KxError& e) {
            // The refusal is matched by containment, so only the quoted part of the message is
            // fixed.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.refused))) << e.what();
        }
    }
}
