#include "data/rowstream.h"

#include "data/connection.h"
#include "data/rowset.h"

#include <QAtomicInt>
#include <QSqlError>
#include <QSqlField>
#include <QSqlRecord>

namespace kx {

namespace {

QAtomicInt g_pagedCursorSeq;
constexpr int kBatch = 2000;

} // namespace

QMetaType::Type valueKindOf(QMetaType t)
{
    switch (t.id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return QMetaType::LongLong;
    case QMetaType::Double: case QMetaType::Float:
        return QMetaType::Double;
    case QMetaType::QDate: case QMetaType::QDateTime:
        return QMetaType::QDate;
    case QMetaType::Bool:
        return QMetaType::Bool;
    default:
        return QMetaType::QString;
    }
}

namespace {

void readRow(QSqlQuery& q, int n, QVariantList& row)
{
    row.resize(n);
    for (int i = 0; i < n; ++i)
        row[i] = q.value(i);
}

} // namespace

QMetaType::Type PagedQuery::kindOf(const QVariant& v) { return valueKindOf(v.metaType()); }

PagedQuery::PagedQuery(Connection& c, Statement statement, int firstPage)
    : m_c(c), m_statement(std::move(statement)), m_firstPage(std::max(1, firstPage))
{
    // A caller that reads every row gets them from one statement: the first page is its first rows. (Run
    // twice, a statement that sorts sorts twice.)
    const bool whole = m_c.readsWhole();
    QSqlQuery q = m_c.openQuery(whole ? m_statement.bulk() : m_statement.sql + QStringLiteral(" LIMIT %1").arg(m_firstPage),
                                m_statement.params);
    const QSqlRecord rec = q.record();
    const int n = rec.count();
    for (int i = 0; i < n; ++i) {
        m_columns << rec.fieldName(i);
        m_types << valueKindOf(rec.field(i).metaType());
    }
    QVariantList row;
    while (m_page.size() < m_firstPage && q.next()) {
        readRow(q, n, row);
        m_page << row;
    }
    // The engine's declared kind where a value says otherwise (SQLite declares expressions as text).
    for (int i = 0; i < n; ++i)
        for (const QVariantList& r : std::as_const(m_page))
            if (!r[i].isNull()) {
                m_types[i] = kindOf(r[i]);
                break;
            }
    m_done = m_page.size() < m_firstPage;
    if (whole && !m_done) {
        m_rest = std::move(q);
        m_restOpen = true;
    }
}

PagedQuery::~PagedQuery() { closeCursor(); }

bool PagedQuery::next(QVariantList& row)
{
    if (m_at < m_page.size()) {
        row = std::move(m_page[m_at++]);
        // The page is let go once read, so a long result holds only what the reader keeps.
        if (m_at == m_page.size()) {
            m_page = {};
            m_at = 0;
        }
        return true;
    }
    if (m_done)
        return false;
    if (!m_restOpen)
        openRest();
    return nextFromRest(row);
}

void PagedQuery::openRest()
{
    m_restOpen = true;
    const QString offset = m_c.dialect().isPostgres() ? QStringLiteral(" OFFSET %1").arg(m_firstPage)
                                                      : QStringLiteral(" LIMIT -1 OFFSET %1").arg(m_firstPage);
    if (!m_c.dialect().isPostgres()) {
        m_rest = m_c.openQuery(m_statement.bulk() + offset, m_statement.params);
        return;
    }
    // A cursor that outlives the statement declaring it (WITH HOLD) takes no bound values.
    const QString name = QStringLiteral("kx_paged_%1").arg(g_pagedCursorSeq.fetchAndAddRelaxed(1));
    m_c.exec(QStringLiteral("DECLARE %1 NO SCROLL CURSOR WITH HOLD FOR ").arg(name)
             + Dialect::withLiterals(m_statement.bulk() + offset, m_statement.params));
    m_cursor = name;
    m_session = m_c.session();
    fetchBatch();
}

void PagedQuery::fetchBatch()
{
    if (auto gone = m_c.cursorGone(m_session)) {
        m_cursor.clear();
        m_done = true;
        throw *gone;
    }
    // FETCH cannot be prepared: it runs as it stands. The batch is read whole at once: the driver streams
    // a result, and the connection is free for other statements only once it is read.
    QSqlQuery q(m_c.db());
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("FETCH FORWARD %1 FROM %2").arg(kBatch).arg(m_cursor);
    if (!q.exec(sql)) {
        m_done = true;
        throw m_c.errorOf(q.lastError(), {}, sql);
    }
    m_batch.clear();
    m_batchAt = 0;
    QVariantList row;
    while (q.next()) {
        readRow(q, int(m_columns.size()), row);
        m_batch << row;
    }
}

bool PagedQuery::nextFromRest(QVariantList& row)
{
    if (m_rest) {
        if (m_rest->next()) {
            readRow(*m_rest, int(m_columns.size()), row);
            return true;
        }
        m_rest.reset();
    } else if (!m_cursor.isEmpty()) {
        if (m_batchAt == m_batch.size() && m_batch.size() == kBatch)
            fetchBatch();
        if (m_batchAt < m_batch.size()) {
            row = std::move(m_batch[m_batchAt++]);
            return true;
        }
        m_batch.clear();
        closeCursor();
    }
    m_done = true;
    return false;
}

void PagedQuery::closeCursor()
{
    if (m_cursor.isEmpty())
        return;
    const QString name = std::exchange(m_cursor, QString());
    m_rest.reset();
    if (m_c.isOpen() && !m_c.cursorGone(m_session)) {
        try {
            m_c.exec(QStringLiteral("CLOSE ") + name);
        } catch (...) {
            // Deliberate: a cursor that cannot be closed goes with its session; reading is over.
        }
    }
}

RowSet readAll(RowStream& stream)
{
    RowSet out;
    out.columns = stream.columns();
    QVariantList row;
    while (stream.next(row))
        out.rows << row;
    return out;
}

} // namespace kx
