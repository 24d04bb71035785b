// The levels screen and the reasons of its changes: a grade's delete asks its reason like a
// level's, the user may choose not to be asked while reasons are optional, and the levels can
// be narrowed to those whose logged changes carry a reason with a given text.
#include "screens/TFrmBeNives.h"

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "forms/PedirMotivo.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "query/FiltroSql.h"
#include "screens/TDtmBeNives.h"
#include "session/TParamSesion.h"

#include <QAction>
#include <QBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace orv::screens {

namespace {

// The layout that holds `w` directly, searched from `root` down.
QBoxLayout* layoutDe(QLayout* root, QWidget* w)
{
    if (!root)
        return nullptr;
    if (root->indexOf(w) >= 0)
        return qobject_cast<QBoxLayout*>(root);
    for (int i = 0; i < root->count(); ++i)
        if (QBoxLayout* l = layoutDe(root->itemAt(i)->layout(), w))
            return l;
    return nullptr;
}

} // namespace

void TFrmBeNives::instalarMotivos()
{
    if (MnuIBuscarMotivo)
        return;
    // A grade's delete goes through its own navigator: it asks its reason after whatever the
    // grades' handlers check.
    data::PClientDataSet* grados = m_dtm->QryBeDnive;
    grados->setBeforeDelete([this, previo = grados->beforeDelete()](data::Dataset& d) {
        if (previo)
            previo(d);
        forms::pedirMotivoDeBorrado(this, d, QStringLiteral("del borrado del grado"));
    });

    // A menu of their own in Edición: one Alt letter there, whatever else the menu gains.
    MnuMotivos = new QMenu(QStringLiteral("&Motivos"), MnuEdicion);
    MnuMotivos->setObjectName(QStringLiteral("MnuMotivos"));
    MnuEdicion->addSeparator();
    MnuEdicion->addMenu(MnuMotivos);
    MnuIBuscarMotivo = MnuMotivos->addAction(QStringLiteral("&Buscar por motivo..."));
    MnuIBuscarMotivo->setObjectName(QStringLiteral("MnuIBuscarMotivo"));
    MnuIBuscarMotivo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    MnuIBuscarMotivo->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(MnuIBuscarMotivo);
    connect(MnuIBuscarMotivo, &QAction::triggered, this,
            [this] { platform::Application::instance().guard([this] { BuscarMotivoClick(); }); });
    MnuIPreguntarMotivo = MnuMotivos->addAction(QStringLiteral("&Pedir el motivo de los cambios"));
    MnuIPreguntarMotivo->setObjectName(QStringLiteral("MnuIPreguntarMotivo"));
    MnuIPreguntarMotivo->setCheckable(true);
    MnuIPreguntarMotivo->setToolTip(
        QStringLiteral("Pedir el motivo de un borrado o de un cambio en grupo aunque la "
                       "empresa no lo exija"));
    // The setting may change in the dialog itself ("no volver a preguntar"): read it each time.
    connect(MnuMotivos, &QMenu::aboutToShow, this,
            [this] { MnuIPreguntarMotivo->setChecked(forms::preguntarMotivos()); });
    connect(MnuIPreguntarMotivo, &QAction::toggled, this, [](bool on) {
        platform::Application::instance().guard([on] {
            if (on != forms::preguntarMotivos())
                forms::setPreguntarMotivos(on);
        });
    });
    MnuIPreguntarMotivo->setChecked(forms::preguntarMotivos());

    // The same search beside the filter bar's date filter.
    SpFiltroMotivo = new QToolButton(SpFiltroFecha->parentWidget());
    SpFiltroMotivo->setObjectName(QStringLiteral("SpFiltroMotivo"));
    SpFiltroMotivo->setAutoRaise(true);
    SpFiltroMotivo->setFixedSize(25, 25);
    SpFiltroMotivo->setIcon(QIcon::fromTheme(QStringLiteral("edit-find")));
    if (SpFiltroMotivo->icon().isNull())
        SpFiltroMotivo->setText(QStringLiteral("M"));
    SpFiltroMotivo->setToolTip(
        QStringLiteral("Filtrar por el motivo de los cambios (Ctrl+Mayús+M)"));
    if (QBoxLayout* fila = layoutDe(SpFiltroFecha->parentWidget()->layout(), SpFiltroFecha))
        fila->insertWidget(fila->indexOf(SpFiltroFecha) + 1, SpFiltroMotivo);
    connect(SpFiltroMotivo, &QToolButton::clicked, this,
            [this] { platform::Application::instance().guard([this] { BuscarMotivoClick(); }); });
}

void TFrmBeNives::BuscarMotivoClick()
{
    QInputDialog dlg(this);
    dlg.setObjectName(QStringLiteral("FrmBuscarMotivo"));
    dlg.setWindowTitle(QStringLiteral("Buscar por motivo"));
    dlg.setLabelText(QStringLiteral("Mostrar los niveles cuyos cambios tienen un motivo que "
                                    "contenga:"));
    dlg.setOkButtonText(QStringLiteral("&Buscar"));
    dlg.setCancelButtonText(QStringLiteral("&Cancelar"));
    if (platform::MessageService::execModal(dlg) != QDialog::Accepted)
        return;
    const QString texto = dlg.textValue().trimmed();
    if (texto.isEmpty())
        throw Exception(QStringLiteral("Indique el texto del motivo que busca"));
    if (BuscarPorMotivo(texto).isEmpty())
        platform::MessageService::messageBox(
            QStringLiteral("Ningún nivel de esta empresa tiene cambios con un motivo que "
                           "contenga «%1».")
                .arg(texto),
            platform::Application::instance().title(),
            platform::MB_OK | platform::MB_ICONINFORMATION);
}

QList<int> TFrmBeNives::BuscarPorMotivo(const QString& texto)
{
    platform::CursorGuard espera;
    QVariant salida;
    if (DCOMCnction->Generic({QStringLiteral("BuscarMotivo"), QStringLiteral("BE_NIVES"), texto},
                             salida) != 0)
        throw Exception(salida.toList().value(0).toString());
    // A grade's change shows its level: the keys are company, level and grade.
    const int empresa = session::session().gSmCodEmpr;
    QList<int> niveles;
    for (const QVariant& clave : salida.toList().mid(1)) {
        const QVariantList k = clave.toList();
        bool ok = false;
        const int nivel = k.value(1).toString().toInt(&ok);
        if (ok && k.value(0).toString().toInt() == empresa && !niveles.contains(nivel))
            niveles << nivel;
    }
    if (niveles.isEmpty())
        return niveles;
    std::sort(niveles.begin(), niveles.end());

    auto* cds = qobject_cast<data::PClientDataSet*>(mainDataset());
    if (!cds)
        return niveles;
    QStringList lista;
    for (int n : niveles)
        lista << QString::number(n);
    const QString a = AliasTablaPrincipal();
    const QString p = a.isEmpty() ? QString() : a + QLatin1Char('.');
    const QString w = QStringLiteral("WHERE ") + p + QStringLiteral("COD_EMPR = :P_COD_EMPR AND ") +
                      p + QStringLiteral("COD_NIVE IN (") + lista.join(QStringLiteral(", ")) +
                      QLatin1Char(')');
    const QString o = QStringLiteral("ORDER BY ") + p + QStringLiteral("COD_NIVE");
    const QString base = sentenciaBase();
    // The base statement's own parameters keep their values in the new statement.
    QList<data::Param> recordados;
    for (int i = 0; i < cds->params().count(); ++i)
        recordados << cds->params().at(i);
    cds->close();
    const QString sentencia = query::empalmarSentencia(base, w, o, a, empresa);
    cds->setCommandText(QString());
    cds->setCommandText(sentencia);
    cds->params().clear();
    for (const data::Param& viejo : recordados)
        if (sentencia.contains(u':' + viejo.name(), Qt::CaseInsensitive)) {
            data::Param& nuevo = cds->params().add(viejo.name());
            nuevo.setDataType(viejo.dataType());
            nuevo.setValue(viejo.value());
        }
    if (!cds->params().find(QStringLiteral("P_COD_EMPR")))
        cds->params().add(QStringLiteral("P_COD_EMPR"));
    cds->params().byName(QStringLiteral("P_COD_EMPR")).setAsSmallInt(empresa);
    cds->open();
    if (const auto despues = cds->afterScroll())
        despues(*cds);
    return niveles;
}

} // namespace orv::screens
