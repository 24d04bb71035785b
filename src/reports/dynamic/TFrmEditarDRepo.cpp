/*
 * Lets the user rename the saved reports of one program and redraw their designs, holding every
 * change in the client dataset until one joint send. EditarReporteDinamico() opens the rows and
 * runs the dialog; the name edit and the designer both write into the current row of QrDRepo,
 * whose before-post hook checks and stamps it. aceptarClick() sends what has been collected,
 * cancelarClick() drops it after asking. All ways of closing set m_cerrando first, which tells
 * reject() that the decision has already been taken.
 */
#include "reports/dynamic/TFrmEditarDRepo.h"

#include "controls/DBEdit.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "reports/TfrxReport.h"
#include "reports/designer/TfrxDesigner.h"
#include "reports/dynamic/DialogosDRepo.h"
#include "reports/dynamic/TFrmUDRepor.h"
#include "reports/dynamic/TTlFrxDBComponents.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace orv::reports::dynamic {

using platform::MessageService;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// Builds the widgets and wires the dataset hooks, but opens nothing: the connection arrives only
// with EditarReporteDinamico(). The datasets, reports and widgets have the dialog as their Qt
// parent and are destroyed with it.
TFrmEditarDRepo::TFrmEditarDRepo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmEditarDRepo"));
    setWindowTitle(u("Editar Reportes Dinámicos"));
    QrDRepo = new data::PClientDataSet(this);
    QrDRepo->setObjectName(QStringLiteral("QrDRepo"));
    QrDRepo->setAutoApply(false); // sent together on "&Aceptar"
    DtsDRepo = new data::DataSource(this);
    DtsDRepo->setDataSet(QrDRepo);
    CdsGnEmpre = new data::PClientDataSet(this);
    CdsGnEmpre->setObjectName(QStringLiteral("CdsGnEmpre"));
    CdsGnEmpre->setProviderName(QStringLiteral("DtsGnEmpre"));
    frxRptDesign = new reports::TfrxReport(this);
    frxRptDesign->setObjectName(QStringLiteral("frxRptDesign"));
    TlFrxDBComponents1 = new TTlFrxDBComponents(this);
    TlFrxDBComponents1->setObjectName(QStringLiteral("TlFrxDBComponents1"));

    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(detail::banner(this, QStringLiteral("Editar"), u("Reportes Dinámicos")));
    raiz->addWidget(new QLabel(QStringLiteral("Seleccione el Reporte a Editar :"), this));
    DBGrid1 = detail::gridReportes(this, false);
    DBGrid1->setDataSource(DtsDRepo);
    raiz->addWidget(DBGrid1, 1);
    auto* nombre = new QHBoxLayout;
    auto* lbl = new QLabel(QStringLiteral("Nuevo Nombre Reporte"), this);
    EdtNomRepo = new controls::DBEdit(this);
    EdtNomRepo->setObjectName(QStringLiteral("EdtNomRepo"));
    EdtNomRepo->setDataSource(DtsDRepo);
    EdtNomRepo->setDataField(QStringLiteral("NOM_DREP"));
    lbl->setBuddy(EdtNomRepo);
    nombre->addWidget(lbl);
    nombre->addWidget(EdtNomRepo, 1);
    raiz->addLayout(nombre);
    auto* botones = new QHBoxLayout;
    BitBtnDiseno = new QPushButton(u("&Diseño"), this);
    BitBtnDiseno->setObjectName(QStringLiteral("BitBtnDiseno"));
    BitBtnDiseno->setAutoDefault(false);
    // Hidden and disabled until the rows are open: EditarReporteDinamico() decides whether it
    // shows, despuesDeMover() whether it can be pressed.
    BitBtnDiseno->setVisible(false);
    BitBtnDiseno->setEnabled(false);
    botones->addWidget(BitBtnDiseno);
    detail::botonesAceptarCancelar(this, botones, BitBtnAceptar, BitBtnCancelar);
    raiz->addLayout(botones);

    // Wraps a handler in Application::guard(). The handlers raise exceptions with messages for the
    // user, and Qt does not support an exception leaving a slot.
    auto guardado = [](auto f) { return [f] { platform::Application::instance().guard(f); }; };
    connect(BitBtnAceptar, &QPushButton::clicked, this, guardado([this] { aceptarClick(); }));
    connect(BitBtnDiseno, &QPushButton::clicked, this, guardado([this] { disenoClick(); }));
    connect(BitBtnCancelar, &QPushButton::clicked, this, guardado([this] { cancelarClick(); }));
    // Leaving the name posts it, so that the grid shows it and its checks run at once. Queued:
    // the edit writes its text into the record only after it has announced the end of editing.
    connect(EdtNomRepo, &QLineEdit::editingFinished, this, guardado([this] {
                if (QrDRepo->active())
                    QrDRepo->checkBrowseMode();
            }),
            Qt::QueuedConnection);
    // Runs for every post, whether it comes from leaving the name, from a changed design or from
    // "&Aceptar", so the check and the audit stamp live in one place.
    QrDRepo->setBeforePost([this](data::Dataset&) { antesDeGrabar(); });
    QrDRepo->setAfterScroll([this](data::Dataset&) { despuesDeMover(); });
    QrDRepo->setAfterOpen([this](data::Dataset&) { despuesDeMover(); });
    QrDRepo->setOnReconcileError([this](data::ClientDataSet& ds,
                                        const transport::ReconcileError& error,
                                        transport::UpdateKind kind, data::ReconcileAction& action) {
        QrDRepo->OrvaneReconcileError(ds, error, kind, action);
    });
}

TFrmEditarDRepo::~TFrmEditarDRepo() = default;

// Connects the datasets, loads the reports of the program and stays inside until the dialog
// closes. `pCds` is only borrowed: it is registered as the report's data and handed to the
// designer, so it has to outlive this call.
int TFrmEditarDRepo::EditarReporteDinamico(data::PDCOMConnection* pDCServidor, data::Dataset* pCds,
                                           qint16 pSmCodiEmpr, const QString& pStNombProg,
                                           const QString& pStCodiUsua,
                                           const QString& /*pNombreForma*/,
                                           const QString& pStTituloForma)
{
    gStCodiUsua = pStCodiUsua;
    gStNombProg = pStNombProg;
    gStTituloForma = pStTituloForma;
    QrDRepo->setRemoteServer(pDCServidor);
    CdsGnEmpre->setRemoteServer(pDCServidor);
    TlFrxDBComponents1->setDefaultDatabase(pDCServidor);
    // Closes the report rows on every way out, including an exception while opening.
    struct Cerrar
    {
        data::PClientDataSet* ds;
        ~Cerrar() { ds->close(); }
    } cerrar{QrDRepo};
    {
        // Limited to this block so that the wait cursor is gone before the modal dialog appears.
        platform::CursorGuard espera;
        // The designs travel through their own provider; a server without it still lets the
        // names be changed, without the designer.
        try {
            QrDRepo->setProviderName(QStringLiteral("DtsPDRepo"));
            detail::abrirReportes(*QrDRepo, gStNombProg);
            gBoDisenoVisible = true;
        } catch (const EAbort&) {
            // An abort is not read as a missing provider: it ends the call without the second
            // attempt.
            throw;
        } catch (const std::exception&) {
            QrDRepo->setProviderName(QStringLiteral("DtsPTemporal"));
            detail::abrirReportes(*QrDRepo, gStNombProg);
            gBoDisenoVisible = false;
        }
        BitBtnDiseno->setVisible(gBoDisenoVisible);
        abrirEmpresa(*CdsGnEmpre, pSmCodiEmpr);
        // Gives the report its two datasets and named values before disenoClick() can load a
        // design that refers to them.
        registrarDatos(*frxRptDesign, CdsGnEmpre, pCds, gStCodiUsua, gStNombProg, gStTituloForma);
        gQrDatos = pCds;
    }
    setWindowTitle(QStringLiteral("Orvane - ") + gStTituloForma);
    return MessageService::execModal(*this);
}

// Runs after opening as well as after each move, so the button is right for the first row too. An
// empty dataset, an absent REP_PLAN column or a null design all disable it.
void TFrmEditarDRepo::despuesDeMover()
{
    // The designer opens only a row that holds a design.
    const data::Field* plan = QrDRepo->findField(QStringLiteral("REP_PLAN"));
    BitBtnDiseno->setEnabled(QrDRepo->active() && !QrDRepo->isEmpty() && plan && !plan->isNull());
}

// Loads the stored design of the row, lets the user change it and writes it back to the same row.
// The row is touched only if the saved bytes differ from the stored ones.
void TFrmEditarDRepo::disenoClick()
{
    data::Field* plan = QrDRepo->fieldByName(QStringLiteral("REP_PLAN"));
    if (!gBoDisenoVisible || plan->isNull())
        return;
    frxRptDesign->report.loadDesign(plan->value().toByteArray());
    designer::TfrxDesigner(
        *frxRptDesign,
        {{QStringLiteral("QryDatos"), gQrDatos}, {QStringLiteral("QryGnEmpre"), CdsGnEmpre}}, this)
        .disenar();
    // Kept in the dialog until "&Aceptar" sends it with the other changes.
    const QByteArray diseno = frxRptDesign->report.saveDesign();
    // Leaving here keeps an unchanged design out of changeCount(), so merely looking at it gives
    // nothing to send and no new audit stamp.
    if (diseno == plan->value().toByteArray())
        return;
    // The row may already be in edit because a name is being typed; edit() is needed only from
    // Browse.
    if (QrDRepo->state() == data::DataSetState::Browse)
        QrDRepo->edit();
    plan->setValue(diseno);
    // Also posts a name still being typed, so the name check of antesDeGrabar() can raise here.
    QrDRepo->post();
}

// The before-post hook: raising here stops the post and leaves the row in edit. A name of blanks
// only, such as "   ", trims to nothing and is refused like a null one.
void TFrmEditarDRepo::antesDeGrabar()
{
    const data::Field* nombre = QrDRepo->fieldByName(QStringLiteral("NOM_DREP"));
    if (nombre->isNull() || nombre->asString().trimmed().isEmpty())
        throw Exception(QString::fromUtf8("Nuevo Nombre del Reporte Inválido."));
    // Only a row really modified gets the new state, time and user. The time is asked of the
    // server, so the clock of the workstation plays no part.
    if (QrDRepo->state() == data::DataSetState::Edit && QrDRepo->modified()) {
        QrDRepo->fieldByName(QStringLiteral("ACT_ESTA"))->setAsString(QStringLiteral("M"));
        QrDRepo->fieldByName(QStringLiteral("ACT_HORA"))
            ->setAsDateTime(QrDRepo->remoteServer()->BuscarFechaServidor());
        QrDRepo->fieldByName(QStringLiteral("ACT_USUA"))->setAsString(gStCodiUsua);
    }
}

// Two places can hold unsent work: changeCount() covers rows already posted, modified() the row
// still being edited.
bool TFrmEditarDRepo::pendientes() const
{
    return QrDRepo->active() && (QrDRepo->changeCount() > 0 || QrDRepo->modified());
}

// Sends all posted changes at once and closes with accept() only if none was refused. Answering
// anything but Yes, or an error while sending, leaves the dialog open with the changes still in
// it.
void TFrmEditarDRepo::aceptarClick()
{
    // Posts a row still in edit first; otherwise its change would be missing from the count below.
    // A bad name raises here, before the question is asked.
    QrDRepo->checkBrowseMode();
    if (QrDRepo->changeCount() == 0) {
        m_cerrando = true;
        // Nothing to send, so the dialog closes as if cancelled. The qualified call goes past the
        // override and its question.
        QDialog::reject();
        return;
    }
    if (MessageService::messageBox(
            u("Está Seguro que Desea Cambiar la Información del Reporte Dinámico?.") +
                QStringLiteral("\n") +
                u("Los cambios realizados al diseño serán irreversibles y solo podrán "
                  "modificarse mediante la opción de Edición."),
            gStTituloForma, platform::MB_YESNO | platform::MB_ICONQUESTION) != platform::IDYES)
        return;
    try {
        platform::CursorGuard espera;
        // A result above zero means refused rows. The exception raised for it is caught below and
        // gets the same prefix as a failed connection would.
        if (QrDRepo->applyUpdates(0) > 0)
            throw Exception(QStringLiteral("El servidor rechazó los cambios."));
    } catch (const EAbort&) {
        // Caught ahead of the general handler so that an abort passes on without being turned into
        // an error message.
        throw;
    } catch (const std::exception& e) {
        throw Exception(u("Error durante la edición de reportes dinámicos: ") +
                        QString::fromUtf8(e.what()));
    }
    m_cerrando = true;
    accept();
}

void TFrmEditarDRepo::cancelarClick()
{
    if (pendientes() &&
        MessageService::messageBox(
            u("Ésto realizará la cancelación de todos las actualizaciones realizadas e incluso las "
              "modificaciones realizadas a los diseños se perderán.") +
                QStringLiteral("\n") + u("Desea continuar?."),
            gStTituloForma, platform::MB_YESNO | platform::MB_ICONQUESTION) == platform::IDYES) {
        // cancel() drops the row in edit, cancelUpdates() the rows already posted; pendientes()
        // may have answered true for either.
        if (QrDRepo->state() != data::DataSetState::Browse)
            QrDRepo->cancel();
        QrDRepo->cancelUpdates();
    }
    m_cerrando = true;
    QDialog::reject();
}

// Before a decision is taken, closing goes through cancelarClick(), which sets m_cerrando and then
// calls QDialog::reject() itself. Once the flag is set, a further call goes straight to QDialog,
// so the question cannot come up a second time.
void TFrmEditarDRepo::reject()
{
    if (m_cerrando) {
        QDialog::reject();
        return;
    }
    platform::Application::instance().guard([this] { cancelarClick(); });
}

} // namespace orv::reports::dynamic
