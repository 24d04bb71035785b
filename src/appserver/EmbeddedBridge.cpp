#include "appserver/Server.h"
#include "appserver/SqlBackend.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QFileInfo>
#include <QHash>

#include <mutex>

namespace orv::appserver {

namespace {

// One key per database, whatever way it was written.
QString databaseKey(const QString& database)
{
    const QString d = database.trimmed();
    if (d.startsWith(u"postgres", Qt::CaseInsensitive))
        return d;
    const QString path = d.startsWith(u"sqlite:", Qt::CaseInsensitive) ? d.mid(7) : d;
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return QStringLiteral("sqlite:") + (canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

// The servers of this process by database: the host's connection and every module's share
// one. A server lives while a connection uses it.
std::shared_ptr<Server> serverFor(const QString& database)
{
    static std::mutex mutex;
    static QHash<QString, std::weak_ptr<Server>> servers;
    const QString key = databaseKey(database);
    std::lock_guard lock(mutex);
    if (std::shared_ptr<Server> s = servers.value(key).lock())
        return s;
    ServerConfig config;
    config.database = database.trimmed();
    // Sessions of an in-process server end with the process that holds them: a screen left
    // open overnight keeps working in the morning.
    config.sessionIdleTimeout = std::chrono::milliseconds::zero();
    // The installation's studies table, if it names one: the same keys as the daemon's file,
    // in the [SERVIDOR] section of the suite's settings.
    const platform::IniFile texts(
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));
    config.studies = studiesConfig(
        [&](const QString& key) { return texts.readString(QStringLiteral("SERVIDOR"), key); });
    std::shared_ptr<Server> s = Server::open(config);
    servers.insert(key, s);
    return s;
}

/// A connection that calls the server directly with the caller's values.
class EmbeddedApi final : public transport::AppServerApi
{
public:
    explicit EmbeddedApi(std::shared_ptr<Server> server)
        : m_server(std::move(server)),
          m_keyed(m_server->config().database.startsWith(u"postgres", Qt::CaseInsensitive))
    {}
    ~EmbeddedApi() override
    {
        if (m_token.isEmpty())
            return;
        try {
            m_server->endSession(m_token);
        } catch (const Exception&) {
            // The database cannot forget the session now (down, or read-only): it expires
            // with its idle time, as a client that vanished.
        }
    }

    transport::MethodResult call(const QString& method, const QVariantList& args) override
    {
        return m_server->call(m_token, method, args);
    }
    transport::DataPacket getRecords(const QString& provider, const QString& commandText,
                                     const transport::ParamList& params) override
    {
        return m_server->getRecords(m_token, provider, commandText, params);
    }
    // An in-process apply on SQLite either returns its result or throws with its transaction
    // rolled back: its outcome is never in doubt, so it needs no idempotency record. On
    // PostgreSQL the connection to the database may break while the commit is on its way
    // (a failover): the apply is then in doubt, as one whose answer was lost on the network,
    // and its key lets the next attempt be answered from the stored result.
    transport::ApplyResult applyUpdates(const QString& provider, const transport::Delta& delta,
                                        const QByteArray& idempotencyKey) override
    {
        if (!m_keyed)
            return m_server->applyUpdates(m_token, provider, delta, QByteArray());
        try {
            return m_server->applyUpdates(m_token, provider, delta, idempotencyKey);
        } catch (const EDatabaseInDoubt& e) {
            throw ETransportError(e.message(), true);
        }
    }
    qint64 execute(const QString& provider, const QString& commandText,
                   const transport::ParamList& params) override
    {
        return m_server->execute(m_token, provider, commandText, params);
    }
    // In-process calls cannot be abandoned half-way: there is no deadline to apply.
    void setCallTimeout(std::chrono::milliseconds) override {}
    bool hasSession() const override { return !m_token.isEmpty(); }

private:
    std::shared_ptr<Server> m_server;
    bool m_keyed; // applies go under their idempotency key (PostgreSQL)
    QByteArray m_token;
};

} // namespace

std::unique_ptr<transport::AppServerApi> openEmbedded(const QString& database)
{
    if (database.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No se indicó la base de datos"));
    return std::make_unique<EmbeddedApi>(serverFor(database));
}

void installEmbeddedBridge()
{
    transport::setEmbeddedBridge(&openEmbedded);
}

} // namespace orv::appserver
