#pragma once
// Templates of the schema source: text written out once for each row of a table of rows, so that a trigger,
// view or table every bill kind has (or both the purchase and the sales side) is written down once. The
// rows come from the rows file (schema/kinds.txt); the notation is described in schema/README.txt.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace kx::schema {

// A row of a table of the rows file: its fields in the order of the table's header, the first its key.
class Row {
public:
    Row() = default;
    Row(QStringList names, QStringList values) : m_names(std::move(names)), m_values(std::move(values)) {}

    QString key() const { return m_values.value(0); }
    std::optional<QString> value(const QString& name) const;
    void set(const QString& name, const QString& value);   // adds the field when the row has none
    // The word names a field of the row that is not empty, or is one of the blank-separated words of its
    // values.
    bool has(const QString& word) const;

private:
    QStringList m_names;
    QStringList m_values;
};

// The tables of rows ("name:" and a header line, then a row a line, indented) and the single fields
// ("NAME: value") of a rows file. Throws KxError naming the file and line of what it cannot read.
class Rows {
public:
    static Rows parse(const QString& text, const QString& fileName);
    static Rows readFile(const QString& path);

    QList<Row>* table(const QString& name);
    const QList<Row>* table(const QString& name) const;
    // The row of that key in any table; nullptr when there is none.
    const Row* byKey(const QString& key) const;
    const Row& fields() const { return m_fields; }

private:
    QList<QPair<QString, QList<Row>>> m_tables;
    Row m_fields;
};

// Writes templates out. What it has written, over all the texts given it, stays readable for the fields a
// template derives from it (a table's columns as the script makes it).
class Expander {
public:
    // A field the rows do not hold, made from the fields in scope and what was written before; nullopt
    // for a name it does not know.
    using Derived = std::function<std::optional<QString>(const QString& name, const Expander& e)>;

    explicit Expander(const Rows& rows, Derived derived = {});

    // Writes one source file's text out and returns it; throws KxError naming the file and line of a
    // template it cannot write.
    QString expand(const QString& text, const QString& fileName);

    const QString& written() const { return m_written; }
    // A field as "{NAME}" reads it here: of the rows being written, innermost first, then the file's single
    // fields, then the derived ones. A name in lower case gives the field of that name in upper case, in
    // lower case. nullopt when nothing holds it.
    std::optional<QString> field(const QString& name) const;

    struct Node;

private:
    struct Scope {
        const Row* row;
        int index;
        int count;
    };
    QList<Node> parse(const QString& text) const;
    void render(const QList<Node>& nodes);
    QList<const Row*> rowsOf(const Node& each) const;
    bool holds(const Node& test) const;
    [[noreturn]] void fail(const Node& at, const QString& message) const;

    const Rows& m_rows;
    Derived m_derived;
    QList<Scope> m_scopes;
    QString m_written;
    QString m_file;
};

} // namespace kx::schema
