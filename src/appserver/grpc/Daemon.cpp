/*
 * Reads an INI configuration, opens the database behind the application server and serves it over
 * gRPC until SIGTERM or SIGINT arrives. loadDaemonConfig turns the [server] section into a
 * DaemonConfig, throwing on a value it cannot accept, and runDaemon carries that result through
 * credentials, database, service and listening port in that order. Failures up to the opening of
 * the database are caught, logged as one line and turned into exit code 1, as is a port that
 * cannot be opened. The signal mask has to be set before any other thread exists, because the main
 * thread later waits for those same signals.
 */
#include "appserver/grpc/Daemon.h"

#include "appserver/DatabaseText.h"
#include "appserver/grpc/AppServerService.h"
#include "appserver/grpc/LogLimiter.h"
#include "platform/Exceptions.h"
#include "transport/GrpcRuntime.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <csignal>
#include <cstdio>
#include <pthread.h>

namespace orv::appserver {

namespace {

// One leap year in minutes, 527040.
constexpr int kMaxIdleMinutes = 366 * 24 * 60;
// Bounds of max_design_kb: a saved report takes some tens of kilobytes, and the clients read
// no design above 64 MB.
constexpr int kMinDesignKb = 64;
// In kilobytes: 64 * 1024 = 65536 KB, which loadDaemonConfig turns into 67108864 bytes.
constexpr int kMaxDesignKb = 64 * 1024;

// Builds the whole line, newline included, and hands it to a single fwrite, so lines logged from
// different threads do not mix. The function is also passed to limitLibraryLogs as its output.
void logLine(const QString& line)
{
    const QByteArray text =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz ")).toUtf8() +
        "orvane-appserver: " + line.toUtf8() + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
}

// The result counts only when `ok` comes back true: an unknown word also returns false. Case and
// surrounding spaces are ignored, and an empty text is a valid false, so a bare "trace=" turns
// tracing off.
bool toBool(const QString& text, bool* ok)
{
    const QString t = text.trimmed().toLower();
    *ok = true;
    if (t == u"true" || t == u"1" || t == u"yes" || t == u"si" || t == u"sí" || t == u"on")
        return true;
    if (t == u"false" || t == u"0" || t == u"no" || t == u"off" || t.isEmpty())
        return false;
    *ok = false;
    return false;
}

// A value as its line has it. QSettings takes an unquoted value with commas for a list, and a
// database in libpq's multi-host form has them ("postgresql://h1:5432,h2:5432/orvane").
QString textValue(const QSettings& ini, const QString& key)
{
    const QVariant v = ini.value(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

// Throws instead of returning empty bytes when the file cannot be opened, so runDaemon stops with
// a message naming the file. `what` is read as Latin-1, so keep it to plain ASCII.
QByteArray readFile(const QString& path, const char* what)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        throw EInOutError(QStringLiteral("No se puede leer %1 %2: %3")
                              .arg(QLatin1String(what), path, f.errorString()));
    }
    return f.readAll();
}

} // namespace

// Fields start with the defaults of DaemonConfig, and most reads pass that default as the
// fallback, so an absent key keeps it. A default goes through the same range check as a configured
// value.
DaemonConfig loadDaemonConfig(const QString& configFile)
{
    const QFileInfo info(configFile);
    // QSettings takes a missing file for an empty one without an error, so the file is checked
    // first; otherwise the complaint would be about a missing 'database' key.
    if (!info.isFile() || !info.isReadable())
        throw EInOutError(QStringLiteral("No se puede leer la configuración %1").arg(configFile));
    QSettings ini(configFile, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        throw EInOutError(QStringLiteral("Configuración mal formada: %1").arg(configFile));
    // The group stays open to the end of the function: the keys below, and those studiesConfig
    // asks for, are looked up inside [server].
    ini.beginGroup(QStringLiteral("server"));

    DaemonConfig c;
    c.listen = ini.value(QStringLiteral("listen"), c.listen).toString().trimmed();
    QString database = textValue(ini, QStringLiteral("database")).trimmed();
    if (database.isEmpty())
        throw EConvertError(
            QStringLiteral("Falta 'database' en la sección [server] de %1").arg(configFile));
    const bool isUri = database.contains(QLatin1String("://"));
    const bool sqlitePrefix = database.startsWith(QLatin1String("sqlite:"));
    QString path = sqlitePrefix ? database.mid(7) : database;
    // A relative path is resolved against the configuration file's directory, not the working
    // directory. With /etc/orvane/a.ini, "sqlite:data/o.db" loses its 7-character prefix, becomes
    // /etc/orvane/data/o.db and gets the prefix back below.
    if (!isUri && QDir::isRelativePath(path))
        path = info.absoluteDir().filePath(path);
    c.server.database = isUri ? database : (sqlitePrefix ? QStringLiteral("sqlite:") + path : path);
    c.server.standbyDatabase = textValue(ini, QStringLiteral("standby_database")).trimmed();
    if (!c.server.standbyDatabase.isEmpty() &&
        !c.server.standbyDatabase.startsWith(QLatin1String("postgres")))
        throw EConvertError(QStringLiteral(
            "'standby_database' debe ser un URI postgresql:// de un servidor en espera"));

    bool ok = true;
    // Numbers are read as text and then converted, so that `ok` reports a malformed value; each
    // toInt sets it afresh.
    const int threads = ini.value(QStringLiteral("threads"), 1).toString().toInt(&ok);
    if (!ok || threads < 1 || threads > 1024)
        throw EConvertError(QStringLiteral("'threads' debe ser un número entre 1 y 1024"));
    c.server.workerThreads = threads;
    c.server.trace = toBool(ini.value(QStringLiteral("trace"), "false").toString(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'trace' debe ser true o false"));
    c.server.dateFormat =
        ini.value(QStringLiteral("date_format"), c.server.dateFormat).toString().trimmed();
    const int timeout =
        ini.value(QStringLiteral("statement_timeout_ms"), c.server.statementTimeoutMs)
            .toString()
            .toInt(&ok);
    // Zero is accepted here, unlike in the other numeric settings.
    if (!ok || timeout < 0)
        throw EConvertError(QStringLiteral("'statement_timeout_ms' debe ser un número positivo"));
    c.server.statementTimeoutMs = timeout;
    // The setting is in minutes but the default is held in milliseconds, hence the division by
    // 60000.
    const int idleMinutes = ini.value(QStringLiteral("session_idle_minutes"),
                                      int(c.server.sessionIdleTimeout.count() / 60000))
                                .toString()
                                .toInt(&ok);
    if (!ok || idleMinutes < 1 || idleMinutes > kMaxIdleMinutes)
        throw EConvertError(QStringLiteral("'session_idle_minutes' debe ser un número entre 1 y %1")
                                .arg(kMaxIdleMinutes));
    c.server.sessionIdleTimeout = std::chrono::minutes(idleMinutes);
    const int cacheMs =
        ini.value(QStringLiteral("session_cache_ms"), qlonglong(c.server.sessionCacheTime.count()))
            .toString()
            .toInt(&ok);
    if (!ok || cacheMs < 1 || cacheMs > 60000)
        throw EConvertError(
            QStringLiteral("'session_cache_ms' debe ser un número entre 1 y 60000"));
    c.server.sessionCacheTime = std::chrono::milliseconds(cacheMs);
    const int stall = ini.value(QStringLiteral("stream_stall_timeout_ms"),
                                qlonglong(c.server.streamStallTimeout.count()))
                          .toString()
                          .toInt(&ok);
    if (!ok || stall < 1)
        throw EConvertError(
            QStringLiteral("'stream_stall_timeout_ms' debe ser un número mayor que cero"));
    c.server.streamStallTimeout = std::chrono::milliseconds(stall);
    const int maxMessage =
        ini.value(QStringLiteral("max_message_mb"), c.maxMessageMb).toString().toInt(&ok);
    if (!ok || maxMessage < 1 || maxMessage > 1024)
        throw EConvertError(QStringLiteral("'max_message_mb' debe ser un número entre 1 y 1024"));
    c.maxMessageMb = maxMessage;
    const int designKb =
        ini.value(QStringLiteral("max_design_kb"), qlonglong(c.server.maxDesignBytes / 1024))
            .toString()
            .toInt(&ok);
    if (!ok || designKb < kMinDesignKb || designKb > kMaxDesignKb)
        throw EConvertError(QStringLiteral("'max_design_kb' debe ser un número entre %1 y %2")
                                .arg(kMinDesignKb)
                                .arg(kMaxDesignKb));
    c.server.maxDesignBytes = qint64(designKb) * 1024;
    // The lambda goes through textValue so that values containing commas arrive whole. It refers
    // to the local `ini`, so it must not be kept after this call.
    c.server.studies = studiesConfig([&](const QString& key) { return textValue(ini, key); });
    c.tlsCert = ini.value(QStringLiteral("tls_cert")).toString().trimmed();
    c.tlsKey = ini.value(QStringLiteral("tls_key")).toString().trimmed();
    // True when exactly one of the two is given. Past this point both are set or both are empty,
    // which lets runDaemon test the certificate alone.
    if (c.tlsCert.isEmpty() != c.tlsKey.isEmpty())
        throw EConvertError(QStringLiteral("TLS necesita 'tls_cert' y 'tls_key' a la vez"));
    if (!c.tlsCert.isEmpty()) {
        if (QDir::isRelativePath(c.tlsCert))
            c.tlsCert = info.absoluteDir().filePath(c.tlsCert);
        if (QDir::isRelativePath(c.tlsKey))
            c.tlsKey = info.absoluteDir().filePath(c.tlsKey);
    }
    return c;
}

// Blocks until a stop signal and returns the process exit code: 0 after an orderly stop, 1 when
// the start fails.
int runDaemon(const QString& configFile)
{
    // SIGTERM and SIGINT are taken synchronously by this thread; block them before gRPC starts
    // its threads so that they inherit the mask and none of them dies of the signal.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    transport::prepareGrpcRuntime();
    // A client that sends malformed messages by the thousand gets a count in the log, not a
    // line for each.
    limitLibraryLogs(&logLine);

    // Declared outside the try because the service and the listening port need them after it.
    DaemonConfig config;
    std::shared_ptr<Server> server;
    std::shared_ptr<grpc::ServerCredentials> credentials;
    try {
        config = loadDaemonConfig(configFile);
        if (config.tlsCert.isEmpty()) {
            credentials = grpc::InsecureServerCredentials();
        } else {
            grpc::SslServerCredentialsOptions options;
            // gRPC's pair takes the private key first and the certificate chain second.
            options.pem_key_cert_pairs.push_back(
                {readFile(config.tlsKey, "la clave TLS").toStdString(),
                 readFile(config.tlsCert, "el certificado TLS").toStdString()});
            credentials = grpc::SslServerCredentials(options);
        }
        logLine(QStringLiteral("abriendo la base de datos %1")
                    .arg(printableDatabase(config.server.database)));
        server = Server::open(config.server);
    } catch (const Exception& e) {
        logLine(e.message());
        return 1;
    }

    // The service also answers the standard health service ("grpc.health.v1.Health") on its
    // own threads: clients that spread their calls over several daemons skip one that does not
    // answer it as serving.
    AppServerService service(server, config.server.workerThreads, config.server.trace);
    grpc::ServerBuilder builder;
    int port = 0;
    // gRPC fills `port` when the server starts, not here, so the variable must outlive
    // service.start(). It stays 0 if the address cannot be bound.
    builder.AddListeningPort(config.listen.toStdString(), credentials, &port);
    // The 1024 MB upper bound keeps this product at 1073741824, within an int.
    builder.SetMaxReceiveMessageSize(config.maxMessageMb * 1024 * 1024);
    // -1 removes the limit on outgoing messages; the configured size applies to requests only.
    builder.SetMaxSendMessageSize(-1);
    // gRPC binds with SO_REUSEPORT by default: a second daemon on the same port would then
    // start too and silently take half of the clients. A port in use must stop the start.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    if (!service.start(builder) || port == 0) {
        logLine(QStringLiteral("no se puede escuchar en %1 (¿la dirección ya está en uso?)")
                    .arg(config.listen));
        return 1;
    }
    // Cuts at the last colon so that an IPv6 host stays whole: "[::]:0" gives "[::]". The log then
    // shows the port really bound, which matters when port 0 lets the system choose.
    QString host = config.listen.left(config.listen.lastIndexOf(QLatin1Char(':')));
    logLine(QStringLiteral("escuchando en %1:%2 (%3 hilos%4%5)")
                .arg(host)
                .arg(port)
                .arg(config.server.workerThreads)
                .arg(config.tlsCert.isEmpty() ? QString() : QStringLiteral(", TLS"))
                .arg(config.server.trace ? QStringLiteral(", traza") : QString()));

    int signal = 0;
    // The main thread sleeps here while the service's own threads handle the calls. sigwait needs
    // the signals blocked, as done at the start.
    sigwait(&stopSignals, &signal);
    logLine(QStringLiteral("señal %1: terminando las llamadas en curso").arg(signal));
    // Running calls get 30 seconds before gRPC cancels them. Both signals remain blocked
    // meanwhile, so a second one does not cut the wait short.
    service.shutdown(std::chrono::system_clock::now() + std::chrono::seconds(30));
    logLine(QStringLiteral("detenido"));
    return 0;
}

} // namespace orv::appserver
