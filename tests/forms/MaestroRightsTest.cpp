// Every action of the master form, walked for the rights texts of the permission examples: what
// a right forbids is off (or hidden) on every path, its hint names the right, and firing it
// anyway (a click, a trigger, a shortcut) runs nothing.
#include "MaestroFixture.h"

#include "controls/TOrvaneDBgrid.h"
#include "forms/ControlesMaestro.h"
#include "platform/Application.h"
#include "platform/MessageService.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

using namespace orv;
using namespace orv::forms;
using namespace orv::forms::testing;
using controls::NavigateBtn;
using session::Right;

namespace {

struct CasoDerechos
{
    const char* nombre;
    const char* usuario;
    const char* tipo;
    const char* derechos; // the nine flags the server keeps for the user
    // The effective rights 1-9 after the type's rules: 'S' or 'N'.
    const char* efectivos;
};

class RecorridoDerechos : public MaestroTest, public ::testing::WithParamInterface<CasoDerechos>
{};

// The controls each right takes away, by object name.
const std::pair<const char*, Right> kControles[] = {
    {"DBQbe1", Right::Query},
    {"QBE1", Right::Query},
    {"TBtnFiltro", Right::Query},
    {"SpFiltroFecha", Right::Query},
    {"spbReporte", Right::Print},
    {"spbPreview", Right::Print},
    {"MnuIPresentacion", Right::Print},
    {"MnuIImprimir", Right::Print},
    {"MnuIGenerarReportes", Right::Print},
    {"SpdBttnGraph", Right::Print},
    {"SpdBttnReportes", Right::Print},
    {"SpExportaExcel", Right::Print},
    {"spAccessExport", Right::Print},
    {"MnuIExportarExcel", Right::Print},
    {"MnuIExportarAccess", Right::Print},
    {"MnuITexto", Right::Print},
    {"MnuIXml", Right::Print},
    {"SpBAyuda", Right::Print},
    {"SpeedButton4", Right::Insert},
    {"MnuIPegar", Right::Insert},
    {"MnuIActualizaLogRegistro", Right::GroupUpdateRecordLog},
    {"MnuIActualizaLogGeneral", Right::GroupUpdateGeneralLog},
    {"MnuIBorradoLogRegistro", Right::GroupDeleteRecordLog},
    {"MnuIBorradoLogGeneral", Right::GroupDeleteGeneralLog},
};

const std::pair<NavigateBtn, Right> kNavegador[] = {
    {NavigateBtn::First, Right::Query},   {NavigateBtn::Prior, Right::Query},
    {NavigateBtn::Next, Right::Query},    {NavigateBtn::Last, Right::Query},
    {NavigateBtn::Insert, Right::Insert}, {NavigateBtn::Delete, Right::Delete},
    {NavigateBtn::Edit, Right::Edit}};

QObject* buscar(TfrmFormaMaestro& f, const QString& nombre)
{
    if (QObject* o = f.findChild<QObject*>(nombre))
        return o;
    return f.MnuParametros->findChild<QObject*>(nombre);
}

TEST_P(RecorridoDerechos, NoPathRunsWhatARightForbids)
{
    const CasoDerechos& c = GetParam();
    if (QString(c.usuario) != "ADMIN" && QString(c.usuario) != "AUDITOR") {
        ASSERT_EQ(appserver::commandUser(s_db->path(), c.usuario, c.tipo, 1, "1,2", c.derechos,
                                         "clave-demo"),
                  0);
    }
    auto& s = session::session();
    s.gStCodUsua = c.usuario;
    s.gStPermisos = QStringLiteral("1") + c.tipo + c.derechos;
    PantallaPrueba& f = iniciar();
    elegirEmpresa("2");
    // Rows to act on: those the user may query, or, when the server answers him none, a level
    // he adds himself.
    if (c.efectivos[int(Right::Query)] == 'S') {
        f.DBQbe1->Qquery(QString());
    } else {
        f.niveles->append();
        const std::pair<const char*, QVariant> nivel[] = {
            {"ACT_USUA", QString(c.usuario)},
            {"ACT_HORA", QDateTime::currentDateTime()},
            {"ACT_ESTA", QStringLiteral("A")},
            {"COD_EMPR", 2},
            {"COD_NIVE", 11},
            {"COD_GRAE", QStringLiteral("-1")},
            {"NOM_GRAE", QStringLiteral("-1")}};
        for (const auto& [campo, valor] : nivel)
            f.niveles->fieldByName(QString::fromLatin1(campo))->setValue(valor);
        f.niveles->post();
    }
    ASSERT_FALSE(f.niveles->isEmpty());
    const QString sentencia = f.niveles->commandText();
    const int filas = f.niveles->recordCount();
    auto rehusado = [&](Right r) { return c.efectivos[int(r)] == 'N'; };

    int prohibidos = 0;
    for (const auto& [nombre, derecho] : kControles) {
        QObject* o = buscar(f, QString::fromLatin1(nombre));
        ASSERT_NE(o, nullptr) << nombre;
        const QString detalle = QString::fromLatin1(nombre) + " / " + c.nombre;
        auto* a = qobject_cast<QAction*>(o);
        auto* w = qobject_cast<QWidget*>(o);
        auto activo = [&] { return a ? a->isEnabled() : w->isEnabled(); };
        const QString hint = a ? a->toolTip() : w->toolTip();
        if (!rehusado(derecho)) {
            EXPECT_TRUE(activo() || hint.contains(textoNoDisponible())) << detalle.toStdString();
            continue;
        }
        ++prohibidos;
        EXPECT_FALSE(activo()) << detalle.toStdString();
        EXPECT_TRUE(hint.contains(maestro::hintSinDerecho(QString(), derecho)))
            << detalle.toStdString() << " " << hint.toStdString();
        // Fired anyway, as a shortcut or a script would.
        if (a) {
            a->trigger();
            if (QMenu* m = qobject_cast<QMenu*>(a->parent()))
                emit m->aboutToShow(); // the export menu re-reads its buttons when it opens
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            b->click();
        }
        EXPECT_FALSE(activo()) << detalle.toStdString();
    }
    for (const auto& [boton, derecho] : kNavegador) {
        QToolButton* b = f.QNvgdrFrm->button(boton);
        if (!rehusado(derecho)) {
            EXPECT_TRUE(f.QNvgdrFrm->visibleButtons().contains(boton));
            continue;
        }
        ++prohibidos;
        EXPECT_FALSE(f.QNvgdrFrm->visibleButtons().contains(boton));
        if (boton == NavigateBtn::Insert || boton == NavigateBtn::Delete ||
            boton == NavigateBtn::Edit)
            b->click(); // a hidden button reached anyway: the dataset's guards refuse it
    }
    // The grid's own paths to an insert: the Down key past the last row.
    if (rehusado(Right::Insert)) {
        f.niveles->last();
        QKeyEvent abajo(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        EXPECT_TRUE(f.DBGFrm->onKeyDown()(*f.DBGFrm, abajo));
    }

    // Nothing ran: no dialog or box, no record changed or added, no other query.
    EXPECT_TRUE(answers.shown().isEmpty()) << answers.shownTexts().join('\n').toStdString();
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    EXPECT_EQ(f.niveles->recordCount(), filas);
    EXPECT_EQ(f.niveles->commandText(), sentencia);
    EXPECT_EQ(f.borradosPantalla, 0);
    if (rehusado(Right::Print)) {
        EXPECT_EQ(f.reportes, 0);
        // The saved merges write their data file too: their whole entry is off.
        ASSERT_NE(f.MnuWord, nullptr);
        EXPECT_FALSE(f.MnuWord->menuAction()->isEnabled());
    }
    if (QString(c.efectivos) == "SSSSSSSSS")
        EXPECT_EQ(prohibidos, 0);
    else
        EXPECT_GT(prohibidos, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Maestro, RecorridoDerechos,
    ::testing::Values(CasoDerechos{"TodosLosDerechos", "ADMIN", "C", "SSSSSSSSS", "SSSSSSSSS"},
                      CasoDerechos{"SinConsulta", "SINCONS", "C", "SSSNSSSSS", "NSSNNSSSS"},
                      CasoDerechos{"SinInsercion", "SININS2", "C", "SNSSSSSSS", "SNSSSSSSS"},
                      CasoDerechos{"SinImpresion", "SINIMPR", "C", "SSSSNSSSS", "SSSSNSSSS"},
                      CasoDerechos{"SinEdicionNiBorrado", "SINEDBO", "C", "NSNSSNNNN", "NSNSSNNNN"},
                      CasoDerechos{"DirectorConLogsParciales", "DIRPARC", "D", "NNNNNNSNS",
                                   "SSSSSNSNS"},
                      CasoDerechos{"Auditor", "AUDITOR", "A", "SSSSSSSSS", "NNNSSNNNN"}),
    [](const auto& info) { return std::string(info.param.nombre); });

} // namespace
