/*
 * Restarts a real PostgreSQL cluster beneath a running application server and checks that reads
 * recover without reopening the server or logging in again. A helper class starts a private
 * cluster through a shell script, learns its URI and directory from the script's output, and stops
 * it on destruction. The test loads demo data, logs in, counts rows as a baseline, restarts the
 * cluster and repeats the same read until the count matches. Failures on the way are tolerated if
 * they are database errors with an expected message and stay few.
 */
#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <thread>

using namespace orv;
using namespace orv::appserver;

namespace {

QString script()
{
    return QStringLiteral(ORV_SOURCE_DIR "/scripts/pg-throwaway.sh");
}

// A cluster of this test's own (the shared one serves the other tests meanwhile).
class OwnCluster
{
public:
    OwnCluster()
    {
        QProcess p;
        p.start(QStringLiteral("bash"), {script(), QStringLiteral("start")});
        // Leaving early keeps both strings empty, so available() is false and the test is skipped
        // instead of failing.
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            return;
        for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(u'\n')) {
            // Both prefixes are 16 characters long, equals sign included, so mid(16) yields just
            // the value.
            if (line.startsWith(u"ORV_TEST_PG_URI="))
                m_uri = line.mid(16);
            if (line.startsWith(u"ORV_TEST_PG_DIR="))
                m_dir = line.mid(16);
        }
    }
    ~OwnCluster()
    {
        if (!m_dir.isEmpty())
            QProcess::execute(QStringLiteral("bash"), {script(), QStringLiteral("stop"), m_dir});
    }
    bool available() const { return !m_uri.isEmpty() && !m_dir.isEmpty(); }
    QString uri() const { return m_uri; }
    bool restart() const
    {
        return QProcess::execute(QStringLiteral("bash"),
                                 {script(), QStringLiteral("restart"), m_dir}) == 0;
    }

private:
    QString m_uri, m_dir;
};

} // namespace

// PostgreSQL restarted under a running server: the calls that meet the cut connection fail
// with a clear error, and the server reconnects by itself for the next ones.
TEST(PgRestart, TheServerReconnectsAndTheCallsInFlightGetAClearError)
{
    // The variable serves here as a switch for the PostgreSQL tests; its value is not used, since
    // the restart must not disturb the cluster it points to.
    if (qEnvironmentVariableIsEmpty("ORV_TEST_PG_URI"))
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    OwnCluster pg;
    if (!pg.available())
        GTEST_SKIP() << "no se pudo iniciar un PostgreSQL propio";
    const QString password = QStringLiteral("reinicio-clave");
    ASSERT_EQ(commandDemo(pg.uri(), 0, password), 0);
    auto server = Server::open({.database = pg.uri(), .workerThreads = 4});
    QByteArray token;
    server->call(token, QStringLiteral("ProgramLogin"),
                 {QVariantList{QString(), QStringLiteral("ADMIN"), password, QStringLiteral("C"), 1,
                               QStringLiteral("QBeNives"), QString(), QString()},
                  QVariant(), QString()});
    ASSERT_FALSE(token.isEmpty());
    const auto read = [&] {
        return server
            ->getRecords(token, QStringLiteral("DtsPTemporal"),
                         QStringLiteral("SELECT COUNT(*) AS N FROM BE_NIVES"), {})
            .value(0, 0)
            .toLongLong();
    };
    // The baseline must be above zero, otherwise an empty result after the restart could pass for
    // a recovery.
    const qint64 rows = read();
    ASSERT_GT(rows, 0);

    ASSERT_TRUE(pg.restart());
    int failures = 0;
    bool back = false;
    // Each failed read waits 100 ms, so 50 failures would give the cluster about five seconds to
    // come back. An exception of another type is not caught and fails the test.
    for (int i = 0; i < 50 && !back; ++i) {
        try {
            back = read() == rows;
        } catch (const EDatabaseError& e) {
            ++failures;
            EXPECT_TRUE(e.message().contains(u"PostgreSQL") ||
                        e.message().startsWith(u"Base de datos no disponible"))
                << e.message().toStdString();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    EXPECT_TRUE(back);
    // At most the pooled connections that were cut fail, each once.
    EXPECT_LE(failures, 8);
}
