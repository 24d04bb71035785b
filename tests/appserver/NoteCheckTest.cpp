// The notes button's check through the server API: which notes a session learns about, and
// that the statement finds them through the index of the notes' place on both engines.

#include "ServerFixture.h"

#include "appserver/NoteCheck.h"
#include "appserver/SqlBackend.h"
#include "appserver/SqliteIsolation.h"

#include <sqlite3.h>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::MethodResult;

namespace {

class NoteCheckTest : public ServerFixture
{
protected:
    void exec(const QString& sql)
    {
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        c->exec(sql, {});
    }
    void note(int number, const char* author, const char* kind, const char* field, const char* key,
              const char* alternate = nullptr)
    {
        const auto text = [](const char* v) {
            return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v)) : QStringLiteral("NULL");
        };
        exec(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, "
                            "TIP_ALER, USU_NOTA, USU_ALTE, TEM_NOTA) VALUES ('FrmBeNives', %1, "
                            "%2, %3, %4, %5, %6, 'tema')")
                 .arg(QString::number(number), text(field), text(key), text(kind), text(author),
                      text(alternate)));
    }
    // The answer of "ExistenNotas" in `user`'s session; fails the test on an error.
    bool exists(const QString& user, const QString& author, const QString& field,
                const QString& key)
    {
        QByteArray& token = tokens[user];
        if (token.isEmpty())
            token = login(user);
        EXPECT_FALSE(token.isEmpty()) << user.toStdString();
        const MethodResult r = server->call(token, QStringLiteral("Generic"),
                                            {QVariantList{QStringLiteral("ExistenNotas"), author,
                                                          QStringLiteral("FrmBeNives"), field, key},
                                             QVariant()});
        const QVariantList out = r.args.value(1).toList();
        EXPECT_EQ(r.result.toInt(), 0) << out.value(0).toString().toStdString();
        return out.value(1).toBool();
    }
    QHash<QString, QByteArray> tokens;
};

struct Asked
{
    const char* name;
    const char* user;
    const char* author;
    const char* field;
    const char* key;
    bool expected;
};

// The server answers only from the notes the session's user may read, whatever author the
// call names: asking for another user's personal note learns nothing of it.
TEST_P(NoteCheckTest, ASessionLearnsOnlyOfTheNotesItsUserMayRead)
{
    note(1, "DIRECTOR", "U", "COD_NIVE", "8");
    note(2, "DIRECTOR", "G", "COD_NIVE", "7");
    note(3, "DIRECTOR", "U", "COD_NIVE", "6", "ADMIN"); // ADMIN is its alternate user
    note(4, "ADMIN", "U", nullptr, nullptr);
    // CONSULTA may not query the program's rows; its own notes it reads all the same.
    exec(QStringLiteral("UPDATE orv_user_rights SET flg_dere = 'NNNNNNNNN' WHERE cod_usua = "
                        "'CONSULTA'"));
    const Asked cases[] = {
        {"TheAuthorSeesHisPersonalNote", "DIRECTOR", "DIRECTOR", "COD_NIVE", "8", true},
        {"AnotherUserNamingTheAuthorDoesNot", "ADMIN", "DIRECTOR", "COD_NIVE", "8", false},
        {"NorWithAPattern", "ADMIN", "%", "COD_NIVE", "8", false},
        {"AGenericNoteIsEverybodys", "CONSULTA", "CONSULTA", "COD_NIVE", "7", true},
        {"TheAlternateUserReadsIt", "ADMIN", "DIRECTOR", "COD_NIVE", "6", true},
        {"ButItIsNotHisOwn", "ADMIN", "ADMIN", "COD_NIVE", "6", false},
        {"FormLevelOwnNote", "ADMIN", "ADMIN", "", "", true},
        {"FormLevelOfAnotherUser", "DIRECTOR", "DIRECTOR", "", "", false},
    };
    for (const Asked& a : cases) {
        SCOPED_TRACE(a.name);
        EXPECT_EQ(exists(QString::fromLatin1(a.user), QString::fromLatin1(a.author),
                         QString::fromLatin1(a.field), QString::fromLatin1(a.key)),
                  a.expected);
    }
}

// The plan of the check as it runs: on SQLite through the notes' view of a client's statement,
// on PostgreSQL as the server's own statement (the row policy would keep the index away).
// Plain values are searched in the index; a wildcard in the key leaves the leading form and
// field to it. Seq scans are disabled on PostgreSQL so that the tiny table does not hide
// whether the index can serve the statement at all.
TEST_P(NoteCheckTest, TheCheckSearchesTheIndexOfTheNotesPlace)
{
    const Dialect dialect = GetParam() == Engine::Sqlite ? Dialect::Sqlite : Dialect::Postgres;
    for (const char* key : {"7", "1_", "%"}) {
        const bool plain = qstrcmp(key, "7") == 0;
        SCOPED_TRACE(key);
        const SqlStatement s = noteCheckStatement(
            dialect, QStringLiteral("ADMIN"), QStringLiteral("FrmBeNives"),
            QStringLiteral("COD_NIVE"), QString::fromLatin1(key), QStringLiteral("ADMIN"));
        QString plan;
        if (dialect == Dialect::Sqlite) {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(database.toUtf8().constData(), &db), SQLITE_OK);
            sqlite3_create_function_v2(
                db, kVisibleNoteFunction, 3, SQLITE_UTF8, nullptr,
                [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }, nullptr,
                nullptr, nullptr);
            for (const QString& v : sqliteIsolationStatements(*findTable("GN_NOTAS")))
                ASSERT_EQ(sqlite3_exec(db, v.toUtf8().constData(), nullptr, nullptr, nullptr),
                          SQLITE_OK)
                    << sqlite3_errmsg(db);
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + s.sql).toUtf8().constData(),
                                         -1, &st, nullptr),
                      SQLITE_OK)
                << sqlite3_errmsg(db);
            while (sqlite3_step(st) == SQLITE_ROW)
                plan +=
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) +
                    u'\n';
            sqlite3_finalize(st);
            sqlite3_close(db);
            EXPECT_TRUE(plan.contains(plain ? QLatin1String("INDEX gn_notas_lugar (<expr>=? AND "
                                                            "<expr>=?)")
                                            : QLatin1String("INDEX gn_notas_lugar (<expr>=?)")))
                << plan.toStdString();
        } else {
            pg->exec(QStringLiteral(
                "CREATE OR REPLACE FUNCTION test_plan(q text) RETURNS text LANGUAGE plpgsql AS "
                "$$DECLARE r text; o text := ''; BEGIN PERFORM set_config('enable_seqscan', "
                "'off', true); FOR r IN EXECUTE 'EXPLAIN ' || q LOOP o := o || r || E'\\n'; END "
                "LOOP; RETURN o; END$$"));
            QString sql = s.sql;
            for (const orv::transport::Param& p : s.params)
                sql.replace(QLatin1Char(':') + p.name + QLatin1Char(')'),
                            QStringLiteral("'%1')").arg(p.value.toString()))
                    .replace(QLatin1Char(':') + p.name + QLatin1Char(' '),
                             QStringLiteral("'%1' ").arg(p.value.toString()));
            plan = pg->value(QStringLiteral("SELECT test_plan($q$%1$q$)").arg(sql));
            EXPECT_TRUE(plan.contains(QLatin1String("using gn_notas_lugar")) &&
                        plan.contains(plain ? QLatin1String("Index Cond: ((upper((for_nota)::text) "
                                                            "= 'FRMBENIVES'::text) AND "
                                                            "(upper((con_camp)::text) = '7'")
                                            : QLatin1String("Index Cond: (upper((for_nota)::text) "
                                                            "= 'FRMBENIVES'::text)")))
                << plan.toStdString() << sql.toStdString();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, NoteCheckTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
