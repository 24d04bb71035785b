#include "support/host/DemoDatabase.h"

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "host/HostLogin.h"

#include <QDateTime>
#include <QUuid>

namespace orv::testsupport {

DemoDatabase::DemoDatabase(int rows)
    : m_password(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    m_hadRoot = qEnvironmentVariableIsSet("ORVANE_ROOT");
    m_previousRoot = qgetenv("ORVANE_ROOT");
    if (!m_dir.isValid())
        return;
    qputenv("ORVANE_ROOT", m_dir.path().toUtf8());
    m_path = m_dir.filePath(QStringLiteral("demo.sqlite"));
    appserver::installEmbeddedBridge();
    m_valid = appserver::commandDemo(m_path, rows, m_password) == 0;
}

DemoDatabase::~DemoDatabase()
{
    if (m_hadRoot)
        qputenv("ORVANE_ROOT", m_previousRoot);
    else
        qunsetenv("ORVANE_ROOT");
}

host::LoadTexts DemoDatabase::loadTexts(const QString& user, const QString& filter) const
{
    const host::HostSession s =
        host::hostLogin(QStringLiteral("EMBEDDED"), m_path, user, m_password);
    host::LoadTexts t;
    t.protocol = s.protocol;
    t.session = s.sessionValue;
    t.server = s.server;
    t.user = user;
    t.password = m_password;
    t.permisos = s.permisos;
    t.filter = filter;
    t.version = QStringLiteral("14.0.1;") +
                QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    return t;
}

} // namespace orv::testsupport
