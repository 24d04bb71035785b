#pragma once

#include "appserver/SqlBackend.h"
#include "appserver/postgres/PgParamRewriter.h"
#include "appserver/postgres/PgReconnectGate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace orv::appserver {

/// What a client's text may do beyond the role's table privileges, as the schema says:
/// `companyTables` show and take only the rows of the session's companies (a row-level security
/// policy each); `secretColumns` (a table and its secret columns) are never readable, their
/// table only readable in its other columns and never writable; `serverWrittenTables` (the
/// audit log) are readable and written only by the server's own statements; of the notes
/// (`notesTable`) only those the session's user may read are visible, and of their files and
/// mail details (`notePartTables`) the rows whose note is visible.
struct PgClientLimits
{
    QStringList companyTables;
    QList<QPair<QString, QStringList>> secretColumns;
    QStringList serverWrittenTables;
    QString notesTable;
    QStringList notePartTables;
    // The audit log: read by auditors only (orv.auditor), each of them only the entries of his
    // companies and those tied to no company.
    QString auditLogTable;
    // The schema version the policies are written for: a database below it is prepared once
    // the server has migrated it.
    int schemaVersion = 0;
};

/// What the connections of one backend share: whether the database has been prepared for the
/// least-privilege role (once per backend, after the schema exists), and the pace of their
/// connection attempts.
class PgRoleState
{
public:
    explicit PgRoleState(QByteArray conninfo, PgClientLimits limits = {})
        : m_conninfo(std::move(conninfo)), m_limits(std::move(limits))
    {}
    /// Prepares the role on first use; answers whether client statements run as orv_app.
    bool ensureSealed();
    bool restricted();
    /// Paces the backend's connection attempts while the server cannot be reached.
    PgReconnectGate& gate() { return m_gate; }
    /// Whether the database takes writes as far as the connections have learnt (see
    /// SqlBackend::available); each connection says what it finds.
    bool available() const { return m_available.load(std::memory_order_relaxed); }
    void setAvailable(bool on) { m_available.store(on, std::memory_order_relaxed); }

private:
    PgReconnectGate m_gate;
    std::atomic<bool> m_available{true};
    std::mutex m_mutex;
    QByteArray m_conninfo;
    PgClientLimits m_limits;
    bool m_attempted = false;
    bool m_restricted = false;
};

/// One libpq connection of the PostgreSQL backend. Every statement goes through the extended
/// query protocol, so a text holding two statements is refused by the server itself. Reading
/// statements run in a read-only transaction as a sub-select, fetched row by row into chunks.
/// The server's own statements run as the connection's user; a client's text
/// (setClientStatements) runs as the least-privilege role orv_app, and exec() then accepts only
/// data statements.
///
/// Round trips are kept few: BEGIN waits for the transaction's first statement and travels with
/// it, a writing statement and the transaction around it go in one pipeline, and the server's
/// own writing statements are prepared once per connection and then only executed.
class PgConnection final : public SqlConnection
{
public:
    PgConnection(const QByteArray& conninfo, std::shared_ptr<PgRoleState> roles);
    ~PgConnection() override;
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    QString engineName() const override { return QStringLiteral("PG"); }
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override { return m_inTransaction; }
    std::unique_ptr<RowCursor> openQuery(const QString& sql, const transport::ParamList& params,
                                         int chunkRows) override;
    qint64 exec(const QString& sql, const transport::ParamList& params) override;
    BatchOutcome execBatch(const QList<SqlStatement>& statements, bool commitAfter) override;
    void setStatementTimeout(int milliseconds) override;
    void setClientStatements(bool client) override { m_client = client; }
    void setVisibleCompanies(const QList<int>& companies) override;
    void setStatementUser(const QString& user, bool auditor) override;

    /// Runs one of our own statements (no client text), without parameters.
    void run(const char* sql);
    PGconn* handle() const { return m_conn; }

private:
    struct Step;
    class Cursor;
    void setUpSession();
    void ensureOpen();
    void ensureOpenForWrite();
    bool endedWhileIdle() const;
    void dropConnection();
    [[noreturn]] void raiseStep(const Step& s);
    const char* beginWrite() const
    {
        return m_databaseReadOnly ? "BEGIN READ ONLY" : "BEGIN READ WRITE";
    }
    void flushBegin();
    void prologue(std::vector<Step>& steps);
    Step statementStep(const QString& sql, const transport::ParamList& params);
    int runPipeline(std::vector<Step>& steps);
    [[noreturn]] void lost();
    EDatabaseError failureError(const QByteArray& sqlstate, const QString& why);
    void refusedWrite(const QByteArray& state, bool atBegin);
    void setAvailable(bool on)
    {
        if (m_roles)
            m_roles->setAvailable(on);
    }
    enum class Role
    {
        Unknown,
        Owner,
        App
    };
    QByteArray companiesSetting() const;
    QByteArray quotedUser() const;

    // A setting the server gives a client's text before it runs (which the text cannot change):
    // what it should be, and what it is on the server when known; lost with the role (a
    // rollback may have undone it).
    struct SessionSetting
    {
        const char* name;
        QByteArray wanted;
        std::optional<QByteArray> sent;
    };
    enum
    {
        kCompaniesSetting,
        kUserSetting,
        kAuditorSetting
    };

    QByteArray m_conninfo;
    PGconn* m_conn = nullptr;
    std::shared_ptr<PgRoleState> m_roles;
    bool m_client = false;
    Role m_role = Role::Unknown;
    Role m_wantRole = Role::Unknown; // what the prologue's role step sets
    QList<int> m_companies;          // the companies a client's text sees
    QString m_user;                  // whose session a client's text runs for
    bool m_auditor = false;          // and whether that user is an auditor
    std::array<SessionSetting, 3> m_settings{
        {{"orv.empresas", {}, {}}, {"orv.usuario", {}, {}}, {"orv.auditor", {}, {}}}};
    // The database takes no writes by its own or its role's default, or the server is a standby
    // (read when the session started, or learnt from a refused write): the server's own write
    // transactions then begin read-only, so that their writes are refused as a client's are.
    bool m_databaseReadOnly = false;
    // The session was asked to be on a server that takes writes (target_session_attrs
    // read-write or primary, as after a failover every daemon must find the new primary): one
    // that refuses a write as read-only is no longer that server, and is left at once so that
    // libpq looks for the one that is.
    bool m_wantsPrimary = false;
    // A COMMIT is among the commands sent whose outcome has not been read: losing the
    // connection now leaves the transaction in doubt.
    bool m_commitInFlight = false;
    bool m_inTransaction = false;
    bool m_beginPending = false;        // begin() was called; BEGIN goes with the first statement
    bool m_clientInTransaction = false; // a client's text ran in the open transaction
    int m_timeoutMs = 0;
    // The server's own statements: their $n text by command text, and the name under which
    // each ($n text, parameter types) is prepared on this connection.
    QHash<QString, PgStatement> m_rewritten;
    QHash<QByteArray, QByteArray> m_prepared;
    quint64 m_lastPrepared = 0;
    // Reading statements (a client's too: the same few texts come back call after call), each
    // (wrapped text, parameter types) prepared on its first use under the name kept here, the
    // least recently used ones given up beyond a bound.
    struct PreparedRead
    {
        QByteArray name;
        quint64 lastUse = 0;
    };
    QHash<QByteArray, PreparedRead> m_preparedReads;
    quint64 m_readUses = 0;
    QByteArray preparedRead(const QByteArray& text, const std::vector<Oid>& types, QByteArray* key);
    void forgetRead(const QByteArray& key, bool deallocate);
};

} // namespace orv::appserver
