/*
 * Creates, edits, deletes and opens a program's saved graphs, each operation being one exported
 * function that runs its dialogs modally and returns when they close. Each one checks the
 * connection first, then reads or writes through a GraphStore built for that call, so the database
 * holds the graphs between calls. What the process itself remembers is the last user name, which
 * generating a graph sets and the other operations pass to their store. Cancelling a dialog leaves
 * the saved graphs untouched.
 */
#include "suite/QOprGrafica.h"

#include "data/Dataset.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "suite/grafica/GraphForms.h"
#include "suite/grafica/GraphStore.h"

#include <QMutex>

// C linkage keeps the function names unmangled, so they can be resolved by plain name, and default
// visibility keeps them exported.
#define ORV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace orv::suite::grafica;
namespace platform = orv::platform;

QWidget* ownerOf(WId application)
{
    if (QWidget* w = application ? QWidget::find(application) : nullptr)
        return w->window();
    return platform::Application::instance().dialogParent();
}

// The user of the process's session, as the last FGenerarGrafica named it: edits stamp it
// (the other operations are not given the user).
QString& lastUser()
{
    // Stays empty until FGenerarGrafica receives a non-empty user.
    static QString user;
    return user;
}

// The program's saved graphs; none: says so (the list dialog then has nothing to offer).
QList<SavedGraph> savedOrSay(const GraphStore& store, const QString& title)
{
    QList<SavedGraph> graphs = store.list();
    if (graphs.isEmpty())
        platform::MessageService::messageBox(
            QStringLiteral("No hay gráficas guardadas para este programa."), title,
            platform::MB_OK | platform::MB_ICONINFORMATION);
    return graphs;
}

// Called first in each operation, before a store is built or a dialog appears.
void requireConnection(orv::data::PDCOMConnection* cn)
{
    if (!cn)
        throw orv::EInvalidOperation(
            QStringLiteral("No hay conexión con el servidor de aplicaciones"));
}

} // namespace

ORV_EXPORT void FGenerarGrafica(WId application, orv::data::PDCOMConnection* remoteServer,
                                orv::data::Dataset* master, const QString& program,
                                const QString& user)
{
    requireConnection(remoteServer);
    // An empty name leaves the one remembered earlier in place.
    if (!user.isEmpty())
        lastUser() = user;
    // A null dataset is treated like one without usable fields: both end in the warning below.
    const QList<GraphField> fields = master ? graphFieldsOf(*master) : QList<GraphField>();
    if (fields.isEmpty()) {
        platform::MessageService::messageBox(
            QStringLiteral("La pantalla no tiene campos para graficar."), QStringLiteral("Gráfica"),
            platform::MB_OK | platform::MB_ICONWARNING);
        return;
    }
    TFrmGrafica form(fields, master, ownerOf(application));
    if (platform::MessageService::execModal(form) != QDialog::Accepted)
        return;
    // Reached only after the dialog was accepted, so a cancelled graph never gets to the store.
    GraphStore(remoteServer, program, user).add(form.definition());
}

ORV_EXPORT void FEditarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                       const QString& program)
{
    requireConnection(remoteServer);
    const GraphStore store(remoteServer, program, lastUser());
    TFrmListaGraficas choose(savedOrSay(store, QStringLiteral("Editar Gráficas")), false,
                             QStringLiteral("Editar Gráficas"), QStringLiteral("&Editar"),
                             ownerOf(application));
    // savedOrSay has already told the user that there are no graphs, so this returns without a
    // second message.
    if (choose.isEmpty())
        return;
    if (platform::MessageService::execModal(choose) != QDialog::Accepted ||
        choose.chosen().isEmpty())
        return;
    const int number = choose.chosen().first();
    // The graph is read again by number because it may have been deleted while the list was open;
    // in that case the edit stops with an error instead of updating a missing row.
    const std::optional<SavedGraph> saved = store.find(number);
    if (!saved)
        throw orv::EDatabaseError(QStringLiteral("La gráfica %1 ya no existe").arg(number));
    // The field choices come from the saved definition and no dataset is passed, so a graph can be
    // edited without the screen's data.
    TFrmGrafica form(saved->definition.fields, nullptr, ownerOf(application));
    form.setDefinition(saved->definition);
    if (platform::MessageService::execModal(form) != QDialog::Accepted)
        return;
    store.update(number, form.definition());
}

ORV_EXPORT void FEliminarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                         const QString& program)
{
    requireConnection(remoteServer);
    const GraphStore store(remoteServer, program, lastUser());
    TFrmListaGraficas choose(savedOrSay(store, QStringLiteral("Eliminar Gráficas")), true,
                             QStringLiteral("Eliminar Gráficas"), QStringLiteral("&Eliminar"),
                             ownerOf(application));
    if (choose.isEmpty())
        return;
    if (platform::MessageService::execModal(choose) != QDialog::Accepted)
        return;
    const QList<int> numbers = choose.chosen();
    if (numbers.isEmpty())
        return;
    // The wording depends on the count: one graph gets the singular question, three get "las 3
    // gráficas seleccionadas". Nothing is removed unless the answer is yes.
    const QString question =
        numbers.size() == 1
            ? QStringLiteral("¿Desea eliminar la gráfica seleccionada?")
            : QStringLiteral("¿Desea eliminar las %1 gráficas seleccionadas?").arg(numbers.size());
    if (platform::MessageService::messageBox(question, QStringLiteral("Eliminar Gráficas"),
                                             platform::MB_YESNO | platform::MB_ICONQUESTION) !=
        platform::IDYES)
        return;
    store.remove(numbers);
}

ORV_EXPORT void FAbrirGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                      qint16 number, const QString& program,
                                      orv::data::Dataset* master)
{
    requireConnection(remoteServer);
    // The checks run in order: the graph exists, its definition is complete, and there is a
    // dataset to draw from. Each failure raises its own error before a window is created.
    const std::optional<SavedGraph> saved =
        GraphStore(remoteServer, program, lastUser()).find(number);
    if (!saved)
        throw orv::EDatabaseError(QStringLiteral("La gráfica %1 no existe").arg(number));
    // fromJson accepts missing names and fields, so problem() is what stops a definition without a
    // name, a category or a needed value field.
    if (!saved->definition.problem().isEmpty())
        throw orv::EConvertError(QStringLiteral("La definición de la gráfica no es válida"));
    if (!master)
        throw orv::EInvalidOperation(QStringLiteral("La pantalla no tiene datos para graficar"));
    // The points are computed once, before the window is shown, so the view receives the totals of
    // the rows as they are at this moment.
    TFrmVerGrafica view(saved->definition, summarize(*master, saved->definition),
                        ownerOf(application));
    platform::MessageService::execModal(view);
}
