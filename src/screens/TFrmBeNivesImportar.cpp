#include "data/PClientDataSet.h"
#include "import/TFrmImportaNiveles.h"
#include "platform/Application.h"
#include "platform/MessageService.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"

#include <QAction>
#include <QMenu>

namespace orv::screens {

void TFrmBeNives::construirImportacion()
{
    MnuArchivo->addSeparator();
    MnuIImportarNiveles = new QAction(QStringLiteral("Importar &Niveles y Grados ..."), MnuArchivo);
    MnuIImportarNiveles->setObjectName(QStringLiteral("MnuIImportarNiveles"));
    MnuIImportarNiveles->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I));
    MnuIImportarNiveles->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    MnuArchivo->addAction(MnuIImportarNiveles);
    // The shortcut works while the menu is closed too.
    addAction(MnuIImportarNiveles);
    connect(MnuIImportarNiveles, &QAction::triggered, this, [this] { MnuIImportarNivelesClick(); });
}

void TFrmBeNives::MnuIImportarNivelesClick()
{
    platform::Application::instance().guard([&] {
        importing::TFrmImportaNiveles w(DCOMCnction, this);
        w.setOnApplied([this] {
            // The levels as the server has them now, on the level the user was on.
            data::PClientDataSet* levels = m_dtm->QryBeNives;
            if (levels->active())
                levels->refresh();
        });
        platform::MessageService::execModal(w);
    });
}

} // namespace orv::screens
