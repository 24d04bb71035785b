// Applies through a database failover: a client logged in once posts single-row grades through
// the levels screen's grades dataset against every daemon of a server list (round-robin over
// those that answer the health service as serving), applying each post at once as the screen
// does. At post --kill-at it runs --kill (the script's way to kill the primary's PostgreSQL),
// keeps posting (a failed apply keeps its rows pending, with the key of one in doubt), and
// after the last post sends what is still pending until nothing is. Then, straight on the
// database (the primary libpq finds), every grade acknowledged must be there exactly once and
// every other one at most once, and no apply may have been refused. Prints one line of
// figures; exits with 1 when a grade is lost, doubled or refused, or the session was lost.
//
//   orv_failover_applies --servers 127.0.0.1:P1,127.0.0.1:P2 --database URI
//       [--posts 1000] [--kill-at 500 --kill 'COMMAND'] [--clients 1] [--prefix F]
//       [--wrong-logins N]      (N failed logins of ADMIN before the posts)
//
// Without --kill it only measures: applies per second of --clients clients posting at once.
// The demo user ADMIN's password comes from ORV_FO_PASSWORD.
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "support/GradesDataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

using namespace orv;
using namespace orv::data;

namespace {

constexpr int kCompany = 1;
constexpr int kLevel = 9;

struct Options
{
    QString servers;
    QByteArray database;
    int posts = 1000;
    int killAt = -1;
    QByteArray kill;
    int clients = 1;
    QString prefix = QStringLiteral("F");
    int wrongLogins = 0;
};

bool login(PDCOMConnection& cn, QString* why)
{
    QVariantList response;
    QString error;
    try {
        const bool ok =
            cn.ProgramLogin({QString(), QStringLiteral("ADMIN"),
                             qEnvironmentVariable("ORV_FO_PASSWORD"), QStringLiteral("C"), kCompany,
                             QStringLiteral("QBeNives"), QString(), QStringLiteral("DCOM")},
                            response, error) != 1;
        if (!ok)
            *why = error;
        return ok;
    } catch (const Exception& e) {
        *why = e.message();
        return false;
    }
}

void openGrades(PClientDataSet& qry, PDCOMConnection& cn, std::atomic<int>& refused)
{
    orv::bench::prepareGrades(qry, cn, kCompany, kLevel);
    // A refused row is a wrong answer here (a grade sent twice would be refused as a duplicate
    // key): count it and leave the row pending.
    qry.setOnReconcileError([&refused](ClientDataSet&, const transport::ReconcileError& e,
                                       transport::UpdateKind, ReconcileAction& action) {
        ++refused;
        std::fprintf(stderr, "fila rechazada: %s\n", qPrintable(e.message));
        action = ReconcileAction::Skip;
    });
    qry.open();
}

double secondsSince(std::chrono::steady_clock::time_point t)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The codes of the run's grades on the database, with how many rows each has.
QHash<QString, int> gradesOnDatabase(const Options& o, QString* why)
{
    QHash<QString, int> out;
    PGconn* c = PQconnectdb(o.database.constData());
    if (PQstatus(c) != CONNECTION_OK) {
        *why = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        return out;
    }
    const QByteArray pattern = o.prefix.toUtf8() + "%";
    const char* values[] = {pattern.constData()};
    PGresult* r = PQexecParams(c,
                               "SELECT cod_grae, count(*) FROM be_nives WHERE cod_empr = 1 AND "
                               "cod_nive = 9 AND cod_grae LIKE $1 GROUP BY cod_grae",
                               1, nullptr, values, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        *why = QString::fromUtf8(PQerrorMessage(c));
    for (int i = 0; i < PQntuples(r); ++i)
        out.insert(QString::fromUtf8(PQgetvalue(r, i, 0)), std::atoi(PQgetvalue(r, i, 1)));
    PQclear(r);
    PQfinish(c);
    return out;
}

// Posts without a kill, from several clients at once: applies per second.
int measure(const Options& o)
{
    std::atomic<int> refused{0}, failed{0}, done{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    for (int t = 0; t < o.clients; ++t) {
        threads.emplace_back([&, t] {
            PDCOMConnection cn;
            cn.setServerName(PDCOMConnection::kServerProgId);
            cn.setComputerName(o.servers);
            QString why;
            PClientDataSet qry;
            try {
                cn.open();
                if (!login(cn, &why))
                    throw Exception(why);
                openGrades(qry, cn, refused);
            } catch (const Exception& e) {
                std::fprintf(stderr, "cliente %d: %s\n", t, qPrintable(e.message()));
                ++failed;
                ++ready;
                return;
            }
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = t; i < o.posts; i += o.clients) {
                try {
                    qry.append();
                    qry.fieldByName(QStringLiteral("COD_GRAE"))
                        ->setAsString(QStringLiteral("%1%2").arg(o.prefix).arg(i));
                    qry.fieldByName(QStringLiteral("NOM_GRAE"))->setAsString(QStringLiteral("M"));
                    qry.post();
                    ++done;
                } catch (const Exception& e) {
                    std::fprintf(stderr, "aplicación fallida: %s\n", qPrintable(e.message()));
                    ++failed;
                }
            }
        });
    }
    while (ready < o.clients)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto start = std::chrono::steady_clock::now();
    go = true;
    for (std::thread& t : threads)
        t.join();
    const double seconds = secondsSince(start);
    std::printf("applies %d, clients %d, seconds %.3f, applies/s %.1f, failed %d, refused %d\n",
                done.load(), o.clients, seconds, done / seconds, failed.load(), refused.load());
    return failed == 0 && refused == 0 ? 0 : 1;
}

int failover(const Options& o)
{
    PDCOMConnection cn;
    cn.setObjectName(QStringLiteral("DCOMCnction"));
    cn.setServerName(PDCOMConnection::kServerProgId);
    cn.setComputerName(o.servers);
    QString why;
    std::atomic<int> refused{0};
    PClientDataSet qry;
    try {
        cn.open();
        if (!login(cn, &why)) {
            std::fprintf(stderr, "no se pudo iniciar la sesión: %s\n", qPrintable(why));
            return 1;
        }
        openGrades(qry, cn, refused);
        // Failed logins before the failover, counted in the database: the script looks for
        // the count on the new primary.
        for (int i = 0; i < o.wrongLogins; ++i) {
            PDCOMConnection other;
            other.setServerName(PDCOMConnection::kServerProgId);
            other.setComputerName(o.servers);
            other.open();
            QVariantList response;
            QString error;
            (void)other.ProgramLogin({QString(), QStringLiteral("ADMIN"),
                                      QStringLiteral("no-es-la-clave"), QStringLiteral("C"),
                                      kCompany, QStringLiteral("QBeNives"), QString(),
                                      QStringLiteral("DCOM")},
                                     response, error);
        }
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }

    // Which posts are acknowledged: a post whose apply succeeded, and with it every post still
    // pending before it (an apply sends the whole change log).
    std::vector<bool> acknowledged(size_t(o.posts), false);
    std::vector<bool> firstApplyFailed(size_t(o.posts), false);
    int firstPending = 0;
    int failedApplies = 0, sessionLost = 0;
    QHash<QString, int> messages; // what the failed applies said, by their first words
    std::chrono::steady_clock::time_point killedAt;
    double firstFailure = -1, answeringAgain = -1;
    bool killed = false;
    const auto acknowledgeUpTo = [&](int last) {
        for (int k = firstPending; k <= last; ++k)
            acknowledged[size_t(k)] = true;
        firstPending = last + 1;
    };
    // The kill runs beside the posts, so that it lands while an apply is on its way (its
    // commit then possibly in doubt); its time is when the command is done.
    std::thread killer;
    std::atomic<bool> killDone{false};
    for (int i = 0; i < o.posts; ++i) {
        if (i == o.killAt && !o.kill.isEmpty()) {
            killer = std::thread([&] {
                if (std::system(o.kill.constData()) != 0)
                    std::fprintf(stderr, "la orden de matar falló: %s\n", o.kill.constData());
                killedAt = std::chrono::steady_clock::now();
                killDone = true;
            });
        }
        if (!killed && killDone) {
            killed = true;
            // What failed between the kill and now counts from the kill.
            if (firstPending < i)
                firstFailure = 0;
        }
        bool ok = false;
        try {
            qry.append();
            qry.fieldByName(QStringLiteral("COD_GRAE"))
                ->setAsString(QStringLiteral("%1%2").arg(o.prefix).arg(i));
            qry.fieldByName(QStringLiteral("NOM_GRAE"))->setAsString(QStringLiteral("Conmuta"));
            qry.post(); // applies at once; on failure the row stays pending
            ok = qry.changeCount() == 0;
        } catch (const Exception& e) {
            ++failedApplies;
            if (e.message().contains(QLatin1String("Sesión no válida")))
                ++sessionLost;
            messages[e.message().section(QLatin1Char(' '), 0, 9)]++;
        }
        if (ok) {
            acknowledgeUpTo(i);
            if (killed && firstFailure >= 0 && answeringAgain < 0)
                answeringAgain = secondsSince(killedAt);
        } else {
            firstApplyFailed[size_t(i)] = true;
            if (killed && firstFailure < 0)
                firstFailure = secondsSince(killedAt);
            // The gap: no need to spin on a database that is not there.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    if (killer.joinable())
        killer.join();
    // The database back for good: what is still pending goes now, once (under its key when its
    // outcome was in doubt).
    int rounds = 0;
    for (; qry.changeCount() > 0 && rounds < 600; ++rounds) {
        try {
            qry.applyUpdates(-1);
            if (qry.changeCount() == 0)
                acknowledgeUpTo(o.posts - 1);
        } catch (const Exception& e) {
            if (e.message().contains(QLatin1String("Sesión no válida")))
                ++sessionLost;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    const QHash<QString, int> rows = gradesOnDatabase(o, &why);
    if (!why.isEmpty()) {
        std::fprintf(stderr, "no se pudo leer la base de datos: %s\n", qPrintable(why));
        return 1;
    }
    // A grade whose own apply failed was sent again with the next one (its log in doubt under
    // its key first): it must be there once too, now that the client has it acknowledged.
    int lost = 0, doubled = 0, present = 0, resentPresent = 0;
    for (int i = 0; i < o.posts; ++i) {
        const int n = rows.value(QStringLiteral("%1%2").arg(o.prefix).arg(i));
        present += n > 0;
        doubled += n > 1;
        if (acknowledged[size_t(i)] && n == 0)
            ++lost;
        if (firstApplyFailed[size_t(i)] && n == 1)
            ++resentPresent;
    }
    for (auto it = messages.cbegin(); it != messages.cend(); ++it)
        std::fprintf(stderr, "  %d × %s…\n", it.value(), qPrintable(it.key()));
    std::printf("posts %d, failed applies %d, final rounds %d, still pending %d, on the database "
                "%d, acknowledged lost %d, doubled %d, refused %d, failed at first and present "
                "once after the resend %d, session lost %d, first failure %.3f s, answering "
                "again %.3f s after the kill\n",
                o.posts, failedApplies, rounds, qry.changeCount(), present, lost, doubled,
                refused.load(), resentPresent, sessionLost, firstFailure, answeringAgain);
    const bool good = lost == 0 && doubled == 0 && refused == 0 && sessionLost == 0 &&
                      qry.changeCount() == 0 && present == o.posts;
    return good ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    for (int a = 1; a + 1 < argc; a += 2) {
        const QByteArray key = argv[a];
        const QByteArray value = argv[a + 1];
        if (key == "--servers")
            o.servers = QString::fromUtf8(value);
        else if (key == "--database")
            o.database = value;
        else if (key == "--posts")
            o.posts = std::max(1, value.toInt());
        else if (key == "--kill-at")
            o.killAt = value.toInt();
        else if (key == "--kill")
            o.kill = value;
        else if (key == "--clients")
            o.clients = std::max(1, value.toInt());
        else if (key == "--prefix")
            o.prefix = QString::fromUtf8(value);
        else if (key == "--wrong-logins")
            o.wrongLogins = std::max(0, value.toInt());
        else {
            std::fprintf(stderr, "opción desconocida: %s\n", key.constData());
            return 2;
        }
    }
    if (o.servers.isEmpty() || o.database.isEmpty()) {
        std::fprintf(stderr,
                     "uso: %s --servers A:P,B:P --database URI [--posts N] [--kill-at K "
                     "--kill ORDEN] [--clients N] [--prefix F]\n",
                     argv[0]);
        return 2;
    }
    return o.kill.isEmpty() ? measure(o) : failover(o);
}
