#pragma once

#include "host/KeyedTexts.h"

#include <QList>
#include <QRect>
#include <QString>

namespace orv::host {

/// What the host remembers between starts for the person using this workstation, in their
/// settings folder ($XDG_CONFIG_HOME/orvane/orvane-host.ini, by default
/// ~/.config/orvane/orvane-host.ini): the main window's place, size and maximised state, and,
/// per login user, the module opened last. Reading never raises (a missing or broken file gives
/// the defaults); writing raises orv::EInOutError when the file cannot be written.
///
///     HostState state = HostState::load();
///     window.setGeometry(HostState::fitToScreens(state.geometry, screens));
///     state.setLastModule("ADMIN", "QBeNives"); state.save();
class HostState
{
public:
    QRect geometry; // the normal (not maximised) geometry; null when never saved
    bool maximized = false;

    static QString defaultFileName();
    static HostState load(const QString& fileName = defaultFileName());
    void save() const;

    QString lastModule(const QString& user) const;
    void setLastModule(const QString& user, const QString& module);

    /// A remembered geometry placed on the screens that exist now (their available areas, the
    /// first being the primary): on the screen it overlaps most, or on the primary screen when
    /// it overlaps none; shrunk to that screen and moved so that all of it is visible.
    static QRect fitToScreens(const QRect& saved, const QList<QRect>& screens);

private:
    QString m_fileName = defaultFileName();
    KeyedTexts m_lastModules; // user code -> module name
};

} // namespace orv::host
