#pragma once
// Streams the report procedures answer: rows built from the rows of one ordered statement as the
// caller reads them, so a report of a whole history shows its first page at the cost of the engine's
// first rows, and the rest is read only when the caller asks for it.
#include "data/rowstream.h"

#include <deque>
#include <functional>
#include <memory>

namespace kx {
class Connection;
}

namespace kx::server {

// Rows a procedure derives from the rows of an ordered statement (read by a PagedQuery): each row of the
// statement goes to take(), which puts out any number of rows; finish() runs at the statement's end.
class DerivedStream : public RowStream {
public:
    DerivedStream(Connection& c, Statement statement, int firstPage = kFirstPageRows);
    // Rows derived from another stream's rows, read as they are needed.
    explicit DerivedStream(std::unique_ptr<RowStream> in);

    const QStringList& columns() const override { return m_columns; }
    const QList<QMetaType::Type>& types() const override { return m_types; }
    bool next(QVariantList& row) override;

protected:
    // A row of the statement; its values may be moved out, the next row read fills it again.
    virtual void take(QVariantList& in) = 0;
    virtual void finish() {}
    void put(QVariantList row) { m_out.push_back(std::move(row)); }
    // The position of a column of the statement (ignoring case), or -1.
    int inputColumn(const QString& name) const;

    std::unique_ptr<RowStream> m_source;
    RowStream& m_in;
    QStringList m_columns;              // what the stream answers; subclasses set them in their constructor
    QList<QMetaType::Type> m_types;

private:
    std::deque<QVariantList> m_out;
    QVariantList m_read;   // the row read from the statement, kept for the next one
    bool m_ended = false;
};

// The rows of an ordered statement read a few keys at a time, for a list ordered by a key that an index
// of the key's own table gives in order (goods by their code) while its lines are found by the key: each
// part is the statement for the next keys, with the same columns and order, so the parts one after the
// other are the whole statement's rows in its order. The first page costs the few keys it shows, however
// many lines the others have. The first part is firstKeys keys; each next one is sized by the lines per
// key of the one before. Columns and kinds of value are those the whole statement's first page would give.
class KeyedParts : public RowStream {
public:
    // statementFor(from, count): the statement over keys from .. from + count - 1 of the caller's list.
    KeyedParts(Connection& c, int keys, std::function<Statement(int from, int count)> statementFor, int firstPage = kFirstPageRows,
               int firstKeys = 4);
    // A list whose keys are found as the parts need them: keysUpTo(n) answers how many of its first n keys
    // there are (n, or all of them where the list is shorter).
    KeyedParts(Connection& c, std::function<int(int n)> keysUpTo, std::function<Statement(int from, int count)> statementFor,
               int firstPage = kFirstPageRows, int firstKeys = 4);

    const QStringList& columns() const override { return m_columns; }
    const QList<QMetaType::Type>& types() const override { return m_types; }
    bool next(QVariantList& row) override;

private:
    bool openPart();
    bool readPart(QVariantList& row);

    Connection& m_c;
    std::function<int(int)> m_keysUpTo;
    std::function<Statement(int, int)> m_statementFor;
    int m_firstPage;
    int m_from = 0, m_size = 4, m_partKeys = 0, m_partRows = 0;
    std::unique_ptr<PagedQuery> m_part;
    std::deque<QVariantList> m_ahead;   // the first page, read when the stream is made
    QStringList m_columns;
    QList<QMetaType::Type> m_types;
};

// The lines of a list ordered goods by goods (by the goods' code, then key) read a few goods at a time
// through KeyedParts. statementFor(test, onePage) answers the list's statement for the lines whose GOODSID
// passes test, a condition on the column GOODSID alone; the statement sorts lines without a goods in GOODS
// (or without any) after every goods, where the last part reads them. onePage is non-zero when test names
// one goods of GOODS: the statement may then read its first onePage rows by a statement of its own (sql)
// and the whole part by bulkSql.
std::unique_ptr<RowStream> goodsByGoods(Connection& c, std::function<Statement(const QString& test, int onePage)> statementFor,
                                        int firstPage = kFirstPageRows);

// The order of a line list's lines within one goods, and the first page of them, for the select of the
// lines themselves (the view's own columns): the one goods' lines are sorted and limited before the
// goods, party and unit are looked up for each, so that a goods with a long history costs its page and
// not a look-up per line of its history.
QString oneGoodsPage(int rows);

// The rows of a list ordered by the goods' code first (GOODSCODE, the code of its goods in GOODS) read a
// few codes at a time through KeyedParts: statementFor(test, withinCode, onePage) answers the list's statement for the rows
// whose GOODSID passes test, a condition on the column GOODSID alone. Goods sharing a code are in one part,
// so the statement's own order settles their lines. Rows without a code (their goods no longer in GOODS,
// or none) are read where the engine sorts a missing code: before every code on SQLite, after on PostgreSQL.
// lineTables: the tables (with an index on GOODSID) the rows' goods come from, where those goods are found.
// SQLite: rangeBills(most), when given, counts the bills of the list's range, counting at most most of
// them. A part whose goods have many lines over the whole history beside the bills of the range is read
// from those bills in their date order instead of the goods index: its test then keeps the goods index out,
// and withinCode tells that the part holds the rows of one code, which the statement may then order as it
// orders the rows within a code (by bill), so they come as the bills do, a page at a time.
// SQLite: then, when given, the column the statement orders the rows of one code by first (after the code).
// A part of one code read by the goods index whose rows fill more than a page is read in two slices: the
// rows up to the then value of the page's last row, and the rest of them with the next part; the first
// costs a look at the code's rows for that column and the page's rows, not every row of the code. Such a
// part is asked for first with onePage, the page's rows: a statement that answers it with a bulkSql reads
// the code's first page by its own sql (sorted and limited before anything is looked up for the rows) and
// the rest by bulkSql, and is not sliced. onePage is 0 for every other part.
std::unique_ptr<RowStream> goodsCodeByCode(Connection& c, const QStringList& lineTables,
                                           std::function<Statement(const QString& test, bool withinCode, int onePage)> statementFor,
                                           std::function<qint64(qint64 most)> rangeBills = nullptr, int firstPage = kFirstPageRows,
                                           const QString& then = {});

// A caller's WHERE clause (empty, or starting with WHERE) with a further condition.
QString whereAnd(const QString& where, const QString& test);

// Row kinds of a grouped list (its ROWKIND column).
enum RowKind { LineRow = 0, HeadingRow = 1, SubtotalRow = 2 };

// How a line list reads by goods or by party: a heading row before each group's lines (the group's
// name in BILLCODE, its own columns repeated, figures empty) and a "小计" row after them.
struct Grouping {
    QString key;              // the group's column; the statement lists each group's lines together
    QStringList carried;      // columns the heading and the subtotal repeat from the group's lines
    QStringList title;        // columns joined into the heading's BILLCODE
    QStringList amounts;      // money summed in the subtotal, to the cent
    QStringList quantities;   // summed only while every line of the group is in the same UNIT
    // Figures of the subtotal worked out from its sums (a margin); gets the row and a column finder.
    std::function<void(QVariantList& row, const std::function<int(const char*)>& col)> complete;
};

// The lines of an ordered statement with their groups' headings and subtotals. The rows answered are
// ID (numbering every row in order), the statement's columns, and ROWKIND.
class GroupedLines : public DerivedStream {
public:
    GroupedLines(Connection& c, Statement statement, Grouping grouping, int firstPage = kFirstPageRows);
    GroupedLines(std::unique_ptr<RowStream> in, Grouping grouping);

protected:
    void take(QVariantList& in) override;
    void finish() override;

private:
    void setUp();
    QVariantList blank(RowKind kind);
    void closeGroup();

    Grouping m_g;
    int m_key = -1, m_label = -1, m_unit = -1;
    QList<int> m_carried, m_title, m_amounts, m_quantities;
    qlonglong m_id = 0;
    bool m_open = false;
    QVariant m_groupKey;
    QVariantList m_first;          // the group's first line (output positions)
    QList<double> m_sums;          // amounts then quantities
    bool m_oneUnit = true;
    QVariant m_groupUnit;
};

} // namespace kx::server
