/*
 * Turns SQL statements and procedure streams into RowSources, and keeps their rows in
 * RowStoreModel's column-wise blocks. sqlRowSource picks between two sources: a forward-only
 * statement on SQLite, or a PostgreSQL cursor read in batches of 2000. setSource reads the first
 * chunk at once, and fetchMore then adds growing chunks as the view scrolls, announcing them only
 * after they are stored. Each value goes into the typed array chosen by its column's Kind and
 * slot. value() rebuilds a QVariant from block row / BlockRows, and a block is shrunk to fit once
 * it fills or the source ends.
 */
#include "widgets/rowstore.h"

#include "data/connection.h"
#include "data/rowstream.h"
#include "support/guard.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace kx {

namespace {

// Replaces "?" placeholders outside quotes by the driver's literal of each value.
QString inlineParams(QSqlDriver* driver, const QString& sql, const QVariantList& params)
{
    QString out;
    out.reserve(sql.size() + 16 * params.size());
    // Walks the text once, tracking the open quote character, so a ? inside quotes is copied as
    // is. Example: a = ? AND b = '?' with the one param 5 becomes a = 5 AND b = '?'. Placeholders
    // beyond the number of params stay as ?.
    int next = 0;
    QChar quote;
    for (QChar ch : sql) {
        if (!quote.isNull()) {
            // A doubled '' closes the quote and reopens it at once, so the text inside stays
            // protected.
            if (ch == quote)
                quote = QChar();
            out += ch;
        } else if (ch == u'\'' || ch == u'"') {
            quote = ch;
            out += ch;
        } else if (ch == u'?' && next < params.size()) {
            const QVariant& v = params[next++];
            // The field takes the value's own type, so formatValue writes a literal of that type
            // (quoted text, bare number).
            QSqlField f(QString(), v.metaType());
            f.setValue(v);
            out += driver->formatValue(f);
        } else {
            out += ch;
        }
    }
    return out;
}

class SqliteSource : public RowSource {
public:
    SqliteSource(Connection& c, const QString& sql, const QVariantList& params) : m_q(c.db())
    {
        // The rows are only read once, in order, so the query need not allow going back.
        m_q.setForwardOnly(true);
        if (!m_q.prepare(sql))
            throw DbError::fromSql(m_q.lastError(), Engine::Sqlite, sql);
        for (const QVariant& v : params)
            m_q.addBindValue(v);
        if (!m_q.exec())
            throw DbError::fromSql(m_q.lastError(), Engine::Sqlite, sql);
        // Names and value kinds come from the executed statement's record, before any row is read.
        const QSqlRecord r = m_q.record();
        for (int i = 0; i < r.count(); ++i) {
            m_cols << r.fieldName(i);
            m_types << valueKindOf(r.field(i).metaType());
        }
    }
    QStringList columns() const override { return m_cols; }
    QList<QMetaType::Type> types() const override { return m_types; }
    bool next(QVariantList& row) override
    {
        if (!m_q.next())
            return false;
        // The caller's list is resized and refilled, so one list serves every row.
        row.resize(m_cols.size());
        for (int i = 0; i < m_cols.size(); ++i)
            row[i] = m_q.value(i);
        return true;
    }

private:
    QSqlQuery m_q;
    QStringList m_cols;
    QList<QMetaType::Type> m_types;
};

class PostgresCursorSource : public RowSource {
public:
    PostgresCursorSource(Connection& c, const QString& sql, const QVariantList& params) : m_c(c)
    {
        // A process-wide counter gives each cursor a distinct name (kx_rows_1, kx_rows_2, …). It
        // is atomic, so sources made on different threads never share a name.
        static std::atomic<int> seq{0};
        m_name = QStringLiteral("kx_rows_%1").arg(++seq);
        // A cursor declaration takes no bound values, so the params are inlined as literals.
        const QString text = inlineParams(c.db().driver(), sql, params);
        c.exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR %2").arg(m_name, text));
        // The session is remembered so that later fetches, and the close, can ask cursorGone
        // whether the cursor still exists.
        m_session = c.session();
        m_open = true;
        // The first batch is fetched here so that its record gives the column names and types.
        fetch();
        const QSqlRecord r = m_q.record();
        for (int i = 0; i < r.count(); ++i) {
            m_cols << r.fieldName(i);
            m_types << valueKindOf(r.field(i).metaType());
        }
    }
    ~PostgresCursorSource() override
    {
        // CLOSE is sent only while the connection is open and the declaring session still holds
        // the cursor.
        if (m_open && m_c.isOpen() && !m_c.cursorGone(m_session)) {
            QSqlQuery q(m_c.db());
            q.exec(QStringLiteral("CLOSE %1").arg(m_name));
        }
    }
    QStringList columns() const override { return m_cols; }
    QList<QMetaType::Type> types() const override { return m_types; }
    bool next(QVariantList& row) override
    {
        // When the current batch is used up, a batch shorter than Batch means the cursor is
        // exhausted, while a full one may have more. Example: 4500 rows come as 2000, 2000 and
        // 500, and the list ends after the 500th. With exactly 4000 rows, a third fetch returns
        // nothing and ends it.
        while (true) {
            if (m_q.next()) {
                ++m_readInBatch;
                row.resize(m_cols.size());
                for (int i = 0; i < m_cols.size(); ++i)
                    row[i] = m_q.value(i);
                return true;
            }
            if (m_readInBatch < Batch)
                return false;
            fetch();
        }
    }

private:
    static constexpr int Batch = 2000;
    void fetch()
    {
        // The whole batch is read at once, so other statements may run on the connection meanwhile.
        if (auto gone = m_c.cursorGone(m_session))
            throw *gone;
        // Each batch gets a fresh query, and m_readInBatch restarts so next() can recognise a
        // short batch.
        m_q = QSqlQuery(m_c.db());
        m_readInBatch = 0;
        const QString f = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(Batch).arg(m_name);
        if (!m_q.exec(f))
            throw m_c.errorOf(m_q.lastError(), {}, f);
    }
    Connection& m_c;
    QString m_name;
    QSqlQuery m_q;
    bool m_open = false;
    int m_session = 0;
    int m_readInBatch = 0;
    QStringList m_cols;
    QList<QMetaType::Type> m_types;
};

} // namespace

std::unique_ptr<RowSource> sqlRowSource(Connection& c, const QString& sql, const QVariantList& params)
{
    // Dialect decides the source. Only PostgreSQL uses the named cursor.
    if (c.dialect().isPostgres())
        return std::make_unique<PostgresCursorSource>(c, sql, params);
    return std::make_unique<SqliteSource>(c, sql, params);
}

std::unique_ptr<RowSource> orderedSqlRowSource(Connection& c, const QString& sql, const QVariantList& params)
{
    if (!c.dialect().isPostgres())
        return std::make_unique<SqliteSource>(c, sql, params);
    // The first page is the store's first chunk: the rest is read only once the view scrolls past it.
    return streamRowSource(std::make_shared<PagedQuery>(c, Statement{sql, params}, RowStoreModel::DefaultChunk));
}

namespace {

class StreamSource : public RowSource {
public:
    explicit StreamSource(std::shared_ptr<RowStream> s) : m_s(std::move(s)) {}
    QStringList columns() const override { return m_s->columns(); }
    QList<QMetaType::Type> types() const override { return m_s->types(); }
    // Rows are read as a view scrolls: a failure to read on shows its error box and ends the list there.
    bool next(QVariantList& row) override
    {
        // A false from guarded ends the list just as the stream's own end does.
        bool more = false;
        return guarded([&] { more = m_s->next(row); }) && more;
    }

private:
    std::shared_ptr<RowStream> m_s;
};

} // namespace

std::unique_ptr<RowSource> streamRowSource(std::shared_ptr<RowStream> stream)
{
    return std::make_unique<StreamSource>(std::move(stream));
}

RowStoreModel::RowStoreModel(QObject* parent) : QAbstractTableModel(parent) {}
RowStoreModel::~RowStoreModel() = default;

void RowStoreModel::setSource(std::unique_ptr<RowSource> source)
{
    // The reset brackets the whole swap, so views drop every index of the old rows before the
    // counts change.
    beginResetModel();
    m_blocks.clear();
    m_rows = 0;
    m_stored = 0;
    m_names = source ? source->columns() : QStringList();
    m_types = source ? source->types() : QList<QMetaType::Type>();
    m_kinds.clear();
    m_slot.clear();
    int ni = 0, nr = 0, nt = 0;
    // Each column gets a Kind and a slot, its index among the columns sharing that kind's arrays,
    // with Int, Date and Bool sharing ints. Example: LongLong, QString, Double, QDate give slots
    // 0, 0, 0, 1.
    for (QMetaType::Type t : m_types) {
        switch (t) {
        case QMetaType::LongLong: m_kinds.push_back(Kind::Int); m_slot.push_back(ni++); break;
        case QMetaType::QDate: m_kinds.push_back(Kind::Date); m_slot.push_back(ni++); break;
        case QMetaType::Bool: m_kinds.push_back(Kind::Bool); m_slot.push_back(ni++); break;
        case QMetaType::Double: m_kinds.push_back(Kind::Real); m_slot.push_back(nr++); break;
        default: m_kinds.push_back(Kind::Text); m_slot.push_back(nt++); break;
        }
    }
    m_source = std::move(source);
    // The first chunk is read inside the reset, and m_rows catches up before endResetModel, so
    // views see it together with the new columns.
    readRows(m_chunk);
    m_rows = m_stored;
    endResetModel();
}

RowStoreModel::Block& RowStoreModel::lastBlock()
{
    // A block is started when none exists or the last holds BlockRows (16384) rows; the full one
    // is shrunk first. Array counts come from m_kinds the way setSource handed out slots, so every
    // slot has its array.
    if (m_blocks.empty() || m_blocks.back()->rows == BlockRows) {
        if (!m_blocks.empty())
            finishBlock(*m_blocks.back());
        auto b = std::make_unique<Block>();
        int ni = 0, nr = 0, nt = 0;
        for (Kind k : m_kinds)
            (k == Kind::Real ? nr : k == Kind::Text ? nt : ni)++;
        b->ints.resize(ni);
        b->reals.resize(nr);
        b->offsets.resize(nt);
        b->text.resize(nt);
        b->nulls.resize(m_kinds.size());
        m_blocks.push_back(std::move(b));
    }
    return *m_blocks.back();
}

void RowStoreModel::finishBlock(Block& b)
{
    for (auto& v : b.ints) v.shrink_to_fit();
    for (auto& v : b.reals) v.shrink_to_fit();
    for (auto& v : b.offsets) v.shrink_to_fit();
    for (auto& t : b.text) t.squeeze();
    for (auto& n : b.nulls) n.shrink_to_fit();
}

void RowStoreModel::appendRow(const QVariantList& row)
{
    Block& b = lastBlock();
    // Columns past the end of a short row read as this null value.
    static const QVariant none;
    const qsizetype given = row.size();
    for (size_t c = 0; c < m_kinds.size(); ++c) {
        // Read in place: only a date needs the engine's value made the program's (SQLite gives text).
        const QVariant& v = qsizetype(c) < given ? row[qsizetype(c)] : none;
        const bool null = v.isNull();
        b.nulls[c].push_back(null);
        const int s = m_slot[c];
        switch (m_kinds[c]) {
        case Kind::Int: b.ints[s].push_back(null ? 0 : v.toLongLong()); break;
        case Kind::Bool: b.ints[s].push_back(null ? 0 : (v.toBool() ? 1 : 0)); break;
        case Kind::Date: b.ints[s].push_back(null ? 0 : Connection::normalise(v).toDate().toJulianDay()); break;
        case Kind::Real: b.reals[s].push_back(null ? 0.0 : v.toDouble()); break;
        case Kind::Text: {
            if (!null)
                b.text[s].append(v.toString().toUtf8());
            // Offsets are 32-bit, so one text column of a block holds at most 4 GiB of UTF-8; past
            // that an error is thrown.
            if (quint64(b.text[s].size()) > 0xFFFFFFFFull)
                throw KxError(QStringLiteral("数据过大，无法显示"));
            // Each row stores the end offset of its text. A null row adds no bytes and repeats the
            // previous end, and nulls tells it apart from an empty string.
            b.offsets[s].push_back(quint32(b.text[s].size()));
            break;
        }
        }
    }
    ++b.rows;
    ++m_stored;
}

int RowStoreModel::readRows(int n)
{
    if (!m_source)
        return 0;
    QVariantList row;
    int got = 0;
    while (got < n) {
        if (!m_source->next(row)) {
            // The source is dropped at its end; that is how atEnd() and canFetchMore learn no rows
            // remain. The last block is shrunk since it will not grow.
            m_source.reset();
            if (!m_blocks.empty())
                finishBlock(*m_blocks.back());
            break;
        }
        appendRow(row);
        ++got;
    }
    return got;
}

void RowStoreModel::fetchAll()
{
    // fetchMore clears m_fetching on return, so this loop stops only when the source has ended.
    while (m_source && !m_fetching)
        fetchMore({});
}

bool RowStoreModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && m_source && !m_fetching;
}

void RowStoreModel::fetchMore(const QModelIndex& parent)
{
    // A view may ask again while it hears of the rows being added; one fetch at a time keeps the order.
    if (parent.isValid() || !m_source || m_fetching)
        return;
    // The guard clears the flag on every way out, including an exception from next() or
    // appendRow().
    m_fetching = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{m_fetching};
    // The chunk grows with the list, so a long drag of the scroll bar reaches the end in few steps.
    // Rows go straight into the store and are announced afterwards; rowCount() shows them only then.
    const int want = std::max(m_chunk, m_rows / 4);
    QVariantList row;
    int got = 0;
    while (got < want) {
        if (!m_source->next(row)) {
            m_source.reset();
            break;
        }
        appendRow(row);
        ++got;
    }
    // The new rows are m_rows..m_stored-1, and m_rows rises only between begin and end, where the
    // model's row count may change.
    if (got > 0) {
        beginInsertRows({}, m_rows, m_stored - 1);
        m_rows = m_stored;
        endInsertRows();
    }
    if (!m_source && !m_blocks.empty())
        finishBlock(*m_blocks.back());
}

// A flat table: no index has children.
int RowStoreModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }
int RowStoreModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(m_kinds.size()); }

bool RowStoreModel::isNull(int row, int col) const
{
    // Indexes out of range count as null, so value() answers an invalid QVariant for them.
    if (row < 0 || row >= m_rows || col < 0 || col >= int(m_kinds.size()))
        return true;
    // Example: row 20000 lies in block 1, as its row 3616.
    const Block& b = *m_blocks[size_t(row / BlockRows)];
    return b.nulls[size_t(col)][size_t(row % BlockRows)];
}

QVariant RowStoreModel::value(int row, int col) const
{
    if (isNull(row, col))
        return {};
    const Block& b = *m_blocks[size_t(row / BlockRows)];
    const size_t r = size_t(row % BlockRows);
    const int s = m_slot[size_t(col)];
    switch (m_kinds[size_t(col)]) {
    case Kind::Int: return b.ints[s][r];
    case Kind::Bool: return bool(b.ints[s][r]);
    case Kind::Date: return QDate::fromJulianDay(b.ints[s][r]);
    case Kind::Real: return b.reals[s][r];
    case Kind::Text: {
        const quint32 end = b.offsets[s][r];
        // A row's text runs from the previous row's end offset (0 for a block's first row) to its
        // own, since offsets restart in each block.
        const quint32 begin = r == 0 ? 0 : b.offsets[s][r - 1];
        return QString::fromUtf8(b.text[s].constData() + begin, qsizetype(end - begin));
    }
    }
    return {};
}

// Columns beyond the known types read as QString.
QMetaType::Type RowStoreModel::columnType(int col) const { return m_types.value(col, QMetaType::QString); }

QVariant RowStoreModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return value(index.row(), index.column());
    // Integer and real columns are right-aligned; other kinds keep the view's default.
    if (role == Qt::TextAlignmentRole) {
        const Kind k = m_kinds[size_t(index.column())];
        if (k == Kind::Int || k == Kind::Real)
            return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant RowStoreModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || section < 0 || section >= m_names.size())
        return QAbstractTableModel::headerData(section, o, role);
    if (role == Qt::DisplayRole || role == FieldNameRole)
        return m_names[section];
    if (role == FieldTypeRole)
        return int(m_types[section]);
    return {};
}

qint64 RowStoreModel::storageBytes() const
{
    qint64 n = 0;
    for (const auto& b : m_blocks) {
        for (const auto& v : b->ints) n += qint64(v.capacity() * sizeof(qint64));
        for (const auto& v : b->reals) n += qint64(v.capacity() * sizeof(double));
        for (const auto& v : b->offsets) n += qint64(v.capacity() * sizeof(quint32));
        for (const auto& t : b->text) n += t.capacity();
        // The null flags are counted at one bit per value.
        for (const auto& v : b->nulls) n += qint64(v.capacity() / 8);
    }
    return n;
}

} // namespace kx
