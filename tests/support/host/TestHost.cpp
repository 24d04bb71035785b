/*
 * Hosts a real module in a plain window. The loader opens the screen, which then moves into the
 * central panel's layout, and close() takes it out again before unloading.
 */
#include "support/host/TestHost.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace orv::testsupport {

QString TestHost::binDir()
{
    const QString dir = qEnvironmentVariable("ORV_BIN_DIR");
    if (!dir.isEmpty())
        return dir;
    // Test programs are built into the bin folder themselves.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section('/', 0, -2);
}

QString TestHost::defaultModulePath()
{
    return QDir(binDir()).filePath(QStringLiteral("QBeNives.qmod"));
}

TestHost::TestHost(QString modulePath)
    : m_window(std::make_unique<QWidget>()),
      m_loader(std::make_unique<host::ModuleLoader>(std::move(modulePath)))
{
    m_window->setObjectName(QStringLiteral("TestHostWindow"));
    m_window->resize(1000, 700);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_central = new QWidget(m_window.get());
    m_central->setObjectName(QStringLiteral("PnlModulo"));
    auto* inner = new QVBoxLayout(m_central);
    inner->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_central);
    m_window->show();
}

TestHost::~TestHost()
{
    // Runs while window and loader both still exist; a test may already have called close()
    // itself.
    close();
}

QWidget* TestHost::open(const host::LoadTexts& texts)
{
    QWidget* s = m_loader->open(m_window.get(), texts);
    s->setParent(m_central);
    m_central->layout()->addWidget(s);
    // Changing a widget's parent hides it, so it has to be shown again.
    s->show();
    return s;
}

void TestHost::close()
{
    // The layout must let go of the screen while the module is still loaded.
    if (QWidget* s = m_loader->screen())
        m_central->layout()->removeWidget(s);
    m_loader->close();
}

} // namespace orv::testsupport
