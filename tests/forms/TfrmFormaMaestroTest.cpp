/*
 * Runs a trial screen built on the master form against a test database and checks its layout,
 * start-up, choice of company, rights, deletes, initial filter and remote calls. Most tests write
 * the user, permission text or filter into the session first and then call iniciar(), because
 * start-up is what reads them. Expected message boxes get their answer queued in answers before
 * the action that raises them, and the tests then count what was shown. Extra users and rows are
 * written straight to the database, also before the step that reads them.
 */
#include "MaestroFixture.h"

#include "appserver/SqlBackend.h"

#include "controls/Colors.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "support/ui/ReasonAnswers.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace orv;
using namespace orv::forms;
using namespace orv::forms::testing;
using controls::NavigateBtn;

namespace {

// Reads the background from the palette, so that a panel can be compared with one of the named
// system colours.
QColor fondo(const QWidget* w)
{
    return w->palette().color(QPalette::Window);
}

TEST_F(MaestroTest, LayoutCarriesTheNamedComponents)
{
    // Built directly, without iniciar(): what is checked here must hold from construction, before
    // any user, connection or company is known.
    PantallaPrueba f;
    for (const char* nombre :
         {"ImgOrvane",   "SpdBttnCorreo",   "SpeedButton2",  "SpeedButton4",   "spbReporte",
          "spbPreview",  "QNvgdrFrm",       "DBQbe1",        "SpeedButton1",   "SpdBttnGraph",
          "NotasOrvane", "SpdBttnReportes", "SpBAyuda",      "SpExportaExcel", "spAccessExport",
          "cmbEmpresa",  "TBtnFiltro",      "SpFiltroFecha", "PnlFecFilt",     "DBGFrm",
          "ScBFrm",      "pnlAuditor",      "PnlStatus",     "Panel4",         "PD",
          "pnlEmpresa",  "pnlUsuario",      "pnlPrograma",   "pnlMotor",       "MMnFrm"})
        EXPECT_NE(f.findChild<QWidget*>(nombre), nullptr) << nombre;
    // These are not widgets, so they are looked up as plain objects.
    for (const char* nombre : {"dtsFrm", "DCOMCnction", "CdsGnEmpre", "DtsGnEmpre", "CdsTemporal",
                               "CdsGnUempr", "CdsTmpExpExcel"})
        EXPECT_NE(f.findChild<QObject*>(nombre), nullptr) << nombre;

    // The first row of tool buttons, left to right, with its hints.
    const std::pair<const char*, const char*> fila[] = {{"SpdBttnCorreo", "Correo Electrónico"},
                                                        {"SpeedButton2", "Copiar Registro"},
                                                        {"SpeedButton4", "Pegar Registro"},
                                                        {"spbReporte", "Imprimir Reporte"},
                                                        {"spbPreview", "Presentación Preliminar"},
                                                        {"QNvgdrFrm", ""},
                                                        {"DBQbe1", "Query By Example"},
                                                        {"SpeedButton1", "Forma / Tabla"},
                                                        {"SpdBttnGraph", "Cubo / Gráficas"},
                                                        {"NotasOrvane", ""},
                                                        {"SpdBttnReportes", "Reportes Dinámicos"},
                                                        {"SpBAyuda", "Combinación con Word"},
                                                        {"SpExportaExcel", "Exportar Excel"},
                                                        {"spAccessExport", "Exportar MS Access"}};
    // The positions compared below are only meaningful once the layout has run, which needs a size
    // and a shown window.
    f.resize(866, 554);
    f.show();
    // Starts below zero so that a first button standing at 0 still passes; from then on each
    // button must lie strictly to the right of the one before.
    int x = -1;
    for (const auto& [nombre, hint] : fila) {
        auto* w = f.findChild<QWidget*>(nombre);
        EXPECT_GT(w->x(), x) << nombre;
        x = w->x();
        // A button whose command is not built yet says so after its hint.
        if (*hint) {
            EXPECT_TRUE(w->toolTip().startsWith(QString::fromUtf8(hint)))
                << nombre << " " << w->toolTip().toStdString();
        }
    }
    EXPECT_EQ(f.DBQbe1->size(), QSize(28, 28));
    EXPECT_EQ(f.cmbEmpresa->width(), 400);
    EXPECT_EQ(f.PnlLogo->width(), 185);
    EXPECT_FALSE(f.PnlFecFilt->isVisible());
    EXPECT_TRUE(f.ScBFrm->isVisible());
    EXPECT_FALSE(f.DBGFrm->isVisible());
    EXPECT_EQ(f.DBGFrm->ColorFilaA(), 16514043);
    EXPECT_EQ(f.DBGFrm->ColorFoco(), 16744448);

    // "&Parámetros" stands just before "?"; the information item is the right-most one.
    const QList<QAction*> menus = f.MMnFrm->actions();
    const int parametros = menus.indexOf(f.MnuParametros->menuAction());
    ASSERT_GE(parametros, 0);
    EXPECT_EQ(menus.at(parametros + 1), f.MnuAyuda->menuAction());
    EXPECT_EQ(menus.last(), f.InfoBde);
    // The lookup disregards case and surrounding blanks: "mnuparametros " with its trailing space
    // still finds MnuParametros.
    EXPECT_EQ(f.componentesRunTime().ItemByName("mnuparametros "), f.MnuParametros);
    EXPECT_TRUE(f.componentesRunTime().ItemIs<QAction>("MnuIGnVexaf"));
    f.hide();
}

TEST_F(MaestroTest, StartUpOpensTheUsersCompanyEmpty)
{
    PantallaPrueba& f = iniciar();
    auto& s = session::session();
    EXPECT_EQ(f.cmbEmpresa->Codigos(), (QStringList{"1", "2"}));
    EXPECT_EQ(f.cmbEmpresa->currentCodigo(), QStringLiteral("1"));
    EXPECT_EQ(s.gSmCodEmpr, 1);
    EXPECT_EQ(s.gStEmprActual, QStringLiteral("1"));
    EXPECT_EQ(f.DBQbe1->FCodEmpr, QStringLiteral("1"));

    // The main dataset is open under the company, with a condition that is never true.
    ASSERT_TRUE(f.niveles->active());
    EXPECT_TRUE(f.niveles->isEmpty());
    EXPECT_EQ(
        f.niveles->commandText().trimmed(),
        QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 AND 1=0"));
    // Without an initial filter the kept base statement is the opening one, company clause and 1=0
    // included; InitialFilterWithARowShowsIt has the other case.
    EXPECT_EQ(TfrmFormaMaestro::sentenciaBase(), f.niveles->commandText());
    EXPECT_EQ(f.Panel4->text(), QStringLiteral("0"));
    // With no record there is nothing to edit, so the button is disabled although this user has
    // the right, and typing starts no edit either.
    EXPECT_FALSE(f.QNvgdrFrm->button(NavigateBtn::Edit)->isEnabled());
    EXPECT_FALSE(f.dtsFrm->autoEdit());

    EXPECT_EQ(f.pnlPrograma->text(), QStringLiteral("QBeNives"));
    EXPECT_TRUE(f.pnlUsuario->text().endsWith(QStringLiteral(":ADMIN")));
    EXPECT_EQ(f.pnlEmpresa->text(), QStringLiteral("ORVDEMO"));
    EXPECT_EQ(fondo(f.Panel4), controls::fromTColor(controls::colors::BtnFace));
    EXPECT_TRUE(f.InfoBde->text().startsWith(QStringLiteral("    Motor :")));
    EXPECT_TRUE(f.InfoBde->text().endsWith(QStringLiteral("     Protocolo: EMBEDDED")));
    EXPECT_EQ(f.gSmCantHilos, 1);
    EXPECT_EQ(f.gStSvrVersion, QStringLiteral("14.0.1"));
    EXPECT_EQ(f.DBQbe1->FormatoFecha, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(platform::Application::instance().title(), QStringLiteral("Niveles de prueba"));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroTest, CompanyZeroTakesInsertAwayUntilARealCompany)
{
    PantallaPrueba& f = iniciar();
    // The combo's texts and its list of codes are separate and matched by position, so an added
    // company has to go into both.
    f.cmbEmpresa->addItem("Todas las empresas");
    f.cmbEmpresa->Codigos() << "0";
    ASSERT_TRUE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));

    elegirEmpresa("0");
    EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    EXPECT_EQ(session::session().gSmCodEmpr, 0);
    // No company clause; the base statement has a WHERE, so the empty condition continues it.
    EXPECT_EQ(f.niveles->commandText().trimmed(),
              QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND 1=0"));

    // Choosing "0" again keeps the marker: a real company still brings Insert back.
    elegirEmpresa("0");
    // On this second choice Insert is already hidden. A form that worked out afresh whether to
    // restore it, by looking at the button, would conclude there is nothing to bring back, and the
    // next step would fail.
    EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    elegirEmpresa("2");
    EXPECT_TRUE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    EXPECT_EQ(session::session().gSmCodEmpr, 2);
    EXPECT_EQ(f.pnlEmpresa->text(), QStringLiteral("ORVIND"));
    // Not the user's own company: the status panels say so.
    EXPECT_EQ(fondo(f.Panel4), controls::fromTColor(controls::colors::InfoBk));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroTest, UserCompanyMissingSelectsTheFirst)
{
    // A user whose own company, the one his permission text carries, was taken from him.
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINPROPI", "C", 2, "1", "SSSSSSSSS", "clave-demo"),
        0);
    // Takes away the link to company 2 while the user's permission text still begins with 2, so
    // start-up looks for a code that the combo does not hold.
    appserver::openBackend(s_db->path())
        ->connect()
        ->exec("DELETE FROM GN_UEMPR WHERE COD_USUA = 'SINPROPI' AND COD_EMPR = 2", {});
    session::session().gStCodUsua = "SINPROPI";
    // The text is the own company, the type letter and nine flags: here company 2, type C and
    // every flag S.
    session::session().gStPermisos = "2CSSSSSSSSS";
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(f.cmbEmpresa->Codigos(), QStringList{"1"});
    EXPECT_EQ(f.cmbEmpresa->currentIndex(), 0);
    EXPECT_EQ(f.cmbEmpresa->currentCodigo(), QStringLiteral("1"));
    // The session must follow the company really selected, 1, and not the 2 of the permission
    // text, since statements are limited by it.
    EXPECT_EQ(session::session().gSmCodEmpr, 1);
    EXPECT_EQ(fondo(f.pnlUsuario), controls::fromTColor(controls::colors::InfoBk));
}

TEST_F(MaestroTest, QueryOnlyUserLosesEveryEditingButton)
{
    session::session().gStCodUsua = "CONSULTA";
    PantallaPrueba& f = iniciar();
    // Compared as a whole set, so a leftover button for saving or cancelling would fail the test
    // as well as one for editing.
    const controls::NavigateButtons soloConsulta{NavigateBtn::First, NavigateBtn::Prior,
                                                 NavigateBtn::Next, NavigateBtn::Last};
    EXPECT_EQ(f.QNvgdrFrm->visibleButtons(), soloConsulta);
    EXPECT_EQ(f.navGrados->visibleButtons(), soloConsulta);
    // Hidden buttons are not enough, because code or typing can reach a dataset without them; both
    // the main and the detail dataset must refuse changes themselves.
    EXPECT_TRUE(f.niveles->readOnly());
    EXPECT_TRUE(f.grados->readOnly());
    EXPECT_FALSE(f.dtsGrados->autoEdit());
    EXPECT_EQ(f.BtnNavigator, (QStringList{"nbFirst", "nbPrior", "nbNext", "nbLast"}));
    EXPECT_FALSE(f.MnuBorradoGrupo->menuAction()->isVisible());
    EXPECT_FALSE(f.MnuActualizacionGrupo->menuAction()->isVisible());
    EXPECT_TRUE(f.DBQbe1->isEnabled());
    EXPECT_TRUE(f.spbReporte->isEnabled());

    // Rows are there to look at; typing starts no edit.
    f.DBQbe1->Qquery(QString());
    ASSERT_FALSE(f.niveles->isEmpty());
    EXPECT_FALSE(f.dtsFrm->autoEdit());
    // Asks for the edit directly through the data source, the way a bound control would, and the
    // state must stay at Browse with no message.
    f.dtsFrm->edit();
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroTest, WithoutTheQueryRightNothingQueries)
{
    // The fourth flag is the query right, the one N among the first five; the entry points checked
    // below must all go with it.
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINCONS", "C", 1, "1,2", "SSSNSNNNN", "clave-demo"),
        0);
    session::session().gStCodUsua = "SINCONS";
    PantallaPrueba& f = iniciar();
    EXPECT_FALSE(f.DBQbe1->isEnabled());
    EXPECT_FALSE(f.QBE1->isEnabled());
    EXPECT_FALSE(f.TBtnFiltro->isEnabled());
    EXPECT_FALSE(f.SpFiltroFecha->isEnabled());
}

TEST_F(MaestroTest, EditRightRefusedSilently)
{
    // The first and third flags are N, which takes away editing and deleting, while the second,
    // inserting, stays S.
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINEDIC", "C", 1, "1,2", "NSNSSNNNN", "clave-demo"),
        0);
    session::session().gStCodUsua = "SINEDIC";
    PantallaPrueba& f = iniciar();
    EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Edit));
    EXPECT_TRUE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Delete));
    // The dataset cannot simply be read-only as it is for CONSULTA, because this user may still
    // insert; edits and deletes have to be refused one by one.
    EXPECT_FALSE(f.niveles->readOnly());
    f.DBQbe1->Qquery(QString());
    ASSERT_FALSE(f.niveles->isEmpty());
    EXPECT_FALSE(f.dtsFrm->autoEdit());

    // An edit or a delete that reaches the guards stops without a word.
    auto& app = platform::Application::instance();
    // guard() gives false when the call was cut short by an exception, and the silent kind puts no
    // box on screen, which the last check confirms.
    EXPECT_FALSE(app.guard([&] { f.niveles->edit(); }));
    EXPECT_FALSE(app.guard([&] { f.niveles->deleteRecord(); }));
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    // The refusal comes before the screen's own delete handling, whose counter is therefore
    // untouched.
    EXPECT_EQ(f.borradosPantalla, 0);
    // Shows that the guards block by kind of change: a new record can still be started. It is
    // cancelled so that the form does not close in the middle of an insert.
    f.niveles->append();
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Insert);
    f.niveles->cancel();
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroTest, DirectorKeepsEveryRightAndAuditorSeesTheAuditColumns)
{
    session::session().gStCodUsua = "DIRECTOR";
    session::session().gStPermisos = "1DSSSSSSSSS";
    {
        PantallaPrueba& f = iniciar();
        EXPECT_EQ(f.QNvgdrFrm->visibleButtons(),
                  controls::NavigateButtons::range(NavigateBtn::First, NavigateBtn::Cancel));
        EXPECT_TRUE(f.MnuBorradoGrupo->menuAction()->isVisible());
        EXPECT_EQ(f.DBGFrm->columns().count(), 0);
    }
    // Destroys the first form before the session changes user. The inner block above ends the life
    // of its reference, which would dangle from here on.
    pantalla.reset();
    session::session().gStCodUsua = "AUDITOR";
    // All nine flags are S and Insert still disappears: for type A the type's rules outweigh the
    // flags.
    session::session().gStPermisos = "1ASSSSSSSSS";
    PantallaPrueba& f = iniciar();
    EXPECT_TRUE(session::session().gBoAuditor);
    EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    // Stops the test if there are not three columns, since the next line reads the third by index.
    ASSERT_EQ(f.DBGFrm->columns().count(), 3);
    EXPECT_EQ(f.DBGFrm->columns().at(2).fieldName(), QStringLiteral("act_esta"));
    EXPECT_TRUE(f.DBQbe1->FAuditor);
}

TEST_F(MaestroTest, DeleteIsConfirmedOnce)
{
    // A level without grades, which the test removes again (the server keeps a level that
    // still has them).
    appserver::openBackend(s_db->path())
        ->connect()
        ->exec("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
               "COD_GRAE, NOM_GRAE) VALUES ('ADMIN', '2026-01-01 08:00:00', 'A', 2, 12, '-1', "
               "'-1')",
               {});
    PantallaPrueba& f = iniciar();
    // The added level belongs to company 2 and has '-1' as its grade, so it meets both the company
    // clause and the base condition of the screen's statement.
    elegirEmpresa("2");
    f.DBQbe1->Qquery(QString());
    // Counts the added row too, and must be taken before any attempt, because the later checks
    // compare against it.
    const int antes = f.niveles->recordCount();
    ASSERT_GT(antes, 0);
    // deleteRecord() acts on the current record, so the cursor has to stand on level 12; any other
    // level could still have grades and be kept by the server.
    ASSERT_TRUE(f.niveles->locate("COD_NIVE", 12));
    answers.answer("Eliminar Registro ?", platform::IDCANCEL, 1);
    // Cancelling ends in the silent exception, not in a normal return, so code following a delete
    // does not run as if the record were gone.
    EXPECT_THROW(f.niveles->deleteRecord(), EAbort);
    EXPECT_EQ(f.niveles->recordCount(), antes);
    EXPECT_EQ(f.borradosPantalla, 0);

    // Company 2 requires the reason of a delete: without one the record stays.
    answers.answer("Eliminar Registro ?", platform::IDOK, 1);
    testsupport::answerReason(answers, QStringLiteral("   "), 1);
    // Here the confirmation is accepted and the blank reason stops the delete. The screen's check
    // has run once by now, though nothing was removed.
    EXPECT_THROW(f.niveles->deleteRecord(), EAbort);
    EXPECT_EQ(f.niveles->recordCount(), antes);

    answers.answer("Eliminar Registro ?", platform::IDOK, 1);
    testsupport::answerReason(answers, QStringLiteral("Nivel creado por error"), 1);
    f.niveles->deleteRecord();
    // Three attempts give 2: the cancelled one never got to the screen's check, the one without a
    // reason did, and so did the last.
    EXPECT_EQ(f.borradosPantalla, 2) << "the screen's checks come before the reason";
    EXPECT_EQ(f.niveles->recordCount(), antes - 1);
    EXPECT_EQ(answers.count("Eliminar Registro ?"), 3);
    // The delete reached the server: the same query gives one row less.
    f.DBQbe1->Qquery(QString());
    EXPECT_EQ(f.niveles->recordCount(), antes - 1);
}

TEST_F(MaestroTest, InitialFilterWithoutRowAppendsTheRecord)
{
    session::session().gStFiltroInicial = "AND COD_NIVE = 3";
    PantallaPrueba& f = iniciar();
    // The filter takes the place of 1=0 and follows the company clause, so it narrows the user's
    // company and cannot reach beyond it.
    EXPECT_EQ(f.niveles->commandText().trimmed(),
              QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')\n AND COD_EMPR = 1  "
                             "AND COD_NIVE = 3"));
    ASSERT_EQ(f.niveles->state(), data::DataSetState::Insert);
    // The new record takes its value from the filter: COD_NIVE = 3 finds no row, so the user
    // starts on a record with level 3 already filled in.
    EXPECT_EQ(f.niveles->fieldByName("COD_NIVE")->asInteger(), 3);
    // The filter is used up by the start-up; left pending, it could be applied again by a later
    // query.
    EXPECT_FALSE(f.filtroInicialPendiente());
    f.niveles->cancel();
}

TEST_F(MaestroTest, InitialFilterWithARowShowsIt)
{
    // Written in lower case on purpose: the leading "and" and the field name must be recognised
    // whatever their case.
    session::session().gStFiltroInicial = "and cod_nive = 2";
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    ASSERT_EQ(f.niveles->recordCount(), 1);
    EXPECT_EQ(f.niveles->fieldByName("COD_NIVE")->asInteger(), 2);
    EXPECT_EQ(f.Panel4->text(), QStringLiteral("1"));
    // Contrast with the empty start-up, where this is off: one row is loaded and the user may edit
    // it.
    EXPECT_TRUE(f.dtsFrm->autoEdit());
    // The base statement kept for the filter bar is the one before the filter.
    EXPECT_EQ(TfrmFormaMaestro::sentenciaBase().trimmed(),
              QStringLiteral("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1')"));
}

TEST_F(MaestroTest, InitialFilterNamingNoFieldIsIgnored)
{
    // COD_EMPL is not a field of the screen's dataset, so the filter is dropped and the usual
    // opening without rows takes over; neither an error nor a new record may result.
    session::session().gStFiltroInicial = "AND COD_EMPL = 3";
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    EXPECT_TRUE(f.niveles->commandText().trimmed().endsWith(QStringLiteral("AND 1=0")));
}

TEST_F(MaestroTest, InitialFilterOfAUserWhoMayNotQueryIsIgnored)
{
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINCONS", "C", 1, "1,2", "SSSNSNNNN", "clave-demo"),
        0);
    session::session().gStCodUsua = "SINCONS";
    session::session().gStFiltroInicial = "AND COD_NIVE = 2";
    PantallaPrueba& f = iniciar();
    // The filter must be discarded, not just held back, or it would still be waiting to run after
    // start-up.
    EXPECT_FALSE(f.filtroInicialPendiente());
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    EXPECT_TRUE(f.niveles->active());
    // Level 2 has a row in company 1, as the previous filter test shows, so an empty dataset
    // proves that the filter did not run.
    EXPECT_TRUE(f.niveles->isEmpty());
    EXPECT_TRUE(f.niveles->commandText().trimmed().endsWith(QStringLiteral("AND 1=0")));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroTest, StartUpFailures)
{
    // X is none of the type letters the other tests use (C, D and A), and start-up has to stop at
    // it.
    session::session().gStPermisos = "3X";
    try {
        iniciar();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Tipo de Usuario Invalido"));
    }
    // The type is checked before connecting. The form is reached through the fixture because
    // iniciar() threw and returned no reference.
    EXPECT_FALSE(pantalla->DCOMCnction->connected());

    // A valid text is put back first; otherwise the second start would fail on the user type again
    // and never get to the wrong password.
    session::session().gStPermisos = "1CSSSSSSSSS";
    session::session().gStClave = "otra";
    try {
        iniciar();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // Only the start is compared, as the rest of the message carries the reason for the
        // failure.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Error al iniciar sesión: ")))
            << e.what();
    }
}

TEST_F(MaestroTest, NoUserStopsBeforeAnythingReachesTheServer)
{
    session::session().gStCodUsua.clear();
    const QString aviso = QStringLiteral("Orvane\rNo Existe Usuario de Conexión a Orvane!!");
    answers.answer(aviso, platform::mrOk, 1);
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(answers.count(aviso), 1);
    // The application is only marked as terminated: iniciar() still returns, so the form can be
    // inspected afterwards.
    EXPECT_TRUE(platform::Application::instance().terminated());
    EXPECT_FALSE(f.DCOMCnction->connected());
    EXPECT_EQ(f.cmbEmpresa->count(), 0);
}

TEST_F(MaestroTest, ServerRefusalEndsTheStartUp)
{
    auto backend = appserver::openBackend(s_db->path());
    auto c = backend->connect();
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "BLOQUEO", "C", 1, "1", "SSSSSSSSS", "clave-demo"), 0);
    // Blocked only after being created with full rights, so the refusal can come from nothing but
    // this mark.
    c->exec("UPDATE GN_USUAR SET BLO_USUA = 'S' WHERE COD_USUA = 'BLOQUEO'", {});
    session::session().gStCodUsua = "BLOQUEO";
    const QString rechazo = QStringLiteral("Orvane\rEl usuario BLOQUEO está bloqueado.");
    answers.answer(rechazo, platform::IDOK, 1);
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(answers.count(rechazo), 1);
    EXPECT_EQ(answers.shown().first().caption, f.windowTitle());
    EXPECT_TRUE(platform::Application::instance().terminated());
    // The refusal must cut the start-up before companies are loaded or the main dataset is opened.
    EXPECT_EQ(f.cmbEmpresa->count(), 0);
    EXPECT_FALSE(f.niveles->active());
}

// A user whose companies were all taken away: told so, and left without a first query.
TEST_F(MaestroTest, UserWithoutCompaniesIsToldSo)
{
    auto backend = appserver::openBackend(s_db->path());
    auto c = backend->connect();
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SINEMPR", "C", 1, "1", "SSSSSSSSS", "clave-demo"), 0);
    // Removes even the company given at creation; the user himself stays valid, so login succeeds
    // and the trouble shows only when his companies are read.
    c->exec("DELETE FROM GN_UEMPR WHERE COD_USUA = 'SINEMPR'", {});
    session::session().gStCodUsua = "SINEMPR";
    const QString aviso = QStringLiteral(
        "El Usuario \"SINEMPR\" no tiene permisos para la(s) empresa(s) del sistema.");
    answers.answer(aviso, platform::IDOK, 1);
    PantallaPrueba& f = iniciar();
    EXPECT_EQ(answers.count(aviso), 1);
    EXPECT_EQ(f.cmbEmpresa->count(), 0);
    // With no company there is no value for the company clause, so the main dataset stays closed
    // instead of opening empty.
    EXPECT_FALSE(f.niveles->active());
}

TEST_F(MaestroTest, RemoteFunctionsThroughTheFormsConnection)
{
    PantallaPrueba& f = iniciar();
    QVariant salida;
    QString error;
    // The call returns 0 on success, puts its results in a list in salida and leaves the error
    // text empty.
    EXPECT_EQ(f.ExecRemoteFunction("FechaServidor", QVariant(), salida, error), 0);
    EXPECT_TRUE(error.isEmpty());
    ASSERT_EQ(salida.toList().size(), 1);
    EXPECT_TRUE(salida.toList().first().toDateTime().isValid());

    EXPECT_EQ(f.ExecRemoteFunction("ExisteRegistro", QVariantList{"BE_NIVES", "COD_NIVE", 1},
                                   salida, error),
              0);
    EXPECT_EQ(salida.toList(), QVariantList{true});

    // The server's refusal comes back as its own text, with no result values.
    EXPECT_EQ(f.ExecRemoteFunction("NoExiste", QVariantList{1}, salida, error), 1);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(salida, QVariant(QVariantList()));

    // The same call over the connection's application-server object.
    EXPECT_EQ(TFrmCliAncestro::ExecRemoteFunctionTS(f.DCOMCnction->appServer(), "ExisteRegistro",
                                                    QVariantList{"BE_NIVES", "COD_NIVE", 99},
                                                    salida, error),
              0);
    EXPECT_EQ(salida.toList(), QVariantList{false});
}

TEST(ExecRemoteFunctionTest, LocalFailureExplainsTheCall)
{
    data::PDCOMConnection sinServidor;
    sinServidor.setObjectName("DCOMCnction");
    sinServidor.setServerName(data::PDCOMConnection::kServerProgId);
    sinServidor.setComputerName("127.0.0.1:1");
    // Both outputs start with leftovers, 5 and "previo", to prove that a failed call overwrites
    // them and does not leave stale values for the caller.
    QVariant salida = 5;
    QString error = "previo";
    EXPECT_EQ(
        TFrmCliAncestro::ExecRemoteFunctionTS(&sinServidor, "Fn'x", QVariant(), salida, error), 1);
    // The quote within the function name is doubled, as in a quoted literal: Fn'x appears as
    // 'Fn''x'.
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error al llamar la función remota 'Fn''x'\r\n"
                                                "Error: PDCOM DCOMCnction.")))
        << error.toStdString();
    // No server answered, so the result is an invalid value, unlike the empty list that comes with
    // a server's refusal; the return is 1 in both cases.
    EXPECT_FALSE(salida.isValid());
}

} // namespace
