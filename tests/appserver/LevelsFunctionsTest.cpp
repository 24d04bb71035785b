// The levels screen's remote functions on both engines: when a user last opened the program in
// a company, which rows other users changed since, and grades whose names differ from another
// only in accents, case or blanks; all of it only with the query right and only in the
// session's company.

#include "ServerFixture.h"

#include "appserver/Rights.h"
#include "appserver/SqlBackend.h"

#include <QThread>

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldDesc;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::UpdateKind;

namespace {

class LevelsFunctionsTest : public ServerFixture
{
protected:
    /// A remote function's answer: its values, or its error text as the only value with
    /// `failed` set.
    QVariantList call(QByteArray& token, const QString& name, const QVariantList& inputs = {},
                      bool* failed = nullptr)
    {
        const MethodResult r = server->call(token, QStringLiteral("Generic"),
                                            {QVariantList{name} + inputs, QVariant()});
        const QVariantList out = r.args.value(1).toList();
        if (failed)
            *failed = r.result.toInt() != 0;
        else
            EXPECT_EQ(r.result.toInt(), 0) << out.value(0).toString().toStdString();
        return r.result.toInt() != 0 ? out : out.mid(1);
    }
    /// The previous visit that RegistraVisita answers, and the moment of this one.
    std::pair<QDateTime, QDateTime> visit(QByteArray& token)
    {
        const QVariantList v = call(token, QStringLiteral("RegistraVisita"));
        EXPECT_EQ(v.size(), 2);
        return {v.value(0).toDateTime(), v.value(1).toDateTime()};
    }
    /// "kind level/grade name by user" for each change CambiosDeOtros lists since `since`.
    QStringList changes(QByteArray& token, const QDateTime& since)
    {
        QStringList out;
        for (const QVariant& v : call(token, QStringLiteral("CambiosDeOtros"), {since})) {
            const QVariantList c = v.toList();
            out << QStringLiteral("%1 %2/%3 %4 by %5")
                       .arg(c.value(0).toString(), c.value(1).toString(), c.value(2).toString(),
                            c.value(3).toString(), c.value(4).toString());
        }
        return out;
    }
    QVariantList currentGrade(const QByteArray& token, int level, const QString& code)
    {
        const DataPacket p =
            server->getRecords(token, QStringLiteral("DtsPBeDNive"), QString(),
                               {{QStringLiteral("PSM_COD_EMPR"), FieldType::SmallInt, 1},
                                {QStringLiteral("PIN_COD_NIVE"), FieldType::Integer, level}});
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            if (p.value(r, p.indexOf(QStringLiteral("COD_GRAE"))).toString() != code)
                continue;
            QVariantList v;
            for (const FieldDesc& f : gradesDelta().fields)
                v << p.value(r, p.indexOf(f.name));
            return v;
        }
        ADD_FAILURE() << "no grade " << code.toStdString();
        return {};
    }
    void apply(const QByteArray& token, const DeltaRow& row)
    {
        Delta d = gradesDelta();
        d.rows = {row};
        const auto r = server->applyUpdates(token, QStringLiteral("DtsPBeDNive"), d, {});
        ASSERT_EQ(r.errorCount, 0)
            << (r.errors.isEmpty() ? std::string() : r.errors[0].message.toStdString());
    }
    void rename(const QByteArray& token, int level, const QString& code, const QString& name)
    {
        tick();
        const QVariantList old = currentGrade(token, level, code);
        QVariantList now = old;
        now[6] = name;
        apply(token,
              {UpdateKind::Modify, old, now, {false, false, false, false, false, false, true}});
    }
    void remove(const QByteArray& token, int level, const QString& code)
    {
        tick();
        apply(token, {UpdateKind::Delete, currentGrade(token, level, code), {}, {}});
    }
    void insert(const QByteArray& token, int level, const QString& code, const QString& name)
    {
        tick();
        apply(token, orv::testsupport::gradeInsert(1, level, code, name));
    }
    /// A group delete, as the screen's "Borrado en Grupo" sends it.
    void groupDelete(QByteArray& token, const QString& sql)
    {
        tick();
        const QVariantList input{sql,
                                 QVariant(),
                                 QVariant(),
                                 QVariant(),
                                 QVariantList{QStringLiteral("D"), QStringLiteral("BE_NIVES"), sql},
                                 QString()};
        const MethodResult r =
            server->call(token, QStringLiteral("EjecutarSQL"), {input, QVariant(), QString()});
        ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    }
    void exec(const QString& sql)
    {
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        c->exec(sql, {});
    }
    // Lets the server's clock move on, so that two changes, or a change and a visit, never share
    // a moment.
    static void tick() { QThread::msleep(5); }
};

} // namespace

TEST_P(LevelsFunctionsTest, OnlyOtherUsersChangesAfterTheLastVisitAreListed)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    QByteArray director = login(QStringLiteral("DIRECTOR"));
    ASSERT_FALSE(admin.isEmpty());
    ASSERT_FALSE(director.isEmpty());

    // First visit: nothing before it, so nothing is new.
    const auto [none, first] = visit(admin);
    EXPECT_FALSE(none.isValid());
    EXPECT_TRUE(first.isValid());
    EXPECT_TRUE(changes(admin, none).isEmpty());

    tick();
    rename(director, 2, QStringLiteral("03"), QStringLiteral("Tercer grado"));
    insert(director, 2, QStringLiteral("06"), QStringLiteral("Sexto"));
    remove(director, 2, QStringLiteral("05"));
    groupDelete(director, QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 7 "
                                         "AND COD_GRAE <> '-1'"));
    groupDelete(admin, QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 1 "
                                      "AND COD_GRAE = 'PJ'"));
    rename(admin, 2, QStringLiteral("04"), QStringLiteral("Cuarto grado")); // his own
    // Changed by another, then by the user himself: his now.
    rename(director, 2, QStringLiteral("01"), QStringLiteral("Primer grado"));
    rename(admin, 2, QStringLiteral("01"), QStringLiteral("Primero"));
    tick();

    const auto [previous, second] = visit(admin);
    EXPECT_EQ(previous, first) << "the previous visit is the moment the last one recorded";
    EXPECT_LT(first, second);
    EXPECT_EQ(changes(admin, previous),
              (QStringList{"M 2/03 Tercer grado by DIRECTOR", "A 2/06 Sexto by DIRECTOR",
                           "D 2/05 Quinto by DIRECTOR", "D 7/S1 Semestre 1 by DIRECTOR",
                           "D 7/S2 Semestre 2 by DIRECTOR"}));
    // The director sees the admin's change of the same moments, none of his own.
    EXPECT_EQ(changes(director, first),
              (QStringList{"D 1/PJ Pre-jardín by ADMIN", "M 2/04 Cuarto grado by ADMIN",
                           "M 2/01 Primero by ADMIN"}));

    // Those changes came before the visit just recorded: the next one does not list them.
    tick();
    const auto [last, third] = visit(admin);
    EXPECT_EQ(last, second);
    EXPECT_TRUE(changes(admin, last).isEmpty());
    EXPECT_LT(second, third);
}

TEST_P(LevelsFunctionsTest, VisitsAreKeptPerUserAndCompany)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    QByteArray director = login(QStringLiteral("DIRECTOR"));
    const QDateTime inOne = visit(admin).second;
    // Another user's first visit, and the same user's first in another company.
    EXPECT_FALSE(visit(director).first.isValid());
    server->call(admin, QStringLiteral("AsignaEmpresa"), {QVariantList{2}});
    EXPECT_FALSE(visit(admin).first.isValid());
    server->call(admin, QStringLiteral("AsignaEmpresa"), {QVariantList{1}});
    EXPECT_EQ(visit(admin).first, inOne);
    // A new session of the same user keeps the visits (they are the database's).
    QByteArray again = login(QStringLiteral("ADMIN"));
    EXPECT_TRUE(visit(again).first.isValid());
}

TEST_P(LevelsFunctionsTest, TheFunctionsNeedTheQueryRightAndAnswerOnlyTheSessionsCompany)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    QByteArray director = login(QStringLiteral("DIRECTOR"));
    const QDateTime since = visit(admin).second;
    tick();
    // A change in company 2 is not one of company 1's.
    server->call(director, QStringLiteral("AsignaEmpresa"), {QVariantList{2}});
    Delta d = gradesDelta();
    d.rows = {
        orv::testsupport::gradeInsert(2, 2, QStringLiteral("BA"), QStringLiteral("Bachillerato"))};
    ASSERT_EQ(server->applyUpdates(director, QStringLiteral("DtsPBeDNive"), d, {}).errorCount, 0);
    EXPECT_TRUE(changes(admin, since).isEmpty());
    EXPECT_EQ(
        call(admin, QStringLiteral("NombreParecido"), {2, QStringLiteral("09"), "bachillerato"}),
        QVariantList());
    server->call(admin, QStringLiteral("AsignaEmpresa"), {QVariantList{2}});
    EXPECT_EQ(changes(admin, since), QStringList{"A 2/BA Bachillerato by DIRECTOR"});
    EXPECT_EQ(
        call(admin, QStringLiteral("NombreParecido"), {2, QStringLiteral("09"), "bachillerato"}),
        (QVariantList{"BA", "Bachillerato"}));

    // A session without a company has no rows to answer about.
    server->call(admin, QStringLiteral("AsignaEmpresa"), {QVariantList{0}});
    for (const QString& f : {QStringLiteral("RegistraVisita"), QStringLiteral("CambiosDeOtros"),
                             QStringLiteral("NombreParecido")}) {
        bool failed = false;
        const QVariantList out = call(admin, f, {since}, &failed);
        EXPECT_TRUE(failed) << f.toStdString();
        EXPECT_TRUE(out.value(0).toString().contains("no tiene una empresa asignada"))
            << out.value(0).toString().toStdString();
    }

    // Without the query right nothing is answered, nor is a visit recorded.
    exec(QStringLiteral("UPDATE orv_user_rights SET flg_dere = 'SSSNSNNNN' WHERE cod_usua = "
                        "'CONSULTA'"));
    QByteArray consulta = login(QStringLiteral("CONSULTA"));
    ASSERT_FALSE(consulta.isEmpty());
    for (const QString& f : {QStringLiteral("RegistraVisita"), QStringLiteral("CambiosDeOtros"),
                             QStringLiteral("NombreParecido")}) {
        bool failed = false;
        const QVariantList out = call(consulta, f, {since}, &failed);
        EXPECT_TRUE(failed) << f.toStdString();
        EXPECT_EQ(out.value(0).toString(), readRefusal(ReadRight::Query));
    }
    std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
    EXPECT_EQ(c->queryAll(QStringLiteral("SELECT COUNT(*) FROM orv_last_visit WHERE cod_usua = "
                                         "'CONSULTA'"),
                          {})
                  .value(0, 0)
                  .toInt(),
              0);
}

TEST_P(LevelsFunctionsTest, ANearDuplicateGradeNameIsFoundAmongTheLevelsRowsOnTheServer)
{
    QByteArray admin = login(QStringLiteral("ADMIN"));
    // A grade no screen has loaded yet, written straight into the database.
    exec(QString::fromUtf8("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                           "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('DIRECTOR', "
                           "'2026-12-01 10:00:00', 'A', 1, 4, 'BA', 'Educación  Básica')"));
    struct Case
    {
        int level;
        const char* code;
        const char* name;
        QVariantList found;
    };
    const Case cases[] = {
        {2, "NU", "TERCERO", {"03", "Tercero"}},
        {2, "NU", "Tercero", {"03", "Tercero"}}, // the very same name
        {2, "NU", " Tércero ", {"03", "Tercero"}},
        {4, "NU", "educacion basica", {"BA", QString::fromUtf8("Educación  Básica")}},
        {1, "NU", "Pre-Jardin", {"PJ", QString::fromUtf8("Pre-jardín")}},
        {2, "03", "tercero", {}},  // the grade itself, renamed
        {2, "03 ", "tercero", {}}, // its code as a padded column may give it
        {2, "NU", "Tercera", {}},  // another name
        {4, "NU", "Tercero", {}},  // another level
        {2, "NU", "-1", {}},       // the level's own row is no grade
        {2, "NU", "   ", {}},      // no name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.code) + " " + c.name);
        EXPECT_EQ(call(admin, QStringLiteral("NombreParecido"),
                       {c.level, QString::fromLatin1(c.code), QString::fromUtf8(c.name)}),
                  c.found);
    }
    bool failed = false;
    const QVariantList bad =
        call(admin, QStringLiteral("NombreParecido"), {"dos", "NU", "Tercero"}, &failed);
    EXPECT_TRUE(failed);
    EXPECT_TRUE(bad.value(0).toString().contains("nivel no válido"));
}

INSTANTIATE_TEST_SUITE_P(Engines, LevelsFunctionsTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
