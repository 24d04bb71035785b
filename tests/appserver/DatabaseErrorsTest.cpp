// The errors a clerk can meet, as both engines raise them: the system's Spanish text as the
// message, the engine's own words kept as the technical detail.

#include "appserver/DatabaseErrors.h"
#include "appserver/Commands.h"
#include "appserver/SqlBackend.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace orv;
using namespace orv::appserver;

// The parameter of the suite; SetUp chooses the database by it.
enum class Engine
{
    Sqlite,
    Postgres
};

struct FaultCase
{
    // Shown by SCOPED_TRACE when an expectation fails, to tell which statement of the loop it was.
    const char* name;
    const char* sql;
    DatabaseFault fault;
    bool onSqlite; // SQLite takes what PostgreSQL refuses: any text in a column, any length
    bool query;    // a reading statement
};

class DatabaseErrors : public ::testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        // PostgreSQL needs a server given by the environment, so its tests are skipped, not
        // failed, when there is none.
        if (GetParam() == Engine::Postgres) {
            if (!pg.available())
                GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
            database = pg.uri();
        } else {
            database = sqlite.path();
        }
        ASSERT_EQ(commandInit(database), 0);
        backend = openBackend(database);
        c = backend->connect();
        c->exec(QStringLiteral("CREATE TABLE ORV_PRUEBA_PADRE (ID INTEGER PRIMARY KEY)"), {});
        // One constraint for each fault to provoke: key, reference, NOT NULL, length and CHECK.
        // The parent table has to exist before this one can refer to it.
        c->exec(QStringLiteral("CREATE TABLE ORV_PRUEBA_HIJO (ID INTEGER PRIMARY KEY, PADRE "
                               "INTEGER NOT NULL REFERENCES ORV_PRUEBA_PADRE (ID), NOMBRE "
                               "VARCHAR(5), EDAD INTEGER CHECK (EDAD >= 0))"),
                {});
        c->exec(QStringLiteral("INSERT INTO ORV_PRUEBA_PADRE (ID) VALUES (1)"), {});
        // The row that the duplicate insert collides with. Its parent, row 1, is the only one, so
        // a child of parent 9 breaks the reference.
        c->exec(QStringLiteral("INSERT INTO ORV_PRUEBA_HIJO (ID, PADRE) VALUES (1, 1)"), {});
    }

    // Members are destroyed in reverse order, so the temporary databases must stay declared before
    // the backend and the connection, which then close first.
    testsupport::TempSqliteDatabase sqlite;
    testsupport::TempPgDatabase pg;
    QString database;
    std::unique_ptr<SqlBackend> backend;
    std::unique_ptr<SqlConnection> c;
};

// Each statement meets one fault; the message is the fault's text, never the engine's English
// nor the table's name, and the engine's words are all in the details.
TEST_P(DatabaseErrors, EachFaultIsToldInSpanishWithTheEnginesWordsAsDetail)
{
    // Each statement breaks one rule only: 'Primaria' has 8 characters for a VARCHAR(5), and its
    // id and parent are valid. The inserts that should fail for other reasons use ids of their
    // own, 2 to 5, so none meets the unique fault by accident.
    const FaultCase casos[] = {
        {"unique", "INSERT INTO ORV_PRUEBA_HIJO (ID, PADRE) VALUES (1, 1)", DatabaseFault::Unique,
         true, false},
        {"foreignKey", "INSERT INTO ORV_PRUEBA_HIJO (ID, PADRE) VALUES (2, 9)",
         DatabaseFault::ForeignKey, false, false},
        {"notNull", "INSERT INTO ORV_PRUEBA_HIJO (ID) VALUES (3)", DatabaseFault::NotNull, true,
         false},
        {"check", "INSERT INTO ORV_PRUEBA_HIJO (ID, PADRE, EDAD) VALUES (4, 1, -1)",
         DatabaseFault::Check, true, false},
        {"tooLong", "INSERT INTO ORV_PRUEBA_HIJO (ID, PADRE, NOMBRE) VALUES (5, 1, 'Primaria')",
         DatabaseFault::TooLong, false, false},
        {"invalidInput", "SELECT * FROM ORV_PRUEBA_HIJO WHERE EDAD = 'primaria'",
         DatabaseFault::InvalidInput, false, true},
        {"syntax", "SELECT * FROM ORV_PRUEBA_HIJO WHERE (EDAD primaria)",
         DatabaseFault::InvalidStatement, true, true},
        {"unknownColumn", "SELECT NO_EXISTE FROM ORV_PRUEBA_HIJO", DatabaseFault::InvalidStatement,
         true, true},
    };
    // All cases share one connection, so a failed statement must leave it usable for the next.
    for (const FaultCase& k : casos) {
        SCOPED_TRACE(k.name);
        if (GetParam() == Engine::Sqlite && !k.onSqlite)
            continue;
        try {
            if (k.query)
                c->queryAll(QString::fromUtf8(k.sql), {});
            else
                c->exec(QString::fromUtf8(k.sql), {});
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "the statement ran";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), databaseFaultText(k.fault));
            EXPECT_FALSE(e.details().isEmpty());
            // Ignores case because PostgreSQL folds unquoted names to lower case in its messages.
            EXPECT_FALSE(e.message().contains("ORV_PRUEBA", Qt::CaseInsensitive));
        }
    }
}

TEST_P(DatabaseErrors, AStatementOverItsTimeIsToldAsTooLong)
{
    c->setStatementTimeout(100);
    // SQLite has no sleep function in SQL, so it counts an endless recursion. Only the time limit
    // ends that statement; without it the test would hang.
    const QString lenta = GetParam() == Engine::Postgres
                              ? QStringLiteral("SELECT pg_sleep(5) AS S")
                              : QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT "
                                               "i + 1 FROM n) SELECT COUNT(*) FROM n");
    try {
        c->queryAll(lenta, {});
        FAIL() << "the statement ran to its end";
    } catch (const EDatabaseError& e) {
        // The interruption must come out as the timeout's own text and not as a general database
        // error.
        EXPECT_EQ(e.message(), databaseFaultText(DatabaseFault::Timeout));
        EXPECT_FALSE(e.details().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, DatabaseErrors,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), [](const auto& info) {
                             // Gives the tests readable endings, Sqlite and Postgres, in place of
                             // index numbers.
                             return info.param == Engine::Sqlite ? std::string("Sqlite")
                                                                 : std::string("Postgres");
                         });

} // namespace
