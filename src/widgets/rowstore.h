#pragma once
// A compact, lazily filled table model for big read-only lists (reports, exports): rows arrive from a
// RowSource in chunks as the view asks for them (canFetchMore/fetchMore) and are kept column by column
// in typed blocks, so a million-line result costs little more than its raw values.
#include "data/rowstream.h"
#include "widgets/listcolumns.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QMetaType>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

namespace kx {

class Connection;
class RowStream;

// Where the rows come from, in order. next() fills one row (one value per column) and answers false at
// the end. Columns and their types are known before the first row.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual QStringList columns() const = 0;
    virtual QList<QMetaType::Type> types() const = 0;
    virtual bool next(QVariantList& row) = 0;
};

// Rows made by a function (generated lists, tests, benchmarks).
class FunctionRowSource : public RowSource {
public:
    using Next = std::function<bool(QVariantList&)>;
    FunctionRowSource(QStringList cols, QList<QMetaType::Type> types, Next next)
        : m_cols(std::move(cols)), m_types(std::move(types)), m_next(std::move(next)) {}
    QStringList columns() const override { return m_cols; }
    QList<QMetaType::Type> types() const override { return m_types; }
    bool next(QVariantList& row) override { return m_next(row); }

private:
    QStringList m_cols;
    QList<QMetaType::Type> m_types;
    Next m_next;
};

// Rows of an SQL query, streamed: SQLite steps a forward-only statement; PostgreSQL reads a server-side
// cursor in batches, so the connection stays free for other statements between chunks.
// Values are bound on SQLite and quoted by the driver on PostgreSQL (a cursor declaration takes no binds).
std::unique_ptr<RowSource> sqlRowSource(Connection& c, const QString& sql, const QVariantList& params = {});
// The same for a statement whose ORDER BY orders its rows completely (a unique key last). PostgreSQL
// reads the first page by the statement limited to it, so the engine stops there (a cursor kept past
// its transaction is run to the end at once); the rest comes from a cursor over the rows after that
// page once the view asks for them. SQLite steps the statement as sqlRowSource does.
std::unique_ptr<RowSource> orderedSqlRowSource(Connection& c, const QString& sql, const QVariantList& params = {});

// Rows of a stream a procedure handed out, read as the view asks for them.
std::unique_ptr<RowSource> streamRowSource(std::shared_ptr<RowStream> stream);

class RowStoreModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RowStoreModel(QObject* parent = nullptr);
    ~RowStoreModel() override;

    static constexpr int DefaultChunk = kFirstPageRows;
    // Starts over on a new source; the first chunk is read at once.
    void setSource(std::unique_ptr<RowSource> source);
    void setChunkSize(int rows) { m_chunk = std::max(1, rows); }
    int chunkSize() const { return m_chunk; }
    // Reads the rest of the source (exports walk every row).
    void fetchAll();
    bool atEnd() const { return !m_source; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    QVariant value(int row, int col) const;
    bool isNull(int row, int col) const;
    QMetaType::Type columnType(int col) const;
    // Bytes held for the rows (capacity of the blocks), for measurements.
    qint64 storageBytes() const;

private:
    enum class Kind { Int, Real, Text, Date, Bool };
    struct Block {
        int rows = 0;
        std::vector<std::vector<qint64>> ints;     // per column, for Int/Date/Bool (date as Julian day)
        std::vector<std::vector<double>> reals;
        std::vector<std::vector<quint32>> offsets; // per text column: end offset of each row's text
        std::vector<QByteArray> text;              // UTF-8
        std::vector<std::vector<bool>> nulls;
    };
    static constexpr int BlockRows = 1 << 14;

    int readRows(int n);
    void appendRow(const QVariantList& row);
    Block& lastBlock();
    void finishBlock(Block& b);

    std::unique_ptr<RowSource> m_source;
    QStringList m_names;
    QList<QMetaType::Type> m_types;
    std::vector<Kind> m_kinds;
    std::vector<int> m_slot;                // index of a column within its kind's arrays
    std::vector<std::unique_ptr<Block>> m_blocks;
    int m_rows = 0;      // rows announced to views
    int m_stored = 0;    // rows held (ahead of m_rows only inside fetchMore)
    int m_chunk = DefaultChunk;
    bool m_fetching = false;
};

} // namespace kx
