/*
 * Keeps the window's placement and the last module of each user in an ini file, and fits a saved
 * rectangle to the screens present now. Loading stores the file name in the object and saving
 * writes to that same name, so callers load one state, change it and save it. The screen fitting
 * is separate: it works on plain rectangles and touches no file.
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
    // Rectangles that do not meet intersect to an empty one and count 0; the cast makes the
    // product 64-bit, so large sides cannot overflow int.
    return r.isEmpty() ? 0 : (long long)r.width() * r.height();
}
} // namespace

QString HostState::defaultFileName()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path would depend on the working directory, so it is treated like an unset
    // variable.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(QStringLiteral("orvane/orvane-host.ini"));
}

HostState HostState::load(const QString& fileName)
{
    HostState s;
    s.m_fileName = fileName;
    try {
        const platform::IniFile ini(fileName);
        const int w = ini.readInteger(kVentana, QStringLiteral("Ancho"));
        const int h = ini.readInteger(kVentana, QStringLiteral("Alto"));
        // Without a positive width and height the geometry stays null, which save() skips.
        if (w > 0 && h > 0)
            s.geometry = QRect(ini.readInteger(kVentana, QStringLiteral("X")),
                               ini.readInteger(kVentana, QStringLiteral("Y")), w, h);
        s.maximized = ini.readBool(kVentana, QStringLiteral("Maximizada"));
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
    if (!geometry.isNull()) {
        ini.writeInteger(kVentana, QStringLiteral("X"), geometry.x());
        ini.writeInteger(kVentana, QStringLiteral("Y"), geometry.y());
        ini.writeInteger(kVentana, QStringLiteral("Ancho"), geometry.width());
        ini.writeInteger(kVentana, QStringLiteral("Alto"), geometry.height());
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

QRect HostState::fitToScreens(const QRect& saved, const QList<QRect>& screens)
{
    if (screens.isEmpty() || saved.isEmpty())
        return saved;
    QRect target = screens.first();
    // Starting at 0 with a strict comparison, a tie keeps the earlier screen, and 0 at the end
    // means no overlap.
    long long best = 0;
    for (const QRect& s : screens) {
        const long long overlap = area(s.intersected(saved));
        if (overlap > best) {
            best = overlap;
            target = s;
        }
    }
    QRect r(saved.topLeft(), saved.size().boundedTo(target.size()));
    if (best == 0)
        r.moveCenter(target.center());
    // On a screen 1366 wide at x 0, a window at x 1000 and 800 wide ends at 1799; moving its right
    // edge to 1365 puts it at x 566.
    if (r.right() > target.right())
        r.moveRight(target.right());
    if (r.bottom() > target.bottom())
        r.moveBottom(target.bottom());
    if (r.left() < target.left())
        r.moveLeft(target.left());
    if (r.top() < target.top())
        r.moveTop(target.top());
    return r;
}

} // namespace orv::host
