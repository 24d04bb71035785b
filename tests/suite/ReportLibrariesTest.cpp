// The pure parts of the report manager and the notes printing: the manager's search, the body
// of a printed note and the parameters a notes statement is bound with.

#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "reports/ReportSession.h"
#include "suite/QOpManRepo.h"
#include "suite/manrepo/ReportCatalog.h"
#include "suite/nota/NotesReport.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using orv::suite::manrepo::coincide;
using orv::suite::manrepo::ReporteGuardado;
using namespace orv::suite::nota;

struct SearchCase
{
    const char* name;
    const char* text;
    bool matches;
};

class ManagerSearch : public ::testing::TestWithParam<SearchCase>
{};

TEST_P(ManagerSearch, FindsEveryWordAnywhereWithoutCaseOrAccents)
{
    const ReporteGuardado r{QStringLiteral("QBeNives"), QStringLiteral("Niveles Educativos"), 12,
                            QString::fromUtf8("Grados por Nivel Académico"), true};
    EXPECT_EQ(coincide(r, QString::fromUtf8(GetParam().text)), GetParam().matches);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ManagerSearch,
    ::testing::Values(SearchCase{"Empty", "", true}, SearchCase{"Blanks", "   ", true},
                      SearchCase{"WordsInAnyOrder", "nivel grados", true},
                      SearchCase{"AccentsIgnoredBothWays", "ACADÉMICO academico", true},
                      SearchCase{"ProgramCode", "qbenives", true},
                      SearchCase{"ProgramName", "educativos", true},
                      SearchCase{"Number", "12", true},
                      SearchCase{"OneWordMissing", "grados nomina", false},
                      SearchCase{"Other", "empleados", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NoteBody, PrintsWhatTheNoteHoldsAndLeavesOutWhatItDoesNot)
{
    NotaImpresa n;
    n.fecha = QDate(2026, 11, 2);
    n.usuario = QStringLiteral("ADMIN ");
    n.tipo = QStringLiteral("u");
    n.alerta = true;
    n.fechaAlerta = QDate(2026, 12, 31);
    n.prioridad = QStringLiteral("1");
    n.correo = true;
    n.usuarioAlterno = QStringLiteral("DIRECTOR");
    n.lineas = {QStringLiteral("Uno"), QString(), QStringLiteral("  "), QStringLiteral("Cuatro"),
                QString()};
    n.texto = QStringLiteral("Libre\r\nsegundo\r");
    EXPECT_EQ(textoNota(n, QStringLiteral("dd/mm/yyyy")),
              QString::fromUtf8("Fecha: 02/11/2026    Usuario: ADMIN    Tipo: Usuario\n"
                                "Alerta, para el 31/12/2026, prioridad Media, pendiente\n"
                                "Correo a: DIRECTOR\n"
                                "1: Uno\n4: Cuatro\n"
                                "Texto:\nLibre\nsegundo"));
    // Without alert, mail or lines: only the heading; a met alert without date or priority.
    NotaImpresa vacia;
    vacia.tipo = QStringLiteral("G");
    EXPECT_EQ(textoNota(vacia, QString()), QString::fromUtf8("Tipo: Genérica"));
    vacia.alerta = true;
    vacia.cumplida = true;
    vacia.correo = true; // no alternate user: no recipient line
    EXPECT_EQ(textoNota(vacia, QString()), QString::fromUtf8("Tipo: Genérica\nAlerta, cumplida"));
}

TEST(NotesStatement, BindsOnlyTheParametersItNamesUpperCased)
{
    const QString record =
        QStringLiteral("SELECT * FROM GN_NOTAS WHERE (UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA AND "
                       "UPPER(USU_NOTA) LIKE :PST_USU_NOTA AND UPPER(CAM_NOTA) LIKE :PST_CAM_NOTA "
                       "AND UPPER(CON_CAMP) LIKE :pst_con_camp) OR (UPPER(TIP_ALER) = "
                       ":PST_TIP_ALER AND UPPER(FOR_NOTA) LIKE :PST_FOR_NOTA)");
    const auto p = parametrosNotas(record, QStringLiteral("admin"), QStringLiteral("FrmBeNives"),
                                   QStringLiteral("cod_nive"), QStringLiteral("7a"));
    ASSERT_EQ(p.size(), 5);
    EXPECT_EQ(p[0].first, "PST_FOR_NOTA");
    EXPECT_EQ(p[0].second.toString(), "FRMBENIVES");
    EXPECT_EQ(p[1].second.toString(), "ADMIN");
    EXPECT_EQ(p[2].second.toString(), "COD_NIVE");
    EXPECT_EQ(p[3].second.toString(), "7A");
    EXPECT_EQ(p[4].second.toString(), "G");
    // A form-level statement names no field nor key; a longer name is not a shorter one's.
    const auto form = parametrosNotas(
        QStringLiteral("SELECT * FROM GN_NOTAS WHERE FOR_NOTA LIKE :PST_FOR_NOTAS AND USU_NOTA "
                       "LIKE :PST_USU_NOTA"),
        QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"));
    ASSERT_EQ(form.size(), 1);
    EXPECT_EQ(form[0].first, "PST_USU_NOTA");
}

// The export takes no arguments: called without a screen's session lent (or with one that has no
// connection), it says where it opens from instead of reaching for a connection it has not got.
TEST(ReportManagerLibrary, CalledWithoutAScreensSessionSaysWhereItOpensFrom)
{
    const orv::platform::Library lib =
        orv::platform::LibraryLoader::load(QStringLiteral("QOpManRepo.dll"));
    ASSERT_TRUE(lib.isLoaded());
    const auto mostrar = lib.resolveAs<MostrarPantallaFn>("MostrarPantalla");
    ASSERT_NE(mostrar, nullptr);
    for (bool lent : {false, true}) {
        std::optional<orv::reports::SesionReportesScope> scope;
        if (lent)
            scope.emplace(orv::reports::SesionReportes{});
        try {
            mostrar();
            FAIL() << "no error";
        } catch (const orv::EInvalidOperation& e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("pantalla conectada")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(orv::reports::sesionReportes(), nullptr) << "the lent session is given back";
}

} // namespace
