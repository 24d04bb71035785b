// Faults: the daemon killed (SIGKILL) at random moments while a client posts single-row grades
// through the levels screen's grades dataset, applying each post at once as the screen does and
// retrying as the product does (a failed apply keeps its rows pending, with the idempotency key
// of an apply whose outcome is unknown, and the next apply sends them first). After the run the
// daemon is started once more and the pending rows applied; then every grade must be on the
// server exactly once. Prints the posts, kills, failed applies, and the grades lost, doubled and
// still pending; exits with 1 when one is lost or doubled.
//
//   build/release/bin/orv_fault_kill [POSTS]               (1000 by default; SQLite database)
//   build/release/bin/orv_fault_kill [POSTS] --postgres    (a database of its own on the
//                                                           server of ORV_TEST_PG_URI)
#include "appserver/Commands.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "support/GradesDataset.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

using namespace orv;
using namespace orv::data;

namespace {

const QString kPassword = QStringLiteral("fallos-clave");
constexpr int kCompany = 1;
constexpr int kLevel = 9;

int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The daemon as a child process on a fixed port, started again after every kill.
class Daemon
{
public:
    Daemon(QString config) : m_config(std::move(config)) {}
    ~Daemon() { stop(); }
    bool start()
    {
        m_process = std::make_unique<QProcess>();
        m_process->start(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QStringLiteral("orvane-appserver")),
                         {QStringLiteral("serve"), QStringLiteral("--config"), m_config});
        QString log;
        while (m_process->state() != QProcess::NotRunning) {
            m_process->waitForReadyRead(100);
            log += QString::fromUtf8(m_process->readAllStandardError());
            if (log.contains(QLatin1String("escuchando en")))
                return true;
        }
        std::fprintf(stderr, "el daemon no arrancó:\n%s\n", qPrintable(log));
        return false;
    }
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // Whether it still runs; after a kill was sent, once the kill has taken effect.
    bool running(bool killed)
    {
        if (!m_process)
            return false;
        m_process->waitForFinished(killed ? 2000 : 0);
        return m_process->state() == QProcess::Running;
    }
    void stop()
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process->processId()), SIGKILL);
            m_process->waitForFinished(10000);
        }
        m_process.reset();
    }

private:
    QString m_config;
    std::unique_ptr<QProcess> m_process;
};

// A database of the run's own on the PostgreSQL server of ORV_TEST_PG_URI, dropped with
// whatever sessions are left on it when the run ends.
class ScratchPgDatabase
{
public:
    ScratchPgDatabase()
    {
        const QByteArray server = qgetenv("ORV_TEST_PG_URI");
        if (server.isEmpty()) {
            std::fprintf(stderr, "ORV_TEST_PG_URI no definida (arranque un PostgreSQL con "
                                 "scripts/pg-throwaway.sh start)\n");
            return;
        }
        m_admin = PQconnectdb(server.constData());
        m_name = "orv_fault_" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        if (PQstatus(m_admin) != CONNECTION_OK || !run("CREATE DATABASE " + m_name)) {
            std::fprintf(stderr, "no se pudo crear la base de la prueba: %s",
                         PQerrorMessage(m_admin));
            m_name.clear();
            return;
        }
        QUrl url(QString::fromUtf8(server));
        url.setPath(QLatin1Char('/') + QString::fromLatin1(m_name));
        m_uri = url.toString();
    }
    ~ScratchPgDatabase()
    {
        if (!m_name.isEmpty())
            run("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)");
        PQfinish(m_admin);
    }
    ScratchPgDatabase(const ScratchPgDatabase&) = delete;
    ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;
    QString uri() const { return m_uri; }

private:
    bool run(const QByteArray& sql) // our own constant statements only
    {
        PGresult* r = PQexec(m_admin, sql.constData());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        return ok;
    }

    PGconn* m_admin = nullptr;
    QByteArray m_name;
    QString m_uri;
};

bool login(PDCOMConnection& cn)
{
    QVariantList response;
    QString error;
    try {
        return cn.ProgramLogin({QString(), QStringLiteral("ADMIN"), kPassword, QStringLiteral("C"),
                                kCompany, QStringLiteral("QBeNives"), QString(),
                                QStringLiteral("DCOM")},
                               response, error) != 1;
    } catch (const Exception&) {
        return false;
    }
}

void openGrades(PClientDataSet& qry, PDCOMConnection& cn)
{
    orv::bench::prepareGrades(qry, cn, kCompany, kLevel);
    qry.open();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int posts = 1000;
    bool postgres = false;
    for (int a = 1; a < argc; ++a) {
        const QString arg = QString::fromLocal8Bit(argv[a]);
        if (arg == QLatin1String("--postgres"))
            postgres = true;
        else
            posts = std::max(1, arg.toInt());
    }
    QTemporaryDir dir;
    std::unique_ptr<ScratchPgDatabase> pg;
    QString db = dir.filePath(QStringLiteral("fallos.sqlite"));
    if (postgres) {
        pg = std::make_unique<ScratchPgDatabase>();
        if (pg->uri().isEmpty())
            return 1;
        db = pg->uri();
    }
    if (appserver::commandDemo(db, 0, kPassword) != 0)
        return 1;
    const int port = freePort();
    const QString config = dir.filePath(QStringLiteral("appserver.ini"));
    {
        QFile f(config);
        f.open(QIODevice::WriteOnly);
        f.write("[server]\nlisten = 127.0.0.1:" + QByteArray::number(port) +
                "\nthreads = 2\ndatabase = " + db.toUtf8() + "\n");
    }
    Daemon daemon(config);
    if (!daemon.start())
        return 1;

    PDCOMConnection cn;
    cn.setObjectName(QStringLiteral("DCOMCnction"));
    cn.setServerName(PDCOMConnection::kServerProgId);
    cn.setComputerName(QStringLiteral("127.0.0.1:%1").arg(port));
    cn.open();
    if (!login(cn))
        return 1;
    PClientDataSet qry;
    openGrades(qry, cn);

    int kills = 0, failed = 0;
    auto* random = QRandomGenerator::global();
    for (int i = 0; i < posts; ++i) {
        // One post in three has a kill at a random moment of its apply (0 to 4 ms in).
        std::thread killer;
        if (random->bounded(3) == 0) {
            const qint64 pid = daemon.pid();
            const int us = int(random->bounded(4000));
            killer = std::thread([pid, us] {
                std::this_thread::sleep_for(std::chrono::microseconds(us));
                ::kill(pid_t(pid), SIGKILL);
            });
        }
        try {
            qry.append();
            qry.fieldByName(QStringLiteral("COD_GRAE"))->setAsString(QStringLiteral("K%1").arg(i));
            qry.fieldByName(QStringLiteral("NOM_GRAE"))->setAsString(QStringLiteral("Falla"));
            qry.post(); // applies at once; on failure the row stays pending
        } catch (const Exception&) {
            ++failed;
        }
        const bool killed = killer.joinable();
        if (killed) {
            killer.join();
            ++kills;
        }
        if (qEnvironmentVariableIsSet("ORV_FAULT_TRACE"))
            std::fprintf(stderr, "post %d pending %d\n", i, qry.changeCount());
        if (!daemon.running(killed)) {
            daemon.stop();
            if (!daemon.start())
                return 1;
            for (int t = 0; t < 100 && !login(cn); ++t)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    // The server back for good: what is still pending goes now, once.
    int rounds = 0;
    for (; qry.changeCount() > 0 && rounds < 100; ++rounds) {
        try {
            qry.applyUpdates(-1);
        } catch (const Exception&) {
            if (!login(cn))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    PClientDataSet check;
    check.setRemoteServer(&cn);
    check.setProviderName(QStringLiteral("DtsPTemporal"));
    check.setCommandText(QStringLiteral(
        "SELECT COD_GRAE, COUNT(*) AS N FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 9 AND "
        "COD_GRAE LIKE 'K%' GROUP BY COD_GRAE"));
    check.open();
    QSet<QString> present;
    int doubled = 0;
    for (check.first(); !check.eof(); check.next()) {
        present.insert(check.fieldByName(QStringLiteral("COD_GRAE"))->asString());
        if (check.fieldByName(QStringLiteral("N"))->asInteger() > 1)
            ++doubled;
    }
    int lost = 0;
    for (int i = 0; i < posts; ++i)
        if (!present.contains(QStringLiteral("K%1").arg(i)))
            ++lost;
    std::printf("%s: posts %d, kills %d, failed applies %d, final rounds %d: on the server "
                "%lld, lost %d, doubled %d, still pending %d\n",
                postgres ? "PostgreSQL" : "SQLite", posts, kills, failed, rounds,
                qlonglong(present.size()), lost, doubled, qry.changeCount());
    daemon.stop(); // before its database is dropped
    return lost == 0 && doubled == 0 && qry.changeCount() == 0 ? 0 : 1;
}
