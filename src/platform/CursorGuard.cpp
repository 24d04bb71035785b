/*
 * Pushes a wait cursor onto Qt's override stack and pops it at most once per guard.
 */
#include "platform/CursorGuard.h"

#include <QCursor>
#include <QGuiApplication>

namespace orv::platform {

CursorGuard::CursorGuard()
{
    // Without a QGuiApplication there is no cursor to override, so the guard stays inactive.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        m_active = true;
    }
}

CursorGuard::~CursorGuard()
{
    release();
}

void CursorGuard::release()
{
    if (!m_active)
        return;
    m_active = false;
    if (QCoreApplication::instance())
        QGuiApplication::restoreOverrideCursor();
}

} // namespace orv::platform
