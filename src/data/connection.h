#pragma once
#include "data/dberror.h"
#include "data/dialect.h"
#include "data/linkstring.h"
#include "data/rowset.h"

#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <optional>

struct sqlite3_stmt;

namespace kx {

struct ProcResult;

// One open connection to an account set or to the registry, on SQLite or PostgreSQL.
// Every failure is thrown as a DbError carrying the engine's code. Not thread-safe: one per thread.
class Connection {
public:
    enum class OpenMode { Existing, CreateIfMissing };

    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens from a link string; throws KxError/DbError with a message in the system's own words.
    static std::unique_ptr<Connection> open(const LinkString& link, OpenMode mode = OpenMode::Existing);
    static std::unique_ptr<Connection> open(const QString& linkString, OpenMode mode = OpenMode::Existing);
    void close();
    // Closes and opens this same object again on link, so that everything holding it (datasets, lookups)
    // goes on with the new session; the session count grows, as at a reconnection. Throws as open().
    void reopen(const LinkString& link);

    // The sessions this program holds on its account set (the data module's, the rights component's) are
    // marked: they are closed before the set is replaced, and never counted among other users' sessions.
    void setProgramSession(bool on);
    bool isProgramSession() const { return m_programSession; }
    // The open program sessions on the database of link.
    static QList<Connection*> programSessionsOn(const LinkString& link);
    // Open and not closed by the program. A PostgreSQL connection whose server went away (a restart,
    // a terminated session) stays open in this sense: it is lost, and connects again on the next
    // operation outside a transaction.
    bool isOpen() const;
    // PostgreSQL: the server side of the connection is gone, or a statement was told by the server that
    // the session has ended.
    bool isLost() const;
    // Counts the sessions: it grows at each reconnection, when cursors of the earlier session are gone.
    int session() const { return m_session; }
    // The error of a statement run on db() directly, told as the connection's own failures are (a lost
    // connection in the system's words).
    // context goes before the engine's text; sql travels with the error for the error log.
    DbError errorOf(const QSqlError& e, const QString& context = {}, const QString& sql = {}) const;
    // The message of a lost connection.
    static QString lostMessage();
    // The error of reading on from a server-side cursor declared in `session` when that session is lost
    // or has been replaced; null when the cursor is still there.
    std::optional<DbError> cursorGone(int session) const;

    Engine engine() const { return m_dialect.engine(); }
    const Dialect& dialect() const { return m_dialect; }
    const LinkString& link() const { return m_link; }
    QSqlDatabase& db() { return m_db; }

    // Statements with positional ("?") or named (":NAME") parameters. Values are always bound.
    // A statement with positional values run by exec, query or scalar is kept prepared for the session and
    // run again from there the next time: on PostgreSQL on the server, so that it costs one exchange instead
    // of three (prepare, run, release), openQuery's too; on SQLite in the process. A statement reading a
    // table's whole rows (SELECT *) is not kept: it could not follow a column another session adds. What is
    // kept is forgotten with the session (a lost connection, reopen, close) and after a change of the
    // tables, views, indexes or triggers run on this connection; a statement the server no longer has is
    // prepared again.
    int exec(const QString& sql, const QVariantList& params = {});
    int exec(const QString& sql, const QVariantMap& params);
    RowSet query(const QString& sql, const QVariantList& params = {});
    RowSet query(const QString& sql, const QVariantMap& params);
    QVariant scalar(const QString& sql, const QVariantList& params = {});
    // Whether a table or view of this name (in any case) is in the account set. On SQLite the table is
    // found in the schema the session has read, without preparing a statement.
    bool hasTable(const QString& name);
    // A statement over tables the program only reads (a catalogue filled with the schema), answered from
    // the rows of its first run in this session: asked again (a dialog built for each search), it sends
    // nothing. A new session (a reconnection, another account set) reads it afresh.
    RowSet queryKept(const QString& sql);
    // A forward-only statement run with its values bound and left before its first row, for a reader
    // that steps through a long result without holding it (on PostgreSQL row by row as the server sends
    // them; a statement with no values is sent as it stands).
    QSqlQuery openQuery(const QString& sql, const QVariantList& params = {});
    // A forward-only statement whose values are already in its text, run as it stands (on PostgreSQL one
    // exchange with the server, where a prepared one takes three) and left before its first row.
    QSqlQuery openText(const QString& sql);
    // A prepared statement for loops over many rows; throws on a preparation error.
    QSqlQuery prepare(const QString& sql);
    void execPrepared(QSqlQuery& q);
    // Several statements separated by ";" (no parameters), e.g. a schema batch.
    void execScript(const QString& sql);

    // Transactions. begin() inside an open transaction throws; use Transaction for nesting.
    void begin();
    void commit();
    void rollback();
    bool inTransaction() const { return m_inTransaction; }
    void savepoint(const QString& name);
    void rollbackToSavepoint(const QString& name);
    void releaseSavepoint(const QString& name);

    // Calls a stored procedure by its name as spelled by the caller, with positional inputs.
    // The procedure runs in one transaction (a savepoint when one is already open).
    // A procedure that streams its rows is read to the end here.
    ProcResult call(const QString& name, const QVariantList& inputs = {});
    // The same, leaving a streamed result unread: the caller pulls its rows (the first page has been read
    // inside the procedure's transaction, the rest is read when asked for).
    ProcResult callStreamed(const QString& name, const QVariantList& inputs = {});

    // Converts a value read from the engine to the program's type: dates as QDate from
    // SQLite text, numbers as double or qlonglong.
    static QVariant normalise(const QVariant& v);

    // True while call() runs a procedure whose rows it reads to the end: the procedure's streams then read
    // each statement once, whole, instead of a first page and the rest.
    bool readsWhole() const { return m_readsWhole; }

    // Counts statements sent; lets tests check that work is not repeated.
    qint64 statementCount() const { return m_statements; }
    // Counts the exchanges with the engine: each statement run, and on PostgreSQL each statement prepared
    // or released as well, and each begin, commit and rollback of a transaction. On PostgreSQL each is a
    // round trip to the server.
    qint64 roundTrips() const { return m_roundTrips; }

private:
    // Before each statement: refuses a closed connection; connects again a lost one outside a transaction
    // (inside one the transaction is gone with the session: the statement fails as lost).
    void ensureLive();
    // Notes a failure that tells of the session's end; true when the connection is lost.
    bool lostBy(const QSqlError& e) const;
    ProcResult callProcedure(const QString& name, const QVariantList& inputs, bool readRows);
    void startSession();
    void useWriteAheadLog();
    void connect(const LinkString& link, OpenMode mode);
    void bindAll(QSqlQuery& q, const QVariantList& params);
    void bindNamed(QSqlQuery& q, const QVariantMap& params);
    void run(QSqlQuery& q, const QString& sql);
    RowSet fetch(QSqlQuery& q);
    // Runs a statement with positional values from what is kept prepared, preparing it first when it is
    // not (PostgreSQL); the query is left before its first row.
    QSqlQuery runKept(const QString& sql, const QVariantList& params);
    // The same for a statement run for its changes on SQLite; returns the rows it changed.
    int execKept(const QString& sql, const QVariantList& params);
    // SQLite: the query of a statement read for its rows, kept prepared.
    QSqlQuery& keptReader(const QString& sql);
    // Drops what is kept: released on the server when the session is still there and `release`.
    void dropPrepared(bool release);
    // Makes room for one more kept statement: the least recently used quarter is dropped.
    void makeRoom();
    // After a statement run as text: a change of the schema forgets what is kept.
    void noteSchemaChange(const QString& sql);

    QSqlDatabase m_db;
    QString m_name;
    LinkString m_link;
    Dialect m_dialect{Engine::Sqlite};
    bool m_inTransaction = false;
    mutable bool m_ended = false;   // the server said the session has ended; cleared by connecting again
    int m_savepointSeq = 0;
    qint64 m_statements = 0;
    int m_session = 0;
    bool m_programSession = false;
    bool m_readsWhole = false;
    QHash<QString, RowSet> m_kept;   // queryKept's answers in this session
    qint64 m_roundTrips = 0;
    struct Prepared {
        QString name;                   // PostgreSQL: the statement's name on the server
        sqlite3_stmt* stmt = nullptr;   // SQLite: the statement run for its changes
        std::optional<QSqlQuery> reader;   // SQLite: the statement run for its rows
        quint64 used = 0;               // when it last ran, for dropping the least used first
    };
    QHash<QString, Prepared> m_prepared;   // kept statements by their text
    quint64 m_preparedSeq = 0;
    friend class Transaction;
};

// A unit of work: a transaction when none is open, otherwise a savepoint inside the open one.
// Rolls back unless commit() was called.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();
    void rollback();

private:
    Connection& m_c;
    QString m_savepoint;
    bool m_done = false;
};

} // namespace kx
