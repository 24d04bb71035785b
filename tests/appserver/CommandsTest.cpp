/*
 * Runs the demo, user and init commands on temporary SQLite paths and checks their exit codes, 0
 * for done and 1 for refused, together with what they leave in the database and on disk. The
 * results are read with direct queries on a connection of their own, or through a Server opened on
 * the same file, as when a newly made user logs in. The user command works on a database that the
 * demo command has filled beforehand.
 */
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace orv::appserver;
using namespace orv::appserver::test;

namespace {

// Opens a new connection for each count, so it sees only what the command under test has
// committed. The number is taken from the first column of the first row.
qint64 countOf(const QString& database, const QString& sql)
{
    return openBackend(database)->connect()->queryAll(sql, {}).value(0, 0).toLongLong();
}

TEST(CommandsTest, DemoWithRowsSpreadsTheGradesOfTheLargeCompanyOverTheLevels)
{
    orv::testsupport::TempSqliteDatabase db;
    ASSERT_EQ(commandDemo(db.path(), 120, kDemoPassword), 0);
    EXPECT_EQ(countOf(db.path(), QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 99 "
                                                "AND COD_GRAE <> '-1'")),
              120);
    // Grades with the code '-1' are not left out here, unlike in the count above; the 120 rows
    // must not pile up on a few levels.
    EXPECT_EQ(countOf(db.path(), QStringLiteral("SELECT COUNT(DISTINCT COD_NIVE) FROM BE_NIVES "
                                                "WHERE COD_EMPR = 99")),
              12);
    EXPECT_GT(countOf(db.path(), QStringLiteral("SELECT COUNT(*) FROM NM_CONTR")), 0);
    // Running it again keeps what is there.
    ASSERT_EQ(commandDemo(db.path(), 120, kDemoPassword), 0);
    // 132 is the 120 grades plus 12 rows with the code '-1', so a second run that inserted its
    // rows again would show in this total.
    EXPECT_EQ(
        countOf(db.path(), QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 99")),
        132);
    // Passwords are stored as argon2id hashes only.
    EXPECT_EQ(countOf(db.path(), QStringLiteral("SELECT COUNT(*) FROM orv_user_password WHERE "
                                                "pwd_hash NOT LIKE '$argon2id$%'")),
              0);
}

TEST(CommandsTest, UserCommandValidatesAndTheNewUserCanLogIn)
{
    orv::testsupport::TempSqliteDatabase db;
    // Zero extra rows still give a database with the companies that the user command checks its
    // arguments against.
    ASSERT_EQ(commandDemo(db.path(), 0, kDemoPassword), 0);
    // Refusals: bad type, rights, company, empty password, unknown company in the list.
    EXPECT_EQ(commandUser(db.path(), QStringLiteral("NUEVO"), QStringLiteral("X"), 1, {}, {},
                          QStringLiteral("k")),
              1);
    // Three letters of rights are too few; the accepted call below passes nine.
    EXPECT_EQ(commandUser(db.path(), QStringLiteral("NUEVO"), QStringLiteral("C"), 1, {},
                          QStringLiteral("SSS"), QStringLiteral("k")),
              1);
    EXPECT_EQ(commandUser(db.path(), QStringLiteral("NUEVO"), QStringLiteral("C"), 0, {}, {},
                          QStringLiteral("k")),
              1);
    EXPECT_EQ(
        commandUser(db.path(), QStringLiteral("NUEVO"), QStringLiteral("C"), 1, {}, {}, QString()),
        1);
    // The user's own company 1 is valid here, so the refusal has to come from the 7 in the list.
    EXPECT_EQ(commandUser(db.path(), QStringLiteral("NUEVO"), QStringLiteral("C"), 1,
                          QStringLiteral("1,7"), {}, QStringLiteral("k")),
              1);
    // The refused calls must not leave a half made user behind, not even the last one, whose name,
    // type and own company are all valid.
    EXPECT_EQ(countOf(db.path(),
                      QStringLiteral("SELECT COUNT(*) FROM GN_USUAR WHERE COD_USUA = 'NUEVO'")),
              0);

    // Name and type are given in lower case, while the login below uses NUEVO and C and must still
    // find the user.
    ASSERT_EQ(commandUser(db.path(), QStringLiteral("nuevo"), QStringLiteral("c"), 2,
                          QStringLiteral("1"), QStringLiteral("SSNSSNNNN"),
                          QStringLiteral("clave 1")),
              0);
    ServerConfig config;
    config.database = db.path();
    auto server = Server::open(config);
    QByteArray token;
    // ProgramLogin takes the request list, a place for the response and a place for the message;
    // the response comes back in args[1]. The token is passed by reference.
    const auto r = server->call(
        token, QStringLiteral("ProgramLogin"),
        {QVariantList{QStringLiteral("h"), QStringLiteral("NUEVO"), QStringLiteral("clave 1"),
                      QStringLiteral("C"), 2, QStringLiteral("QBeNives"), QString(), QString()},
         QVariant(), QString()});
    ASSERT_EQ(r.result.toInt(), 0);
    const QVariantList resp = r.args[1].toList();
    EXPECT_EQ(resp[7].toString(), QStringLiteral("1,2")); // its own company is always included
    // The permission text is the own company, the type and the nine letters of rights run
    // together: 2, C and SSNSSNNNN.
    EXPECT_EQ(resp[11].toString(), QStringLiteral("2CSSNSSNNNN"));
}

// A database that cannot be opened is refused with the reason in Spanish, naming the folder
// or the file, never with SQLite's English text.
TEST(CommandsTest, AnUnusableSqlitePathIsRefusedWithItsReasonInSpanish)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile archivo(dir.filePath("archivo"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    // A folder that has the name of a database file: the path exists, yet it cannot be opened as
    // one.
    QDir().mkpath(dir.filePath("carpeta.sqlite"));
    const struct
    {
        QString path;
        QString reason;
    } casos[] = {
        {dir.filePath("falta/otra/y.sqlite"), "no existe la carpeta " + dir.filePath("falta/otra")},
        {dir.filePath("archivo/y.sqlite"), dir.filePath("archivo") + " no es una carpeta"},
        {dir.filePath("carpeta.sqlite"),
         dir.filePath("carpeta.sqlite") + " es una carpeta, no un archivo"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.path.toStdString());
        try {
            // Making the backend and connecting are both inside the try, so the refusal may come
            // from either step.
            openBackend(c.path)->connect();
            ADD_FAILURE() << "opened";
        } catch (const orv::EDatabaseError& e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral("No se pudo abrir la base de datos %1: %2").arg(c.path, c.reason));
        }
        // The command turns the same failure into exit code 1 instead of letting the exception
        // out.
        EXPECT_EQ(commandInit(c.path), 1);
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("falta"))) << "nothing is created on the way";
}

TEST(CommandsTest, InitOnAnUnusablePathFails)
{
    EXPECT_EQ(commandInit(QStringLiteral("/nonexistent-folder/x/y.sqlite")), 1);
    orv::testsupport::TempSqliteDatabase db;
    EXPECT_EQ(commandInit(db.path()), 0);
    // The second init meets an existing database and must succeed as well.
    EXPECT_EQ(commandInit(db.path()), 0);
}

// A database holds every company's data and the password hashes: the file that the commands or
// a server create, and the -wal and -shm files beside it, are for their owner alone, whatever
// the umask of the process that made them.
TEST(CommandsTest, ANewSqliteDatabaseIsReadableAndWritableByItsOwnerOnly)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // With this umask a file created in the usual way with mode 0666 ends up as 0644, so a result
    // of 0600 cannot be owed to the umask. The setting belongs to the whole process, hence the old
    // value is kept and put back.
    const mode_t previous = ::umask(022);
    // Keeps only the permission bits and drops the file type. A failed stat gives 0, which never
    // equals 0600, so a missing file fails the comparison.
    const auto modeOf = [](const QString& file) {
        struct stat st
        {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : 0u;
    };
    const QString byInit = dir.filePath(QStringLiteral("init.sqlite"));
    const QString byDemo = dir.filePath(QStringLiteral("demo.sqlite"));
    const QString byServer = dir.filePath(QStringLiteral("server.sqlite"));
    EXPECT_EQ(commandInit(byInit), 0);
    EXPECT_EQ(commandDemo(byDemo, 0, kDemoPassword), 0);
    {
        const auto server = Server::open({.database = byServer});
        // While a connection writes, the database is three files.
        std::unique_ptr<SqlConnection> c = openBackend(byServer)->connect();
        c->exec(QStringLiteral("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('X', 'X')"), {});
        // The two files have to be checked while the connection is open, because SQLite normally
        // removes them when the last connection closes.
        for (const char* suffix : {"-wal", "-shm"}) {
            ASSERT_TRUE(QFileInfo::exists(byServer + QLatin1String(suffix))) << suffix;
            EXPECT_EQ(modeOf(byServer + QLatin1String(suffix)), 0600u) << suffix;
        }
    }
    ::umask(previous);
    for (const QString& file : {byInit, byDemo, byServer})
        EXPECT_EQ(modeOf(file), 0600u) << file.toStdString();
}

} // namespace
