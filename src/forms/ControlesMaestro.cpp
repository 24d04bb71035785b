/*
 * Finds the buttons and actions that nothing answers and turns them off with a hint. The answer
 * comes from Qt's live signal connections, so desactivarSinManejador must run after the form has
 * connected its commands and set its menus; a later connection does not enable a control again.
 */
#include "forms/ControlesMaestro.h"

#include <QMenu>
#include <QMetaMethod>

namespace orv::forms {

bool BotonMaestro::tieneManejador() const
{
    // A button that opens a menu is answered by the menu (the saved-query button fills its list
    // as the menu opens).
    return isSignalConnected(QMetaMethod::fromSignal(&QAbstractButton::clicked)) ||
           menu() != nullptr;
}

bool AccionMaestro::tieneManejador() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&QAction::triggered));
}

QString textoNoDisponible()
{
    return QStringLiteral("aún no disponible");
}

namespace {

QString conAviso(QString hint)
{
    // Drops the menu mnemonic, so "&Copiar" becomes "Copiar (aún no disponible)".
    hint.remove(QLatin1Char('&'));
    const QString aviso = textoNoDisponible();
    // Keeps a second run from adding the notice twice.
    if (hint.contains(aviso))
        return hint;
    return hint.isEmpty() ? aviso : hint + QStringLiteral(" (") + aviso + QLatin1Char(')');
}

} // namespace

void desactivarSinManejador(QObject* raiz)
{
    for (BotonMaestro* b : raiz->findChildren<BotonMaestro*>())
        if (!b->tieneManejador()) {
            b->setEnabled(false);
            b->setToolTip(conAviso(b->toolTip()));
        }
    for (AccionMaestro* a : raiz->findChildren<AccionMaestro*>())
        if (!a->tieneManejador()) {
            a->setEnabled(false);
            a->setToolTip(conAviso(a->text()));
            a->setStatusTip(a->toolTip());
        }
}

} // namespace orv::forms
