#include "appserver/Schema.h"
#include "appserver/SqliteIsolation.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace orv::appserver;

namespace {

// The levels table as the schema makes it, on a database of the test's own, with a stand-in
// for the visibility function the server gives each connection (the plan does not depend on
// what it answers).
class SqliteGuardPlan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        const TableDef* levels = findTable(QStringLiteral("BE_NIVES"));
        ASSERT_NE(levels, nullptr);
        ASSERT_EQ(sqlite3_exec(m_db,
                               createTableSql(*levels, Dialect::Sqlite, latestSchemaVersion())
                                   .toUtf8()
                                   .constData(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_create_function_v2(
            m_db, kVisibleCompanyFunction, 1, SQLITE_UTF8, nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_int(context, 1); },
            nullptr, nullptr, nullptr);
    }
    void TearDown() override { sqlite3_close(m_db); }

    // The lines of EXPLAIN QUERY PLAN, joined; empty when the text does not prepare.
    QString plan(const QString& sql)
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray text = ("EXPLAIN QUERY PLAN " + sql).toUtf8();
        if (sqlite3_prepare_v2(m_db, text.constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << text.constData();
            return {};
        }
        QStringList lines;
        while (sqlite3_step(st) == SQLITE_ROW)
            lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3)));
        sqlite3_finalize(st);
        return lines.join(u'\n');
    }

    sqlite3* m_db = nullptr;
};

// A client's UPDATE or DELETE of a company table keeps its condition inside the guard that no
// index can serve; the session's companies beside it let SQLite search the key by its leading
// COD_EMPR instead of scanning every company's rows.
TEST_F(SqliteGuardPlan, GuardedWritesSearchTheCompanyKeyInsteadOfScanningTheTable)
{
    const char* const statements[] = {
        "UPDATE BE_NIVES SET NOM_GRAE = 'x' WHERE COD_NIVE = 1",
        "UPDATE BE_NIVES SET NOM_GRAE = NOM_GRAE",
        "DELETE FROM BE_NIVES WHERE COD_NIVE = 1 AND COD_GRAE = 'A' -- WHERE 1 = 1",
        "DELETE FROM BE_NIVES WHERE NOM_GRAE IN (SELECT NOM_GRAE FROM BE_NIVES WHERE "
        "COD_NIVE = 2)",
    };
    for (const char* sql : statements) {
        SCOPED_TRACE(sql);
        const QString target = qualifyWriteTarget(QString::fromUtf8(sql)).sql;
        const QString guarded = guardWriteRows(target, {1, 2});
        // The first line is the statement's own table (a sub-select's come after it).
        const QString p = plan(guarded);
        EXPECT_TRUE(p.startsWith(QLatin1String("SEARCH main.BE_NIVES USING INDEX ")) &&
                    p.section(u'\n', 0, 0).endsWith(QLatin1String("(COD_EMPR=?)")))
            << p.toStdString();
        // The guard alone, as it was, reads every company's rows.
        QString alone = guarded;
        alone.remove(QStringLiteral("COD_EMPR IN (1,2) AND "));
        EXPECT_TRUE(plan(alone).startsWith(QLatin1String("SCAN main.BE_NIVES")))
            << plan(alone).toStdString();
        // A session without companies writes nothing, and its text still prepares.
        EXPECT_FALSE(plan(guardWriteRows(target, {})).isEmpty());
    }
}

} // namespace
