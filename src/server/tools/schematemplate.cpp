/*
 * Reads the rows file into tables of rows and single fields, and writes templates out against
 * them. Rows::parse builds the tables. Expander::expand parses one template text into a tree of
 * text, field, each and if nodes, then renders it. Rendering pushes a scope for each row an "each"
 * visits, so a field is looked up in the innermost row first, then the file's single fields, then
 * the Derived callback. What is written accumulates in m_written across expand calls, where a
 * Derived callback can read it through written(). Errors are KxError messages carrying the file
 * and the 1-based line.
 */
#include "schematemplate.h"

#include "support/errors.h"

#include <QFile>
#include <QRegularExpression>

#include <vector>

namespace kx::schema {

// Looks the name up among the header names; a row with fewer values than names gives an empty
// string for the missing ones rather than nullopt.
std::optional<QString> Row::value(const QString& name) const
{
    const qsizetype i = m_names.indexOf(name);
    if (i < 0)
        return std::nullopt;
    return m_values.value(i);
}

// An existing field is overwritten in place, so a field set twice keeps its first position and its
// last value.
void Row::set(const QString& name, const QString& value)
{
    const qsizetype i = m_names.indexOf(name);
    if (i >= 0) {
        m_values[i] = value;
        return;
    }
    m_names << name;
    m_values << value;
}

// A field name wins over the word search: for a row with FLAGS="posted credit", has("FLAGS") and
// has("credit") are true, but has("NOTE") with NOTE empty is false even if some value holds the
// word NOTE.
bool Row::has(const QString& word) const
{
    if (const qsizetype i = m_names.indexOf(word); i >= 0)
        return !m_values[i].isEmpty();
    for (const QString& v : m_values)
        if (v.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(word))
            return true;
    return false;
}

// Unindented lines are "name:" (a new table, waiting for its header) or "NAME: value" (a single
// field, blanks simplified, a later one overriding). Indented lines belong to the last table
// opened, the first of them being its header. Blank lines and "#" lines are skipped.
Rows Rows::parse(const QString& text, const QString& fileName)
{
    Rows rows;
    QStringList header;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        const QString line = lines[n];
        const QString trimmed = line.trimmed();
        const auto fail = [&](const QString& message) {
            throw KxError(QStringLiteral("%1:%2: %3").arg(fileName).arg(n + 1).arg(message));
        };
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // The line cannot be empty here because its trimmed form is not, so front() has a
        // character to read.
        if (!line.front().isSpace()) {
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            if (colon <= 0)
                fail(QStringLiteral("expected \"table:\" or \"NAME: value\""));
            const QString name = line.left(colon).trimmed();
            const QString rest = line.mid(colon + 1).trimmed();
            if (rest.isEmpty()) {
                if (rows.table(name))
                    fail(QStringLiteral("a second table %1").arg(name));
                rows.m_tables.append({name, {}});
                header.clear();
            } else {
                rows.m_fields.set(name, rest.simplified());
            }
            continue;
        }
        if (rows.m_tables.isEmpty())
            fail(QStringLiteral("a row before any \"table:\" line"));
        const QStringList words = trimmed.split(QRegularExpression(QStringLiteral("\\s+")));
        if (header.isEmpty()) {
            header = words;
            continue;
        }
        // A row may have more words than the header names but never fewer; the surplus is joined
        // back onto the last field below.
        if (words.size() < header.size())
            fail(QStringLiteral("%1 fields where the header names %2").arg(words.size()).arg(header.size()));
        // The last field takes the rest of the line; "-" is a field left empty.
        QStringList values = words.mid(0, header.size() - 1);
        // For the header "KIND MASTER NOTE" the row "SALE - paid in full" gives KIND=SALE, MASTER
        // empty and NOTE="paid in full".
        values << words.mid(header.size() - 1).join(QLatin1Char(' '));
        for (QString& v : values)
            if (v == QLatin1String("-"))
                v.clear();
        // Keys must be unique across all tables, not just this one, because byKey searches every
        // table and returns the first match.
        if (rows.byKey(values.first()))
            fail(QStringLiteral("a second row of key %1").arg(values.first()));
        rows.m_tables.last().second.append(Row(header, values));
    }
    return rows;
}

Rows Rows::readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw KxError(QStringLiteral("cannot read %1").arg(path));
    return parse(QString::fromUtf8(f.readAll()), path);
}

// The pointer points into m_tables, so it stays valid only while no table is appended.
QList<Row>* Rows::table(const QString& name)
{
    for (auto& t : m_tables)
        if (t.first == name)
            return &t.second;
    return nullptr;
}

const QList<Row>* Rows::table(const QString& name) const
{
    // Shares the non-const lookup; nothing is modified through it.
    return const_cast<Rows*>(this)->table(name);
}

const Row* Rows::byKey(const QString& key) const
{
    for (const auto& t : m_tables)
        for (const Row& r : t.second)
            if (r.key() == key)
                return &r;
    return nullptr;
}

// A piece of a template: text, a field, or "each" and "if" with what they hold.
struct Expander::Node {
    enum Kind { Text, Field, Each, If } kind;
    QString text;   // Text: the text; Field: the name; Each: what follows "each"; If: the word
    // The 1-based template line that fail() reports.
    int line = 0;
    // Set for "if not WORD"; render then takes the other branch.
    bool negate = false;
    // The nodes under an each, or the branch an if takes when its test holds.
    QList<Node> body;
    // The nodes after "else"; empty when the if has none.
    QList<Node> otherwise;
};

namespace {

// Control tags are the ones that may make their line vanish in parse; only the first word counts,
// so "each kind" and "end" both qualify.
bool isControl(const QString& tag)
{
    if (tag.startsWith(QLatin1String("--")))
        return true;   // a note on the template, written nowhere
    const QString word = tag.section(QLatin1Char(' '), 0, 0);
    return word == QLatin1String("each") || word == QLatin1String("if") || word == QLatin1String("else")
        || word == QLatin1String("end");
}

// The pieces of one line: literal text (with "{{" read as "{") and the tags between braces.
struct Piece {
    bool tag;
    QString text;
};

// Reads left to right: "a{{b{ X }c" gives text "a{b", tag "X" (blanks simplified) and text "c". A
// lone "}" stays literal; a "{" with no "}" after it on the line fails.
QList<Piece> piecesOf(const QString& line, const std::function<void(const QString&)>& fail)
{
    QList<Piece> out;
    QString text;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != QLatin1Char('{')) {
            text += line[i];
            continue;
        }
        if (i + 1 < line.size() && line[i + 1] == QLatin1Char('{')) {
            text += QLatin1Char('{');
            ++i;
            continue;
        }
        const qsizetype close = line.indexOf(QLatin1Char('}'), i);
        if (close < 0)
            fail(QStringLiteral("a \"{\" without its \"}\" (write \"{{\" for a brace)"));
        if (!text.isEmpty())
            out.append({false, text});
        text.clear();
        out.append({true, line.mid(i + 1, close - i - 1).simplified()});
        i = close;
    }
    if (!text.isEmpty())
        out.append({false, text});
    return out;
}

} // namespace

Expander::Expander(const Rows& rows, Derived derived) : m_rows(rows), m_derived(std::move(derived)) {}

// Records the file for error messages and returns only what this call appended, while m_written
// keeps the whole of it.
QString Expander::expand(const QString& text, const QString& fileName)
{
    m_file = fileName;
    const QList<Node> nodes = parse(text);
    const qsizetype start = m_written.size();
    render(nodes);
    return m_written.mid(start);
}

QList<Expander::Node> Expander::parse(const QString& text) const
{
    // The template as a tree. A line holding only "each", "if", "else", "end" and note ("--") tags is no
    // line of the text written: its tags stand where it stood, without its blanks and line end.
    struct Frame {
        Node node;
        bool inElse = false;
    };
    // The each and if nodes still open; target() appends to the innermost one's body (its
    // otherwise list after an else), or to the top level when none is open.
    std::vector<Frame> open;
    QList<Node> top;
    const auto target = [&]() -> QList<Node>& {
        if (open.empty())
            return top;
        return open.back().inElse ? open.back().node.otherwise : open.back().node.body;
    };
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int n = 0; n < lines.size(); ++n) {
        // Carries only the line number, for errors met before any node exists.
        const Node here{Node::Text, {}, n + 1};
        const QList<Piece> pieces = piecesOf(lines[n], [&](const QString& m) { fail(here, m); });
        // A line with no pieces (an empty line) is not control-only, so it still writes its line
        // end.
        bool controlOnly = !pieces.isEmpty();
        for (const Piece& p : pieces)
            if (p.tag ? !isControl(p.text) : !p.text.trimmed().isEmpty())
                controlOnly = false;
        for (const Piece& p : pieces) {
            if (!p.tag) {
                if (!controlOnly)
                    target().append({Node::Text, p.text, n + 1});
                continue;
            }
            const QString word = p.text.section(QLatin1Char(' '), 0, 0);
            const QString rest = p.text.section(QLatin1Char(' '), 1);
            if (p.text.startsWith(QLatin1String("--")))
                continue;
            if (word == QLatin1String("each")) {
                if (rest.isEmpty())
                    fail(here, QStringLiteral("\"each\" of nothing"));
                open.push_back({Node{Node::Each, rest, n + 1}});
            } else if (word == QLatin1String("if")) {
                Node test{Node::If, rest, n + 1};
                // "if not WORD" sets negate and keeps WORD; an if of more than one word fails just
                // below.
                if (rest.startsWith(QLatin1String("not "))) {
                    test.negate = true;
                    test.text = rest.mid(4);
                }
                if (test.text.isEmpty() || test.text.contains(QLatin1Char(' ')))
                    fail(here, QStringLiteral("\"if\" takes one word: {%1}").arg(p.text));
                open.push_back({test});
            } else if (word == QLatin1String("else")) {
                // Only one else per if, and never one for an each.
                if (open.empty() || open.back().node.kind != Node::If || open.back().inElse)
                    fail(here, QStringLiteral("\"else\" outside an \"if\""));
                open.back().inElse = true;
            } else if (word == QLatin1String("end")) {
                if (open.empty())
                    fail(here, QStringLiteral("\"end\" of nothing"));
                // "end" closes whichever each or if is innermost and hands it to the level around
                // it.
                Node done = std::move(open.back().node);
                open.pop_back();
                target().append(std::move(done));
            } else {
                // Any other tag must be a field name: one identifier, or KEY.FIELD with a single
                // dot, as field() reads them.
                static const QRegularExpression name(QStringLiteral("^[A-Za-z_]\\w*(\\.[A-Za-z_]\\w*)?$"));
                if (!name.match(p.text).hasMatch())
                    fail(here, QStringLiteral("no such tag: {%1}").arg(p.text));
                target().append({Node::Field, p.text, n + 1});
            }
        }
        // Every line but the last is followed by its line end, so "a\nb" renders as "a", "\n",
        // "b", and a text ending in "\n" keeps exactly that final line end.
        if (!controlOnly && n + 1 < lines.size())
            target().append({Node::Text, QStringLiteral("\n"), n + 1});
    }
    // An unclosed each or if is reported at the line where it opened.
    if (!open.empty())
        fail(open.back().node, QStringLiteral("{%1 %2} without its {end}")
                                   .arg(open.back().node.kind == Node::Each ? QStringLiteral("each") : QStringLiteral("if"),
                                        open.back().node.text));
    return top;
}

std::optional<QString> Expander::field(const QString& name) const
{
    // Case decides. A mixed-case name gives nullopt. A lower-case name looks up its upper-case
    // form and lowers the result, so with KIND=SALE in scope {kind} writes "sale". Digits and "_"
    // count as neither case.
    if (name != name.toUpper()) {
        if (name != name.toLower())
            return std::nullopt;
        const std::optional<QString> upper = field(name.toUpper());
        return upper ? std::optional<QString>(upper->toLower()) : std::nullopt;
    }
    // KEY.FIELD: the left part's value is a row key looked up in any table, and the right part is
    // read from that row alone, without scopes or single fields. With KIND=SALE in scope and a row
    // keyed SALE holding MASTER=X, {KIND.MASTER} writes X.
    if (const qsizetype dot = name.indexOf(QLatin1Char('.')); dot > 0) {
        const std::optional<QString> key = field(name.left(dot));
        const Row* row = key ? m_rows.byKey(*key) : nullptr;
        return row ? row->value(name.mid(dot + 1)) : std::nullopt;
    }
    // Innermost scope first, so a nested each's row shadows the same field name in an outer one.
    for (qsizetype i = m_scopes.size() - 1; i >= 0; --i)
        if (const std::optional<QString> v = m_scopes[i].row->value(name))
            return v;
    if (const std::optional<QString> v = m_rows.fields().value(name))
        return v;
    return m_derived ? m_derived(name, *this) : std::nullopt;
}

// "each of W..." takes rows by key in the order written: W is a field's value when W names a
// field, and the word itself otherwise; an unknown key fails. Otherwise the first word is a table
// and the rest are "with" and "without" lists, e.g. "each kind with posted without credit" keeps,
// in table order, the rows that have posted and lack credit.
QList<const Row*> Expander::rowsOf(const Node& each) const
{
    QStringList words = each.text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QList<const Row*> out;
    if (words.first() == QLatin1String("of")) {
        // The rows named: by a field's value, or by their key written out.
        for (const QString& w : words.mid(1)) {
            const QString key = field(w).value_or(w);
            const Row* row = m_rows.byKey(key);
            if (!row)
                fail(each, QStringLiteral("no row of key %1").arg(key));
            out << row;
        }
        return out;
    }
    const QList<Row>* table = m_rows.table(words.first());
    if (!table)
        fail(each, QStringLiteral("no table %1 in the rows file").arg(words.first()));
    QStringList with, without;
    QStringList* into = nullptr;
    for (const QString& w : words.mid(1)) {
        if (w == QLatin1String("with"))
            into = &with;
        else if (w == QLatin1String("without"))
            into = &without;
        else if (!into)
            fail(each, QStringLiteral("\"%1\" where \"with\" or \"without\" was expected").arg(w));
        else
            *into << w;
    }
    for (const Row& r : *table) {
        bool take = true;
        for (const QString& w : std::as_const(with))
            take = take && r.has(w);
        for (const QString& w : std::as_const(without))
            take = take && !r.has(w);
        if (take)
            out << &r;
    }
    return out;
}

// "first" and "last" are positions in the innermost each and are checked before the row's words,
// so a row word of either name cannot be tested; any other word is Row::has on that row.
bool Expander::holds(const Node& test) const
{
    if (m_scopes.isEmpty())
        fail(test, QStringLiteral("{if %1} outside an \"each\"").arg(test.text));
    const Scope& s = m_scopes.last();
    if (test.text == QLatin1String("first"))
        return s.index == 0;
    if (test.text == QLatin1String("last"))
        return s.index == s.count - 1;
    return s.row->has(test.text);
}

void Expander::render(const QList<Node>& nodes)
{
    for (const Node& node : nodes) {
        switch (node.kind) {
        case Node::Text:
            m_written += node.text;
            break;
        case Node::Field: {
            std::optional<QString> v;
            try {
                v = field(node.text);
            } catch (const KxError& e) {
                fail(node, e.message());
            }
            if (!v)
                fail(node, QStringLiteral("no field %1 here").arg(node.text));
            m_written += *v;
            break;
        }
        case Node::Each: {
            // Each row gets a scope holding its index and the row count, so {if first} and {if
            // last} inside it can tell where they are; the scope is removed after its body.
            const QList<const Row*> rows = rowsOf(node);
            for (int i = 0; i < rows.size(); ++i) {
                m_scopes.append({rows[i], i, int(rows.size())});
                render(node.body);
                m_scopes.removeLast();
            }
            break;
        }
        case Node::If:
            // negate flips the test: "{if not last}, {end}" writes the comma between rows but not
            // after the last.
            render(holds(node) != node.negate ? node.body : node.otherwise);
            break;
        }
    }
}

// Messages read FILE:LINE: message, with the node's 1-based template line.
void Expander::fail(const Node& at, const QString& message) const
{
    throw KxError(QStringLiteral("%1:%2: %3").arg(m_file).arg(at.line).arg(message));
}

} // namespace kx::schema
