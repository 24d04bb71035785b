/*
 * Prepares a demo database on the backend the test parameter names, logs in to it, and offers
 * helpers that insert notes and script the notes form. The order matters: the database must be
 * usable before the login that runs on it, and the connection is released before the database.
 * Without a PostgreSQL address the test is skipped rather than failed.
 */
#include "NotesFixture.h"

#include "support/host/DemoSession.h"

#include "notes/TFrmNotas.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"

namespace orv::notes::testing {

void NotesTest::SetUp()
{
    testsupport::reportFailuresToGTest(answers);
    demo = std::make_unique<testsupport::DemoDatabase>(GetParam());
    if (!demo->available())
        GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
    ASSERT_TRUE(demo->isValid());
    QString error;
    conexion = testsupport::loginDemoSession(*demo, error);
    ASSERT_NE(conexion, nullptr) << error.toStdString();
}

void NotesTest::TearDown()
{
    conexion.reset();
    demo.reset();
    session::session().clear();
}

void NotesTest::nota(const QString& forma, int numero, const QString& usuario, const QString& tipo,
                     const QString& campo, const QString& clave, const QString& tema)
{
    // A null QString, as campo and clave are by default, becomes SQL NULL, which makes the note a
    // form-level one; an empty but non-null string would be written as ''.
    auto q = [](const QString& v) {
        return v.isNull() ? QStringLiteral("NULL") : QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    demo->exec(QStringLiteral("INSERT INTO GN_NOTAS (FOR_NOTA, RMT_NOTA, CAM_NOTA, CON_CAMP, "
                              "ALE_NOTA, TIP_ALER, TEM_NOTA, USU_NOTA, USU_ALTE, MOS_NOTA) "
                              "VALUES (%1, %2, %3, %4, 'N', %5, %6, %7, %7, 'S')")
                   .arg(q(forma), QString::number(numero), q(campo), q(clave), q(tipo), q(tema),
                        q(usuario)));
}

void NotesTest::alMostrarNotas(std::function<void(TFrmNotas&)> trabajar)
{
    answers.answerDialog(
        "FrmNotas",
        [trabajar](QDialog& d) {
            trabajar(static_cast<TFrmNotas&>(d));
            return int(QDialog::Accepted);
        },
        1);
}

std::string backendName(const ::testing::TestParamInfo<DemoBackend>& info)
{
    return info.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
}

} // namespace orv::notes::testing
