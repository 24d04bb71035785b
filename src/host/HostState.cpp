/*
 * Remembers the host window's place and the last module of each user between runs, in an ini file.
 * load keeps the file name it was given, and save writes to that same file. The geometry is stored
 * without the window frame, whose margins are kept beside it. fitToScreens does not touch the
 * file: it adds those margins to judge whether a saved place still suits the present screens, and
 * returns a geometry without them.
 */
#include "host/HostState.h"

#include "platform/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace orv::host {

namespace {
const QString kVentana = QStringLiteral("Ventana");
const QString kModulos = QStringLiteral("UltimoModulo");

long long area(const QRect& r)
{
    // The cast makes the product 64-bit, so large rectangles cannot overflow an int. Rectangles
    // that do not meet intersect in an empty one, which counts as 0.
    return r.isEmpty() ? 0 : (long long)r.width() * r.height();
}
} // namespace

QString HostState::defaultFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored like an empty one, so the file's place does not depend
    // on the working directory.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("orvane/orvane-host.ini"));
}

HostState HostState::load(const QString& fileName)
{
    HostState s;
    s.m_fileName = fileName;
    // What was read before an exception stays in s; the fields after it keep their defaults.
    try {
        const platform::IniFile ini(fileName);
        const int w = ini.readInteger(kVentana, QStringLiteral("Ancho"));
        const int h = ini.readInteger(kVentana, QStringLiteral("Alto"));
        if (w > 0 && h > 0)
            s.geometry = QRect(ini.readInteger(kVentana, QStringLiteral("X")),
                               ini.readInteger(kVentana, QStringLiteral("Y")), w, h);
        s.maximized = ini.readBool(kVentana, QStringLiteral("Maximizada"));
        // Kept as a whole percentage: 125 in the file is 1.25 here, and save rounds it back.
        s.scale = ini.readInteger(kVentana, QStringLiteral("Escala")) / 100.0;
        s.frame = QMargins(ini.readInteger(kVentana, QStringLiteral("MarcoIzquierdo")),
                           ini.readInteger(kVentana, QStringLiteral("MarcoSuperior")),
                           ini.readInteger(kVentana, QStringLiteral("MarcoDerecho")),
                           ini.readInteger(kVentana, QStringLiteral("MarcoInferior")));
        const QStringList users = ini.readSection(kModulos);
        for (const QString& user : users)
            s.m_lastModules.set(user, ini.readString(kModulos, user));
    } catch (...) {
        // Remembered places are a convenience: a broken file starts from the defaults.
    }
    return s;
}

void HostState::save() const
{
    QDir().mkpath(QFileInfo(m_fileName).absolutePath());
    platform::IniFile ini(m_fileName);
    // With no known geometry the place, scale and frame are not written, while the maximized mark
    // and the modules still are.
    if (!geometry.isNull()) {
        ini.writeInteger(kVentana, QStringLiteral("X"), geometry.x());
        ini.writeInteger(kVentana, QStringLiteral("Y"), geometry.y());
        ini.writeInteger(kVentana, QStringLiteral("Ancho"), geometry.width());
        ini.writeInteger(kVentana, QStringLiteral("Alto"), geometry.height());
        ini.writeInteger(kVentana, QStringLiteral("Escala"), qRound(scale * 100));
        ini.writeInteger(kVentana, QStringLiteral("MarcoIzquierdo"), frame.left());
        ini.writeInteger(kVentana, QStringLiteral("MarcoSuperior"), frame.top());
        ini.writeInteger(kVentana, QStringLiteral("MarcoDerecho"), frame.right());
        ini.writeInteger(kVentana, QStringLiteral("MarcoInferior"), frame.bottom());
    }
    ini.writeBool(kVentana, QStringLiteral("Maximizada"), maximized);
    for (const auto& [user, module] : m_lastModules.entries())
        ini.writeString(kModulos, user, module);
}

QString HostState::lastModule(const QString& user) const
{
    return m_lastModules.value(user);
}

void HostState::setLastModule(const QString& user, const QString& module)
{
    m_lastModules.set(user, module);
}

QMargins HostState::defaultFrame()
{
    return QMargins(4, 30, 4, 4);
}

QRect HostState::fitToScreens(const HostState& saved, const QList<Screen>& screens, QSize preferred)
{
    if (screens.isEmpty())
        return saved.geometry.isEmpty() ? QRect(QPoint(0, 0), preferred) : saved.geometry;
    // A frame that was never seen, or one that makes no sense, gets room for a title bar.
    QMargins frame = saved.frame;
    // One margin out of range replaces the whole frame. The top has to be 1 to 200, the other
    // sides 0 to 100.
    if (frame.top() <= 0 || frame.top() > 200 || frame.left() < 0 || frame.right() < 0 ||
        frame.bottom() < 0 || frame.left() > 100 || frame.right() > 100 || frame.bottom() > 100)
        frame = defaultFrame();
    const QRect framed = saved.geometry.isEmpty() ? QRect() : saved.geometry + frame;

    Screen target = screens.first();
    long long best = 0;
    // The screen showing most of the framed window wins. The comparison is strict, so a tie keeps
    // the earlier screen, and a window on none of them goes to the first.
    for (const Screen& s : screens) {
        const long long overlap = area(s.available.intersected(framed));
        if (overlap > best) {
            best = overlap;
            target = s;
        }
    }
    const QRect room = target.available;
    // A geometry saved at another scale is in other pixels: neither its place nor its size
    // means what it did.
    const bool sameScale = saved.scale <= 0 || qAbs(saved.scale - target.scale) < 0.01;
    if (!framed.isEmpty() && sameScale && room.contains(framed))
        return saved.geometry;

    const QSize inside = room.size().shrunkBy(frame);
    QSize size = preferred;
    if (!framed.isEmpty() && sameScale && framed.width() <= room.width() &&
        framed.height() <= room.height())
        size = saved.geometry.size();
    size = size.boundedTo(inside);
    // Centring is done with the frame on, so the title bar stays on screen too. With the default
    // frame, 800 by 600 is centred as 808 by 634, and removing the margins gives 800 by 600 back.
    QRect r(QPoint(0, 0), size + QSize(frame.left() + frame.right(), frame.top() + frame.bottom()));
    r.moveCenter(room.center());
    return r - frame;
}

} // namespace orv::host
