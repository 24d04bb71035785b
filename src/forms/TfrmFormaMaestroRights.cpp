// The session's rights applied to the master form's controls.
#include "forms/TfrmFormaMaestro.h"

#include "controls/TQNavegador.h"
#include "data/DataSource.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>

namespace orv::forms {

using controls::NavigateBtn;
using controls::NavigateButtons;
using session::Right;

namespace {

// Tests the button indices in enum order, so the names come out in that order however the set was
// put together.
QStringList nombresBotones(NavigateButtons visibles)
{
    QStringList l;
    for (int i = 0; i < controls::NavigateBtnCount; ++i)
        if (visibles.contains(NavigateBtn(i)))
            l << controls::TQNavegador::buttonObjectName(NavigateBtn(i));
    return l;
}

// Takes the set by value and returns the reduced copy, so a caller must assign the result for
// anything to change.
NavigateButtons sin(NavigateButtons b, std::initializer_list<NavigateBtn> quitar)
{
    for (NavigateBtn x : quitar)
        b = b.without(x);
    return b;
}

} // namespace

// Starts from the buttons the navigator shows now and only takes away, so a button hidden earlier
// stays hidden whatever the rights say. Only the exact text "N" denies; an empty or different flag
// leaves the button alone. The flags must already have been filled by aplicarDerechos.
void TfrmFormaMaestro::aplicarDerechosNavegador(controls::TQNavegador* nav)
{
    Derechos& d = derechos();
    const auto N = QStringLiteral("N");
    NavigateButtons b = nav->visibleButtons();
    if (d.consulta == N)
        b = sin(b, {NavigateBtn::First, NavigateBtn::Prior, NavigateBtn::Next, NavigateBtn::Last});
    if (d.edicion == N) {
        // Hiding the button is not enough: with auto-edit on, the data source can start an edit
        // without it.
        if (nav->dataSource())
            nav->dataSource()->setAutoEdit(false);
        b = b.without(NavigateBtn::Edit);
    }
    if (d.insercion == N)
        b = b.without(NavigateBtn::Insert);
    if (d.borrado == N)
        b = b.without(NavigateBtn::Delete);
    // Post and Cancel go only when no kind of change is left. With edit and delete at "N" but
    // insert allowed, they stay, because a new record still has to be saved or dropped.
    if (d.edicion == N && d.insercion == N && d.borrado == N) {
        b = sin(b, {NavigateBtn::Post, NavigateBtn::Cancel});
        if (nav->dataSource() && nav->dataSource()->dataSet())
            nav->dataSource()->dataSet()->setReadOnly(true);
    }
    nav->setVisibleButtons(b);
}

void TfrmFormaMaestro::aplicarDerechos()
{
    const session::RightsFlags& r = session::session().rights;
    Derechos& d = derechos();
    // Back to the defaults first, so that flags from an earlier call do not survive when the
    // session has no rights applied.
    d = Derechos{};
    if (r.applied) {
        d.edicion = r.flag(Right::Edit);
        d.insercion = r.flag(Right::Insert);
        d.borrado = r.flag(Right::Delete);
        d.consulta = r.flag(Right::Query);
        d.impresion = r.flag(Right::Print);
    }
    const auto N = QStringLiteral("N");
    // Without the query right there is nothing to browse, edit or print.
    if (d.consulta == N) {
        // Has to come before the print test below: a user with the print right but no query right
        // gets "N" here and so loses the print buttons too.
        d.edicion = N;
        d.impresion = N;
        DBQbe1->setEnabled(false);
        // The "QBE" menu item and the filter bar query the same data.
        QBE1->setEnabled(false);
        TBtnFiltro->setEnabled(false);
        SpFiltroFecha->setEnabled(false);
    }
    if (d.impresion == N) {
        for (QToolButton* b : {spbReporte, spbPreview, SpdBttnGraph, SpdBttnReportes,
                               SpExportaExcel, spAccessExport})
            b->setEnabled(false);
        MnuIPresentacion->setEnabled(false);
        MnuIImprimir->setEnabled(false);
    }

    sincronizarHerramientas();

    // Outside the try block, unlike the panel's navigators: a failure on the form's own navigator
    // reaches the caller.
    aplicarDerechosNavegador(QNvgdrFrm);
    // Every navigator of the record panel gets the same treatment; a navigator that cannot be
    // adjusted must not stop the start-up.
    for (auto* nav : ScBFrm->findChildren<controls::TQNavegador*>()) {
        // findChildren also returns derived classes; only navigators of exactly this class are
        // adjusted.
        if (nav->metaObject() != &controls::TQNavegador::staticMetaObject)
            continue;
        try {
            aplicarDerechosNavegador(nav);
        } catch (...) {
        }
    }

    // The submenu shows when at least one of its two entries does, so it never opens empty. These
    // rights are asked of the session directly, not of the flags copied above.
    MnuBorradoGrupo->menuAction()->setVisible(r.granted(Right::GroupDeleteRecordLog) ||
                                              r.granted(Right::GroupDeleteGeneralLog));
    MnuIBorradoLogRegistro->setVisible(r.granted(Right::GroupDeleteRecordLog));
    MnuIBorradoLogGeneral->setVisible(r.granted(Right::GroupDeleteGeneralLog));
    MnuActualizacionGrupo->menuAction()->setVisible(r.granted(Right::GroupUpdateRecordLog) ||
                                                    r.granted(Right::GroupUpdateGeneralLog));
    MnuIActualizaLogRegistro->setVisible(r.granted(Right::GroupUpdateRecordLog));
    MnuIActualizaLogGeneral->setVisible(r.granted(Right::GroupUpdateGeneralLog));

    // Read after the navigator was trimmed, so the list names only the buttons that are left.
    BtnNavigator = nombresBotones(QNvgdrFrm->visibleButtons());
    aplicarDerechosAcciones();
}

} // namespace orv::forms
