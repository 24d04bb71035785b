// The levels screen and the change log: the recent operations of the company, from the
// "Edición" menu or its key, and the revert of one of them.
#include "screens/TFrmBeNives.h"

#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/MessageService.h"
#include "screens/RecentOperationsDialog.h"
#include "screens/TDtmBeNives.h"

#include <QAction>
#include <QMenu>

namespace orv::screens {

void TFrmBeNives::construirOperaciones()
{
    MnuEdicion->addSeparator();
    MnuIOperacionesRecientes =
        new QAction(QStringLiteral("Operaciones Recientes / &Deshacer..."), MnuEdicion);
    MnuIOperacionesRecientes->setObjectName(QStringLiteral("MnuIOperacionesRecientes"));
    // Not Ctrl+Z: that key undoes the typing in the record's fields while they are edited.
    MnuIOperacionesRecientes->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Z));
    MnuIOperacionesRecientes->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MnuIOperacionesRecientes->setStatusTip(
        QStringLiteral("Lista las operaciones recientes de la empresa y deshace una de ellas"));
    MnuEdicion->addAction(MnuIOperacionesRecientes);
    addAction(MnuIOperacionesRecientes); // the key works from every control of the screen
    connect(MnuIOperacionesRecientes, &QAction::triggered, this, [this] {
        if (MnuIOperacionesRecientes->isEnabled())
            platform::Application::instance().guard([this] { MnuIOperacionesRecientesClick(); });
    });
}

void TFrmBeNives::MnuIOperacionesRecientesClick()
{
    RecentOperationsDialog dlg(DCOMCnction, this);
    dlg.setOnReverted([this] {
        // The reverted rows as they are now; a pending edit of the screen would be lost, and
        // the menu is not offered while one is open.
        if (m_dtm->QryBeNives->active())
            m_dtm->QryBeNives->refresh();
    });
    platform::MessageService::execModal(dlg);
}

} // namespace orv::screens
