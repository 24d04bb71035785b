#include "appserver/postgres/PgConnection.h"

#include "appserver/DatabaseErrors.h"

#include "appserver/postgres/PgParamRewriter.h"
#include "platform/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldDesc;
using transport::FieldType;
using transport::Param;
using transport::ParamList;

namespace {

struct ResultCloser
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

// Type OIDs of pg_type that the packet distinguishes.
enum Oid_ : Oid
{
    kBool = 16,
    kBytea = 17,
    kChar = 18,
    kName = 19,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kText = 25,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kMoney = 790,
    kBpchar = 1042,
    kVarchar = 1043,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestamptz = 1184,
    kNumeric = 1700,
};

const QString kConnectionLostText =
    QStringLiteral("Se perdió la conexión con la base de datos PostgreSQL; vuelva a intentarlo.");

QString errorText(const PGresult* r, PGconn* c)
{
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    QString text = primary ? QString::fromUtf8(primary)
                           : QString::fromUtf8(r ? PQresultErrorMessage(r) : PQerrorMessage(c));
    if (r) {
        if (const char* detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL))
            text += QStringLiteral(" (%1)").arg(QString::fromUtf8(detail));
    }
    return text.trimmed();
}

QByteArray sqlState(const PGresult* r)
{
    const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    return state ? QByteArray(state) : QByteArray();
}

// Throws the refusal of a database that takes no writes when `state` says so: a write in a
// read-only transaction (the database or the role was made read-only, or the server is a
// standby), a read-write transaction refused during recovery, or a full disk. A write that fails
// so is never one row's fault, so the apply it belongs to fails as a whole.
void raiseIfNotWritable(const QByteArray& state, const QString& why)
{
    if (state == "25006")
        throw databaseReadOnly(why);
    if (state == "53100")
        throw databaseFull(why);
}

FieldDesc describe(const PGresult* r, int col)
{
    FieldDesc f;
    f.name = QString::fromUtf8(PQfname(r, col)).toUpper();
    const int mod = PQfmod(r, col);
    switch (PQftype(r, col)) {
    case kBool:
        f.type = FieldType::Boolean;
        break;
    case kInt2:
        f.type = FieldType::SmallInt;
        break;
    case kInt4:
        f.type = FieldType::Integer;
        break;
    case kInt8:
    case kOid:
        f.type = FieldType::LargeInt;
        break;
    case kFloat4:
    case kFloat8:
        f.type = FieldType::Float;
        break;
    case kNumeric:
        f.type = FieldType::BCD;
        break;
    case kMoney:
        f.type = FieldType::Currency;
        break;
    case kDate:
        f.type = FieldType::Date;
        break;
    case kTime:
        f.type = FieldType::Time;
        break;
    case kTimestamp:
    case kTimestamptz:
        f.type = FieldType::DateTime;
        break;
    case kBytea:
        f.type = FieldType::Blob;
        break;
    case kVarchar:
    case kBpchar:
        f.type = FieldType::String;
        f.size = mod > 4 ? mod - 4 : 0;
        break;
    default:
        f.type = FieldType::String;
        break;
    }
    return f;
}

int digits(const char* s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

bool isDigits(const char* s, int n)
{
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
    }
    return true;
}

// "YYYY-MM-DD" (DateStyle ISO).
QDate parseDate(const char* s, int len)
{
    if (len < 10 || !isDigits(s, 4) || s[4] != '-' || !isDigits(s + 5, 2) || s[7] != '-' ||
        !isDigits(s + 8, 2))
        return {};
    return QDate(digits(s, 4), digits(s + 5, 2), digits(s + 8, 2));
}

// "HH:MM:SS[.ffffff]".
QTime parseTime(const char* s, int len)
{
    if (len < 8 || !isDigits(s, 2) || s[2] != ':' || !isDigits(s + 3, 2) || s[5] != ':' ||
        !isDigits(s + 6, 2))
        return {};
    int ms = 0;
    if (len > 9 && s[8] == '.') {
        int scale = 100;
        for (int i = 9; i < len && s[i] >= '0' && s[i] <= '9' && scale > 0; ++i, scale /= 10)
            ms += (s[i] - '0') * scale;
    }
    return QTime(digits(s, 2), digits(s + 3, 2), digits(s + 6, 2), ms);
}

void appendTimestamp(transport::Column& c, const char* s, int len, bool withZone)
{
    const QDate d = parseDate(s, len);
    const QTime t = len >= 19 ? parseTime(s + 11, len - 11) : QTime();
    if (!d.isValid() || !t.isValid())
        return c.appendNull();
    if (!withZone)
        return c.appendDateTime(d, t); // no QDateTime: no time-zone lookup per row
    // timestamptz comes in the session's zone (UTC, set at connect): shown as local time.
    c.appendDateTime(QDateTime(d, t, QTimeZone::utc()).toLocalTime());
}

QByteArray parseBytea(const char* s, int len)
{
    if (len >= 2 && s[0] == '\\' && s[1] == 'x')
        return QByteArray::fromHex(QByteArray::fromRawData(s + 2, len - 2));
    return QByteArray(s, len);
}

double parseMoney(const char* s, int len)
{
    QByteArray clean;
    for (int i = 0; i < len; ++i) {
        if ((s[i] >= '0' && s[i] <= '9') || s[i] == '.' || s[i] == '-')
            clean += s[i];
    }
    return clean.toDouble();
}

void appendValue(transport::Column& c, FieldType type, Oid oid, const char* s, int len)
{
    switch (type) {
    case FieldType::Boolean:
        c.appendInt(s[0] == 't' ? 1 : 0);
        return;
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
        c.appendInt(std::strtoll(s, nullptr, 10));
        return;
    case FieldType::Float:
    case FieldType::BCD:
        c.appendDouble(std::strtod(s, nullptr));
        return;
    case FieldType::Currency:
        c.appendDouble(parseMoney(s, len));
        return;
    case FieldType::Date:
        c.appendDate(parseDate(s, len));
        return;
    case FieldType::Time:
        c.appendTime(parseTime(s, len));
        return;
    case FieldType::DateTime:
        appendTimestamp(c, s, len, oid == kTimestamptz);
        return;
    case FieldType::Blob: {
        const QByteArray b = parseBytea(s, len);
        c.appendText(b.constData(), b.size());
        return;
    }
    default:
        c.appendText(s, len);
        return;
    }
}

// Parameter values travel as text with an unspecified type, so that the server types each one
// from its use (a date column compared with '01/02/2020', an integer column with '3'); blobs go
// as binary bytea.
struct BoundParams
{
    std::vector<QByteArray> storage;
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    std::vector<Oid> types;
};

// "yyyy-MM-dd HH:mm:ss.zzz" of the date and time as they read: formatted by hand, since every
// apply binds one or two and the general formatter costs more than the rest of the binding.
QByteArray timestampText(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999)
        return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    char buffer[32];
    const int n =
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d", d.year(),
                      d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return QByteArray(buffer, n);
}

BoundParams bind(const PgStatement& st, const ParamList& params)
{
    BoundParams b;
    const auto n = size_t(st.names.size());
    b.storage.resize(n);
    b.values.resize(n, nullptr);
    b.lengths.resize(n, 0);
    b.formats.resize(n, 0);
    b.types.resize(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const QString& name = st.names[qsizetype(i)];
        const Param* p = nullptr;
        for (const Param& candidate : params) {
            if (candidate.name.compare(name, Qt::CaseInsensitive) == 0 ||
                (candidate.name.startsWith(QLatin1Char(':')) &&
                 candidate.name.mid(1).compare(name, Qt::CaseInsensitive) == 0)) {
                p = &candidate;
                break;
            }
        }
        if (!p)
            throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(name));
        const QVariant v =
            p->type == FieldType::Unknown ? p->value : transport::coerceValue(p->value, p->type);
        if (!v.isValid() || v.isNull())
            continue; // SQL NULL
        QByteArray text;
        switch (v.typeId()) {
        case QMetaType::Bool:
            text = v.toBool() ? "t" : "f";
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            text = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        case QMetaType::QDate:
            text = v.toDate().toString(Qt::ISODate).toLatin1();
            break;
        case QMetaType::QTime:
            text = v.toTime().toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
            break;
        case QMetaType::QDateTime:
            text = timestampText(v.toDateTime());
            break;
        case QMetaType::QByteArray:
            text = v.toByteArray();
            b.formats[i] = 1;
            b.types[i] = kBytea;
            break;
        default:
            text = v.toString().toUtf8();
            break;
        }
        b.storage[i] = std::move(text);
        b.values[i] = b.storage[i].constData();
        b.lengths[i] = int(b.storage[i].size());
    }
    return b;
}

bool isDataStatement(const QString& keyword)
{
    static const char* const allowed[] = {"INSERT", "UPDATE", "DELETE", "SELECT",
                                          "WITH",   "VALUES", "MERGE",  "TABLE"};
    for (const char* a : allowed) {
        if (keyword == QLatin1String(a))
            return true;
    }
    return false;
}

// The server's own statements prepared per connection at most; beyond them (an unusual variety
// of change logs) a statement runs unnamed, parsed at every use.
constexpr qsizetype kMaxPrepared = 256;
constexpr qsizetype kMaxPreparedReads = 128;
// Commands sent before a sync: their answers stay far below what the socket buffers hold, so
// that neither side can block on a full buffer while the other waits.
constexpr size_t kPipelineChunk = 256;

bool succeeded(ExecStatusType status)
{
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

} // namespace

// One command of a pipeline and, once it ran, its outcome.
struct PgConnection::Step
{
    enum Kind
    {
        Begin,
        Role,
        Setting,
        Statement,
        Commit
    };
    Kind kind = Statement;
    QByteArray text; // with $n parameters
    BoundParams params;
    int setting = -1;       // a Setting step: which of the connection's settings it sets
    QByteArray prepared;    // name of its prepared statement; empty: the unnamed one
    QByteArray preparedKey; // set when this command prepares it (its first use)
    ExecStatusType status = PGRES_PIPELINE_ABORTED;
    qint64 affected = 0;
    QByteArray commandStatus;
    QString error;
    QByteArray sqlstate;

    static Step plain(Kind kind, const char* sql)
    {
        Step s;
        s.kind = kind;
        s.text = sql;
        return s;
    }
};

PgConnection::PgConnection(const QByteArray& conninfo, std::shared_ptr<PgRoleState> roles)
    : m_conninfo(conninfo), m_roles(std::move(roles))
{
    ensureOpen();
}

PgConnection::~PgConnection()
{
    if (m_conn)
        PQfinish(m_conn);
}

// Whether the server sent something to this idle connection: it says nothing between calls
// unless it ends the session (an administrator's pg_terminate_backend, a shutdown), whose last
// words and end of stream then wait on the socket.
bool PgConnection::endedWhileIdle() const
{
    pollfd p{PQsocket(m_conn), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0;
}

void PgConnection::ensureOpen()
{
    // A pooled connection the server ended while it was idle is replaced now, before a call is
    // lost on it; so is one whose server stopped taking writes when a writable one was asked
    // for (a primary demoted to standby): libpq then finds the server that took over.
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK && !m_inTransaction &&
        ((m_wantsPrimary && m_databaseReadOnly) || endedWhileIdle()))
        dropConnection();
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        return;
    if (m_inTransaction) {
        m_inTransaction = false;
        m_beginPending = false;
        throw EDatabaseError(kConnectionLostText,
                             QStringLiteral("la sesión de PostgreSQL terminó en una transacción"));
    }
    dropConnection();
    if (m_roles)
        m_roles->gate().enter();
    m_conn = PQconnectdb(m_conninfo.constData());
    if (PQstatus(m_conn) != CONNECTION_OK) {
        const QString why = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        PQfinish(m_conn);
        m_conn = nullptr;
        setAvailable(false);
        if (m_roles)
            m_roles->gate().failed(why);
        throw EDatabaseError(QStringLiteral("No se pudo conectar con PostgreSQL: %1").arg(why));
    }
    if (m_roles)
        m_roles->gate().succeeded();
    setUpSession();
}

// Closes the libpq connection; the next statement opens a new server session, which knows
// none of this one's prepared statements, role or settings.
void PgConnection::dropConnection()
{
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_inTransaction = false;
    m_beginPending = false;
    m_role = Role::Unknown;
    m_prepared.clear();
    m_preparedReads.clear();
    m_commitInFlight = false;
}

// A write transaction is about to begin. On a connection that found the database taking no
// writes, the session is opened again first, so that a database an administrator made
// writable again is written at once (a session reads the database's and role's defaults only
// when it starts).
void PgConnection::ensureOpenForWrite()
{
    ensureOpen();
    if (m_databaseReadOnly && !m_inTransaction) {
        dropConnection();
        ensureOpen();
    }
}

// The exception of a failed command: the refusal of a database that takes no writes, or the
// server's message (said as a lost connection when the server ended the session with it).
void PgConnection::raiseStep(const Step& s)
{
    refusedWrite(s.sqlstate, s.kind == Step::Begin);
    raiseIfNotWritable(s.sqlstate, s.error);
    // BEGIN READ WRITE on a standby: "cannot set transaction read-write mode during recovery".
    if (s.kind == Step::Begin && s.sqlstate == "0A000")
        throw databaseReadOnly(s.error);
    const EDatabaseError error = failureError(s.sqlstate, s.error);
    // The server ended the session in answer to the COMMIT (a shutdown, a crash): whether the
    // transaction was committed is not known here.
    if (s.kind == Step::Commit && !m_conn)
        throw commitInDoubt(s.error);
    throw error;
}

// Notes a write that the server refused as read-only (or a read-write BEGIN it refused during
// recovery): the server's own transactions begin read-only from then on, and a session that
// wanted a writable server leaves this one at its next use (ensureOpen) and counts the database
// as unavailable until it finds one.
void PgConnection::refusedWrite(const QByteArray& state, bool atBegin)
{
    if (state != "25006" && !(atBegin && state == "0A000"))
        return;
    m_databaseReadOnly = true;
    if (m_wantsPrimary)
        setAvailable(false);
}

// The error of a failed statement: the fault in Spanish (a duplicate key, a value too long...),
// PostgreSQL's own words kept as the technical detail. When the server ended the connection
// with it (a restart, an administrator), the connection is dropped here so that the next call
// opens a new one, and the error says that the connection was lost.
EDatabaseError PgConnection::failureError(const QByteArray& sqlstate, const QString& why)
{
    if (m_conn && PQstatus(m_conn) != CONNECTION_OK) {
        dropConnection();
        setAvailable(false);
        return EDatabaseError(kConnectionLostText, why);
    }
    return databaseError(pgFault(sqlstate), why);
}

// A pipeline that broke half-way leaves the connection in no known state: close it, so that the
// next call opens a fresh one (the transaction is gone with it). When its COMMIT had been sent,
// the transaction may have been committed before the connection broke.
void PgConnection::lost()
{
    const QString why = QString::fromUtf8(m_conn ? PQerrorMessage(m_conn) : "").trimmed();
    const bool inDoubt = m_commitInFlight;
    dropConnection();
    setAvailable(false);
    if (inDoubt)
        throw commitInDoubt(why);
    throw EDatabaseError(kConnectionLostText, why);
}

// Session settings: UTF-8 text, ISO output with day-first input for typed dates, UTC for time
// zone-aware columns, and reading statements read-only unless a transaction says otherwise.
// What the database and the role say first: a database made read-only
// (default_transaction_read_only on for it or for the role) or a standby takes no writes, and
// the server's own SET below must not hide that from its write transactions.
void PgConnection::setUpSession()
{
    PQsetClientEncoding(m_conn, "UTF8");
    {
        Result r(PQexecParams(m_conn,
                              "SELECT current_setting('default_transaction_read_only') = 'on' "
                              "OR pg_is_in_recovery()",
                              0, nullptr, nullptr, nullptr, nullptr, 0));
        if (PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1)
            throw EDatabaseError(errorText(r.get(), m_conn));
        m_databaseReadOnly = PQgetvalue(r.get(), 0, 0)[0] == 't';
    }
    m_wantsPrimary = false;
    if (PQconninfoOption* options = PQconninfo(m_conn)) {
        for (const PQconninfoOption* o = options; o->keyword; ++o)
            if (std::strcmp(o->keyword, "target_session_attrs") == 0 && o->val)
                m_wantsPrimary =
                    std::strcmp(o->val, "read-write") == 0 || std::strcmp(o->val, "primary") == 0;
        PQconninfoFree(options);
    }
    // A standby (or a server made read-only) reached without asking for a writable one is
    // served read-only; one reached although a writable one was asked for cannot be.
    setAvailable(!(m_wantsPrimary && m_databaseReadOnly));
    run("SET client_min_messages = warning");
    // The session settings quote the user's code by doubling its quotes alone.
    run("SET standard_conforming_strings = on");
    run("SET DateStyle = 'ISO, DMY'");
    run("SET TimeZone = 'UTC'");
    run("SET default_transaction_read_only = on");
    run("SET application_name = 'orvane-appserver'");
    if (m_timeoutMs > 0)
        setStatementTimeout(m_timeoutMs);
    m_role = Role::Owner;
    for (SessionSetting& v : m_settings)
        v.sent.reset(); // a new server session has none of them set
}

// What must go before the next statement: the transaction's BEGIN when begin() has not sent it
// yet, and the role when the kind of statement changed (a run of client reads costs no extra
// command). A role set inside a transaction is kept by its commit and undone by its rollback,
// hence Unknown after every rollback.
void PgConnection::prologue(std::vector<Step>& steps)
{
    const bool app = m_client && m_roles && m_roles->ensureSealed();
    // Without the role a client's text would run with the owner's rights, outside the company
    // policies and the column privileges: refuse it rather than run it unguarded.
    if (m_client && m_roles && !app)
        throw EDatabaseError(QStringLiteral(
            "El servidor no pudo preparar el rol orv_app; no se ejecutan sentencias de los "
            "clientes hasta que el administrador lo permita (véase el registro del servidor)"));
    m_wantRole = app ? Role::App : Role::Owner;
    if (m_role == Role::Unknown)
        for (SessionSetting& v : m_settings)
            v.sent.reset();
    if (m_client && m_inTransaction)
        m_clientInTransaction = true;
    if (m_beginPending)
        steps.push_back(Step::plain(Step::Begin, beginWrite()));
    if (m_client) {
        // Before the role changes: orv_app could not set them, and its text never can.
        m_settings[kCompaniesSetting].wanted = companiesSetting();
        m_settings[kUserSetting].wanted = quotedUser();
        m_settings[kAuditorSetting].wanted = m_auditor && !m_user.isEmpty() ? "on" : "off";
        for (int i = 0; i < int(m_settings.size()); ++i) {
            SessionSetting& v = m_settings[size_t(i)];
            if (v.sent == v.wanted)
                continue;
            Step set;
            set.kind = Step::Setting;
            set.setting = i;
            set.text = QByteArray("SET ") + v.name + " = '" + v.wanted + "'";
            steps.push_back(std::move(set));
        }
    }
    if (m_role != m_wantRole)
        steps.push_back(Step::plain(Step::Role, app ? "SET ROLE orv_app" : "RESET ROLE"));
}

// The companies as the setting holds them: an array literal of their numbers ("{1,2}"; only
// digits, signs and commas, so that the SET text never carries anything else).
QByteArray PgConnection::companiesSetting() const
{
    QByteArray text = "{";
    for (const int c : m_companies) {
        if (text.size() > 1)
            text += ',';
        text += QByteArray::number(c);
    }
    return text + '}';
}

void PgConnection::setVisibleCompanies(const QList<int>& companies)
{
    m_companies = companies;
}

// The user's code as the text between the quotes of the SET: a quote doubled (the strings are
// standard-conforming, a backslash is an ordinary character) and nothing past a NUL, which
// libpq would take for the end of the command.
QByteArray PgConnection::quotedUser() const
{
    QByteArray text = m_user.toUtf8();
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return text.replace('\'', "''");
}

void PgConnection::setStatementUser(const QString& user, bool auditor)
{
    m_user = user;
    m_auditor = auditor;
}

void PgConnection::flushBegin()
{
    if (!m_beginPending)
        return;
    m_beginPending = false;
    run(beginWrite());
}

void PgConnection::run(const char* sql)
{
    flushBegin();
    Result r(PQexecParams(m_conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString why = errorText(r.get(), m_conn);
        raiseIfNotWritable(sqlState(r.get()), why);
        throw databaseError(pgFault(sqlState(r.get())), why);
    }
}

// A statement's text with $n parameters and its values. The server's own statements (never a
// client's text, whose variety has no end) are prepared on their first use and only executed
// after it; the key tells apart the same text with a binary parameter where it had none.
PgConnection::Step PgConnection::statementStep(const QString& sql, const ParamList& params)
{
    Step s;
    if (m_client) {
        const PgStatement st = rewriteNamedParams(sql);
        s.text = st.text.toUtf8();
        s.params = bind(st, params);
        return s;
    }
    auto it = m_rewritten.constFind(sql);
    if (it == m_rewritten.constEnd()) {
        if (m_rewritten.size() >= 2 * kMaxPrepared)
            m_rewritten.clear();
        it = m_rewritten.insert(sql, rewriteNamedParams(sql));
    }
    s.text = it->text.toUtf8();
    s.params = bind(*it, params);
    QByteArray key = s.text;
    key.append('\0');
    key.append(reinterpret_cast<const char*>(s.params.types.data()),
               qsizetype(s.params.types.size() * sizeof(Oid)));
    if (const auto p = m_prepared.constFind(key); p != m_prepared.constEnd()) {
        s.prepared = *p;
    } else if (m_prepared.size() < kMaxPrepared) {
        // Taken now, so that a second use in the same pipeline executes it without preparing it
        // again; forgotten if the prepare does not succeed.
        s.prepared = "orv_s" + QByteArray::number(++m_lastPrepared);
        s.preparedKey = key;
        m_prepared.insert(key, s.prepared);
    }
    return s;
}

// Sends the commands in one round trip (libpq's pipeline mode; a long list in a few) and reads
// their outcomes. The server skips every command after a failed one up to the sync; answers the
// index of the failed command, or -1.
int PgConnection::runPipeline(std::vector<Step>& steps)
{
    size_t next = 0;
    while (next < steps.size()) {
        if (PQenterPipelineMode(m_conn) != 1)
            throw EDatabaseError(errorText(nullptr, m_conn));
        const size_t end = std::min(steps.size(), next + kPipelineChunk);
        for (size_t i = next; i < end; ++i)
            m_commitInFlight = m_commitInFlight || steps[i].kind == Step::Commit;
        bool sent = true;
        for (size_t i = next; i < end && sent; ++i) {
            const Step& s = steps[i];
            const BoundParams& b = s.params;
            const int n = int(b.values.size());
            if (!s.preparedKey.isEmpty())
                sent = PQsendPrepare(m_conn, s.prepared.constData(), s.text.constData(), n,
                                     b.types.data()) == 1;
            if (sent)
                sent = s.prepared.isEmpty()
                           ? PQsendQueryParams(m_conn, s.text.constData(), n, b.types.data(),
                                               b.values.data(), b.lengths.data(), b.formats.data(),
                                               0) == 1
                           : PQsendQueryPrepared(m_conn, s.prepared.constData(), n, b.values.data(),
                                                 b.lengths.data(), b.formats.data(), 0) == 1;
        }
        if (!sent || PQpipelineSync(m_conn) != 1)
            lost();

        int failed = -1;
        for (size_t i = next; i < end; ++i) {
            Step& s = steps[i];
            if (!s.preparedKey.isEmpty()) {
                Result r(PQgetResult(m_conn));
                if (!r)
                    lost();
                const auto status = PQresultStatus(r.get());
                if (status != PGRES_COMMAND_OK) {
                    m_prepared.remove(s.preparedKey);
                    if (status != PGRES_PIPELINE_ABORTED) {
                        s.error = errorText(r.get(), m_conn);
                        s.sqlstate = sqlState(r.get());
                    }
                }
                while (PGresult* more = PQgetResult(m_conn))
                    PQclear(more);
            }
            Result r(PQgetResult(m_conn));
            if (!r)
                lost();
            s.status = PQresultStatus(r.get());
            if (succeeded(s.status)) {
                const char* affected = PQcmdTuples(r.get());
                s.affected = affected && *affected ? std::strtoll(affected, nullptr, 10) : 0;
                s.commandStatus = PQcmdStatus(r.get());
            } else if (s.status != PGRES_PIPELINE_ABORTED && s.error.isEmpty()) {
                s.error = errorText(r.get(), m_conn);
                s.sqlstate = sqlState(r.get());
            }
            while (PGresult* more = PQgetResult(m_conn))
                PQclear(more);
            if (failed < 0 && !succeeded(s.status)) {
                failed = int(i);
                if (s.error.isEmpty())
                    s.error = errorText(nullptr, m_conn);
            }
            switch (s.kind) {
            case Step::Begin:
                if (succeeded(s.status))
                    m_beginPending = false;
                break;
            case Step::Role:
                if (succeeded(s.status))
                    m_role = m_wantRole;
                break;
            case Step::Setting:
                if (succeeded(s.status))
                    m_settings[size_t(s.setting)].sent = m_settings[size_t(s.setting)].wanted;
                break;
            case Step::Commit:
                // Ran (or failed) at its turn: the transaction is over either way. COMMIT of a
                // failed transaction answers ROLLBACK, which undoes a role set in it too.
                // A COMMIT that failed may have been the server ending the session (a crash,
                // a shutdown): it stays in doubt until the pipeline's end says otherwise.
                if (s.status == PGRES_PIPELINE_ABORTED || succeeded(s.status))
                    m_commitInFlight = false;
                if (s.status != PGRES_PIPELINE_ABORTED) {
                    m_inTransaction = false;
                    if (!succeeded(s.status) || s.commandStatus != "COMMIT" ||
                        m_clientInTransaction)
                        m_role = Role::Unknown;
                    m_clientInTransaction = false;
                }
                break;
            case Step::Statement:
                break;
            }
        }
        Result sync(PQgetResult(m_conn));
        if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC)
            lost();
        m_commitInFlight = false; // the session is whole: a COMMIT that failed undid it all
        if (PQexitPipelineMode(m_conn) != 1)
            lost();
        if (failed >= 0) {
            // The commands of later chunks were never sent: what they were to prepare is not.
            for (size_t i = end; i < steps.size(); ++i)
                if (!steps[i].preparedKey.isEmpty())
                    m_prepared.remove(steps[i].preparedKey);
            return failed;
        }
        next = end;
    }
    return -1;
}

void PgConnection::begin()
{
    ensureOpenForWrite();
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("Ya hay una transacción en curso"));
    // Sent with the first statement that the transaction runs.
    m_inTransaction = true;
    m_beginPending = true;
    m_clientInTransaction = false;
}

void PgConnection::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_beginPending) {
        m_beginPending = false; // nothing ran in it
        return;
    }
    // The role the transaction ends with stays, unless a client's text ran in it: where the role
    // is not sealed such a text could have changed it (set_config), so it is set again before
    // the next statement.
    if (m_clientInTransaction)
        m_role = Role::Unknown;
    m_clientInTransaction = false;
    Result r(PQexecParams(m_conn, "COMMIT", 0, nullptr, nullptr, nullptr, nullptr, 0));
    const auto status = PQresultStatus(r.get());
    if (status != PGRES_COMMAND_OK) {
        m_role = Role::Unknown;
        const QString why = errorText(r.get(), m_conn);
        if (PQstatus(m_conn) != CONNECTION_OK) {
            dropConnection();
            setAvailable(false);
            throw commitInDoubt(why);
        }
        raiseIfNotWritable(sqlState(r.get()), why);
        throw databaseError(pgFault(sqlState(r.get())), why);
    }
    // COMMIT of a failed transaction answers ROLLBACK: the changes are gone, say so.
    if (std::strcmp(PQcmdStatus(r.get()), "ROLLBACK") == 0) {
        m_role = Role::Unknown;
        throw EDatabaseError(QStringLiteral("La transacción se deshizo por un error anterior"));
    }
}

void PgConnection::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    if (m_beginPending) {
        m_beginPending = false;
        return;
    }
    m_role = Role::Unknown;
    if (m_conn && PQstatus(m_conn) == CONNECTION_OK)
        run("ROLLBACK");
}

void PgConnection::setStatementTimeout(int milliseconds)
{
    m_timeoutMs = qMax(0, milliseconds);
    if (!m_conn)
        return;
    const QByteArray sql = "SET statement_timeout = " + QByteArray::number(m_timeoutMs);
    run(sql.constData());
}

// A reading statement in single-row mode, its results read as far as the next chunk needs.
// Every result must be read before the connection takes another statement, even after an
// error: a cursor left before the end cancels the statement and reads the rest away.
class PgConnection::Cursor final : public RowCursor
{
public:
    Cursor(PgConnection& c, int chunkRows, QByteArray key)
        : m_c(c), m_chunkRows(chunkRows > 0 ? chunkRows : 2000), m_key(std::move(key))
    {}
    ~Cursor() override
    {
        if (m_finished)
            return;
        if (PGcancel* cancel = PQgetCancel(m_c.m_conn)) {
            char buffer[256];
            PQcancel(cancel, buffer, int(sizeof buffer));
            PQfreeCancel(cancel);
        }
        while (PGresult* raw = PQgetResult(m_c.m_conn))
            PQclear(raw);
    }

    bool next(DataPacket& out) override
    {
        if (m_finished)
            return false;
        while (PGresult* raw = PQgetResult(m_c.m_conn)) {
            Result r(raw);
            const auto status = PQresultStatus(raw);
            if (status == PGRES_SINGLE_TUPLE || (status == PGRES_TUPLES_OK && !m_described)) {
                if (!m_described)
                    describeFrom(raw);
                if (!m_error.isEmpty())
                    continue;
                const int nf = int(m_types.size());
                for (int row = 0; row < PQntuples(raw); ++row) {
                    for (int c = 0; c < nf; ++c) {
                        if (PQgetisnull(raw, row, c))
                            m_chunk.column(c).appendNull();
                        else
                            appendValue(m_chunk.column(c), m_types[size_t(c)], m_oids[size_t(c)],
                                        PQgetvalue(raw, row, c), PQgetlength(raw, row, c));
                        m_bytes += 8 + PQgetlength(raw, row, c);
                    }
                }
                if (m_chunk.rowCount() >= m_chunkRows || m_bytes >= kChunkValueBytes) {
                    m_bytes = 0;
                    DataPacket next(m_chunk.fields());
                    next.reserve(m_chunkRows);
                    out = std::move(m_chunk);
                    m_chunk = std::move(next);
                    return true;
                }
            } else if (status != PGRES_TUPLES_OK) {
                if (m_error.isEmpty()) {
                    m_error = errorText(raw, m_c.m_conn);
                    m_errorState = sqlState(raw);
                    // A table whose columns changed since the statement was prepared ("cached
                    // plan must not change result type"): prepared again on the next call.
                    if (sqlState(raw) == "0A000")
                        m_c.forgetRead(m_key, false);
                }
            }
        }
        m_finished = true;
        if (!m_error.isEmpty())
            throw m_c.failureError(m_errorState, m_error);
        out = std::move(m_chunk);
        return true;
    }

private:
    void describeFrom(PGresult* raw)
    {
        QList<FieldDesc> fields;
        const int nf = PQnfields(raw);
        for (int c = 0; c < nf; ++c) {
            fields.append(describe(raw, c));
            m_types.push_back(fields.back().type);
            m_oids.push_back(PQftype(raw, c));
        }
        m_chunk = DataPacket(fields);
        m_chunk.reserve(m_chunkRows);
        m_described = true;
    }

    PgConnection& m_c;
    int m_chunkRows;
    DataPacket m_chunk;
    std::vector<FieldType> m_types;
    std::vector<Oid> m_oids;
    bool m_described = false;
    bool m_finished = false;
    qsizetype m_bytes = 0; // of the values in m_chunk
    QByteArray m_key;      // of the prepared statement
    QString m_error;
    QByteArray m_errorState;
};

std::unique_ptr<RowCursor> PgConnection::openQuery(const QString& sql, const ParamList& params,
                                                   int chunkRows)
{
    ensureOpen();
    std::vector<Step> before;
    prologue(before);
    if (!before.empty()) {
        const int failed = runPipeline(before);
        if (failed >= 0)
            raiseStep(before[size_t(failed)]);
    }
    const PgStatement st = rewriteNamedParams(withoutTrailingSemicolons(sql));
    // As a sub-select the text can only read: a second statement or a data-modifying WITH is
    // a syntax error there. The line breaks keep a trailing "--" comment from eating the ")".
    const QByteArray wrapped = "SELECT * FROM (\n" + st.text.toUtf8() + "\n) AS q";
    BoundParams b = bind(st, params);
    QByteArray key;
    const QByteArray name = preparedRead(wrapped, b.types, &key);
    if (!PQsendQueryPrepared(m_conn, name.constData(), int(b.values.size()), b.values.data(),
                             b.lengths.data(), b.formats.data(), 0)) {
        throw EDatabaseError(errorText(nullptr, m_conn));
    }
    PQsetSingleRowMode(m_conn);
    return std::make_unique<Cursor>(*this, chunkRows, std::move(key));
}

// The name of a reading statement prepared on this connection: parsed and planned once, then
// only executed (a point read costs a third of what parsing and planning it every time did).
// The first use prepares it, in a round trip of its own; a text the server refuses is not kept.
QByteArray PgConnection::preparedRead(const QByteArray& text, const std::vector<Oid>& types,
                                      QByteArray* key)
{
    *key = text;
    key->append('\0');
    key->append(reinterpret_cast<const char*>(types.data()), qsizetype(types.size() * sizeof(Oid)));
    if (const auto it = m_preparedReads.find(*key); it != m_preparedReads.end()) {
        it->lastUse = ++m_readUses;
        return it->name;
    }
    if (m_preparedReads.size() >= kMaxPreparedReads) {
        auto oldest = m_preparedReads.begin();
        for (auto it = m_preparedReads.begin(); it != m_preparedReads.end(); ++it)
            if (it->lastUse < oldest->lastUse)
                oldest = it;
        forgetRead(oldest.key(), true);
    }
    const QByteArray name = "orv_r" + QByteArray::number(++m_lastPrepared);
    Result r(
        PQprepare(m_conn, name.constData(), text.constData(), int(types.size()), types.data()));
    if (!r)
        lost();
    if (PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw failureError(sqlState(r.get()), errorText(r.get(), m_conn));
    m_preparedReads.insert(*key, {name, ++m_readUses});
    return name;
}

// Forgets a prepared read; `deallocate` also gives it up on the server, which needs the
// connection idle (a cursor reading its results leaves it there: a name left behind costs a
// little of the session's memory until the connection closes).
void PgConnection::forgetRead(const QByteArray& key, bool deallocate)
{
    const auto it = m_preparedReads.find(key);
    if (it == m_preparedReads.end())
        return;
    const QByteArray sql = "DEALLOCATE " + it->name;
    m_preparedReads.erase(it);
    if (deallocate) {
        Result r(PQexec(m_conn, sql.constData()));
        (void)r;
    }
}

qint64 PgConnection::exec(const QString& sql, const ParamList& params)
{
    ensureOpenForWrite();
    const QString text = withoutTrailingSemicolons(sql);
    if (m_client && !isDataStatement(leadingKeyword(text))) {
        throw EDatabaseError(QStringLiteral(
            "Sentencia no permitida: solo se aceptan SELECT, INSERT, UPDATE y DELETE"));
    }
    std::vector<Step> steps;
    prologue(steps);
    // Outside a transaction a write needs its own read-write transaction: the session is
    // read-only by default, which keeps every reading statement at one round trip. All of it
    // travels in one pipeline.
    const bool own = !m_inTransaction;
    const size_t beginAt = steps.size();
    if (own)
        steps.push_back(Step::plain(Step::Begin, beginWrite()));
    const size_t statement = steps.size();
    steps.push_back(statementStep(text, params));
    if (own)
        steps.push_back(Step::plain(Step::Commit, "COMMIT"));
    const int failed = runPipeline(steps);
    if (failed >= 0) {
        // Our own transaction is open (and aborted) when its BEGIN ran and its COMMIT did not.
        if (own && size_t(failed) == statement && succeeded(steps[beginAt].status) &&
            PQstatus(m_conn) == CONNECTION_OK) {
            m_role = Role::Unknown;
            run("ROLLBACK");
        }
        raiseStep(steps[size_t(failed)]);
    }
    return steps[statement].affected;
}

BatchOutcome PgConnection::execBatch(const QList<SqlStatement>& statements, bool commitAfter)
{
    ensureOpen();
    if (!m_inTransaction)
        throw EDatabaseError(QStringLiteral("Un lote de sentencias necesita una transacción"));
    std::vector<Step> steps;
    prologue(steps);
    const size_t first = steps.size();
    for (const SqlStatement& st : statements) {
        const QString text = withoutTrailingSemicolons(st.sql);
        if (m_client && !isDataStatement(leadingKeyword(text))) {
            throw EDatabaseError(QStringLiteral(
                "Sentencia no permitida: solo se aceptan SELECT, INSERT, UPDATE y DELETE"));
        }
        steps.push_back(statementStep(text, st.params));
    }
    const size_t last = steps.size();
    if (commitAfter)
        steps.push_back(Step::plain(Step::Commit, "COMMIT"));
    const int failed = runPipeline(steps);
    if (failed >= 0 && size_t(failed) < first)
        raiseStep(steps[size_t(failed)]);
    // A database that takes no writes refuses the batch as a whole, not as one row's fault.
    if (failed >= 0) {
        refusedWrite(steps[size_t(failed)].sqlstate, false);
        raiseIfNotWritable(steps[size_t(failed)].sqlstate, steps[size_t(failed)].error);
    }
    BatchOutcome out;
    const size_t ran = failed >= 0 ? std::min(size_t(failed), last) : last;
    for (size_t i = first; i < ran; ++i)
        out.affected.push_back(steps[i].affected);
    if (failed >= 0 && size_t(failed) < last) {
        out.failedAt = int(size_t(failed) - first);
        out.error = steps[size_t(failed)].error;
        return out;
    }
    if (failed >= 0)
        raiseStep(steps[size_t(failed)]);
    if (commitAfter) {
        if (steps.back().commandStatus != "COMMIT")
            throw EDatabaseError(QStringLiteral("La transacción se deshizo por un error anterior"));
        out.committed = true;
    }
    return out;
}

} // namespace orv::appserver
