#include "appserver/SqliteBackend.h"

#include "appserver/DatabaseErrors.h"
#include "appserver/SqliteSettings.h"

#include "appserver/Schema.h"
#include "appserver/SqlTypes.h"
#include "appserver/SqliteIsolation.h"
#include "platform/Exceptions.h"
#include "transport/Unassigned.h"

#include <QFileInfo>
#include <QHash>
#include <QHostInfo>
#include <QSet>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace orv::appserver {

using transport::Column;
using transport::DataPacket;
using transport::FieldDesc;
using transport::FieldType;
using transport::Param;
using transport::ParamList;

namespace {

// Throws the refusal of a database that takes no writes when the failure `rc` is one: full
// (SQLITE_FULL, or a write the system refused: for want of room, past the file size limit, or
// for a reason SQLite no longer knows) or read-only. A write that fails is never one row's
// fault, so the apply it belongs to fails as a whole.
void raiseIfNotWritable(sqlite3* db, int rc, const QString& reason)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_FULL)
        throw databaseFull(reason);
    if (primary == SQLITE_READONLY)
        throw databaseReadOnly(reason);
    if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE) {
        const int err = sqlite3_system_errno(db);
        if (err == EROFS)
            throw databaseReadOnly(reason);
        if (err == 0 || err == ENOSPC || err == EFBIG || err == EDQUOT)
            throw databaseFull(reason);
        throw EDatabaseNotWritable(
            QStringLiteral("No se pudo escribir en la base de datos; no se aplicó ningún cambio "
                           "(%1: %2)")
                .arg(reason, QString::fromUtf8(std::strerror(err))));
    }
}

constexpr int kBusyTimeoutMs = 10000;
constexpr int kProgressOps = 1000;

struct StmtDeleter
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtDeleter>;

// True when the rest of a statement text holds nothing but blanks, comments and semicolons.
bool blankTail(const char* p, const char* end)
{
    while (p < end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == ';') {
            ++p;
        } else if (c == '-' && p + 1 < end && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
        } else if (c == '/' && p + 1 < end && p[1] == '*') {
            const char* close = nullptr;
            for (const char* q = p + 2; q + 1 < end; ++q)
                if (q[0] == '*' && q[1] == '/') {
                    close = q;
                    break;
                }
            if (!close)
                return true; // an unterminated comment is a comment to the end
            p = close + 2;
        } else {
            return false;
        }
    }
    return true;
}

bool isServerTable(const char* table)
{
    return table && sqlite3_strnicmp(table, "orv_", 4) == 0;
}

bool isCompanyTableName(const char* table)
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> s;
        for (const TableDef* t : companyTables())
            s.insert(t->name.toUpper().toUtf8());
        return s;
    }();
    return table && names.contains(QByteArray(table).toUpper());
}

// The tables a client's text reaches only through the views that shadow them: the company
// tables, the notes store's and the audit log.
bool isShadowedTableName(const char* table)
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> s;
        for (const TableDef* t : sqliteShadowedTables())
            s.insert(t->name.toUpper().toUtf8());
        return s;
    }();
    return table && (names.contains(QByteArray(table).toUpper()) ||
                     isAuditLogTable(QString::fromUtf8(table)));
}

bool isSecretColumnName(const char* table, const char* column)
{
    static const QSet<QByteArray> names = [] {
        QSet<QByteArray> s;
        for (const auto& [t, columns] : secretColumns())
            for (const QString& c : columns)
                s.insert((t + u'.' + c).toUpper().toUtf8());
        return s;
    }();
    return names.contains((QByteArray(table) + '.' + QByteArray(column)).toUpper());
}

// A read of a shadowed table in a client's statement is one of isolation's own when it comes
// from a view that shadows a table (the views of a note's files read the notes) or from a
// trigger that guards one, or when the table is the one the statement writes (its WHERE and SET
// read it; the triggers judge each row).
bool isolatedRead(const char* table, const char* database, const char* context,
                  const QString& writeTarget)
{
    if (!database || sqlite3_stricmp(database, "main") != 0 || !isShadowedTableName(table))
        return true;
    if (context && (isShadowedTableName(context) || sqlite3_strnicmp(context, "orv_iso_", 8) == 0))
        return true;
    return !writeTarget.isEmpty() &&
           writeTarget.compare(QString::fromUtf8(table), Qt::CaseInsensitive) == 0;
}

// The text of a value as the comparisons of the notes take it: without trailing blanks, in
// upper case.
QString noteText(sqlite3_value* v)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return text ? QString::fromUtf8(text).trimmed().toUpper() : QString();
}

void visibleCompanyFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* c = static_cast<const SqliteConnection*>(sqlite3_user_data(context));
    const bool visible = sqlite3_value_type(argv[0]) != SQLITE_NULL &&
                         sqliteCompanyVisible(c, sqlite3_value_int64(argv[0]));
    sqlite3_result_int(context, visible ? 1 : 0);
}

} // namespace

void sqliteVisibleNote(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto* c = static_cast<const SqliteConnection*>(sqlite3_user_data(context));
    bool visible = !c->m_client;
    if (!visible && !c->m_user.isEmpty()) {
        const QString user = c->m_user.trimmed().toUpper();
        visible =
            noteText(argv[0]) == user || noteText(argv[1]) == u"G" || noteText(argv[2]) == user;
    }
    sqlite3_result_int(context, visible ? 1 : 0);
}

void sqliteSessionUser(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* c = static_cast<const SqliteConnection*>(sqlite3_user_data(context));
    if (!c->m_client || c->m_user.isEmpty()) {
        sqlite3_result_null(context);
        return;
    }
    const QByteArray user = c->m_user.toUtf8();
    sqlite3_result_text(context, user.constData(), int(user.size()), SQLITE_TRANSIENT);
}

void sqliteSessionAuditor(sqlite3_context* context, int, sqlite3_value**)
{
    const auto* c = static_cast<const SqliteConnection*>(sqlite3_user_data(context));
    if (!c->m_client)
        sqlite3_result_null(context);
    else
        sqlite3_result_int(context, c->m_auditor && !c->m_user.isEmpty() ? 1 : 0);
}

bool sqliteCompanyVisible(const SqliteConnection* c, qint64 company)
{
    return !c->m_client || c->m_companies.contains(int(company));
}

int sqliteAuthorize(void* user, int action, const char* a1, const char* a2, const char* database,
                    const char* context)
{
    auto* c = static_cast<SqliteConnection*>(user);
    if (c->m_mode == SqliteConnection::Mode::Internal)
        return SQLITE_OK;
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        if (c->m_client && isServerTable(a1)) {
            c->m_denied =
                QStringLiteral("No se permite el acceso a la tabla %1").arg(QString::fromUtf8(a1));
            return SQLITE_DENY;
        }
        if (c->m_client && a1 && a2 && isSecretColumnName(a1, a2)) {
            c->m_denied = QStringLiteral("No se permite leer la columna %1.%2")
                              .arg(QString::fromUtf8(a1), QString::fromUtf8(a2));
            return SQLITE_DENY;
        }
        if (c->m_client && !isolatedRead(a1, database, context, c->m_writeTarget)) {
            c->m_denied = QStringLiteral("No se permite el acceso directo a la tabla %1")
                              .arg(QString::fromUtf8(a1));
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_FUNCTION:
        // Functions that reach outside the database or hand out raw pointers.
        if (a2 && (sqlite3_stricmp(a2, "load_extension") == 0 ||
                   sqlite3_stricmp(a2, "fts3_tokenizer") == 0 ||
                   sqlite3_stricmp(a2, "readfile") == 0 || sqlite3_stricmp(a2, "writefile") == 0)) {
            c->m_denied = QStringLiteral("Función no permitida: %1").arg(QString::fromUtf8(a2));
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        if (c->m_mode == SqliteConnection::Mode::Read) {
            c->m_denied = QStringLiteral(
                "Sentencia de escritura no permitida en una consulta de solo lectura");
            return SQLITE_DENY;
        }
        if (c->m_client && isServerTable(a1)) {
            c->m_denied =
                QStringLiteral("No se permite el acceso a la tabla %1").arg(QString::fromUtf8(a1));
            return SQLITE_DENY;
        }
        if (c->m_client && a1 && isServerWrittenTable(QString::fromUtf8(a1))) {
            c->m_denied =
                QStringLiteral("No se permite modificar la tabla %1").arg(QString::fromUtf8(a1));
            return SQLITE_DENY;
        }
        return SQLITE_OK;
    default:
        break;
    }
    if (c->m_mode == SqliteConnection::Mode::Read)
        c->m_denied =
            QStringLiteral("Sentencia de escritura no permitida en una consulta de solo lectura");
    else
        c->m_denied =
            QStringLiteral("Sentencia no permitida: solo se aceptan consultas y cambios de datos");
    return SQLITE_DENY;
}

int sqliteProgress(void* user)
{
    auto* c = static_cast<SqliteConnection*>(user);
    if (c->m_clockActive && std::chrono::steady_clock::now() > c->m_deadline) {
        c->m_timedOut = true;
        return 1;
    }
    return 0;
}

SqliteBackend::SqliteBackend(QString path) : m_path(std::move(path))
{
    if (m_path.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No se indicó la base de datos"));
    SqliteConnection probe(m_path); // fails early with the reason
}

QString SqliteBackend::serverName() const
{
    return QHostInfo::localHostName();
}

std::unique_ptr<SqlConnection> SqliteBackend::connect()
{
    return std::make_unique<SqliteConnection>(m_path);
}

namespace {

// Why a database file cannot be opened nor created, in words an administrator can act on
// (SQLite itself only says "unable to open database file").
QString reasonCannotOpen(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (!folder.exists())
        return QStringLiteral("no existe la carpeta %1").arg(folder.absoluteFilePath());
    if (!folder.isDir())
        return QStringLiteral("%1 no es una carpeta").arg(folder.absoluteFilePath());
    if (file.exists() && file.isDir())
        return QStringLiteral("%1 es una carpeta, no un archivo").arg(file.absoluteFilePath());
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("no se puede escribir en la carpeta %1")
            .arg(folder.absoluteFilePath());
    if (file.exists() && !file.isReadable())
        return QStringLiteral("no se puede leer el archivo");
    return QStringLiteral("no se pudo abrir ni crear el archivo");
}

// A new database file is created readable and writable by its owner only: it holds the
// password hashes and every company's data. SQLite gives its -wal and -shm files the mode of
// the database file. A file that exists keeps the mode its administrator chose.
void createPrivateFile(const QByteArray& file)
{
    if (file.isEmpty() || file == ":memory:" || file.startsWith("file:"))
        return;
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    // EEXIST: there already (or another process just made it); anything else is reported by
    // the open that follows, in its own words.
}

} // namespace

SqliteConnection::SqliteConnection(const QString& path)
{
    const QByteArray file = path.toUtf8();
    createPrivateFile(file);
    const int rc =
        sqlite3_open_v2(file.constData(), &m_db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        QString msg =
            m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        if ((rc & 0xff) == SQLITE_CANTOPEN)
            msg = reasonCannotOpen(path);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw EDatabaseError(
            QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, msg));
    }
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // Client statements run here: no schema tricks, no extension loading.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    // Statements are kept prepared between calls; without this a statement with a LIKE on a
    // parameter is prepared (and judged by the authorizer) again whenever that parameter is
    // bound, since the planner may look at the pattern. It never gains by it here: LIKE is
    // case-blind and no column is, so no index serves a LIKE anyway.
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    if (applySqliteConnectionSettings(m_db) != SQLITE_OK) {
        // The first read of the file happens here: a file that is no database, or a damaged
        // one, is refused now with its name, before any call.
        const int code = sqlite3_errcode(m_db) & 0xff; // the primary code of an extended one
        const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_close(m_db);
        m_db = nullptr;
        if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT)
            throw EDatabaseError(QStringLiteral("El archivo %1 no es una base de datos SQLite "
                                                "válida o está dañado (%2)")
                                     .arg(path, msg));
        throw EDatabaseError(
            QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(path, msg));
    }
    sqlite3_create_function_v2(m_db, kVisibleCompanyFunction, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                               this, &visibleCompanyFunction, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kVisibleNoteFunction, 3, SQLITE_UTF8 | SQLITE_INNOCUOUS, this,
                               &sqliteVisibleNote, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kSessionUserFunction, 0, SQLITE_UTF8 | SQLITE_INNOCUOUS, this,
                               &sqliteSessionUser, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(m_db, kSessionAuditorFunction, 0, SQLITE_UTF8 | SQLITE_INNOCUOUS,
                               this, &sqliteSessionAuditor, nullptr, nullptr, nullptr);
    sqlite3_set_authorizer(m_db, &sqliteAuthorize, this);
    sqlite3_progress_handler(m_db, kProgressOps, &sqliteProgress, this);
    ensureIsolation();
}

// Shadows the company tables that the database has with their views and guards them with
// their triggers, once per connection. Never inside a transaction: a rollback would take them
// away again unnoticed.
void SqliteConnection::ensureIsolation()
{
    if (m_isolated || !sqlite3_get_autocommit(m_db))
        return;
    const QList<const TableDef*> tables = sqliteShadowedTables();
    QStringList statements;
    int present = 0;
    for (const TableDef* t : tables) {
        const QByteArray name = t->name.toUtf8();
        if (sqlite3_table_column_metadata(m_db, "main", name.constData(), nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr) != SQLITE_OK)
            continue;
        ++present;
        statements << sqliteIsolationStatements(*t);
    }
    if (present == 0)
        return; // a new database: the schema comes first
    // The audit log is read through its view too, which needs the entries' company: a database
    // that has not been migrated to it yet is isolated once it is.
    const QByteArray log = QByteArray(kAuditLogTable);
    if (sqlite3_table_column_metadata(m_db, "main", log.constData(), nullptr, nullptr, nullptr,
                                      nullptr, nullptr, nullptr) == SQLITE_OK) {
        if (sqlite3_table_column_metadata(m_db, "main", log.constData(), "COD_EMPR", nullptr,
                                          nullptr, nullptr, nullptr, nullptr) != SQLITE_OK)
            return;
        statements << sqliteAuditLogIsolationStatements();
    }
    execInternal("BEGIN");
    try {
        for (const QString& sql : std::as_const(statements))
            execInternal(sql.toUtf8().constData());
        execInternal("COMMIT");
    } catch (...) {
        execInternal("ROLLBACK");
        throw;
    }
    m_isolated = true;
}

// The server's own writes of a shadowed table go to the table, not to the view over it.
QString SqliteConnection::serverText(const QString& sql, Mode mode)
{
    if (mode != Mode::Write)
        return sql;
    QualifiedWrite w = qualifyWriteTarget(sql);
    return !w.table.isEmpty() && isShadowedTableName(w.table.toUtf8().constData()) ? w.sql : sql;
}

void SqliteConnection::setVisibleCompanies(const QList<int>& companies)
{
    m_companies = companies;
    ensureIsolation();
}

// A client's text as it may run: no schema names (they would reach a company table past its
// view), and a write of a company table aimed at the table itself, where its triggers judge
// every row.
QString SqliteConnection::clientText(const QString& sql)
{
    m_writeTarget.clear();
    ensureIsolation();
    if (!m_isolated)
        throw EDatabaseError(QStringLiteral("La conexión no está preparada para separar las "
                                            "empresas; vuelva a intentarlo"));
    const QString schema = schemaQualifier(sql);
    if (!schema.isEmpty())
        throw EDatabaseError(
            QStringLiteral("No se permite nombrar el esquema %1 en una sentencia").arg(schema));
    // Also in a reading statement, so that a write there meets the read-only refusal.
    QualifiedWrite w = qualifyWriteTarget(sql);
    if (w.table.isEmpty() || !isCompanyTableName(w.table.toUtf8().constData()))
        return sql;
    m_writeTarget = w.table;
    return guardWriteRows(w.sql, m_companies);
}

SqliteConnection::~SqliteConnection()
{
    clearCache();
    for (sqlite3_stmt* s : m_control)
        sqlite3_finalize(s);
    if (m_db)
        sqlite3_close_v2(m_db);
}

void SqliteConnection::execInternal(const char* sql)
{
    const Mode saved = m_mode;
    m_mode = Mode::Internal;
    m_clockActive = false;
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
    m_mode = saved;
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(err ? err : sqlite3_errstr(rc));
        sqlite3_free(err);
        raiseIfNotWritable(m_db, sqlite3_extended_errcode(m_db), msg);
        throw databaseError(sqliteFault(sqlite3_extended_errcode(m_db), msg), msg);
    }
}

// BEGIN, COMMIT and ROLLBACK of the server's transactions: prepared once per connection, as
// every apply runs two of them (parsing them again each time showed beside the commit itself).
void SqliteConnection::execTransaction(Control which, const char* sql)
{
    sqlite3_stmt*& stmt = m_control[size_t(which)];
    const Mode saved = m_mode;
    m_mode = Mode::Internal;
    m_clockActive = false;
    int rc = SQLITE_OK;
    if (!stmt)
        rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(stmt);
    m_mode = saved;
    // Reset for the next use once the error, if any, has been read as the step left it.
    struct ResetAfter
    {
        sqlite3_stmt* s;
        ~ResetAfter()
        {
            if (s)
                sqlite3_reset(s);
        }
    } reset{stmt};
    if (rc == SQLITE_DONE || rc == SQLITE_OK)
        return;
    const int code = sqlite3_extended_errcode(m_db);
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    raiseIfNotWritable(m_db, code, msg);
    throw databaseError(sqliteFault(code, msg), msg);
}

void SqliteConnection::begin()
{
    // IMMEDIATE takes the write lock now, so that two writers queue on the busy timeout
    // instead of one failing when it upgrades a read lock.
    execTransaction(Control::Begin, "BEGIN IMMEDIATE");
}

void SqliteConnection::commit()
{
    execTransaction(Control::Commit, "COMMIT");
}

void SqliteConnection::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        execTransaction(Control::Rollback, "ROLLBACK");
}

bool SqliteConnection::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

void SqliteConnection::startClock()
{
    m_timedOut = false;
    m_clockActive = m_timeoutMs > 0;
    if (m_clockActive)
        m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
}

// Ends a statement: the authorizer goes back to the server's own mode and the clock stops.
struct SqliteConnection::StatementScope
{
    SqliteConnection& c;
    ~StatementScope()
    {
        c.m_mode = Mode::Internal;
        c.m_clockActive = false;
        c.m_writeTarget.clear();
    }
};

void SqliteConnection::raise(int rc, const QString& sql)
{
    if (m_timedOut || (rc & 0xff) == SQLITE_INTERRUPT)
        throw databaseError(
            DatabaseFault::Timeout,
            QStringLiteral("interrumpida al superar el tiempo máximo de %1 ms").arg(m_timeoutMs));
    if ((rc & 0xff) == SQLITE_AUTH && !m_denied.isEmpty())
        throw EDatabaseError(m_denied);
    // The schema changed under a statement more often than SQLite prepares it anew: none of
    // the kept ones is trusted any longer.
    if ((rc & 0xff) == SQLITE_SCHEMA)
        dropCache();
    (void)sql;
    const QString msg = QString::fromUtf8(sqlite3_errmsg(m_db));
    raiseIfNotWritable(m_db, rc, msg);
    throw databaseError(sqliteFault(sqlite3_extended_errcode(m_db), msg), msg);
}

sqlite3_stmt* SqliteConnection::prepare(const QString& sql, Mode mode, bool persistent)
{
    const QByteArray text = sql.toUtf8();
    const char* begin = text.constData();
    const char* end = begin + text.size();
    const char* tail = nullptr;
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, begin, int(text.size()),
                                      persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail);
    if (rc != SQLITE_OK)
        raise(rc, sql);
    StmtPtr guard(stmt);
    if (!stmt)
        throw EDatabaseError(QStringLiteral("El comando no contiene ninguna sentencia SQL"));
    if (tail && !blankTail(tail, end))
        throw EDatabaseError(QStringLiteral("El comando contiene más de una sentencia SQL"));
    if (mode == Mode::Read && !sqlite3_stmt_readonly(stmt))
        throw EDatabaseError(
            QStringLiteral("Sentencia de escritura no permitida en una consulta de solo lectura"));
    return guard.release();
}

SqliteConnection::Statement::~Statement()
{
    if (!m_stmt)
        return;
    if (m_owner)
        m_owner->release(m_key, m_stmt);
    else
        sqlite3_finalize(m_stmt);
}

// Statements repeat: the server's own (the apply log, savepoints, the resolver's statements)
// and the clients' reads (the same point read or check with other values, every scroll). Each
// is kept prepared between calls, by its mode, whose text it is and the text itself; a call
// then only binds and steps it. A client's read keeps the authorizer's verdict of its first
// preparation: the verdict follows from the text, the mode and whose text it is alone (the
// session's companies and user are asked of the connection while the statement runs), and
// SQLite asks the authorizer again whenever it prepares the statement anew after a change of
// the schema. A client's write is prepared for its call alone: its text carries the session's
// companies and its target decides what the authorizer lets it touch.
SqliteConnection::Statement SqliteConnection::statement(const QString& sql, Mode mode)
{
    m_denied.clear();
    m_mode = (mode == Mode::Write && !m_client) ? Mode::Internal : mode;
    startClock();
    if (m_client && mode != Mode::Read)
        return Statement(nullptr, prepare(clientText(sql), mode, false));
    const auto text = [&] { return m_client ? clientText(sql) : serverText(sql, mode); };
    QString key = QString(QChar(u'0' + int(mode))) + QChar(m_client ? u'c' : u's') + sql;
    if (const auto it = m_cache.find(key); it != m_cache.end()) {
        if (it->inUse) // a cursor above this call is reading it: one of this call's own
            return Statement(nullptr, prepare(text(), mode, false));
        it->inUse = true;
        it->lastUse = ++m_uses;
        m_writeTarget.clear();
        return Statement(this, it->stmt, std::move(key));
    }
    sqlite3_stmt* s = prepare(text(), mode, true);
    if (!makeRoom())
        return Statement(nullptr, s);
    m_cache.insert(key, {s, ++m_uses, true});
    return Statement(this, s, std::move(key));
}

// Room for one more kept statement: the least recently used of those no call is using is
// finalised when the cache is full. False when every one is in use.
bool SqliteConnection::makeRoom()
{
    if (m_cache.size() < kCachedStatements)
        return true;
    auto oldest = m_cache.end();
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (!it->inUse && (oldest == m_cache.end() || it->lastUse < oldest->lastUse))
            oldest = it;
    if (oldest == m_cache.end())
        return false;
    sqlite3_finalize(oldest->stmt);
    m_cache.erase(oldest);
    return true;
}

// A kept statement back from its call, reset and unbound for the next; one that the cache has
// given up meanwhile (a change of the schema) is finalised.
void SqliteConnection::release(const QString& key, sqlite3_stmt* stmt)
{
    const auto it = m_cache.find(key);
    if (it == m_cache.end() || it->stmt != stmt) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    it->inUse = false;
}

// Gives up every kept statement: those in use are finalised when their call ends.
void SqliteConnection::dropCache()
{
    for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
        if (!it->inUse)
            sqlite3_finalize(it->stmt);
    m_cache.clear();
}

void SqliteConnection::clearCache()
{
    for (const CachedStatement& c : std::as_const(m_cache))
        sqlite3_finalize(c.stmt);
    m_cache.clear();
}

namespace {

QString paramKey(const QString& name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n;
}

FieldType typeOfVariant(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return FieldType::LargeInt;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

void bindText(sqlite3_stmt* s, int i, const QString& t)
{
    const QByteArray u = t.toUtf8();
    sqlite3_bind_text64(s, i, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT,
                        SQLITE_UTF8);
}

void bindValue(sqlite3_stmt* s, int i, const Param& p)
{
    if (p.value.isNull() || !p.value.isValid() || transport::isUnassigned(p.value)) {
        sqlite3_bind_null(s, i);
        return;
    }
    const FieldType type = p.type == FieldType::Unknown ? typeOfVariant(p.value) : p.type;
    const QVariant v = transport::coerceValue(p.value, type);
    if (v.isNull()) {
        sqlite3_bind_null(s, i);
        return;
    }
    switch (type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        sqlite3_bind_int64(s, i, v.toLongLong());
        return;
    case FieldType::Boolean:
        sqlite3_bind_int64(s, i, v.toBool() ? 1 : 0);
        return;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        sqlite3_bind_double(s, i, v.toDouble());
        return;
    case FieldType::Date:
        bindText(s, i, isoDate(v.toDate()));
        return;
    case FieldType::Time:
        bindText(s, i, isoTime(v.toTime()));
        return;
    case FieldType::DateTime:
        bindText(s, i, isoDateTime(v.toDateTime()));
        return;
    case FieldType::Blob: {
        const QByteArray b = v.toByteArray();
        sqlite3_bind_blob64(s, i, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        return;
    }
    default:
        bindText(s, i, v.toString());
        return;
    }
}

// Field description of a result column: the declared type of the column it reads, its key and
// required flags from the schema; for an expression, the storage class of its first value.
FieldDesc describe(sqlite3_stmt* s, int i, bool haveRow)
{
    FieldDesc f;
    f.name = QString::fromUtf8(sqlite3_column_name(s, i));
    const char* decl = sqlite3_column_decltype(s, i);
    if (decl) {
        const DeclaredType d = fieldTypeFromDeclared(QString::fromUtf8(decl));
        f.type = d.type;
        f.size = d.size;
    }
    if (f.type == FieldType::Unknown) {
        switch (haveRow ? sqlite3_column_type(s, i) : SQLITE_NULL) {
        case SQLITE_INTEGER:
            f.type = FieldType::LargeInt;
            break;
        case SQLITE_FLOAT:
            f.type = FieldType::Float;
            break;
        case SQLITE_BLOB:
            f.type = FieldType::Blob;
            break;
        default:
            f.type = decl ? FieldType::Memo : FieldType::String;
            break;
        }
    }
    const char* table = sqlite3_column_table_name(s, i);
    const char* origin = sqlite3_column_origin_name(s, i);
    if (table && origin) {
        if (const TableDef* t = findTable(QString::fromUtf8(table))) {
            const QString col = QString::fromUtf8(origin);
            f.key = t->isKey(col);
            if (const ColumnDef* c = t->column(col))
                f.required = c->notNull;
        }
    }
    return f;
}

void appendValue(Column& col, sqlite3_stmt* s, int i)
{
    const int st = sqlite3_column_type(s, i);
    if (st == SQLITE_NULL) {
        col.appendNull();
        return;
    }
    switch (col.type()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        if (st == SQLITE_INTEGER) {
            col.appendInt(sqlite3_column_int64(s, i));
            return;
        }
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        if (st == SQLITE_INTEGER || st == SQLITE_FLOAT) {
            col.appendDouble(sqlite3_column_double(s, i));
            return;
        }
        break;
    case FieldType::String:
    case FieldType::WideString:
    case FieldType::Memo:
    case FieldType::WideMemo: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
        col.appendText(t, sqlite3_column_bytes(s, i));
        return;
    }
    case FieldType::Blob: {
        const void* b = sqlite3_column_blob(s, i);
        col.appendText(static_cast<const char*>(b), sqlite3_column_bytes(s, i));
        return;
    }
    case FieldType::Date:
    case FieldType::DateTime:
    case FieldType::Time:
        if (st == SQLITE_TEXT) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
            const int n = sqlite3_column_bytes(s, i);
            if (col.type() == FieldType::Date) {
                col.appendDate(parseIsoDate(t, n));
            } else if (col.type() == FieldType::Time) {
                col.appendTime(parseIsoTime(t, n));
            } else {
                qint64 ms = 0;
                if (parseIsoNaiveMsecs(t, n, ms))
                    col.appendInt(ms); // the column's own storage of a date-time
                else
                    col.appendNull();
            }
            return;
        }
        col.appendNull(); // a date stored as a number is not one of ours
        return;
    default:
        break;
    }
    // A value of another storage class than the column declares (SQLite allows it).
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
    col.append(QVariant(QString::fromUtf8(t, sqlite3_column_bytes(s, i))));
}

} // namespace

namespace {

// Whether SQLite's name of a parameter (":NAME") is `name` (with or without its colon, blanks
// around it), ASCII letters compared without case. A name with any other character is left to
// the full comparison.
bool isParamNamed(const char* raw, QStringView name)
{
    name = name.trimmed();
    if (name.startsWith(u':'))
        name = name.mid(1);
    const char* s = raw + 1;
    for (const QChar c : name) {
        const auto b = static_cast<unsigned char>(*s++);
        if (b == 0 || b > 0x7f || c.unicode() > 0x7f)
            return false;
        const auto lower = [](unsigned u) { return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u; };
        if (lower(b) != lower(c.unicode()))
            return false;
    }
    return *s == 0;
}

} // namespace

void SqliteConnection::bind(sqlite3_stmt* stmt, const ParamList& params)
{
    const int count = sqlite3_bind_parameter_count(stmt);
    if (count == 0)
        return;
    // The server's statements give their parameters in the order the text names them: each is
    // first tried where it stands. Any other is looked up by name, without regard to case, many
    // of them through a hash.
    QHash<QString, const Param*> byName;
    const bool hashed = params.size() > 8;
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt, i);
        if (!raw)
            continue; // a "?" placeholder: no name to bind by
        if (i <= params.size() && isParamNamed(raw, params[i - 1].name)) {
            bindValue(stmt, i, params[i - 1]);
            continue;
        }
        const QString name = QString::fromUtf8(raw + 1);
        const Param* found = nullptr;
        if (hashed) {
            if (byName.isEmpty()) {
                byName.reserve(params.size());
                for (const Param& p : params)
                    byName.insert(paramKey(p.name).toUpper(), &p);
            }
            found = byName.value(name.toUpper());
        } else {
            for (const Param& p : params)
                if (paramKey(p.name).compare(name, Qt::CaseInsensitive) == 0) {
                    found = &p;
                    break;
                }
        }
        // As on PostgreSQL: a parameter the statement names and the call does not give is an
        // error, never a silent NULL.
        if (!found)
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        bindValue(stmt, i, *found);
    }
}

// The statement stays stepped where the last chunk ended; the scope that marks the connection
// busy with it lasts as long as the cursor.
class SqliteConnection::Cursor final : public RowCursor
{
public:
    Cursor(SqliteConnection& c, const QString& sql, const ParamList& params, int chunkRows)
        : m_c(c), m_scope{c}, m_stmt(c.statement(sql, Mode::Read)), m_sql(sql),
          m_chunkRows(chunkRows > 0 ? chunkRows : 2000)
    {
        m_c.bind(m_stmt.get(), params);
        sqlite3_stmt* s = m_stmt.get();
        m_rc = sqlite3_step(s);
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE)
            m_c.raise(m_rc, m_sql);
        const int n = sqlite3_column_count(s);
        m_fields.reserve(n);
        for (int i = 0; i < n; ++i)
            m_fields.push_back(describe(s, i, m_rc == SQLITE_ROW));
    }

    bool next(DataPacket& out) override
    {
        if (m_done)
            return false;
        sqlite3_stmt* s = m_stmt.get();
        const int n = int(m_fields.size());
        DataPacket chunk(m_fields);
        chunk.reserve(m_first ? std::min(m_chunkRows, 256) : m_chunkRows);
        qsizetype bytes = 0;
        while (m_rc == SQLITE_ROW && chunk.rowCount() < m_chunkRows && bytes < kChunkValueBytes) {
            for (int i = 0; i < n; ++i) {
                appendValue(chunk.column(i), s, i);
                bytes += 8 + sqlite3_column_bytes(s, i);
            }
            m_rc = sqlite3_step(s);
        }
        if (m_rc != SQLITE_ROW && m_rc != SQLITE_DONE) {
            m_done = true;
            m_c.raise(m_rc, m_sql);
        }
        // A last chunk of no rows is sent only when it is the first (it carries the fields).
        if (chunk.rowCount() == 0 && !m_first) {
            m_done = true;
            return false;
        }
        m_first = false;
        m_done = m_rc == SQLITE_DONE;
        out = std::move(chunk);
        return true;
    }

private:
    SqliteConnection& m_c;
    StatementScope m_scope;
    Statement m_stmt;
    QString m_sql;
    int m_chunkRows;
    int m_rc = SQLITE_DONE;
    QList<FieldDesc> m_fields;
    bool m_first = true;
    bool m_done = false;
};

std::unique_ptr<RowCursor> SqliteConnection::openQuery(const QString& sql, const ParamList& params,
                                                       int chunkRows)
{
    return std::make_unique<Cursor>(*this, sql, params, chunkRows);
}

qint64 SqliteConnection::exec(const QString& sql, const ParamList& params)
{
    StatementScope scope{*this};
    const Statement stmt = statement(sql, Mode::Write);
    bind(stmt.get(), params);
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        raise(rc, sql);
    return sqlite3_changes64(m_db);
}

} // namespace orv::appserver
