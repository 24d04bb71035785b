// The master form's word-processor mail merge: the tool button "Combinación con Word" and the
// entries of the tools menu's "Combinacion con &Word" run the merge library on the rows shown.

#include "forms/TfrmFormaMaestro.h"

#include "platform/Application.h"
#include "reports/merge/MergeOperations.h"

#include <QToolButton>

namespace orv::forms {

namespace {

reports::merge::ContextoCombinacion contexto(TfrmFormaMaestro* form)
{
    return {form, form->DCOMCnction, form->mainDataset(), form->objectName()};
}

} // namespace

void TfrmFormaMaestro::conectarCombinacionWord()
{
    // "Combinacion con &Word" under "Herramientas" lists the saved merges again after a change.
    onCombinacionesCambiadas = [this] { construirListaWord(); };
    connect(SpBAyuda, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { SpBAyudaClick(); }); });
}

void TfrmFormaMaestro::SpBAyudaClick()
{
    if (reports::merge::crearCombinacion(contexto(this)) && onCombinacionesCambiadas)
        onCombinacionesCambiadas();
}

void TfrmFormaMaestro::CombinacionWordEliminarClick()
{
    if (reports::merge::eliminarCombinaciones(contexto(this)) && onCombinacionesCambiadas)
        onCombinacionesCambiadas();
}

void TfrmFormaMaestro::CombinacionWordEditarClick()
{
    if (reports::merge::editarCombinaciones(contexto(this)) && onCombinacionesCambiadas)
        onCombinacionesCambiadas();
}

void TfrmFormaMaestro::CombinacionWordEjecutar(int numero)
{
    reports::merge::ejecutarCombinacion(contexto(this), numero);
}

} // namespace orv::forms
