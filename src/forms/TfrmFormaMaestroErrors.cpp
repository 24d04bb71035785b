// The application-wide error handler, modal-dialog handling and closing.
#include "forms/TfrmFormaMaestro.h"

#include "controls/Colors.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/DataSource.h"
#include "data/Dataset.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/LibraryLoader.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "session/TParamSesion.h"
#include "transport/AppServerApi.h"

#include <QApplication>

#include <new>

namespace orv::forms {

namespace {

using PGnMostrarErrorFn = void (*)(WId owner, const QString& title, const QString& category,
                                   const std::exception* error, int reserved);

QString categoria(const std::exception* e)
{
    if (!e)
        return QStringLiteral("G");
    if (dynamic_cast<const EOutOfResources*>(e))
        return QStringLiteral("R");
    if (dynamic_cast<const EDatabaseError*>(e))
        return QStringLiteral("D");
    if (dynamic_cast<const EConvertError*>(e))
        return QStringLiteral("C");
    return QStringLiteral("X");
}

// An error that says the application server cannot be reached, whatever the dataset or call
// that met it added in front.
bool servidorPerdido(const std::exception* e)
{
    const auto* error = dynamic_cast<const Exception*>(e);
    if (!error)
        return false;
    const QString& m = error->message();
    return m.endsWith(transport::kServerUnreachableText) ||
           m.endsWith(transport::kConnectionLostText) || m.endsWith(transport::kNoAnswerText);
}

// Seconds after which a server still lost is told again, should the clerk keep trying.
constexpr qint64 kRepetirAvisoServidorPerdido = 60;

void cursorNormal()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

} // namespace

void TfrmFormaMaestro::AppException(const std::exception* error)
{
    struct Restaurar
    {
        ~Restaurar() { cursorNormal(); }
    } restaurar;

    if (!gHQOpError || !gHQOpError->isLoaded()) {
        auto lib = std::make_unique<platform::Library>(
            platform::LibraryLoader::load(QStringLiteral("QOpError.dll")));
        if (!lib->isLoaded())
            throw Exception(QStringLiteral(
                "No se ha sido posible cargar la librería de Errores: QOpError.dll."));
        gHQOpError = std::move(lib);
    }
    auto mostrar = gHQOpError->resolveAs<PGnMostrarErrorFn>("PGnMostrarError");
    if (!mostrar)
        return;
    if (auto* oom = dynamic_cast<const EOutOfMemory*>(error))
        throw EOutOfMemory(*oom);
    if (dynamic_cast<const std::bad_alloc*>(error))
        throw std::bad_alloc();
    // A server that went away is told once: every action after it (and each event that reloads
    // a list) meets the same lost server, and a box for each would only bury the first, which
    // already said that the changes are kept. It is told again once the server has answered
    // since (it came back and went away again), or after a while.
    if (servidorPerdido(error)) {
        const quint64 respondidas = DCOMCnction ? DCOMCnction->answeredCalls() : 0;
        const QDateTime ahora = QDateTime::currentDateTime();
        if (m_avisoServidorPerdido.isValid() && respondidas == m_respuestasAlAvisar &&
            m_avisoServidorPerdido.secsTo(ahora) < kRepetirAvisoServidorPerdido)
            return;
        m_avisoServidorPerdido = ahora;
        m_respuestasAlAvisar = respondidas;
    }
    mostrar(winId(), windowTitle(), categoria(error), error, 0);
}

// While a modal dialog runs, everything on the form is disabled, its grids included. The form
// widget itself stays enabled: in Qt a dialog parented to the form would otherwise be disabled
// with it. Only what this form disabled is enabled again, so a control that the rights turned
// off stays off. The focus comes back to a control on screen when the last dialog closes.
void TfrmFormaMaestro::ApplicationEventsModalBegin()
{
    if (m_modalDepth++ == 0) {
        recordarFoco();
        for (QWidget* w : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (w->isWindow() || w->testAttribute(Qt::WA_ForceDisabled))
                continue;
            w->setEnabled(false);
            m_desactivadosModal << QPointer<QWidget>(w);
        }
    }
    platform::Application::processMessages();
}

void TfrmFormaMaestro::ApplicationEventsModalEnd()
{
    if (m_modalDepth > 0 && --m_modalDepth == 0) {
        for (const QPointer<QWidget>& w : std::as_const(m_desactivadosModal))
            if (w)
                w->setEnabled(true);
        m_desactivadosModal.clear();
        devolverFoco();
    }
    platform::Application::processMessages();
}

bool TfrmFormaMaestro::askAboutPendingChanges()
{
    // The datasets the user can type into: the form's own and those of its grids (a screen's
    // detail grid).
    QList<data::Dataset*> pending;
    auto consider = [&pending](data::DataSource* source) {
        data::Dataset* ds = source ? source->dataSet() : nullptr;
        if (!ds || pending.contains(ds) ||
            (ds->state() != data::DataSetState::Edit && ds->state() != data::DataSetState::Insert))
            return;
        // Text still in a control (a grid cell being typed in) counts: the controls write it
        // into the record first, as they do before a post.
        ds->dataEvent(data::DataEvent::UpdateData);
        if (ds->modified())
            pending << ds;
    };
    consider(dtsFrm);
    for (auto* grid : findChildren<controls::TOrvaneDBgrid*>())
        consider(grid->dataSource());
    if (pending.isEmpty())
        return true;
    const int answer = platform::MessageService::messageDlg(
        QString::fromUtf8("Hay cambios sin guardar. ¿Desea guardarlos antes de cerrar?"),
        platform::MsgDlgType::Confirmation, platform::mbYesNoCancel);
    if (answer != platform::mrYes && answer != platform::mrNo)
        return false;
    bool saved = true;
    for (data::Dataset* ds : pending) {
        if (answer == platform::mrNo) {
            ds->cancel();
            continue;
        }
        ds->post(); // a refusal raises: the form stays open with the typing
        saved = saved && ds->state() != data::DataSetState::Edit &&
                ds->state() != data::DataSetState::Insert;
    }
    return saved;
}

void TfrmFormaMaestro::FormClose()
{
    // A colour command that brought the colours back to where they were changes nothing to
    // save: the question would only make the clerk wonder what he changed.
    const QList<qint32> colores = {DBGFrm->ColorFilaA(), DBGFrm->ColorFilaB(), DBGFrm->ColorFoco()};
    if (coloresCambiados() && colores != m_coloresIniciales) {
        if (platform::MessageService::messageDlg(
                QStringLiteral("Desea Guardar La Nueva Configuración de Colores de La Grilla"),
                platform::MsgDlgType::Confirmation, platform::mbYesNo) == platform::mrYes) {
            platform::IniFile ini(
                platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));
            ini.writeString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaA"),
                            maestro::textoColor(DBGFrm->ColorFilaA()));
            ini.writeString(QStringLiteral("GRILLA"), QStringLiteral("ColorFilaB"),
                            maestro::textoColor(DBGFrm->ColorFilaB()));
            ini.writeString(QStringLiteral("GRILLA"), QStringLiteral("ColorFoco"),
                            maestro::textoColor(DBGFrm->ColorFoco()));
        }
    }
    // Recording the program's exit is a courtesy to the server: closing never fails on it.
    try {
        if (DCOMCnction->connected())
            DCOMCnction->ActualizarSalidas(session::session().gStNomProg);
    } catch (...) {
    }
}

} // namespace orv::forms
