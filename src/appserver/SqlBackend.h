#pragma once

#include "platform/Exceptions.h"
#include "transport/DataPacket.h"

#include <QString>

#include <functional>
#include <memory>

namespace orv::appserver {

/// The database takes no writes now (its disk is full, or it is read-only): nothing of the
/// statement or of its transaction was written. An apply that meets it fails as a whole, so
/// that the client keeps every change pending and sends it again once the database has room.
ORV_DECLARE_EXCEPTION(EDatabaseNotWritable, EDatabaseError)

/// The connection was lost while its COMMIT was on the way: the transaction may have been
/// committed or not, and only the database knows. An apply that meets it is in doubt, as one
/// whose answer was lost on the network: its client sends it again under the same idempotency
/// key, and the server answers from the stored result if it had been committed.
ORV_DECLARE_EXCEPTION(EDatabaseInDoubt, EDatabaseError)

/// That doubt, the engine's own words as the technical detail.
inline EDatabaseInDoubt commitInDoubt(const QString& reason)
{
    return EDatabaseInDoubt(
        QStringLiteral("Se perdió la conexión con la base de datos al confirmar "
                       "la transacción; no se sabe si se aplicó."),
        reason);
}

/// That refusal, the same on both engines: the Spanish text as the message, `reason` (the
/// engine's own words) as the technical detail. Inline: the PostgreSQL backend, which only sees
/// this header, raises them too.
inline EDatabaseNotWritable databaseFull(const QString& reason)
{
    return EDatabaseNotWritable(QStringLiteral("La base de datos está llena (no queda espacio en "
                                               "disco); no se aplicó ningún cambio."),
                                reason);
}

inline bool isDatabaseFullText(const QString& message)
{
    return message.startsWith(QStringLiteral("La base de datos está llena"));
}

inline EDatabaseNotWritable databaseReadOnly(const QString& reason)
{
    return EDatabaseNotWritable(
        QStringLiteral(
            "La base de datos está en modo de solo lectura; no se aplicó ningún cambio."),
        reason);
}

/// A statement with its `:NAME` parameters.
struct SqlStatement
{
    QString sql;
    transport::ParamList params;
};

/// What SqlConnection::execBatch did: the rows each statement that ran affected, in order, and
/// the statement that failed (its index and message), if one did.
struct BatchOutcome
{
    QList<qint64> affected;
    int failedAt = -1;
    QString error;
    bool committed = false;
};

/// A chunk of a read ends at its row count or once its values reach about this many bytes,
/// whichever comes first: the work of one fetch, and the memory it takes, stay bounded whatever
/// the width of the rows.
inline constexpr qsizetype kChunkValueBytes = qsizetype(1) << 20;

/// The rows of a reading statement, a chunk at a time: the statement stays open on its
/// connection between two fetches, so that a reader who takes his time between them holds the
/// connection and no thread. Destroying the cursor before the end stops the statement.
///
///     auto rows = connection.openQuery(sql, params, 2000);
///     for (DataPacket chunk; rows->next(chunk);) send(chunk);
class RowCursor
{
public:
    virtual ~RowCursor() = default;
    /// The next chunk: the first call always answers one, possibly empty, carrying the fields;
    /// false once every row was given. Errors of the statement are raised here.
    virtual bool next(transport::DataPacket& chunk) = 0;
};

/// One connection to the database, used by one session at a time. Statements are the client's
/// command texts with `:NAME` parameters; the backend binds them by name (never by pasting
/// text) and runs exactly one statement per call: a text holding a second statement is refused
/// with EDatabaseError.
class SqlConnection
{
public:
    virtual ~SqlConnection() = default;

    /// Engine name as the login reports it: "SQLITE" or "PG".
    virtual QString engineName() const = 0;

    virtual void begin() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    /// Runs a reading statement read-only: a write inside it is refused (PostgreSQL: BEGIN READ
    /// ONLY and the text wrapped as a sub-select; SQLite: an authorizer refusing writes).
    /// Rows are handed to `sink` in chunks of at most `chunkRows` rows, so that memory stays
    /// flat on large results; the first chunk always comes, possibly empty, carrying the fields.
    using ChunkSink = std::function<void(transport::DataPacket&& chunk)>;
    void query(const QString& sql, const transport::ParamList& params, int chunkRows,
               const ChunkSink& sink);

    /// The same statement, its rows fetched a chunk at a time by the caller (see RowCursor).
    /// The connection runs nothing else until the cursor is gone.
    virtual std::unique_ptr<RowCursor>
    openQuery(const QString& sql, const transport::ParamList& params, int chunkRows) = 0;

    /// Convenience: the whole result of query().
    transport::DataPacket queryAll(const QString& sql, const transport::ParamList& params);

    /// Executes one writing statement; answers the number of rows affected.
    virtual qint64 exec(const QString& sql, const transport::ParamList& params) = 0;

    /// Executes writing statements of the server's own, in order, in the open transaction, and
    /// then commits it when `commitAfter` is set. It stops at the first statement that fails and
    /// then neither runs the rest nor commits: the caller rolls the transaction back (PostgreSQL
    /// has aborted it). A commit that fails raises EDatabaseError, as commit() does. PostgreSQL
    /// sends the whole batch, commit included, in one round trip; the default runs exec() one
    /// statement after the other.
    virtual BatchOutcome execBatch(const QList<SqlStatement>& statements, bool commitAfter);

    /// Statement timeout for every later statement (0 = none).
    virtual void setStatementTimeout(int milliseconds) = 0;

    /// Marks the statements that follow as a client's text (true) or the server's own (false).
    /// A client's text may read and write only the system's tables: never the server's own
    /// (password hashes, rights, apply log), never the schema or the connection's settings.
    /// The server turns it on around every statement whose text a client sent. The default
    /// does nothing, for a backend that enforces the same with database roles.
    virtual void setClientStatements(bool client) { (void)client; }

    /// The companies whose rows a client's text sees and changes in the company tables
    /// (isCompanyTable): the session's linked companies. Rows of any other company are
    /// invisible to the client's reads, untouched by its updates and deletes, and an insert or
    /// update that would leave a row in another company is refused. None (the default, and
    /// what a connection given back to the pool is reset to) means no row at all. The
    /// server's own statements are not limited.
    virtual void setVisibleCompanies(const QList<int>& companies) { (void)companies; }

    /// Whose session a client's text runs for: the user's code and whether he is an auditor
    /// (user type "A"), so that the rows a user may see of the tables that belong to users are
    /// decided in the database (PostgreSQL: the settings orv.usuario and orv.auditor, which a
    /// client cannot set; SQLite: the functions orv_session_user() and orv_session_auditor()).
    /// No user (the default, and what a connection given back to the pool is reset to) is
    /// nobody's session: such a text sees no user's rows. The server's own statements are not
    /// limited.
    virtual void setStatementUser(const QString& user, bool auditor)
    {
        (void)user;
        (void)auditor;
    }
};

/// A transaction on a connection that rolls back on every path that did not commit (the
/// toolkit's transaction guard): an exception thrown before commit() leaves nothing behind.
///
///     Transaction t(*c);
///     c->exec(insert.sql, insert.params);
///     t.commit();
class Transaction
{
public:
    explicit Transaction(SqlConnection& c) : m_c(c) { m_c.begin(); }
    ~Transaction()
    {
        if (!m_done && m_c.inTransaction()) {
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit()
    {
        m_c.commit();
        m_done = true;
    }
    void rollback()
    {
        m_c.rollback();
        m_done = true;
    }

private:
    SqlConnection& m_c;
    bool m_done = false;
};

// Inline: the interface stays header-only for the backends built beside the core.
inline void SqlConnection::query(const QString& sql, const transport::ParamList& params,
                                 int chunkRows, const ChunkSink& sink)
{
    const std::unique_ptr<RowCursor> rows = openQuery(sql, params, chunkRows);
    for (transport::DataPacket chunk; rows->next(chunk);)
        sink(std::move(chunk));
}

inline BatchOutcome SqlConnection::execBatch(const QList<SqlStatement>& statements,
                                             bool commitAfter)
{
    BatchOutcome out;
    for (qsizetype i = 0; i < statements.size(); ++i) {
        try {
            out.affected.push_back(exec(statements[i].sql, statements[i].params));
        } catch (const Exception& e) {
            out.failedAt = int(i);
            out.error = e.message();
            return out;
        }
    }
    if (commitAfter) {
        commit();
        out.committed = true;
    }
    return out;
}

/// The session a client's text runs for, as SqlConnection::setStatementUser takes it.
struct StatementUser
{
    QString code;
    bool auditor = false;
};

/// Turns SqlConnection::setClientStatements on for a scope, limited to the companies given
/// (none: no row of a company table) and run for the session's user (none: nobody's).
class ClientStatementScope
{
public:
    explicit ClientStatementScope(SqlConnection& c, const QList<int>& companies = {},
                                  const StatementUser& user = {})
        : m_c(c)
    {
        m_c.setVisibleCompanies(companies);
        m_c.setStatementUser(user.code, user.auditor);
        m_c.setClientStatements(true);
    }
    ~ClientStatementScope() { m_c.setClientStatements(false); }
    ClientStatementScope(const ClientStatementScope&) = delete;
    ClientStatementScope& operator=(const ClientStatementScope&) = delete;

private:
    SqlConnection& m_c;
};

/// A database the server runs on. Opens connections and migrates the schema.
class SqlBackend
{
public:
    virtual ~SqlBackend() = default;
    virtual QString engineName() const = 0;
    /// Database name and server for the login's information line.
    virtual QString databaseName() const = 0;
    virtual QString serverName() const = 0;
    virtual std::unique_ptr<SqlConnection> connect() = 0;
    /// Whether the database takes writes as far as the connections have learnt: false after a
    /// connection attempt failed, after a connection was lost, or once the server turned out to
    /// be a standby; true again once a connection reaches a server that takes writes. Cheap (no
    /// statement): the daemon's health service answers from it.
    virtual bool available() const { return true; }
};

/// Opens the backend named by a database text: a SQLite path, "sqlite:PATH" or
/// "postgresql://..." (also "postgres://"). Throws EDatabaseError when it cannot be opened.
std::unique_ptr<SqlBackend> openBackend(const QString& database);

} // namespace orv::appserver
