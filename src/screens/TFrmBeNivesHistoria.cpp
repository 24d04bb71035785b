// The levels screen's history commands: the history of the current level or grade, and the
// levels and grades as they stood at a chosen moment, from the "Historial" menu, their keys and
// the grades grid's pop-up menu.
#include "screens/TFrmBeNives.h"

#include "controls/TOrvaneDBgrid.h"
#include "data/PClientDataSet.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmHistoriaRegistro.h"
#include "screens/TFrmNivelesFecha.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace orv::screens {

using platform::MessageService;

void TFrmBeNives::construirHistoria()
{
    MnuHistoria = new QMenu(QStringLiteral("Hi&storial"), this);
    MnuHistoria->setObjectName(QStringLiteral("MnuHistoria"));
    MMnFrm->insertMenu(MnuAyuda->menuAction(), MnuHistoria);
    MnuIHistoriaRegistro = new QAction(QStringLiteral("Historia del &registro..."), MnuHistoria);
    MnuIHistoriaRegistro->setObjectName(QStringLiteral("MnuIHistoriaRegistro"));
    MnuIHistoriaRegistro->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    MnuINivelesFecha = new QAction(QStringLiteral("Niveles a la &fecha..."), MnuHistoria);
    MnuINivelesFecha->setObjectName(QStringLiteral("MnuINivelesFecha"));
    MnuINivelesFecha->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    for (QAction* a : {MnuIHistoriaRegistro, MnuINivelesFecha}) {
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        MnuHistoria->addAction(a);
        addAction(a); // the keys work wherever the focus is on the screen
    }

    auto& app = platform::Application::instance();
    // The key and the menu entry take the record of the grid that has the focus: a grade from
    // the grades grid, the level from anywhere else.
    connect(MnuIHistoriaRegistro, &QAction::triggered, this, [this, &app] {
        app.guard([this] {
            const QWidget* foco = window()->focusWidget();
            HistoriaRegistroClick(foco &&
                                  (foco == OrvaneDBgrid1 || OrvaneDBgrid1->isAncestorOf(foco)));
        });
    });
    connect(MnuINivelesFecha, &QAction::triggered, this,
            [this, &app] { app.guard([this] { NivelesFechaClick(); }); });

    PpMGrados = new QMenu(this);
    PpMGrados->setObjectName(QStringLiteral("PpMGrados"));
    QAction* grado = PpMGrados->addAction(QStringLiteral("Historia del &registro..."));
    grado->setObjectName(QStringLiteral("MnuIHistoriaGrado"));
    connect(grado, &QAction::triggered, this,
            [this, &app] { app.guard([this] { HistoriaRegistroClick(true); }); });
    OrvaneDBgrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(OrvaneDBgrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        PpMGrados->popup(OrvaneDBgrid1->viewport()->mapToGlobal(p));
    });
}

void TFrmBeNives::HistoriaRegistroClick(bool grado)
{
    data::PClientDataSet* ds = grado ? m_dtm->QryBeDnive : m_dtm->QryBeNives;
    if (!ds->active() || ds->isEmpty())
        throw Exception(grado ? QStringLiteral("No hay un grado seleccionado.")
                              : QStringLiteral("No hay un nivel seleccionado."));
    // A record being added has no history yet, and its key may still be incomplete.
    if (ds->state() == data::DataSetState::Insert)
        throw Exception(QStringLiteral("El registro aún no ha sido guardado."));
    const auto valor = [ds](const char* campo) {
        return ds->fieldByName(QString::fromLatin1(campo))->value();
    };
    const QVariant nive = valor("COD_NIVE");
    const QStringList& niveles = TDtmBeNives::nivelesEscolaridad();
    const int n = nive.toInt();
    const QString nombreNivel = n >= 1 && n <= niveles.size() ? niveles[n - 1] : nive.toString();
    const QString descripcion = grado
                                    ? QStringLiteral("Grado %1 - %2 del nivel %3")
                                          .arg(valor("COD_GRAE").toString().trimmed(),
                                               valor("NOM_GRAE").toString().trimmed(), nombreNivel)
                                    : QStringLiteral("Nivel %1").arg(nombreNivel);

    TFrmHistoriaRegistro historia(this);
    historia.cargar(
        DCOMCnction, QStringLiteral("BE_NIVES"), {valor("COD_EMPR"), nive, valor("COD_GRAE")},
        grado ? QStringLiteral("DtsPBeDNive") : QStringLiteral("DtsPBeNives"), descripcion);
    MessageService::execModal(historia);
}

void TFrmBeNives::NivelesFechaClick()
{
    // The exports follow the screen's own: the print-and-export right enables them.
    TFrmNivelesFecha fecha(DCOMCnction, session::session().gSmCodEmpr, SpExportaExcel->isEnabled(),
                           this);
    fecha.consultar(QDateTime::currentDateTime());
    MessageService::execModal(fecha);
}

} // namespace orv::screens
