#pragma once

#include <QAction>
#include <QToolButton>

namespace orv::forms {

/// The master form's tool buttons and menu entries: plain Qt controls that can tell whether
/// anything answers them, so that the form can turn off, with a hint that says so, every one
/// whose command does not exist yet (a button may never be enabled and do nothing).
class BotonMaestro final : public QToolButton
{
    Q_OBJECT
public:
    using QToolButton::QToolButton;
    /// Something is connected to clicked(), or the button opens a menu.
    bool tieneManejador() const;
};

class AccionMaestro final : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    /// Something is connected to triggered().
    bool tieneManejador() const;
};

/// Disables every BotonMaestro and AccionMaestro below `raiz` (and the given menus' entries)
/// that nothing answers, adding "(aún no disponible)" to its hint.
void desactivarSinManejador(QObject* raiz);

/// The text added to the hint of a control whose command does not exist yet.
QString textoNoDisponible();

} // namespace orv::forms
