// The report manager's list of programs: which programs' reports a user may print, by the same
// rights the login of each program would give.

#include "ServerFixture.h"

#include "appserver/SqlBackend.h"

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::transport::MethodResult;

namespace {

class ProgramasUsuarioTest : public ServerFixture
{
protected:
    void exec(const char* sql)
    {
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        c->exec(QString::fromUtf8(sql), {});
    }
    // "code=name" pairs joined by blanks, as the function answers them for a user's session.
    std::string programs(const QString& user)
    {
        QByteArray token = login(user);
        EXPECT_FALSE(token.isEmpty()) << user.toStdString();
        const MethodResult r =
            server->call(token, QStringLiteral("Generic"),
                         {QVariantList{QStringLiteral("ProgramasUsuario")}, QVariant()});
        EXPECT_EQ(r.result.toInt(), 0);
        QStringList out;
        const QVariantList v = r.args[1].toList().mid(1);
        for (qsizetype i = 0; i + 1 < v.size(); i += 2)
            out << v[i].toString() + QLatin1Char('=') + v[i + 1].toString();
        return out.join(u' ').toStdString();
    }
};

} // namespace

TEST_P(ProgramasUsuarioTest, APrintRightOfTheProgramOrOfAllProgramsShowsItsReports)
{
    exec("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('QNmEmple', 'Empleados')");
    exec("INSERT INTO GN_PROGR (COD_PROG, NOM_PROG) VALUES ('QNmSecre', 'Nómina Reservada')");
    // CONSULTA prints by its general row, is refused one program and may print one that
    // GN_PROGR does not list.
    exec("INSERT INTO orv_user_rights (cod_usua, cod_prog, flg_dere) VALUES "
         "('CONSULTA', 'QNmSecre', 'SSSSNNNNN')");
    exec("INSERT INTO orv_user_rights (cod_usua, cod_prog, flg_dere) VALUES "
         "('CONSULTA', 'QBiExtra', 'NNNSSNNNN')");
    EXPECT_EQ(programs(QStringLiteral("CONSULTA")),
              "QBeNives=Niveles Educativos QBiExtra= QNmEmple=Empleados");
    // ADMIN may print everything GN_PROGR lists; the auditor, who may query and print, too.
    const std::string all =
        "QBeNives=Niveles Educativos QNmEmple=Empleados QNmSecre=Nómina Reservada";
    EXPECT_EQ(programs(QStringLiteral("ADMIN")), all);
    EXPECT_EQ(programs(QStringLiteral("AUDITOR")), all);
    // A general row without the print right shows nothing but what a program's row allows.
    exec("UPDATE orv_user_rights SET flg_dere = 'SSSSNNNNN' WHERE cod_usua = 'CONSULTA' AND "
         "cod_prog = '*'");
    EXPECT_EQ(programs(QStringLiteral("CONSULTA")), "QBiExtra=");
}

INSTANTIATE_TEST_SUITE_P(Engines, ProgramasUsuarioTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
