#include "appserver/ServerImpl.h"

#include "appserver/AuditStamps.h"
#include "appserver/AuditTrail.h"
#include "appserver/ChangeLog.h"
#include "appserver/ChangeReasons.h"
#include "appserver/ColumnValues.h"
#include "appserver/CommaText.h"
#include "appserver/DataRules.h"
#include "appserver/DateLiterals.h"
#include "appserver/DesignSizes.h"
#include "appserver/GroupStatements.h"
#include "appserver/Passwords.h"
#include "appserver/Providers.h"
#include "appserver/ResolverStatements.h"
#include "appserver/SessionGrant.h"
#include "appserver/SessionStore.h"
#include "appserver/StatementText.h"
#include "appserver/StudiesFunctions.h"
#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "transport/Unassigned.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QHash>
#include <QIODevice>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace orv::appserver {

using transport::ApplyResult;
using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldType;
using transport::MethodResult;
using transport::ParamList;
using transport::ReconcileError;
using transport::UpdateKind;

namespace {

const QString kInvalidSession = QStringLiteral("Sesión no válida");
const QString kBadLogin = QStringLiteral("Usuario o clave inválidos");
const QString kConflict = QStringLiteral("Registro no encontrado o modificado por otro usuario");
// Idle connections kept at least, whatever the worker count: an embedded server (one worker)
// still serves the host and its modules from several threads now and then.
constexpr int kMinIdleConnections = 4;

// Retries of an apply come within minutes of it: its stored result is not needed for long.
void pruneApplyLog(SqlConnection& c, std::chrono::milliseconds keep)
{
    c.exec(QStringLiteral("DELETE FROM orv_apply_log WHERE act_hora < :T"),
           {{QStringLiteral("T"), FieldType::DateTime,
             QDateTime::currentDateTime().addMSecs(-keep.count())}});
}

enum ReconcileCode
{
    kCodePermission = 1,
    kCodeConflict = 2,
    kCodeDatabase = 3
};

// The toolkit's date format ("dd/mm/yyyy") as a Qt format ("dd/MM/yyyy").
QString qtDateFormat(const QString& format)
{
    QString f = format;
    for (QChar& c : f)
        if (c == u'm')
            c = u'M';
    return f.isEmpty() ? QStringLiteral("dd/MM/yyyy") : f;
}

QVariant arg(const QVariantList& args, int i)
{
    return i < args.size() && !transport::isUnassigned(args[i]) ? args[i] : QVariant();
}

bool isLevelsTable(const QString& table)
{
    return table.trimmed().compare(QLatin1String("BE_NIVES"), Qt::CaseInsensitive) == 0;
}

// The refusal of a delete of levels or grades (or, `deleting` false, a change of their keys)
// after which more studies point at none than before (those that did already are not this
// change's doing); empty when none.
QString newlyDangling(const StudiesTable& studies, SqlConnection& c, const QList<int>& companies,
                      const QList<QVariantList>& before, bool deleting = true)
{
    QList<QVariantList> grown;
    for (QVariantList group : studies.dangling(c, companies)) {
        qint64 already = 0;
        for (const QVariantList& b : before)
            if (b.mid(0, 3) == group.mid(0, 3))
                already = b[3].toLongLong();
        if (group[3].toLongLong() > already) {
            group[3] = group[3].toLongLong() - already;
            grown.push_back(group);
        }
    }
    return grown.isEmpty() ? QString() : studies.danglingMessage(grown, deleting);
}

QString denial(UpdateKind kind)
{
    switch (kind) {
    case UpdateKind::Insert:
        return QStringLiteral("No tiene permiso para insertar registros");
    case UpdateKind::Delete:
        return QStringLiteral("No tiene permiso para borrar registros");
    case UpdateKind::Modify:
        break;
    }
    return QStringLiteral("No tiene permiso para modificar registros");
}

bool allowed(const Rights& r, WritePolicy policy, UpdateKind kind)
{
    switch (policy) {
    case WritePolicy::NoteAuthor:
    case WritePolicy::NoteParts:
        return true; // whose note it is decides, not the program's rights
    case WritePolicy::AppendOnly:
        return kind == UpdateKind::Insert;
    case WritePolicy::SavedDefinitions:
        return r.print;
    case WritePolicy::ProgramRights:
        break;
    }
    switch (kind) {
    case UpdateKind::Insert:
        return r.insert;
    case UpdateKind::Delete:
        return r.remove;
    case UpdateKind::Modify:
        break;
    }
    return r.edit;
}

UpdateKind kindOf(StatementKind k)
{
    return k == StatementKind::Insert   ? UpdateKind::Insert
           : k == StatementKind::Delete ? UpdateKind::Delete
                                        : UpdateKind::Modify;
}

// Tables that group statements may change: those the program's own providers write under its
// rights. The server's tables, the audit log and the users' workspaces are never among them.
bool isProgramTable(const QString& table)
{
    for (const ProviderDef& p : providers())
        if (const ProviderTable* w = p.writeRule(table))
            if (w->policy == WritePolicy::ProgramRights)
                return true;
    return false;
}

// The rows of a result as lists of values.
QList<QVariantList> rowsOf(const DataPacket& p)
{
    QList<QVariantList> rows;
    rows.reserve(p.rowCount());
    for (int r = 0; r < p.rowCount(); ++r) {
        QVariantList row;
        row.reserve(p.fieldCount());
        for (int f = 0; f < p.fieldCount(); ++f)
            row << p.value(r, f);
        rows << std::move(row);
    }
    return rows;
}

// The row of a table with the key of `row` (both every column in the table's order), as the
// server reads it; empty when no row has that key.
QVariantList rowWithKeyOf(SqlConnection& c, const TableDef& t, const QVariantList& row)
{
    QStringList names, where;
    transport::ParamList params;
    for (int i = 0; i < t.columns.size(); ++i) {
        const ColumnDef& col = t.columns[i];
        names << col.name;
        if (!t.isKey(col.name))
            continue;
        const QString p = QStringLiteral("K%1").arg(i);
        where << QStringLiteral("%1 = :%2").arg(col.name, p);
        params.push_back({p, col.type, row.value(i)});
    }
    const DataPacket now = c.queryAll(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(names.join(QStringLiteral(", ")), t.name, where.join(QStringLiteral(" AND "))),
        params);
    return now.rowCount() == 1 ? rowsOf(now).front() : QVariantList();
}

// A statement that changes rows picked by the client's condition is logged row by row from the
// rows it met: on PostgreSQL no other writer may change the table between their reading and the
// change (SQLite's writers already take turns).
void holdTableForLog(SqlConnection& c, const TableDef& t)
{
    if (dialectOf(c) == Dialect::Postgres)
        c.exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(t.name), {});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection pool

ConnectionPool::ConnectionPool(SqlBackend& backend, int statementTimeoutMs, int maxIdle)
    : m_backend(backend), m_timeoutMs(statementTimeoutMs), m_maxIdle(size_t(std::max(1, maxIdle)))
{}

ConnectionPool::Lease::Lease(ConnectionPool& pool, std::unique_ptr<SqlConnection> c)
    : m_pool(&pool), m_c(std::move(c))
{}

ConnectionPool::Lease::~Lease()
{
    if (m_c)
        m_pool->release(std::move(m_c));
}

void ConnectionPool::seed(std::unique_ptr<SqlConnection> c)
{
    c->setStatementTimeout(m_timeoutMs);
    std::lock_guard lock(m_mutex);
    m_idle.push_back(std::move(c));
}

ConnectionPool::Lease ConnectionPool::acquire()
{
    std::unique_ptr<SqlConnection> c;
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            c = std::move(m_idle.back());
            m_idle.pop_back();
        }
    }
    if (!c) {
        c = m_backend.connect();
        c->setStatementTimeout(m_timeoutMs);
    }
    // A call starts seeing no company's rows, and runs for nobody, until its own scope names
    // the session's.
    c->setVisibleCompanies({});
    c->setStatementUser({}, false);
    return Lease(*this, std::move(c));
}

void ConnectionPool::release(std::unique_ptr<SqlConnection> c)
{
    try {
        c->setClientStatements(false);
        if (c->inTransaction())
            c->rollback();
        c->setVisibleCompanies({});
        c->setStatementUser({}, false);
    } catch (...) {
        return; // a connection that cannot roll back is dropped
    }
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < m_maxIdle)
        m_idle.push_back(std::move(c));
}

// ---------------------------------------------------------------------------------------------
// Server

std::shared_ptr<Server> Server::open(const ServerConfig& config)
{
    std::unique_ptr<SqlBackend> backend = openBackend(config.database);
    std::unique_ptr<SqlConnection> first = backend->connect();
    migrate(*first);
    pruneApplyLog(*first, config.applyLogKeep);
    if (!config.standbyDatabase.trimmed().isEmpty() &&
        (backend->engineName() != u"PG" ||
         !config.standbyDatabase.trimmed().startsWith(QLatin1String("postgres"))))
        throw EConvertError(QStringLiteral(
            "Las lecturas desde un servidor en espera solo son posibles con PostgreSQL"));
    return std::make_shared<ServerImpl>(config, std::move(backend), std::move(first));
}

DataPacket Server::getRecords(const QByteArray& sessionToken, const QString& provider,
                              const QString& commandText, const ParamList& params)
{
    DataPacket all;
    bool first = true;
    getRecords(sessionToken, provider, commandText, params, [&](DataPacket&& chunk) {
        if (first) {
            all = std::move(chunk);
            first = false;
        } else {
            all.appendPacket(chunk);
        }
    });
    return all;
}

ServerImpl::ServerImpl(const ServerConfig& config, std::unique_ptr<SqlBackend> backend,
                       std::unique_ptr<SqlConnection> first)
    : m_config(config), m_backend(std::move(backend)),
      m_dialect(m_backend->engineName() == u"PG" ? Dialect::Postgres : Dialect::Sqlite),
      // Every worker may hold a connection at once: keep that many open, so that a busy daemon
      // never reopens a database connection for a call.
      m_pool(*m_backend, config.statementTimeoutMs,
             std::max(kMinIdleConnections, config.workerThreads)),
      m_functions(RemoteFunctionRegistry::standard())
{
    m_studies = std::make_shared<StudiesTable>(StudiesTable::resolve(*first, config.studies));
    addStudiesFunctions(m_functions, m_studies);
    m_pool.seed(std::move(first));
    if (m_dialect == Dialect::Postgres) {
        m_throttle = sharedLoginAttempts(m_pool, config.loginPolicy);
        // A session is trusted here for at most its idle time; one that never idles out (zero,
        // as in process) for the cache time alone.
        m_sessions =
            sharedSessionStore(m_pool, config.sessionIdleTimeout,
                               config.sessionIdleTimeout > std::chrono::milliseconds::zero()
                                   ? std::min(config.sessionCacheTime, config.sessionIdleTimeout)
                                   : config.sessionCacheTime);
    } else {
        m_throttle = localLoginAttempts(config.loginPolicy);
        m_sessions = memorySessionStore(config.sessionIdleTimeout);
    }
    m_pruner = std::thread([this] { pruneApplyLogLoop(); });
    if (m_dialect == Dialect::Postgres)
        m_prober = std::thread([this] { probeAvailabilityLoop(); });
}

ServerImpl::~ServerImpl()
{
    {
        std::lock_guard lock(m_probeLock);
        m_stopProbing = true;
    }
    m_probeWake.notify_all();
    if (m_prober.joinable())
        m_prober.join();
    {
        std::lock_guard lock(m_pruneLock);
        m_stopPruning = true;
    }
    m_pruneWake.notify_all();
    if (m_pruner.joinable())
        m_pruner.join();
}

// The standby's connections, opened on the first read that may use them; a standby that cannot
// be opened is tried again a few seconds later, its reads going to the primary meanwhile.
ConnectionPool* ServerImpl::standbyPool()
{
    if (m_config.standbyDatabase.trimmed().isEmpty())
        return nullptr;
    std::lock_guard lock(m_standbyLock);
    if (m_standbyPool)
        return m_standbyPool.get();
    const auto now = std::chrono::steady_clock::now();
    if (now < m_standbyRetryAt)
        return nullptr;
    try {
        m_standbyBackend = openBackend(m_config.standbyDatabase.trimmed());
        m_standbyPool = std::make_unique<ConnectionPool>(
            *m_standbyBackend, m_config.statementTimeoutMs, kMinIdleConnections);
    } catch (const EDatabaseError&) {
        m_standbyRetryAt = now + std::chrono::seconds(5);
    }
    return m_standbyPool.get();
}

void ServerImpl::pruneApplyLogLoop()
{
    std::unique_lock lock(m_pruneLock);
    while (!m_pruneWake.wait_for(lock, m_config.applyLogPruneEvery,
                                 [this] { return m_stopPruning; })) {
        lock.unlock();
        try {
            ConnectionPool::Lease c = m_pool.acquire();
            pruneApplyLog(*c, m_config.applyLogKeep);
        } catch (const std::exception&) {
            // The database is away: the next round tries again.
        }
        lock.lock();
    }
}

void ServerImpl::setAvailabilityListener(std::function<void(bool)> listener)
{
    {
        std::lock_guard lock(m_probeLock);
        m_availabilityListener = std::move(listener);
    }
    // A call of the old listener under way ends before this returns.
    std::lock_guard running(m_listenerCall);
}

// A trivial statement on a pooled connection: a connection the server ended is replaced on the
// way, a failed attempt (down, or only a standby found where a writable server was asked for)
// marks the database unavailable, a new connection to a writable server marks it available
// again. Whatever the calls of the clients learnt in between counts too. The reconnect gate
// paces the attempts, as it does the clients' calls.
void ServerImpl::probeAvailabilityLoop()
{
    bool last = m_backend->available();
    std::unique_lock lock(m_probeLock);
    while (!m_probeWake.wait_for(lock, m_config.availabilityProbeEvery,
                                 [this] { return m_stopProbing; })) {
        lock.unlock();
        try {
            ConnectionPool::Lease c = m_pool.acquire();
            (void)c->queryAll(QStringLiteral("SELECT 1"), {});
        } catch (const std::exception&) {
            // Unavailable: the backend knows why, and the next round tries again.
        }
        const bool now = m_backend->available();
        lock.lock();
        if (now == last)
            continue;
        last = now;
        if (!m_availabilityListener)
            continue;
        const std::function<void(bool)> listener = m_availabilityListener;
        std::lock_guard running(m_listenerCall);
        lock.unlock();
        listener(now);
        lock.lock();
    }
}

bool Session::expired(Clock::time_point now, std::chrono::milliseconds idleTimeout) const
{
    if (idleTimeout <= std::chrono::milliseconds::zero() || calls > 0)
        return false;
    return now - Clock::time_point(Clock::duration(lastUsed.load())) > idleTimeout;
}

SessionUse::SessionUse(std::shared_ptr<Session> s) : m_s(std::move(s))
{
    m_s->touch();
}

SessionUse::~SessionUse()
{
    if (!m_s)
        return; // moved away
    // Touched before the count drops, so that whoever sees no call running sees this one's end.
    m_s->touch();
    --m_s->calls;
}

SessionUse ServerImpl::requireSession(const QByteArray& token)
{
    if (!token.isEmpty())
        if (std::shared_ptr<Session> s = m_sessions->use(token))
            return SessionUse(std::move(s));
    throw EInvalidOperation(kInvalidSession);
}

const ProviderDef& ServerImpl::requireProvider(const QString& name) const
{
    const ProviderDef* p = findProvider(name);
    if (!p)
        throw EDatabaseError(QStringLiteral("Proveedor desconocido: %1").arg(name));
    return *p;
}

void ServerImpl::endSession(const QByteArray& sessionToken)
{
    m_sessions->end(sessionToken);
}

MethodResult ServerImpl::call(QByteArray& sessionToken, const QString& method,
                              const QVariantList& args, const QString& peer)
{
    if (method == u"ProgramLogin")
        return programLogin(sessionToken, args, peer);
    if (method == u"Set_Appserver") {
        // The bridge asks it before the login; this server already is the target.
        return {QVariant(), args};
    }
    const SessionUse s = requireSession(sessionToken);
    if (method == u"AsignaEmpresa") {
        MethodResult r = asignaEmpresa(*s, args);
        m_sessions->companyChanged(sessionToken, *s);
        return r;
    }
    if (method == u"BuscarFechaServidor")
        return {QDateTime::currentDateTime(), args};
    if (method == u"ActualizarSalidas")
        return actualizarSalidas(*s, args);
    if (method == u"Generic")
        return generic(*s, args, peer);
    if (method == u"EjecutarSQL")
        return ejecutarSql(*s, args, peer);
    if (method == u"ContarSQL")
        return contarSql(*s, args);
    if (method == u"VistaPreviaSQL")
        return vistaPreviaSql(*s, args);
    throw EInvalidOperation(QStringLiteral("Método desconocido: %1").arg(method));
}

MethodResult ServerImpl::programLogin(QByteArray& token, const QVariantList& args,
                                      const QString& peer)
{
    MethodResult r;
    r.args = args;
    while (r.args.size() < 3)
        r.args.push_back(QVariant());
    const auto fail = [&](const QString& text) {
        r.result = 1;
        r.args[1] = QVariantList();
        r.args[2] = text;
        return r;
    };
    const QVariantList request = arg(args, 0).toList();
    if (request.size() < 6)
        return fail(QStringLiteral("Solicitud de inicio de sesión incompleta"));
    // No user has a code with a control character: refused before the throttle or the users'
    // table is asked about it.
    if (hasControlCharacter(request[1].toString()))
        return fail(QString::fromUtf8(kControlCharacterInCode));
    const QString user = request[1].toString().trimmed();
    const QString password = request[2].toString();
    bool companyOk = false;
    const int requestCompany = request[4].toInt(&companyOk);
    const QString program = request[5].toString().trimmed();

    ConnectionPool::Lease c = m_pool.acquire();
    const std::optional<LoginUser> found = findLoginUser(*c, user);
    // Refused before any hash is computed: guessing costs the guesser the wait, not the
    // server a thread.
    if (const auto wait = m_throttle->wait(user, peer, found.has_value()); wait.count() > 0)
        return fail(
            QStringLiteral("Demasiados intentos fallidos; vuelva a intentarlo en %1 segundos")
                .arg((wait.count() + 999) / 1000));
    QString code, hash;
    if (found) {
        code = found->code;
        const DataPacket h = c->queryAll(
            QStringLiteral("SELECT pwd_hash FROM orv_user_password WHERE cod_usua = :U"),
            {{QStringLiteral("U"), FieldType::String, code}});
        if (h.rowCount() == 1)
            hash = h.value(0, 0).toString();
    }
    // Verified even for an unknown user, so that the answer's time does not tell users apart.
    if (!verifyPassword(hash, password) || code.isEmpty() || user.isEmpty()) {
        m_throttle->failed(user, peer, found.has_value());
        return fail(kBadLogin);
    }
    m_throttle->succeeded(user, peer);

    const QChar type = found->type;
    const int userCompany = found->homeCompany;
    const bool blocked = found->blocked;
    const QString flags = programFlags(*c, code, program);

    QStringList codes, names;
    QList<int> linked;
    for (const auto& [number, name] : linkedCompanies(*c, code)) {
        linked << number;
        codes << QString::number(number);
        names << name;
    }

    // The session works in the company asked for when the user is linked to it; without one
    // (0), in the user's own company when that is linked. The user's own company may be asked
    // for when it is not (or no longer) linked: the host's permission text carries it, and the
    // session then starts in none, the response listing only the linked companies, so that the
    // client selects one of them (or tells the user he has none) and assigns it. Any other
    // company the user is not linked to is refused.
    const bool asked = companyOk && requestCompany != 0;
    if (asked && !blocked && !linked.contains(requestCompany) && requestCompany != userCompany)
        return fail(QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                        .arg(code)
                        .arg(requestCompany));
    const int company = asked ? (linked.contains(requestCompany) ? requestCompany : 0)
                        : linked.contains(userCompany) ? userCompany
                                                       : 0;
    // The permission text keeps the company as the client sent it: the client reads the flags
    // at the position its own text had.
    const int textCompany = asked ? requestCompany : company;
    const QDateTime now = QDateTime::currentDateTime();
    QVariantList response(16);
    response[0] = m_backend->engineName();
    response[1] = m_backend->databaseName();
    response[2] = m_backend->serverName();
    response[3] = blocked ? QStringLiteral("El usuario %1 está bloqueado.").arg(code) : QString();
    response[4] = blocked;
    response[5] = QVariant();
    response[6] = !codes.isEmpty();
    response[7] = commaText(codes);
    response[8] = commaText(names);
    response[9] = m_config.serverVersion;
    response[10] = now.toString(qtDateFormat(m_config.dateFormat) + QStringLiteral(" HH:mm:ss"));
    response[11] = permissionText(textCompany, type, flags);
    response[12] = 0;
    response[13] = m_config.dateFormat;
    response[14] = std::max(1, m_config.workerThreads);
    response[15] = m_config.trace;
    r.result = 0;
    r.args[1] = response;
    r.args[2] = QString();
    if (blocked)
        return r; // refused: the client shows the message and ends; no session

    auto session = std::make_shared<Session>();
    session->user = code;
    session->userType = type;
    session->program = program;
    session->flags = flags;
    session->rights = effectiveRights(type, flags);
    session->machine = request.value(8).toString().trimmed().left(60);
    std::sort(linked.begin(), linked.end());
    session->companies = linked;
    session->company = company;
    const QByteArray newToken = randomToken(32);
    m_sessions->add(newToken, std::move(session), token);
    token = newToken;
    return r;
}

MethodResult ServerImpl::asignaEmpresa(Session& s, const QVariantList& args)
{
    const QVariant a = arg(args, 0);
    const QVariant v = a.typeId() == QMetaType::QVariantList ? arg(a.toList(), 0) : a;
    bool ok = false;
    const int company = v.toInt(&ok);
    if (!ok)
        throw EInvalidOperation(QStringLiteral("Empresa no válida: %1").arg(v.toString()));
    // The companies linked at login: the same set that limits the session's rows.
    if (company != 0 && !s.companies.contains(company))
        throw EInvalidOperation(QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                                    .arg(s.user)
                                    .arg(company));
    s.company = company;
    return {QVariant(), args};
}

MethodResult ServerImpl::actualizarSalidas(Session& s, const QVariantList& args)
{
    QString program = arg(args, 0).toString().trimmed();
    if (program.isEmpty())
        program = s.program;
    ConnectionPool::Lease c = m_pool.acquire();
    c->exec(QStringLiteral("INSERT INTO orv_program_exit (cod_usua, cod_prog, exit_time) "
                           "VALUES (:U, :P, :T)"),
            {{QStringLiteral("U"), FieldType::String, s.user},
             {QStringLiteral("P"), FieldType::String, program.left(20)},
             {QStringLiteral("T"), FieldType::DateTime, QDateTime::currentDateTime()}});
    return {QVariant(), args};
}

MethodResult ServerImpl::generic(Session& s, const QVariantList& args, const QString& peer)
{
    MethodResult r;
    r.args = args;
    while (r.args.size() < 2)
        r.args.push_back(QVariant());
    const QVariantList input = arg(args, 0).toList();
    const QString name = input.isEmpty() ? QString() : input[0].toString();
    const RemoteFunction* f = m_functions.find(name);
    if (!f) {
        r.result = 1;
        r.args[1] = QVariantList{QStringLiteral("Función remota desconocida: %1").arg(name)};
        return r;
    }
    if (const ReadRight need = m_functions.readRight(name); !mayRead(s.rights, need)) {
        r.result = 1;
        r.args[1] = QVariantList{readRefusal(need)};
        return r;
    }
    try {
        ConnectionPool::Lease c = m_pool.acquire();
        RemoteCallContext context{
            *c,       s.user,    s.company.load(),     s.companies,         s.userType == u'A',
            s.rights, s.machine, entryAddresses(peer), m_config.dateFormat, s.program};
        QVariantList out{QString()};
        out += (*f)(context, input.mid(1));
        r.result = 0;
        r.args[1] = out;
    } catch (const Exception& e) {
        r.result = 1;
        r.args[1] = QVariantList{e.message()};
    }
    return r;
}

// A group statement's condition reads: how many rows it counts, or changes, answers what the
// rows hold. The screens count the rows before they change them, so both need the query right.
MethodResult ServerImpl::ejecutarSql(Session& s, const QVariantList& args, const QString& peer)
{
    return mayRead(s.rights, ReadRight::Query) ? runGroupStatement(s, args, GroupMode::Run, peer)
                                               : groupReadRefused(args);
}

MethodResult ServerImpl::contarSql(Session& s, const QVariantList& args)
{
    return mayRead(s.rights, ReadRight::Query) ? runGroupStatement(s, args, GroupMode::Count, {})
                                               : groupReadRefused(args);
}

MethodResult ServerImpl::vistaPreviaSql(Session& s, const QVariantList& args)
{
    return mayRead(s.rights, ReadRight::Query) ? runGroupStatement(s, args, GroupMode::Preview, {})
                                               : groupReadRefused(args);
}

MethodResult ServerImpl::groupReadRefused(const QVariantList& args)
{
    MethodResult r{1, args};
    while (r.args.size() < 3)
        r.args.push_back(QVariant());
    r.args[2] = readRefusal(ReadRight::Query);
    return r;
}

// The input array: statement, user, time and mark of the update's audit columns (the
// session's user, the server's clock and "M" are used), the general entry the client built
// (kind, table, text) and the user's reason. The statement is narrowed to the user's companies
// and runs with its entry in one transaction. A preview runs it the same way, with the same
// checks, and rolls it back: what it answers is what the run would do at that moment.
MethodResult ServerImpl::runGroupStatement(Session& s, const QVariantList& args, GroupMode mode,
                                           const QString& peer)
{
    MethodResult r;
    r.args = args;
    while (r.args.size() < 3)
        r.args.push_back(QVariant());
    const auto fail = [&](const QString& text) {
        r.result = 1;
        r.args[2] = text;
        return r;
    };
    const QVariant a = arg(args, 0);
    const QVariantList input = a.typeId() == QMetaType::QVariantList ? a.toList() : QVariantList{a};
    GroupStatement g;
    try {
        g = planGroupStatement(arg(input, 0).toString(), arg(input, 4).toList());
    } catch (const Exception& e) {
        return fail(e.message());
    }
    if (g.kind == StatementKind::Delete) {
        if (!s.rights.remove || !s.rights.groupDeleteGeneral)
            return fail(QStringLiteral("Usuario No Tiene Permiso De Borrado"));
    } else if (!s.rights.edit || !s.rights.groupUpdateGeneral) {
        return fail(QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"));
    }
    if (!isProgramTable(g.table))
        return fail(
            QStringLiteral("No se permiten cambios en grupo sobre la tabla %1").arg(g.table));
    const QString reason = normalizedReason(arg(input, 5).toString());

    // The audit columns an update sets are the session's user, the server's clock and "M",
    // whatever the caller sent for them.
    const QVariant when = QDateTime::currentDateTime();
    const QString mark = QStringLiteral("M");
    const transport::Param user{QString::fromUtf16(kUserParam), FieldType::String, s.user};
    const auto dated = [&](const QString& sql) {
        return normalizeDateLiterals(sql, m_config.dateFormat);
    };
    try {
        ConnectionPool::Lease c = m_pool.acquire();
        if (mode == GroupMode::Count) {
            DataPacket n;
            {
                ClientStatementScope scope(*c, s.companies, s.statementUser());
                n = c->queryAll(dated(g.countStatement), {user});
            }
            r.result = 0;
            r.args[1] = n.rowCount() > 0 ? n.value(0, 0).toLongLong() : 0;
            r.args[2] = QString();
            return r;
        }
        ParamList params{user};
        if (g.kind == StatementKind::Update)
            params << transport::Param{QStringLiteral("PST_COD_USUA"), FieldType::String, s.user}
                   << transport::Param{QStringLiteral("PDT_ACT_HORA"), FieldType::DateTime, when}
                   << transport::Param{QStringLiteral("PST_ACT_ESTA"), FieldType::String, mark};
        const ParentRowRule* rule = findParentRowRule(g.table);
        const TableDef* def = findTable(g.table);
        const bool logged = def && findAuditedTable(def->name) && !g.rowsStatement.isEmpty();
        Transaction t(*c);
        // A preview writes nothing to keep: it need not hold the table against other writers.
        if (logged && mode == GroupMode::Run)
            holdTableForLog(*c, *def);
        // The entry is tied to the company of the rows when they are all of one.
        QVariant company;
        QList<QVariant> touched;
        QList<LinkedRows> orphansBefore;
        QList<QVariantList> met; // the rows the statement changes, as they were
        {
            ClientStatementScope scope(*c, s.companies, s.statementUser());
            if (logged)
                met = rowsOf(c->queryAll(
                    normalizeDateLiterals(g.rowsStatement, m_config.dateFormat), {user}));
            if (!g.companiesStatement.isEmpty()) {
                const DataPacket companies = c->queryAll(dated(g.companiesStatement), {user});
                for (qsizetype i = 0; i < companies.rowCount(); ++i)
                    touched << companies.value(i, 0);
                if (companies.rowCount() == 1)
                    company = companies.value(0, 0);
            }
            if (rule && g.kind == StatementKind::Update &&
                !fixedColumnsAmong(*rule, g.assigned).isEmpty()) {
                const DataPacket heads = c->queryAll(
                    dated(g.countStatement + QStringLiteral(" AND ") + rule->parentCondition()),
                    {user});
                if (heads.rowCount() > 0 && heads.value(0, 0).toLongLong() > 0)
                    return fail(rule->fixedOnParentMessage(fixedColumnsAmong(*rule, g.assigned)));
            }
        }
        const bool reasonNeeded = !companiesRequiringReason(*c, touched).isEmpty();
        if (mode == GroupMode::Run && reasonNeeded && reason.isEmpty())
            return fail(reasonRefusal(companiesRequiringReason(*c, touched).front()));
        if (rule && g.kind == StatementKind::Delete)
            orphansBefore = orphanedRows(*c, *rule, s.companies);
        // The studies a delete of levels or grades may not leave behind: those naming the rows
        // it met, or when it met none that the server read, any that point nowhere after it and
        // did not before.
        const bool levels = g.kind == StatementKind::Delete && isLevelsTable(g.table);
        const QList<QVariantList> danglingBefore =
            levels && !logged ? m_studies->dangling(*c, s.companies) : QList<QVariantList>();
        qint64 n = 0;
        DataPacket shownBefore, shownAfter;
        {
            ClientStatementScope scope(*c, s.companies, s.statementUser());
            if (mode == GroupMode::Preview)
                shownBefore = c->queryAll(dated(g.selectStatement + QStringLiteral(" LIMIT ") +
                                                QString::number(kPreviewRowLimit)),
                                          {user});
            n = c->exec(dated(g.statement), params);
        }
        // The same rows as the statement left them: found by their key, which no group update
        // changes, in the statement's own transaction.
        if (mode == GroupMode::Preview && g.kind == StatementKind::Update)
            shownAfter = rowsByKey(*c, g, shownBefore);
        // A delete that leaves rows without the row they belong to (grades without their
        // level) is refused whole, as the record-by-record delete refuses such a row.
        if (rule && g.kind == StatementKind::Delete) {
            QList<LinkedRows> orphaned = orphanedRows(*c, *rule, s.companies);
            for (const LinkedRows& known : orphansBefore)
                orphaned.removeAll(known);
            if (!orphaned.isEmpty()) {
                t.rollback();
                return fail(rule->orphanMessage(orphaned));
            }
        }
        if (levels) {
            QString why;
            if (logged) {
                QList<QVariantList> deleted;
                for (const QVariantList& row : met)
                    deleted.push_back({columnValue(*def, row, "COD_EMPR"),
                                       columnValue(*def, row, "COD_NIVE"),
                                       columnValue(*def, row, "COD_GRAE")});
                why = m_studies->refusalForDeleted(*c, deleted);
            } else {
                why = newlyDangling(*m_studies, *c, s.companies, danglingBefore);
            }
            if (!why.isEmpty()) {
                t.rollback();
                return fail(why);
            }
        }
        if (mode == GroupMode::Preview) {
            t.rollback();
            // The rows of the companies the user is not linked to stay out of the statement:
            // the preview tells how many, never what they hold. Counted as a client's text
            // (no table of the server's), over every company.
            qint64 skipped = 0;
            if (!g.unrestrictedCountStatement.isEmpty()) {
                QList<int> all;
                const DataPacket companies = c->queryAll(
                    QStringLiteral("SELECT COD_EMPR FROM GN_EMPRE ORDER BY COD_EMPR"), {});
                for (qsizetype i = 0; i < companies.rowCount(); ++i)
                    all << companies.value(i, 0).toInt();
                ClientStatementScope scope(*c, all, s.statementUser());
                const DataPacket total = c->queryAll(dated(g.unrestrictedCountStatement), {user});
                if (total.rowCount() > 0)
                    skipped = std::max<qint64>(0, total.value(0, 0).toLongLong() - n);
            }
            r.result = 0;
            r.args[1] = previewAnswer(g, n, shownBefore, shownAfter, skipped, reasonNeeded);
            r.args[2] = QString();
            return r;
        }
        if (logged) {
            if (n != met.size()) {
                t.rollback();
                return fail(QStringLiteral("Los registros cambiaron mientras se aplicaba el cambio "
                                           "en grupo; vuelva a intentarlo"));
            }
            ChangeRecorder log(QString::fromUtf16(g.kind == StatementKind::Delete
                                                      ? change_kind::kGroupDelete
                                                      : change_kind::kGroupUpdate),
                               s.user, def->name);
            log.setReason(reason);
            log.setOrigin(entryAddresses(peer), s.machine);
            for (const QVariantList& before : met)
                log.add(*def, before,
                        g.kind == StatementKind::Delete ? QVariantList()
                                                        : rowWithKeyOf(*c, *def, before));
            log.write(*c, QDateTime::currentDateTime());
        }
        AuditEntry entry;
        entry.kind = g.logKind;
        entry.user = s.user;
        entry.when = QDateTime::currentDateTime();
        entry.table = g.logTable;
        entry.text = g.logText;
        entry.company = company;
        const SqlStatement insert = insertEntryStatement(entry);
        c->exec(insert.sql, insert.params);
        t.commit();
        r.result = 0;
        r.args[1] = n;
        r.args[2] = QString();
    } catch (const Exception& e) {
        return fail(e.message());
    }
    return r;
}

namespace {

// A read's rows with everything they need, released in the right order: the statement, then the
// connection's client scope, the connection, and last the session's call.
class ServerRecordStream final : public RecordStream
{
public:
    ServerRecordStream(SessionUse session, ConnectionPool::Lease lease)
        : m_session(std::move(session)), m_lease(std::move(lease)),
          m_scope(*m_lease, m_session->companies, m_session->statementUser())
    {}
    void open(const QString& sql, const ParamList& params, int chunkRows)
    {
        m_rows = m_lease->openQuery(sql, params, chunkRows);
    }
    bool next(DataPacket& chunk) override { return m_rows->next(chunk); }

private:
    SessionUse m_session;
    ConnectionPool::Lease m_lease;
    ClientStatementScope m_scope;
    std::unique_ptr<RowCursor> m_rows;
};

} // namespace

void Server::getRecords(const QByteArray& sessionToken, const QString& provider,
                        const QString& commandText, const ParamList& params,
                        const SqlConnection::ChunkSink& sink)
{
    const std::unique_ptr<RecordStream> rows =
        openRecords(sessionToken, provider, commandText, params);
    for (DataPacket chunk; rows->next(chunk);)
        sink(std::move(chunk));
}

std::unique_ptr<RecordStream> ServerImpl::openRecords(const QByteArray& sessionToken,
                                                      const QString& provider,
                                                      const QString& commandText,
                                                      const ParamList& params)
{
    SessionUse s = requireSession(sessionToken);
    const ProviderDef& p = requireProvider(provider);
    const QString sql = normalizeDateLiterals(
        readStatement(p, s->rights, s->user, commandText, params), m_config.dateFormat);
    if (ConnectionPool* standby = readsFromStandby(p) ? standbyPool() : nullptr) {
        try {
            auto rows = std::make_unique<ServerRecordStream>(requireSession(sessionToken),
                                                             standby->acquire());
            rows->open(sql, params, m_config.chunkRows);
            return rows;
        } catch (const EDatabaseError&) {
            // The standby is away, or not ready for this read: the primary answers it.
        }
    }
    auto rows = std::make_unique<ServerRecordStream>(std::move(s), m_pool.acquire());
    rows->open(sql, params, m_config.chunkRows);
    return rows;
}

qint64 ServerImpl::execute(const QByteArray& sessionToken, const QString& provider,
                           const QString& commandText, const ParamList& params)
{
    const SessionUse s = requireSession(sessionToken);
    const ProviderDef& p = requireProvider(provider);
    // A statement reads as it writes (its conditions, its sub-selects, an INSERT ... SELECT):
    // only a session that may query runs one. The screens never send one.
    if (!mayRead(s->rights, ReadRight::Query))
        throw EInvalidOperation(readRefusal(ReadRight::Query));
    const StatementKind kind = classifyStatement(commandText);
    if (kind != StatementKind::Insert && kind != StatementKind::Update &&
        kind != StatementKind::Delete)
        throw EDatabaseError(
            QStringLiteral("Solo se pueden ejecutar sentencias INSERT, UPDATE o DELETE"));
    const QString table = targetTable(commandText);
    const ProviderTable* rule = p.writeRule(table);
    if (!rule)
        throw EInvalidOperation(
            QStringLiteral("El proveedor %1 no permite cambios en la tabla %2").arg(p.name, table));
    // The audit log, the saved definitions and the notes change only row by row through an
    // apply, where the server signs each entry and checks each row (whose note, which program);
    // never through a statement of the client, whose rows it could not judge.
    if (rule->policy != WritePolicy::ProgramRights)
        throw EInvalidOperation(
            QStringLiteral("El proveedor %1 no permite sentencias sobre la tabla %2; sus cambios "
                           "se aplican registro por registro")
                .arg(p.name, table));
    const UpdateKind uk = kindOf(kind);
    if (!allowed(s->rights, rule->policy, uk))
        throw EInvalidOperation(denial(uk));
    // The audit columns are the server's to write: a statement may not set them.
    const TableDef* def = findTable(table);
    if (def && def->hasAuditColumns()) {
        // Read without its comments, which could otherwise hide a column from the reading.
        const QString text = withoutComments(commandText);
        QString head;
        splitCondition(text, head);
        const QStringList written = kind == StatementKind::Insert   ? insertedColumns(text)
                                    : kind == StatementKind::Update ? assignedColumns(head)
                                                                    : QStringList();
        for (const QString& column : written)
            if (column == u"*" || column == u"ACT_USUA" || column == u"ACT_HORA" ||
                column == u"ACT_ESTA")
                throw EInvalidOperation(
                    QStringLiteral("Las columnas de auditoría de la tabla %1 (ACT_USUA, "
                                   "ACT_HORA, ACT_ESTA) las escribe el servidor; una sentencia "
                                   "no puede asignarlas")
                        .arg(def->name));
    }
    ConnectionPool::Lease c = m_pool.acquire();
    Transaction t(*c);
    const ParentRowRule* parents =
        kind == StatementKind::Delete ? findParentRowRule(table) : nullptr;
    const QList<LinkedRows> orphansBefore =
        parents ? orphanedRows(*c, *parents, s->companies) : QList<LinkedRows>();
    // A client's delete, or update of the key, of levels or grades may leave no more studies
    // pointing nowhere than there were.
    const bool levels =
        (kind == StatementKind::Delete || kind == StatementKind::Update) && isLevelsTable(table);
    const QList<QVariantList> danglingBefore =
        levels ? m_studies->dangling(*c, s->companies) : QList<QVariantList>();
    // The client's text may pick its rows any way it likes (and an update may change their key):
    // the rows it changed are told by the table's rows it could see before and after it.
    const bool logged = def && findAuditedTable(def->name);
    QString visible;
    if (logged) {
        QStringList columns;
        for (const ColumnDef& col : def->columns)
            columns << col.name;
        visible =
            QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), def->name);
        holdTableForLog(*c, *def);
    }
    QList<QVariantList> rowsBefore, rowsAfter;
    qint64 n = 0;
    {
        ClientStatementScope scope(*c, s->companies, s->statementUser());
        if (logged)
            rowsBefore = rowsOf(c->queryAll(visible, {}));
        n = c->exec(normalizeDateLiterals(commandText, m_config.dateFormat), params);
        if (logged && n > 0)
            rowsAfter = rowsOf(c->queryAll(visible, {}));
    }
    if (parents) {
        QList<LinkedRows> orphaned = orphanedRows(*c, *parents, s->companies);
        for (const LinkedRows& before : orphansBefore)
            orphaned.removeAll(before);
        if (!orphaned.isEmpty())
            throw EInvalidOperation(parents->orphanMessage(orphaned));
    }
    if (levels)
        if (const QString why = newlyDangling(*m_studies, *c, s->companies, danglingBefore,
                                              kind == StatementKind::Delete);
            !why.isEmpty())
            throw EInvalidOperation(why);
    // A statement that changed rows of an audited table leaves its general entry with it, as a
    // group statement does.
    if (n > 0 && kind != StatementKind::Insert && def && findAuditedTable(def->name)) {
        AuditEntry entry;
        entry.kind = kind == StatementKind::Delete ? QStringLiteral("D") : QStringLiteral("E");
        entry.user = s->user;
        entry.when = QDateTime::currentDateTime();
        entry.table = def->name;
        entry.text = commandText;
        if (s->companies.size() == 1)
            entry.company = s->companies.front();
        const SqlStatement insert = insertEntryStatement(entry);
        c->exec(insert.sql, insert.params);
    }
    if (logged && n > 0) {
        ChangeRecorder log(QString::fromUtf16(change_kind::kStatement), s->user, def->name);
        log.setOrigin({}, s->machine);
        QHash<QString, qsizetype> after;
        for (qsizetype i = 0; i < rowsAfter.size(); ++i)
            after.insert(rowKeyText(*def, rowsAfter[i]), i);
        QSet<QString> seen;
        for (const QVariantList& before : rowsBefore) {
            const QString key = rowKeyText(*def, before);
            seen.insert(key);
            const auto it = after.constFind(key);
            log.add(*def, before, it == after.constEnd() ? QVariantList() : rowsAfter[*it]);
        }
        for (const QVariantList& row : rowsAfter)
            if (!seen.contains(rowKeyText(*def, row)))
                log.add(*def, {}, row);
        log.write(*c, QDateTime::currentDateTime());
    }
    t.commit();
    return n;
}

// ---------------------------------------------------------------------------------------------
// Resolver

namespace {

const QString kInsertApplyLog =
    QStringLiteral("INSERT INTO orv_apply_log (apply_key, cod_usua, result, act_hora) "
                   "VALUES (:K, :U, :R, :T)");

// The idempotency key as the apply log keeps it. Keys are bytes (the client's are 16 random
// ones): a key that is plain UTF-8 text is kept as it is; any other becomes "\x" and its hex
// digits, or "\s" and the hex digits of its SHA-256 when that would not fit the column, so that
// two keys never share a text (decoding them as UTF-8 would turn every stray byte into the same
// replacement character, and a retry could then be answered with another apply's result).
QString applyKeyText(const QByteArray& key)
{
    const QString text = QString::fromUtf8(key);
    if (!key.startsWith('\\') && !key.contains('\0') && text.toUtf8() == key)
        return text;
    if (key.size() <= 63)
        return QStringLiteral("\\x") + QString::fromLatin1(key.toHex());
    return QStringLiteral("\\s") +
           QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex());
}

ParamList applyLogParams(const QString& key, const QString& user, const ApplyResult& result)
{
    return {
        {QStringLiteral("K"), FieldType::String, key},
        {QStringLiteral("U"), FieldType::String, user},
        {QStringLiteral("R"), FieldType::Memo, QString::fromLatin1(serializeApplyResult(result))},
        {QStringLiteral("T"), FieldType::DateTime, QDateTime::currentDateTime()}};
}

// What an apply does with each row of a change log, worked out before any statement runs: the
// rows the rights refuse, and the statement of every other row that changes something.
struct PlannedRow
{
    int row = 0;
    UpdateKind kind = UpdateKind::Insert;
    BoundStatement statement;
    bool audited = false; // an update or delete whose entry the server writes
};

// A note as the rows of a change log name it: its form name and number.
struct NoteKey
{
    QVariant form;
    QVariant number;

    friend bool operator==(const NoteKey&, const NoteKey&) = default;
};

struct ApplyPlan
{
    DeltaLayout layout;
    qsizetype fieldCount = 0;
    QList<PlannedRow> rows;
    QList<ReconcileError> refused; // in row order
    // A change log of a note's files or mail details: the notes its rows belong to (before and
    // after the change), each of which must be the session user's own.
    QList<NoteKey> ownNotes;
    // A change log of notes: the notes its rows create (or move to another form name or
    // number), whose form name and number no other note may share but for letter case and
    // trailing blanks.
    QList<NoteKey> newNotes;
    // The change log as it is applied: the audit columns stamped by the server.
    Delta delta;
    const AuditedTable* audited = nullptr;
    const ParentRowRule* parents = nullptr; // the rule of the table's groups of rows, if any
    QString provider;
};

// The table a change log writes: the one it names, else its provider's.
QString tableOfDelta(const ProviderDef& p, const Delta& delta)
{
    const QString named = delta.tableName.trimmed();
    return named.isEmpty() ? p.table : named;
}

// Every primary key column of an audited table identifies the rows of its change log, so that
// each update or delete reaches one row, the row its entry describes.
void keyOnPrimaryKey(DeltaLayout& layout)
{
    for (const QString& k : layout.table->primaryKey) {
        int found = -1;
        for (int i = 0; i < layout.columns.size(); ++i)
            if (layout.columns[i] && layout.columns[i]->name.compare(k, Qt::CaseInsensitive) == 0)
                found = i;
        if (found < 0)
            throw EDatabaseError(
                QStringLiteral("Faltan los campos clave de la tabla %1 (%2)")
                    .arg(layout.table->name, layout.table->primaryKey.join(QStringLiteral(", "))));
        if (!layout.keyFields.contains(found))
            layout.keyFields.push_back(found);
    }
}

// Guards a column that scopes the rows of a change log (the company, the program): the column
// must be one of the log's fields (`missing` says what it is, in the refusal), it becomes part
// of every row's match, so that an update or delete can never reach the same key outside the
// scope, and `check` judges its value in every row the apply reads (old values) or writes (new
// values). A refusal refuses the whole apply before a row is written.
void guardScopeColumn(DeltaLayout& layout, const Delta& delta,
                      const std::function<bool(const ColumnDef&)>& isColumn, const QString& missing,
                      const std::function<void(const QVariant& value)>& check)
{
    int field = -1;
    for (int i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i] && isColumn(*layout.columns[i]))
            field = i;
    if (field < 0)
        throw EInvalidOperation(QStringLiteral("Los cambios de la tabla %1 deben indicar %2")
                                    .arg(layout.table->name, missing));
    if (!layout.keyFields.contains(field))
        layout.keyFields.push_back(field);
    const auto valueOf = [&](const QVariantList& values) {
        const QVariant v = field < values.size() ? values[field] : QVariant();
        return transport::isUnassigned(v) ? QVariant() : v;
    };
    for (const DeltaRow& row : delta.rows) {
        if (row.kind != UpdateKind::Insert)
            check(valueOf(row.oldValues));
        if (row.kind == UpdateKind::Insert ||
            (row.kind == UpdateKind::Modify && fieldChanged(row, field)))
            check(valueOf(row.newValues));
    }
}

// A change log of a company table touches only the companies the user is linked to.
void checkCompanies(const Session& s, DeltaLayout& layout, const Delta& delta)
{
    guardScopeColumn(
        layout, delta,
        [](const ColumnDef& c) {
            return c.name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0;
        },
        QStringLiteral("la empresa (COD_EMPR)"),
        [&](const QVariant& v) {
            bool ok = false;
            const int company = v.toInt(&ok);
            if (!ok || !s.companies.contains(company))
                throw EInvalidOperation(
                    QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                        .arg(s.user, v.toString()));
        });
}

// A change log of saved definitions touches only the rows of the session's program (its
// FOR_... column).
void checkProgram(const Session& s, DeltaLayout& layout, const Delta& delta)
{
    guardScopeColumn(
        layout, delta,
        [](const ColumnDef& c) { return c.name.startsWith(u"FOR_", Qt::CaseInsensitive); },
        QStringLiteral("el programa"),
        [&](const QVariant& v) {
            const QString program = v.toString().trimmed();
            if (program.compare(s.program, Qt::CaseInsensitive) != 0)
                throw EInvalidOperation(
                    QStringLiteral("No se permiten cambios en las definiciones del programa %1")
                        .arg(program));
        });
}

bool sameUser(const QVariant& v, const QString& user)
{
    return !v.isNull() && v.toString().trimmed().compare(user, Qt::CaseInsensitive) == 0;
}

// A change log of notes touches only the session user's own notes, and a new note is his: the
// author (USU_NOTA) becomes part of every row's match, so that an update or delete can never
// reach another user's note, and the author a row reads or writes must be the user.
void checkNoteAuthor(const Session& s, DeltaLayout& layout, const Delta& delta)
{
    guardScopeColumn(
        layout, delta,
        [](const ColumnDef& c) {
            return c.name.compare(QLatin1String("USU_NOTA"), Qt::CaseInsensitive) == 0;
        },
        QStringLiteral("el autor de la nota (USU_NOTA)"),
        [&](const QVariant& v) {
            if (!sameUser(v, s.user))
                throw EInvalidOperation(
                    QStringLiteral("El usuario %1 no puede modificar notas de otro usuario")
                        .arg(s.user));
        });
}

// The field of a change log that carries a column, made part of every row's match; -1 when
// the log has none.
int keyField(DeltaLayout& layout, const char* column)
{
    for (int i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i] &&
            layout.columns[i]->name.compare(QLatin1String(column), Qt::CaseInsensitive) == 0) {
            if (!layout.keyFields.contains(i))
                layout.keyFields.push_back(i);
            return i;
        }
    return -1;
}

// The notes the rows of a change log name: for each row, the note it reads (old values, when
// `before`) and the one it writes (new values, when `after` and the row writes either
// column), each once. Both columns become part of every row's match.
QList<NoteKey> notesOf(DeltaLayout& layout, const Delta& delta,
                       const std::function<bool(const DeltaRow&)>& before,
                       const std::function<bool(const DeltaRow&)>& after)
{
    const int form = keyField(layout, "FOR_NOTA");
    const int number = keyField(layout, "RMT_NOTA");
    if (form < 0 || number < 0)
        throw EInvalidOperation(QStringLiteral("Los cambios de la tabla %1 deben indicar la nota "
                                               "(FOR_NOTA y RMT_NOTA)")
                                    .arg(layout.table->name));
    const auto valueOf = [](const QVariantList& values, int i) {
        const QVariant v = i < values.size() ? values[i] : QVariant();
        return transport::isUnassigned(v) ? QVariant() : v;
    };
    QList<NoteKey> notes;
    const auto add = [&](const QVariantList& values) {
        const NoteKey k{valueOf(values, form), valueOf(values, number)};
        if (!notes.contains(k))
            notes.push_back(k);
    };
    for (const DeltaRow& row : delta.rows) {
        if (before(row))
            add(row.oldValues);
        if (after(row))
            add(row.newValues);
    }
    return notes;
}

// Whether a row writes the form name or the number of its note.
bool movesNote(const DeltaLayout& layout, const DeltaRow& row)
{
    if (row.kind == UpdateKind::Insert)
        return true;
    if (row.kind == UpdateKind::Delete)
        return false;
    for (int i = 0; i < layout.columns.size(); ++i)
        if (layout.columns[i] && fieldChanged(row, i) &&
            (layout.columns[i]->name.compare(QLatin1String("FOR_NOTA"), Qt::CaseInsensitive) == 0 ||
             layout.columns[i]->name.compare(QLatin1String("RMT_NOTA"), Qt::CaseInsensitive) == 0))
            return true;
    return false;
}

// The notes of that form name and number, the form name compared as the notes form finds a
// note's files (upper case, without trailing blanks); locked until the apply ends, on
// PostgreSQL, so that none changes hands meanwhile.
const QString kNotesOfKey =
    QStringLiteral("SELECT FOR_NOTA, USU_NOTA FROM GN_NOTAS WHERE UPPER(RTRIM(FOR_NOTA)) = "
                   "UPPER(RTRIM(:F)) AND RMT_NOTA = :R");

DataPacket notesOfKey(SqlConnection& c, const NoteKey& k)
{
    const QString lock =
        dialectOf(c) == Dialect::Postgres ? QStringLiteral(" FOR SHARE") : QString();
    return c.queryAll(kNotesOfKey + lock, {{QStringLiteral("F"), FieldType::String, k.form},
                                           {QStringLiteral("R"), FieldType::Integer, k.number}});
}

// Checks, in the apply's transaction and before any row is written, the notes its rows belong
// to: each must exist and be the user's own (every note that shares its form name but for case
// and trailing blanks, since the files and mail details are found that way), and a note that
// a row creates or moves shares its form name and number with no note of another spelling.
void checkNotes(SqlConnection& c, const Session& s, const ApplyPlan& plan)
{
    for (const NoteKey& k : plan.ownNotes) {
        const DataPacket notes = notesOfKey(c, k);
        bool own = notes.rowCount() > 0;
        for (qsizetype r = 0; r < notes.rowCount(); ++r)
            own = own && sameUser(notes.value(r, 1), s.user);
        if (!own)
            throw EInvalidOperation(
                QStringLiteral("El usuario %1 no puede modificar la nota %2 de %3: no es el "
                               "autor de la nota")
                    .arg(s.user, k.number.toString(), k.form.toString().trimmed()));
    }
    for (const NoteKey& k : plan.newNotes) {
        const DataPacket notes = notesOfKey(c, k);
        for (qsizetype r = 0; r < notes.rowCount(); ++r)
            if (notes.value(r, 0).toString() != k.form.toString())
                throw EInvalidOperation(
                    QStringLiteral("Ya existe la nota %1 de %2")
                        .arg(k.number.toString(), notes.value(r, 0).toString().trimmed()));
    }
}

// A note that a change log creates (or moves) starts without files or mail details: rows left
// behind by a deleted note of the same form name and number, which no note owns, would
// otherwise pass to whoever writes the next note with that number (the numbers of a form are
// reused once its last note is gone), and his mail would carry their files.
void dropOrphanParts(SqlConnection& c, const ApplyPlan& plan)
{
    for (const NoteKey& k : plan.newNotes)
        for (const QString& table : notePartTables())
            c.exec(QStringLiteral("DELETE FROM %1 WHERE UPPER(RTRIM(FOR_NOTA)) = UPPER(RTRIM(:F)) "
                                  "AND RMT_NOTA = :R AND NOT EXISTS (SELECT 1 FROM GN_NOTAS n "
                                  "WHERE UPPER(RTRIM(n.FOR_NOTA)) = UPPER(RTRIM(:F)) AND "
                                  "n.RMT_NOTA = :R)")
                       .arg(table),
                   {{QStringLiteral("F"), FieldType::String, k.form},
                    {QStringLiteral("R"), FieldType::Integer, k.number}});
}

// The first value a row would write that does not fit its column, as the refusal says it.
QString unfitValue(const DeltaLayout& layout, const DeltaRow& row)
{
    if (row.kind == UpdateKind::Delete)
        return {};
    for (int i = 0; i < layout.columns.size(); ++i) {
        const ColumnDef* c = layout.columns[i];
        if (!c || i >= row.newValues.size() ||
            (row.kind == UpdateKind::Modify && !fieldChanged(row, i)))
            continue;
        QString why = columnValueError(*c, row.newValues[i]);
        if (!why.isEmpty())
            return why;
    }
    return {};
}

// Why a change of a grouped table's row is refused, or empty: a saved row keeps its group (a
// grade its level, a level its company and number: only a new row chooses them). The screen
// offers no such change; a client that sends one anyway meets the same rule here.
QString movedInGroup(const DeltaLayout& layout, const ParentRowRule& rule, const DeltaRow& row)
{
    for (const QString& column : rule.link)
        for (int i = 0; i < layout.columns.size(); ++i)
            if (layout.columns[i] &&
                layout.columns[i]->name.compare(column, Qt::CaseInsensitive) == 0 &&
                fieldChanged(row, i))
                return QStringLiteral("Un registro guardado no cambia de %1: bórrelo y créelo de "
                                      "nuevo con el valor que debe tener")
                    .arg(column);
    return {};
}

ApplyPlan planApply(const Session& s, const ProviderDef& p, const Delta& sent, Dialect dialect,
                    const ChangeContext& change, qint64 maxDesignBytes)
{
    const QString tableName = tableOfDelta(p, sent);
    const ProviderTable* rule = p.writeRule(tableName);
    const TableDef* table = findTable(tableName);
    if (!rule || !table || table->internal || isAuditLogTable(table->name))
        throw EInvalidOperation(QStringLiteral("El proveedor %1 no permite cambios en la tabla %2")
                                    .arg(p.name, tableName));
    ApplyPlan plan;
    StampedDelta stamped = withServerStamps(sent, *table, s.user, change.when);
    plan.delta = std::move(stamped.delta);
    const Delta& delta = plan.delta;
    plan.provider = p.name;
    plan.audited = findAuditedTable(table->name);
    plan.parents = findParentRowRule(table->name);
    plan.layout = layoutDelta(*table, delta.fields);
    plan.fieldCount = sent.fields.size();
    plan.layout.unmatched = stamped.stampFields;
    if (isCompanyTable(*table))
        checkCompanies(s, plan.layout, delta);
    if (rule->policy == WritePolicy::SavedDefinitions) {
        checkProgram(s, plan.layout, delta);
        checkDesignSizes(plan.layout, delta, maxDesignBytes);
    }
    if (rule->policy == WritePolicy::NoteAuthor) {
        checkNoteAuthor(s, plan.layout, delta);
        plan.newNotes = notesOf(
            plan.layout, delta, [](const DeltaRow&) { return false; },
            [&](const DeltaRow& row) { return movesNote(plan.layout, row); });
    }
    if (rule->policy == WritePolicy::NoteParts)
        plan.ownNotes = notesOf(
            plan.layout, delta, [](const DeltaRow& row) { return row.kind != UpdateKind::Insert; },
            [&](const DeltaRow& row) { return movesNote(plan.layout, row); });
    if (plan.audited)
        keyOnPrimaryKey(plan.layout);
    for (int i = 0; i < delta.rows.size(); ++i) {
        const DeltaRow& row = delta.rows[i];
        if (!allowed(s.rights, rule->policy, row.kind)) {
            plan.refused.push_back({i, kCodePermission, denial(row.kind), {}});
            continue;
        }
        if (const QString bad = unfitValue(plan.layout, row); !bad.isEmpty()) {
            plan.refused.push_back({i, kCodeDatabase, bad, {}});
            continue;
        }
        if (plan.parents && row.kind == UpdateKind::Modify)
            if (const QString moved = movedInGroup(plan.layout, *plan.parents, row);
                !moved.isEmpty()) {
                plan.refused.push_back({i, kCodePermission, moved, {}});
                continue;
            }
        PlannedRow planned{i, row.kind, {}, plan.audited && row.kind != UpdateKind::Insert};
        switch (row.kind) {
        case UpdateKind::Insert:
            planned.statement = insertStatement(plan.layout, row);
            break;
        case UpdateKind::Modify:
            planned.statement = updateStatement(plan.layout, row, dialect);
            break;
        case UpdateKind::Delete:
            planned.statement = deleteStatement(plan.layout, row, dialect);
            break;
        }
        if (!planned.statement.sql.isEmpty()) // empty: a modify that changed nothing
            plan.rows.push_back(std::move(planned));
    }
    return plan;
}

// The row as it is now on the server, lined up with the change log's fields (empty when it is
// gone or cannot be read).
QVariantList currentValues(SqlConnection& c, const ApplyPlan& plan, const Delta& delta, int row)
{
    const DeltaRow& r = delta.rows[row];
    const QVariantList& keyValues = r.kind == UpdateKind::Insert ? r.newValues : r.oldValues;
    QVariantList values(plan.fieldCount);
    try {
        const BoundStatement q = currentRowStatement(plan.layout, keyValues);
        const DataPacket now = c.queryAll(q.sql, q.params);
        if (now.rowCount() == 0)
            return QVariantList();
        // The fields the client sent: not the audit columns the server added after them.
        int col = 0;
        for (int i = 0; i < plan.layout.columns.size(); ++i)
            if (plan.layout.columns[i]) {
                if (i < values.size())
                    values[i] = now.value(0, col);
                ++col;
            }
    } catch (const Exception&) {
        return QVariantList();
    }
    return values;
}

// The position of COD_EMPR among the table's columns, or -1.
int companyColumn(const TableDef& t)
{
    for (int i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].name.compare(QLatin1String("COD_EMPR"), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The row an audited update or delete is about to change, as the server has it: every column
// of the table in its order, by the row's old key (empty when no row has it). On PostgreSQL the
// row is locked until the change commits, so that its entry describes the row the change met.
QVariantList rowBeforeChange(SqlConnection& c, const ApplyPlan& plan, const PlannedRow& r)
{
    const TableDef& t = *plan.layout.table;
    const DeltaRow& row = plan.delta.rows[r.row];
    QStringList names, where;
    transport::ParamList params;
    for (const ColumnDef& col : t.columns)
        names << col.name;
    for (int k : plan.layout.keyFields) {
        const ColumnDef* col = plan.layout.columns[k];
        const QVariant v = row.oldValues.value(k);
        if (!v.isValid() || v.isNull() || transport::isUnassigned(v))
            return {};
        const QString name = QStringLiteral("K%1").arg(k);
        where << QStringLiteral("%1 = :%2").arg(col->name, name);
        params.push_back({name, col->type, v});
    }
    QString sql =
        QStringLiteral("SELECT %1 FROM %2 WHERE %3")
            .arg(names.join(QStringLiteral(", ")), t.name, where.join(QStringLiteral(" AND ")));
    if (dialectOf(c) == Dialect::Postgres)
        sql += QStringLiteral(" FOR UPDATE");
    const DataPacket now = c.queryAll(sql, params);
    if (now.rowCount() != 1)
        return {};
    QVariantList values;
    for (int i = 0; i < t.columns.size(); ++i)
        values << now.value(0, i);
    return values;
}

// After a row of BE_NIVES was deleted, or its key changed: the refusal when employees' studies
// still name the row it was. (A change that kept the key leaves the row there: nothing to say.)
QString studiesRefusal(SqlConnection& c, const ChangeContext& change, const TableDef& t,
                       UpdateKind kind, const QVariantList& before)
{
    if (!change.studies || !isLevelsTable(t.name) || kind == UpdateKind::Insert)
        return {};
    return change.studies->refusalAfterDelete(
        c, columnValue(t, before, "COD_EMPR"), columnValue(t, before, "COD_NIVE"),
        columnValue(t, before, "COD_GRAE"), kind == UpdateKind::Delete);
}

// The row as a change leaves it, every column of the table in its order: the row before it (none
// for an insert) with the values the change wrote; empty for a delete.
QVariantList rowAfterChange(const ApplyPlan& plan, const PlannedRow& r, const QVariantList& before)
{
    if (r.kind == UpdateKind::Delete)
        return {};
    const TableDef& t = *plan.layout.table;
    const DeltaRow& row = plan.delta.rows[r.row];
    const bool insert = r.kind == UpdateKind::Insert;
    QVariantList after = insert ? QVariantList(t.columns.size()) : before;
    for (int i = 0; i < plan.layout.columns.size(); ++i) {
        const ColumnDef* col = plan.layout.columns[i];
        if (!col)
            continue;
        const QVariant v = row.newValues.value(i);
        if (insert ? (!v.isValid() || v.isNull() || transport::isUnassigned(v))
                   : !fieldChanged(row, i))
            continue;
        const qsizetype at = col - t.columns.constData();
        if (at >= 0 && at < after.size())
            after[at] =
                transport::isUnassigned(v) ? QVariant() : transport::coerceValue(v, col->type);
    }
    return after;
}

// The entry of an audited change, from the row before it and the values the change wrote.
SqlStatement entryOf(const ApplyPlan& plan, const PlannedRow& r, const QVariantList& before,
                     const Session& s, const ChangeContext& change)
{
    const TableDef& t = *plan.layout.table;
    AuditEntry e;
    e.user = s.user;
    e.when = change.when;
    e.table = t.name;
    e.addresses = change.addresses;
    e.machine = s.machine;
    e.company = columnValue(t, before, "COD_EMPR");
    const QVariant employee = columnValue(t, before, "COD_EMPL");
    e.employee = employee.isNull() ? 0.0 : employee.toDouble();
    if (r.kind == UpdateKind::Delete) {
        e.kind = QStringLiteral("D");
        e.text = deleteDescription(*plan.audited, plan.provider, t, before, change.dateFormat);
    } else {
        e.kind = QStringLiteral("E");
        e.text = editDescription(*plan.audited, plan.provider, t, before,
                                 rowAfterChange(plan, r, before), change.dateFormat);
    }
    return insertEntryStatement(e);
}

// The structured log of an apply's audited changes, written with them.
ChangeRecorder applyRecorder(const ApplyPlan& plan, const Session& s, const ChangeContext& change)
{
    ChangeRecorder log(QString::fromUtf16(change_kind::kApply), s.user, plan.layout.table->name);
    log.setOrigin(change.addresses, s.machine);
    log.setReason(plan.delta.reason);
    return log;
}

// Adds a row that went through to the structured log: an insert by the values it wrote, an
// update or delete by the row it met (`before`, read and locked first).
void recordRow(ChangeRecorder& log, const ApplyPlan& plan, const PlannedRow& r,
               const QVariantList& before)
{
    if (!plan.audited || (r.kind != UpdateKind::Insert && before.isEmpty()))
        return;
    log.add(*plan.layout.table, r.kind == UpdateKind::Insert ? QVariantList() : before,
            rowAfterChange(plan, r, before));
}

void finish(ApplyResult& result)
{
    std::stable_sort(
        result.errors.begin(), result.errors.end(),
        [](const ReconcileError& a, const ReconcileError& b) { return a.row < b.row; });
    result.errorCount = int(result.errors.size());
}

// The apply in one go, for the usual change log whose rows all go through: the idempotency
// record first (with the result that the apply has when no row is refused by the database), then
// every row's statement, and, when no row can miss its match (inserts only), the commit, all in
// one batch (on PostgreSQL, one round trip). A row that misses its match (another user changed
// it) becomes a reconcile error and the stored result is brought up to date before the commit.
// Answers false, with the transaction to be rolled back, when a statement failed: the key is
// stored already (a replay or a call with the same key running now) or the database refused a
// row; the caller then applies row by row, which tells those cases apart.
bool applyAtOnce(SqlConnection& c, const Session& s, const ApplyPlan& plan,
                 const ChangeContext& change, const QString& key, ApplyResult& out)
{
    const Delta& delta = plan.delta;
    ApplyResult result;
    result.errors = plan.refused;
    finish(result);
    // The rows the audited changes are about to meet, read (and on PostgreSQL locked) first. A
    // key the database cannot read is a row's fault: the row by row apply tells which.
    QList<QVariantList> before(plan.rows.size());
    try {
        for (qsizetype i = 0; i < plan.rows.size(); ++i)
            if (plan.rows[i].audited)
                before[i] = rowBeforeChange(c, plan, plan.rows[i]);
    } catch (const EDatabaseNotWritable&) {
        throw;
    } catch (const Exception&) {
        return false;
    }
    // A delete without the reason its company requires: the row by row apply refuses it.
    if (normalizedReason(delta.reason).isEmpty())
        if (const int at = companyColumn(*plan.layout.table); at >= 0) {
            QList<QVariant> companies;
            for (qsizetype i = 0; i < plan.rows.size(); ++i)
                if (plan.rows[i].kind == UpdateKind::Delete && !before[i].isEmpty())
                    companies << before[i].value(at);
            if (!companiesRequiringReason(c, companies).isEmpty())
                return false;
        }
    QList<SqlStatement> batch;
    batch.reserve(plan.rows.size() + 1);
    if (!key.isEmpty())
        batch.push_back({kInsertApplyLog, applyLogParams(key, s.user, result)});
    const qsizetype first = batch.size();
    bool mayMiss = false;
    for (const PlannedRow& r : plan.rows) {
        batch.push_back({r.statement.sql, r.statement.params});
        mayMiss = mayMiss || r.kind != UpdateKind::Insert;
    }
    ChangeRecorder log = applyRecorder(plan, s, change);
    if (!mayMiss) {
        // Inserts only: each goes through or the whole batch fails, so their log goes with them.
        for (const PlannedRow& r : plan.rows)
            recordRow(log, plan, r, {});
        batch += log.statements(dialectOf(c), QDateTime::currentDateTime());
    }
    const BatchOutcome done = c.execBatch(batch, !mayMiss);
    if (done.failedAt >= 0)
        return false;
    if (!done.committed) {
        bool missed = false;
        QList<SqlStatement> entries;
        for (qsizetype i = 0; i < plan.rows.size(); ++i) {
            const PlannedRow& r = plan.rows[i];
            if (done.affected[first + i] == 0 && r.kind != UpdateKind::Insert) {
                result.errors.push_back(
                    {r.row, kCodeConflict, kConflict, currentValues(c, plan, delta, r.row)});
                missed = true;
            } else if (r.audited && done.affected[first + i] == 1 && !before[i].isEmpty()) {
                // A deleted head whose rows stay, or a level or grade that studies still use:
                // the row by row apply refuses that row.
                if (r.kind == UpdateKind::Delete && plan.parents &&
                    !refusalAfterDelete(c, *plan.parents, *plan.layout.table, before[i]).isEmpty())
                    return false;
                if (!studiesRefusal(c, change, *plan.layout.table, r.kind, before[i]).isEmpty())
                    return false;
                entries.push_back(entryOf(plan, r, before[i], s, change));
                recordRow(log, plan, r, before[i]);
            } else if (r.kind == UpdateKind::Insert) {
                recordRow(log, plan, r, {});
            }
        }
        entries += log.statements(dialectOf(c), QDateTime::currentDateTime());
        if (missed) {
            finish(result);
            if (!key.isEmpty())
                entries.push_back(
                    {QStringLiteral("UPDATE orv_apply_log SET result = :R WHERE apply_key = :K"),
                     applyLogParams(key, s.user, result)});
        }
        // The entries, the stored result and the commit in one go.
        if (c.execBatch(entries, true).failedAt >= 0)
            return false;
    }
    out = std::move(result);
    return true;
}

} // namespace

ApplyResult ServerImpl::applyUpdates(const QByteArray& sessionToken, const QString& provider,
                                     const Delta& delta, const QByteArray& idempotencyKey,
                                     const QString& peer)
{
    const SessionUse s = requireSession(sessionToken);
    const ProviderDef& p = requireProvider(provider);
    const QByteArray key = idempotencyKey.trimmed();
    if (key.size() > 128)
        throw EInvalidOperation(QStringLiteral("Clave de idempotencia demasiado larga"));
    if (isAuditLogTable(tableOfDelta(p, delta)))
        return acceptClientEntries(p, delta);
    const ChangeContext change{QDateTime::currentDateTime(), entryAddresses(peer),
                               m_config.dateFormat, m_studies.get()};
    ApplyResult result = applySigned(*s, p, delta, key, change);
    // A refused row comes back with the row as the server has it, for the user to reconcile;
    // a session that may not query is told why, never what the row holds.
    if (!mayRead(s->rights, ReadRight::Query))
        for (ReconcileError& e : result.errors)
            e.currentValues.clear();
    return result;
}

ApplyResult ServerImpl::applySigned(const Session& session, const ProviderDef& p,
                                    const Delta& delta, const QByteArray& key,
                                    const ChangeContext& change)
{
    const Session* s = &session;
    const ApplyPlan plan = planApply(*s, p, delta, m_dialect, change, m_config.maxDesignBytes);

    ConnectionPool::Lease c = m_pool.acquire();
    {
        Transaction t(*c);
        try {
            checkNotes(*c, *s, plan);
        } catch (const EInvalidOperation&) {
            // A retry of an apply that went through is answered as it was, also when its note
            // has changed hands or gone since.
            ApplyResult stored;
            if (!key.isEmpty() && findStoredApply(*c, key, *s, stored))
                return stored;
            throw;
        }
        dropOrphanParts(*c, plan);
        ApplyResult result;
        if (applyAtOnce(*c, *s, plan, change, key.isEmpty() ? QString() : applyKeyText(key),
                        result))
            return result;
    }

    // Row by row, each in its savepoint: a replay answers the stored result, a refused row
    // leaves the others applied.
    ApplyResult result;
    {
        Transaction t(*c);
        if (!key.isEmpty() && findStoredApply(*c, key, *s, result)) {
            t.rollback();
            return result;
        }
        checkNotes(*c, *s, plan);
        dropOrphanParts(*c, plan);
        result = applyRows(*c, *s, p, delta, change);
        if (key.isEmpty()) {
            t.commit();
            return result;
        }
        try {
            c->exec(kInsertApplyLog, applyLogParams(applyKeyText(key), s->user, result));
            t.commit();
            return result;
        } catch (const EDatabaseNotWritable&) {
            throw;
        } catch (const EDatabaseInDoubt&) {
            throw; // the client asks again under the key, once the database can tell
        } catch (const EDatabaseError&) {
            // Another call with the same key committed first: answer from its result.
        }
    }
    ApplyResult stored;
    if (findStoredApply(*c, key, *s, stored))
        return stored;
    throw EDatabaseError(QStringLiteral("No se pudo registrar la aplicación de cambios"));
}

bool ServerImpl::findStoredApply(SqlConnection& c, const QByteArray& key, const Session& s,
                                 ApplyResult& out)
{
    const DataPacket p = c.queryAll(
        QStringLiteral("SELECT cod_usua, result FROM orv_apply_log WHERE apply_key = :K"),
        {{QStringLiteral("K"), FieldType::String, applyKeyText(key)}});
    if (p.rowCount() == 0)
        return false;
    if (p.value(0, 0).toString() != s.user)
        throw EInvalidOperation(QStringLiteral("Clave de idempotencia de otro usuario"));
    out = deserializeApplyResult(p.value(0, 1).toString().toLatin1());
    out.replayed = true;
    return true;
}

ApplyResult ServerImpl::applyRows(SqlConnection& c, const Session& s, const ProviderDef& p,
                                  const Delta& delta, const ChangeContext& change)
{
    const ApplyPlan plan = planApply(s, p, delta, m_dialect, change, m_config.maxDesignBytes);
    ApplyResult result;
    result.errors = plan.refused;
    ChangeRecorder log = applyRecorder(plan, s, change);
    for (const PlannedRow& r : plan.rows) {
        // Each row in its own savepoint: a refused row leaves the others and the transaction
        // intact (PostgreSQL would otherwise abort the whole transaction). A row's audit entry
        // goes with it: one without the other never stays.
        c.exec(QStringLiteral("SAVEPOINT orv_row"), {});
        try {
            const QVariantList before = r.audited ? rowBeforeChange(c, plan, r) : QVariantList();
            // The company of the row decides whether its delete needs a reason: the row as it
            // stands, not as the client describes it.
            if (r.kind == UpdateKind::Delete && !before.isEmpty())
                if (const int at = companyColumn(*plan.layout.table); at >= 0)
                    requireReason(c, {before.value(at)}, delta.reason);
            const qint64 n = c.exec(r.statement.sql, r.statement.params);
            if (n == 1 && r.audited && !before.isEmpty()) {
                // A level deleted from under its grades, as the screen refuses it.
                if (r.kind == UpdateKind::Delete && plan.parents)
                    if (const QString why =
                            refusalAfterDelete(c, *plan.parents, *plan.layout.table, before);
                        !why.isEmpty())
                        throw EInvalidOperation(why);
                if (const QString why =
                        studiesRefusal(c, change, *plan.layout.table, r.kind, before);
                    !why.isEmpty())
                    throw EInvalidOperation(why);
                const SqlStatement entry = entryOf(plan, r, before, s, change);
                c.exec(entry.sql, entry.params);
            }
            c.exec(QStringLiteral("RELEASE SAVEPOINT orv_row"), {});
            if (n == 0 && r.kind != UpdateKind::Insert)
                result.errors.push_back(
                    {r.row, kCodeConflict, kConflict, currentValues(c, plan, delta, r.row)});
            else if (n == 1)
                recordRow(log, plan, r, before);
        } catch (const EDatabaseNotWritable&) {
            throw; // no row can be written now: the whole apply fails and stays to be sent
        } catch (const Exception& e) {
            c.exec(QStringLiteral("ROLLBACK TO SAVEPOINT orv_row"), {});
            c.exec(QStringLiteral("RELEASE SAVEPOINT orv_row"), {});
            result.errors.push_back(
                {r.row, kCodeDatabase, e.message(), currentValues(c, plan, delta, r.row)});
        }
    }
    log.write(c, QDateTime::currentDateTime());
    finish(result);
    return result;
}

// A client's entries of the audit log (the workstation's log writes one before each change it
// makes): the server writes the entry of every change of an audited table itself, with the
// change, so an entry that describes one is taken and not stored; anything else is refused.
ApplyResult ServerImpl::acceptClientEntries(const ProviderDef& p, const Delta& delta)
{
    const QString table = tableOfDelta(p, delta);
    if (!p.writeRule(table))
        throw EInvalidOperation(
            QStringLiteral("El proveedor %1 no permite cambios en la tabla %2").arg(p.name, table));
    const auto fieldOf = [&](const char* name) {
        for (int i = 0; i < delta.fields.size(); ++i)
            if (delta.fields[i].name.trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) ==
                0)
                return i;
        return -1;
    };
    const int kind = fieldOf("LOG_TIPO");
    const int logged = fieldOf("LOG_TABL");
    for (const DeltaRow& row : delta.rows) {
        if (row.kind != UpdateKind::Insert)
            throw EInvalidOperation(
                QStringLiteral("Las pistas de Auditoría no se pueden modificar ni borrar"));
        const QString k = kind < 0 ? QString() : row.newValues.value(kind).toString().trimmed();
        const QString t = logged < 0 ? QString() : row.newValues.value(logged).toString().trimmed();
        if ((k != u"D" && k != u"E") || !findAuditedTable(t))
            throw EInvalidOperation(
                QStringLiteral("El servidor escribe las pistas de Auditoría; no acepta una pista "
                               "de la tabla %1")
                    .arg(t.isEmpty() ? QStringLiteral("(sin tabla)") : t.left(100)));
    }
    return {};
}

// The address an audit entry names: the client's as the transport saw it ("ipv4:10.0.0.5"
// becomes "10.0.0.5"), or in process this machine's, one per line as a workstation lists
// its own.
QString ServerImpl::entryAddresses(const QString& peer)
{
    QString p = peer.trimmed();
    if (!p.isEmpty()) {
        for (const char* scheme : {"ipv4:", "ipv6:"})
            if (p.startsWith(QLatin1String(scheme)))
                p = p.mid(int(qstrlen(scheme)));
        p = QUrl::fromPercentEncoding(p.toUtf8());
        if (p.startsWith(u'[') && p.endsWith(u']'))
            p = p.mid(1, p.size() - 2);
        return p;
    }
    // Read once: asking the system for its interfaces on every apply would cost each apply
    // more than its statements.
    static const QString machine = [] {
        const QStringList own = platform::HostInfo::localIPv4Addresses();
        QStringList external;
        for (const QString& a : own)
            if (!a.startsWith(QLatin1String("127.")))
                external << a;
        return (external.isEmpty() ? own : external).join(QStringLiteral("\r\n"));
    }();
    return machine;
}

QByteArray serializeApplyResult(const ApplyResult& result)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << qint32(1) << qint32(result.errorCount) << qint32(result.errors.size());
    for (const ReconcileError& e : result.errors)
        out << qint32(e.row) << qint32(e.errorCode) << e.message << e.currentValues;
    return bytes.toBase64();
}

ApplyResult deserializeApplyResult(const QByteArray& text)
{
    ApplyResult r;
    QDataStream in(QByteArray::fromBase64(text));
    in.setVersion(QDataStream::Qt_6_4);
    qint32 version = 0, count = 0, errors = 0;
    in >> version >> count >> errors;
    if (version != 1 || in.status() != QDataStream::Ok)
        throw EDatabaseError(QStringLiteral("Resultado guardado ilegible"));
    r.errorCount = count;
    for (qint32 i = 0; i < errors && in.status() == QDataStream::Ok; ++i) {
        ReconcileError e;
        qint32 row = 0, code = 0;
        in >> row >> code >> e.message >> e.currentValues;
        e.row = row;
        e.errorCode = code;
        r.errors.push_back(e);
    }
    return r;
}

} // namespace orv::appserver
