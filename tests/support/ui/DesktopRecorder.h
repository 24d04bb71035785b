#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

namespace orv::testsupport {

/// Takes what the code under test asks the desktop to open (files, web and network addresses)
/// and records it, instead of starting the user's programs. While it lives it handles the
/// "file", "smb", "http" and "https" schemes.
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
};

} // namespace orv::testsupport
