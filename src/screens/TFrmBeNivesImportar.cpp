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

// An import adds and renames grades: a session that may do neither (or may not read the levels,
// which the preview shows) finds the entry disabled. The server judges every row anyway.
void TFrmBeNives::aplicarDerechosImportacion()
{
    const Derechos& d = derechos();
    const auto N = QLatin1String("N");
    if (d.consulta == N || (d.insercion == N && d.edicion == N)) {
        MnuIImportarNiveles->setEnabled(false);
        MnuIImportarNiveles->setStatusTip(
            QStringLiteral("No tiene permiso para insertar ni modificar registros"));
    }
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
