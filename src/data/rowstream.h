#pragma once
// Rows handed out one at a time, as a server hands out a result set: the reader takes what it shows and
// the rest stays unread until asked for. A procedure with a long result answers one of these, so a
// window shows the first page of a million-line report as soon as the engine has it.
#include <QList>
#include <QMetaType>
#include <QSqlQuery>
#include <QStringList>
#include <QVariantList>

#include <algorithm>
#include <memory>
#include <optional>

namespace kx {

class Connection;

class RowStream {
public:
    virtual ~RowStream() = default;
    // Known before the first row: the column names and the kind of value each holds (LongLong, Double,
    // QDate, Bool or QString).
    virtual const QStringList& columns() const = 0;
    virtual const QList<QMetaType::Type>& types() const = 0;
    // The next row, one value per column; false at the end. A failure to read on is thrown (DbError).
    virtual bool next(QVariantList& row) = 0;
};

// The rows a stream reads at once for its first page: what a list holds in its first chunk, a little more
// than a screen (a report window shows about 25 rows at 1280 x 800 and about 35 on a full-HD screen).
// Reading more before the first page shows only makes the operator wait for rows not yet asked for; the
// rest is read as the list scrolls, in chunks that grow with the list.
constexpr int kFirstPageRows = 64;

// A stream read a part at a time, each part after the last row of the one before: readPart() fills m_rows
// (the first part a page, each next one twice as many, to 4096) and sets m_done when none comes after it.
// A part whose entries were all passed over holds no row, and the next part is read.
class PartedRowStream : public RowStream {
public:
    const QStringList& columns() const override { return m_columns; }
    const QList<QMetaType::Type>& types() const override { return m_types; }
    bool next(QVariantList& row) override
    {
        while (m_at == m_rows.size() && !m_done)
            readPart();
        if (m_at == m_rows.size())
            return false;
        row = std::move(m_rows[m_at++]);
        return true;
    }

protected:
    virtual void readPart() = 0;
    // Starts the next part on the entries read for it: the rows of the last part go.
    void startPart(qsizetype entries)
    {
        m_done = entries < m_part;
        m_part = std::min(m_part * 2, 4096);
        m_rows.clear();
        m_at = 0;
    }

    QStringList m_columns;
    QList<QMetaType::Type> m_types;
    QList<QVariantList> m_rows;
    int m_part = kFirstPageRows;
    bool m_done = false;

private:
    int m_at = 0;
};

// A statement with positional ("?") parameters and their values.
struct Statement {
    QString sql;
    QVariantList params;
    // For a paged read, optionally: the same rows in the same order, by a statement the engine reads faster
    // in bulk than the first page (with the same parameters). The rows after the first page, or all of
    // them when every row is read at once, come from it; the first page from sql.
    QString bulkSql = {};
    bool isEmpty() const { return sql.isEmpty(); }
    const QString& bulk() const { return bulkSql.isEmpty() ? sql : bulkSql; }
};

// The rows of an ordered statement read in pages. The first page comes from a query limited to it, so it
// costs what the engine's first rows cost; the rest, once asked for, from one statement that skips the
// first page (stepped on SQLite, read through a server-side cursor in batches on PostgreSQL, so the
// connection is free for other statements in between). The statement must end in an ORDER BY that
// orders its rows completely (a unique key last), so that the two reads meet exactly, and carry no
// LIMIT of its own.
// Inside a procedure that Connection::call reads to the end, the statement runs once, unlimited, and the
// rows after the first page are read on from it.
class PagedQuery : public RowStream {
public:
    // Runs the first page at once: a statement the engine refuses fails here.
    PagedQuery(Connection& c, Statement statement, int firstPage = kFirstPageRows);
    ~PagedQuery() override;

    const QStringList& columns() const override { return m_columns; }
    const QList<QMetaType::Type>& types() const override { return m_types; }
    bool next(QVariantList& row) override;
    // True once the rest of the rows is being read by the second statement.
    bool readingRest() const { return m_restOpen; }

    // The kind of value a column holds, judged from the first non-null value of the rows read.
    static QMetaType::Type kindOf(const QVariant& v);

private:
    void openRest();
    bool nextFromRest(QVariantList& row);
    void fetchBatch();
    void closeCursor();

    Connection& m_c;
    Statement m_statement;
    int m_firstPage;
    QStringList m_columns;
    QList<QMetaType::Type> m_types;
    QList<QVariantList> m_page;
    int m_at = 0;
    bool m_restOpen = false;
    bool m_done = false;
    std::optional<QSqlQuery> m_rest;   // SQLite: the statement over the rows after the first page
    QString m_cursor;                  // PostgreSQL: the cursor over them, read a batch at a time
    int m_session = 0;
    QList<QVariantList> m_batch;
    int m_batchAt = 0;
};

// The kind of value a column of this type holds in a row store: LongLong, Double, QDate, Bool or QString.
QMetaType::Type valueKindOf(QMetaType type);

// Reads a stream to its end into memory (callers that need every row at once).
struct RowSet;
RowSet readAll(RowStream& stream);

} // namespace kx
