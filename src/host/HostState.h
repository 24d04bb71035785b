#pragma once

#include "host/KeyedTexts.h"

#include <QList>
#include <QMargins>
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
///     window.setGeometry(HostState::fitToScreens(state, screens, QSize(1000, 700)));
///     state.setLastModule("ADMIN", "QBeNives"); state.save();
class HostState
{
public:
    QRect geometry; // the normal (not maximised) geometry; null when never saved
    bool maximized = false;
    double scale = 0; // the screen's scale (device pixels per pixel) it was saved at; 0: unknown
    QMargins frame;   // the window manager's frame round the window when it was saved

    static QString defaultFileName();
    static HostState load(const QString& fileName = defaultFileName());
    void save() const;

    QString lastModule(const QString& user) const;
    void setLastModule(const QString& user, const QString& module);

    /// A screen as the placement sees it: its available area (without panels) and its scale.
    struct Screen
    {
        QRect available;
        double scale = 1;
    };
    /// The frame assumed round a window whose frame has not been seen yet: room for a title bar.
    static QMargins defaultFrame();

    /// Where the window opens on the screens that exist now (the first being the primary): the
    /// remembered geometry when it fits the screen it lands on (the one it overlaps most, else
    /// the primary), that is when, with its frame, all of it lies in the screen's available
    /// area, title bar included, and it was saved at the screen's scale. Otherwise the size
    /// `preferred` (kept within that area, frame included) centred on it; a remembered size
    /// that fits and was saved at the same scale is kept, centred. The result is the window's
    /// own geometry, without the frame.
    static QRect fitToScreens(const HostState& saved, const QList<Screen>& screens,
                              QSize preferred);

private:
    QString m_fileName = defaultFileName();
    KeyedTexts m_lastModules; // user code -> module name
};

} // namespace orv::host
