#pragma once

#include "appserver/SqlBackend.h"

#include <QHash>

#include <array>
#include <chrono>

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace orv::appserver {

/// A SQLite database file. Connections run in WAL mode with synchronous NORMAL (a commit costs
/// a write to the log, not a sync of the file), memory-mapped reads and a busy timeout, so that
/// readers never wait for the writer and writers queue instead of failing.
///
///     SqliteBackend db("/tmp/demo.sqlite");
///     auto c = db.connect();
///     DataPacket p = c->queryAll("SELECT * FROM BE_NIVES WHERE COD_EMPR = :E", {{"E",
///     FieldType::SmallInt, 1}});
class SqliteBackend final : public SqlBackend
{
public:
    /// Opens (creating when absent) the database file; throws EDatabaseError when it cannot.
    explicit SqliteBackend(QString path);

    QString engineName() const override { return QStringLiteral("SQLITE"); }
    QString databaseName() const override { return m_path; }
    QString serverName() const override;
    std::unique_ptr<SqlConnection> connect() override;

private:
    QString m_path;
};

/// One connection to a SQLite database, used by one thread at a time. Every statement is
/// prepared on its own (a text holding a second statement is refused), its `:NAME` parameters
/// bound by name, and checked by an authorizer: reading statements may only read, a client's
/// text may not touch the server's own tables nor change the schema or settings.
class SqliteConnection final : public SqlConnection
{
public:
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    QString engineName() const override { return QStringLiteral("SQLITE"); }
    void begin() override;
    void commit() override;
    void rollback() override;
    bool inTransaction() const override;
    std::unique_ptr<RowCursor> openQuery(const QString& sql, const transport::ParamList& params,
                                         int chunkRows) override;
    qint64 exec(const QString& sql, const transport::ParamList& params) override;
    void setStatementTimeout(int milliseconds) override { m_timeoutMs = milliseconds; }
    void setClientStatements(bool client) override { m_client = client; }
    void setVisibleCompanies(const QList<int>& companies) override;
    void setStatementUser(const QString& user, bool auditor) override
    {
        m_user = user;
        m_auditor = auditor;
    }

    /// What the authorizer lets a statement do.
    enum class Mode
    {
        Read,
        Write,
        Internal
    };

private:
    friend int sqliteAuthorize(void*, int, const char*, const char*, const char*, const char*);
    friend int sqliteProgress(void*);
    friend bool sqliteCompanyVisible(const SqliteConnection*, qint64);
    friend void sqliteVisibleNote(sqlite3_context*, int, sqlite3_value**);
    friend void sqliteSessionUser(sqlite3_context*, int, sqlite3_value**);
    friend void sqliteSessionAuditor(sqlite3_context*, int, sqlite3_value**);
    class Cursor;

    // A prepared statement for one call: given back to the connection's cache when it came
    // from there (`owner` set), finalised otherwise.
    class Statement
    {
    public:
        Statement(SqliteConnection* owner, sqlite3_stmt* s, QString key = {})
            : m_owner(owner), m_stmt(s), m_key(std::move(key))
        {}
        Statement(const Statement&) = delete;
        Statement& operator=(const Statement&) = delete;
        ~Statement();
        sqlite3_stmt* get() const { return m_stmt; }

    private:
        SqliteConnection* m_owner;
        sqlite3_stmt* m_stmt;
        QString m_key;
    };
    // A statement kept prepared, and whether a call is using it now (an open cursor).
    struct CachedStatement
    {
        sqlite3_stmt* stmt = nullptr;
        quint64 lastUse = 0;
        bool inUse = false;
    };
    static constexpr qsizetype kCachedStatements = 128;

    Statement statement(const QString& sql, Mode mode);
    sqlite3_stmt* prepare(const QString& sql, Mode mode, bool persistent);
    bool makeRoom();
    void release(const QString& key, sqlite3_stmt* stmt);
    void dropCache();
    void clearCache();
    void bind(sqlite3_stmt* stmt, const transport::ParamList& params);
    void raise(int rc, const QString& sql);
    void execInternal(const char* sql);
    enum class Control
    {
        Begin,
        Commit,
        Rollback
    };
    void execTransaction(Control which, const char* sql);
    void startClock();
    void ensureIsolation();
    QString clientText(const QString& sql);
    static QString serverText(const QString& sql, Mode mode);

    sqlite3* m_db = nullptr;
    Mode m_mode = Mode::Internal;
    bool m_client = false;
    QString m_denied; // why the authorizer refused the last statement
    int m_timeoutMs = 0;
    std::chrono::steady_clock::time_point m_deadline{};
    bool m_timedOut = false;
    bool m_clockActive = false;
    struct StatementScope;
    // Statements kept prepared, by mode, whose text (the server's own or a client's) and text:
    // the server's own statements and the clients' reads, the least recently used given up
    // first.
    QHash<QString, CachedStatement> m_cache;
    quint64 m_uses = 0;
    std::array<sqlite3_stmt*, 3> m_control{}; // BEGIN IMMEDIATE, COMMIT, ROLLBACK
    QList<int> m_companies;                   // what a client's text sees of the company tables
    QString m_user;                           // whose session a client's text runs for
    bool m_auditor = false;                   // and whether that user is an auditor
    bool m_isolated = false;                  // the views and triggers of isolation are in place
    QString m_writeTarget;                    // the company table a client's write names
};

} // namespace orv::appserver
