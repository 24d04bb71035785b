#pragma once

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUrl>

#include <utility>
#include <vector>

namespace orv::testsupport {

/// A desktop of its own while it lives: the desktop's settings (the XDG folders) point into a
/// temporary folder, so that what the code under test finds there does not depend on the
/// machine. With `withPrograms` (the default) that desktop has a program for the files and
/// addresses the tests open; without it, it has none, as a fresh workstation. Nothing is
/// started either way: pair it with a handler of the schemes (DesktopRecorder) to record what
/// would be opened.
class DesktopPrograms final
{
public:
    explicit DesktopPrograms(bool withPrograms = true)
    {
        const QString root = m_root.path();
        setEnv("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
        setEnv("XDG_CONFIG_DIRS", root + QStringLiteral("/config-dirs"));
        setEnv("XDG_DATA_HOME", root + QStringLiteral("/data"));
        setEnv("XDG_DATA_DIRS", root + QStringLiteral("/data-dirs"));
        // The desktop's tools then read those folders alone, whatever desktop runs the tests.
        setEnv("XDG_CURRENT_DESKTOP", QString());
        setEnv("KDE_FULL_SESSION", QString());
        setEnv("GNOME_DESKTOP_SESSION_ID", QString());
        setEnv("DESKTOP_SESSION", QString());
        if (!withPrograms)
            return;
        const QString apps = root + QStringLiteral("/data/applications");
        QDir().mkpath(apps);
        QFile entry(apps + QStringLiteral("/orvane-prueba.desktop"));
        if (entry.open(QIODevice::WriteOnly))
            entry.write("[Desktop Entry]\nType=Application\nName=Prueba\nExec=true %U\n");
        QFile defaults(apps + QStringLiteral("/defaults.list"));
        if (defaults.open(QIODevice::WriteOnly)) {
            defaults.write("[Default Applications]\n");
            for (const char* type : kTypes)
                defaults.write(QByteArray(type) + "=orvane-prueba.desktop\n");
        }
    }
    ~DesktopPrograms()
    {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first);
            else
                qputenv(it->first, it->second);
        }
    }
    DesktopPrograms(const DesktopPrograms&) = delete;
    DesktopPrograms& operator=(const DesktopPrograms&) = delete;

private:
    void setEnv(const char* name, const QString& value)
    {
        m_saved.emplace_back(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value.toUtf8());
    }

    static constexpr const char* kTypes[] = {
        "text/plain",
        "text/html",
        "text/csv",
        "application/xml",
        "application/rtf",
        "application/pdf",
        "application/zip",
        "application/octet-stream",
        "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
        "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
        "application/vnd.sqlite3",
        "application/x-sqlite3",
        "x-scheme-handler/http",
        "x-scheme-handler/https",
        "x-scheme-handler/smb",
        "x-scheme-handler/mailto",
    };
    QTemporaryDir m_root;
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};

/// Takes what the code under test asks the desktop to open (files, web and network addresses)
/// and records it, instead of starting the user's programs. While it lives it handles the
/// "file", "smb", "http" and "https" schemes, on a desktop that has a program for each
/// (DesktopPrograms).
///
///     DesktopRecorder desktop;
///     form.Ayuda1->trigger();
///     EXPECT_EQ(desktop.opened.value(0), QUrl::fromLocalFile(expected));
class DesktopRecorder final : public QObject
{
    Q_OBJECT
public:
    DesktopRecorder()
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    ~DesktopRecorder() override
    {
        for (const char* scheme : kSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    static constexpr const char* kSchemes[] = {"file", "smb", "http", "https"};
    DesktopPrograms m_programs;
};

} // namespace orv::testsupport
