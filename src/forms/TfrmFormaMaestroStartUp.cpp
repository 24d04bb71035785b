// The master form's start-up: session, connection, login, rights, companies, first query.
#include "forms/TfrmFormaMaestro.h"

#include "audit/TQDatasetLog.h"

#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "controls/TQsFecha.h"
#include "data/DataSource.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "forms/ControlesMaestro.h"
#include "forms/Iconos.h"
#include "notes/TQNotas.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/FormatSettings.h"
#include "platform/HostInfo.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "update/TFrmGnUpdate.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace orv::forms {

using platform::MessageService;

// Order matters here: the session and connection identifiers are set before the connection opens,
// the login answers before the rights are applied, and company and date format are settled before
// the first query. With no user code or after a refusal it calls terminate and returns; a login
// error leaves by exception.
void TfrmFormaMaestro::FormCreate()
{
    auto& app = platform::Application::instance();
    auto& s = session::session();

    // 1-2.
    app.setTitle(TituloForma.isEmpty() ? windowTitle() : TituloForma);
    variablesVexaflags().clear();
    s.gStIPLocal = platform::HostInfo::firstLocalIPv4();
    gStSqlExcel.clear();
    // 3-5.
    configurarBotones();
    configurarSesion();
    conectarEventos();

    // With no user there is nobody to log in: stop before anything is sent to the server.
    if (s.gStCodUsua.isEmpty()) {
        MessageService::messageDlg(
            QStringLiteral("Orvane\rNo Existe Usuario de Conexión a Orvane!!"),
            platform::MsgDlgType::Error, platform::mbOK);
        app.terminate();
        return;
    }

    // 6-7. Connection and login.
    DCOMCnction->setConnected(true);
    // Under a protocol other than DCOM the connection was made with the bridge's identifiers, so
    // the real protocol and server are handed over here, after connecting and before ProgramLogin.
    if (s.gStProtocolo != QLatin1String("DCOM"))
        DCOMCnction->Set_Appserver(s.gStProtocolo, s.gStServidor);
    QVariantList respuesta;
    QString error;
    {
        // The block ends the guard's life before the message boxes further down, and also when the
        // exception below leaves it.
        platform::CursorGuard espera;
        if (DCOMCnction->ProgramLogin(session::buildLoginRequest(s), respuesta, error) == 1)
            throw Exception(QStringLiteral("Error al iniciar sesión: ") + error);
    }
    const maestro::RespuestaLogin r = maestro::leerRespuestaLogin(respuesta);

    // 8.
    pnlPrograma->setText(s.gStNomProg);
    Lista.clear();
    ListaBeforePost.clear();
    portapapelesRegistro() = QVariantList{QVariant(), QVariant()};
    Bandera = true;
    gStMaquina = platform::HostInfo::computerName();

    // 9. Refusal by the server.
    if (r.rechazo) {
        try {
            MessageService::messageBox(QStringLiteral("Orvane\r") + r.mensaje, windowTitle(),
                                       platform::MB_OK | platform::MB_ICONERROR);
        } catch (...) {
            MessageService::messageBox(
                QStringLiteral(
                    "Orvane\rVerifique Permisos de Usuarios y Empresas. Bloqueado Acceso!"),
                windowTitle(), platform::MB_OK | platform::MB_ICONERROR);
        }
        app.terminate();
        return;
    }

    // 10. Engine, rights.
    nombreMotor() = r.motor;
    session::applyServerPermissions(s, r.permisos);
    aplicarDerechos();
    NotasOrvane->setTituloForma(TituloForma.isEmpty() ? windowTitle() : TituloForma);
    for (notes::TQNotas* notas : findChildren<notes::TQNotas*>()) {
        notas->setServidor(DCOMCnction);
        notas->setUsuario(s.gStCodUsua);
        notas->setForma(objectName());
        notas->setToolTip(QStringLiteral("Notas ") + app.title());
    }

    if (!r.tieneEmpresas) {
        // 11. The form stays without company, tools menus and first query.
        MessageService::messageBox(QStringLiteral("El Usuario \"") + s.gStCodUsua +
                                       QStringLiteral("\" no tiene permisos para la(s) "
                                                      "empresa(s) del sistema."),
                                   app.title(), platform::MB_OK | platform::MB_ICONERROR);
        sinEmpresas();
    } else {
        // 12-13.
        llenarEmpresas(respuesta);
        aplicarFormatoFecha(r.formatoFecha);
        // 14.
        primeraCarga();
        // 15, 17, 18: pictures.
        delete m_cursorAyuda;
        m_cursorAyuda =
            new QCursor(QIcon(QStringLiteral(":/forms/svg/cursor_ayuda.svg")).pixmap(32, 32), 1, 1);
        gBoCopyPaste = false;
        // 16. From now on every edit and delete of the main dataset leaves its audit entry.
        if (data::Dataset* ds = mainDataset()) {
            // Attached after primeraCarga, so opening the dataset and filling a new record from
            // the initial filter happen before the log is connected.
            QDtstLgFrm->setDataSet(ds);
            QDtstLgFrm->setEnabled(true);
            QDtstLgFrm->setUsuario(s.gStCodUsua);
        }
        // 17.
        NotasOrvane->mostrarExistencia(NotasOrvane->ExistenNotas());
        const std::pair<QAction*, const char*> imagenes[] = {{MnuICopiar, "COPIAR"},
                                                             {MnuIPegar, "PEGAR"},
                                                             {MnuICortar, "CORTAR"},
                                                             {QBE1, "QBE"},
                                                             {Tabla1, "LISTA"},
                                                             {MnuIPresentacion, "PREVIEW"},
                                                             {MnuIPrepararPagina, "CONFPRINT"},
                                                             {MnuIImprimir, "PRINTER"}};
        for (const auto& [accion, recurso] : imagenes)
            accion->setIcon(icono(QString::fromLatin1(recurso)));
        Ayuda1->setIcon(icono(QStringLiteral("AYUDA")));
        // 19. The fields the group update offers.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        // Lista is released before it is generated again from the main dataset. In the reverse
        // order the new entries would be the ones released.
        update::TFrmGnUpdate::PLsGn_LiberarEstructura(Lista);
        update::TFrmGnUpdate::PLsGn_GenerarEstructura(mainDataset(), Lista, DBQbe1->SQLUpperCase);
        // 20.
        construirColumnasGrilla();
        // 21-22.
        gStSvrVersion = r.versionServidor;
        gStSvrDate = r.fechaServidor;
        gSmCantHilos = r.hilos;
        gBoTraza = r.traza;
        InfoBde->setText(maestro::lineaInfoBde(r.motor, r.base, r.servidor, s.gStProtocolo));
        const QColor motor = maestro::colorMotor(r.motor, gBoTraza);
        if (motor.isValid()) {
            QPalette p = pnlMotor->palette();
            p.setColor(QPalette::Window, motor);
            pnlMotor->setPalette(p);
        }
    }

    // 23.
    for (int i = 0; i < controls::NavigateBtnCount; ++i)
        conectarHover(QNvgdrFrm->button(controls::NavigateBtn(i)));
    instalarFiltroTeclas();
    // Whatever no command answers yet is off, and its hint says so.
    desactivarSinManejador(this);
}

void TfrmFormaMaestro::sinEmpresas()
{
    // Every query of the main dataset carries the company it reads; a user without companies
    // has none to give, so the queries are off and the main dataset never opens, whatever
    // asks for it.
    const QString motivo =
        QStringLiteral("No disponible: el usuario no tiene permisos para ninguna empresa.");
    for (QWidget* w : std::initializer_list<QWidget*>{DBQbe1, TBtnFiltro, SpFiltroFecha}) {
        w->setEnabled(false);
        w->setToolTip(motivo);
    }
    QBE1->setEnabled(false);
    QBE1->setToolTip(motivo);
    // This replaces the dataset's BeforeOpen handler, which conectarEventos recorded in
    // m_recordados but left in place. Disabled controls alone would not stop code that calls open.
    if (data::Dataset* ds = mainDataset())
        ds->setBeforeOpen([](data::Dataset&) { Abort(); });
}

void TfrmFormaMaestro::configurarBotones()
{
    NotasOrvane->setIcon(icono(QStringLiteral("NOTAS")));
    NotasOrvane->setFixedSize(28, 28);
    conectarHover(NotasOrvane);
    for (auto* fecha : findChildren<controls::TQsFecha*>())
        fecha->setIcon(icono(QStringLiteral("FECHA")));
    for (auto* qbe : findChildren<query::TQsDBQbe*>()) {
        // DBQbe1 keeps its own icon and size; it gets its hover below, together with the other
        // named controls.
        if (qbe == DBQbe1)
            continue;
        qbe->setIcon(icono(QStringLiteral("QBE")));
        qbe->setFixedSize(28, 28);
        conectarHover(qbe);
    }
    for (auto* nav : findChildren<controls::TQNavegador*>()) {
        nav->setFixedHeight(28);
        if (nav->hints().isEmpty())
            nav->setHints(controls::TQNavegador::defaultHints());
        for (int i = 0; i < controls::NavigateBtnCount; ++i)
            conectarHover(nav->button(controls::NavigateBtn(i)));
    }
    for (QToolButton* b : {SpdBttnCorreo, SpeedButton2, SpeedButton4, spbReporte, spbPreview,
                           SpeedButton1, SpdBttnGraph, SpdBttnReportes, SpBAyuda, SpExportaExcel,
                           spAccessExport, TBtnFiltro, SpFiltroFecha})
        conectarHover(b);
    conectarHover(DBQbe1);
    conectarHover(ImgOrvane);
}

// Runs before the login: it decides whether the initial filter concerns this form, applies
// permissions the session already carries, and chooses how DCOMCnction reaches the server.
void TfrmFormaMaestro::configurarSesion()
{
    auto& s = session::session();
    s.gStUsuarioWindows = platform::HostInfo::logonName();

    m_filtroPendiente = false;
    // The filter counts for this form if its text contains the name of a field of the main
    // dataset, compared in upper case. It is a substring test: with "cod_zona = 3" both COD_ZONA
    // and a shorter name such as ZONA match.
    const QString filtro = s.gStFiltroInicial.trimmed().toUpper();
    if (!filtro.isEmpty()) {
        if (data::Dataset* ds = mainDataset()) {
            QStringList nombres;
            for (data::Field* f : ds->fields())
                nombres << f->fieldName();
            // With no field objects yet, the names come from the field descriptions, so the test
            // does not depend on the fields having been created.
            if (nombres.isEmpty())
                for (const transport::FieldDesc& d : ds->fieldDescs())
                    nombres << d.name;
            for (const QString& n : nombres)
                if (filtro.contains(n.toUpper())) {
                    m_filtroPendiente = true;
                    break;
                }
        }
    }
    if (!s.gStCodUsua.isEmpty())
        pnlUsuario->setText(s.gStUsuarioWindows + QLatin1Char(':') + s.gStCodUsua);

    if (!s.gStPermisos.isEmpty())
        session::applyPermissionText(s);

    // Under DCOM the connection names the server's class on the machine gStServidor and empties
    // the Net identifiers. Otherwise it names the bridge in both the plain and the Net properties,
    // with no computer name; FormCreate passes the server on through Set_Appserver.
    if (s.gStProtocolo == QLatin1String("DCOM")) {
        DCOMCnction->setComputerName(s.gStServidor);
        DCOMCnction->setServerGUID(QString::fromLatin1(session::kServerClassId));
        DCOMCnction->setServerName(QString::fromLatin1(session::kServerProgId));
        DCOMCnction->setServerGUIDNet(QString());
        DCOMCnction->setServerNameNet(QString());
        DCOMCnction->setPublicKeyToken(QString());
    } else {
        DCOMCnction->setComputerName(QString());
        DCOMCnction->setServerGUID(QString::fromLatin1(session::kBridgeClassId));
        DCOMCnction->setServerName(QString::fromLatin1(session::kBridgeProgId));
        DCOMCnction->setServerGUIDNet(QString::fromLatin1(session::kBridgeClassId));
        DCOMCnction->setServerNameNet(QString::fromLatin1(session::kBridgeProgId));
        DCOMCnction->setPublicKeyToken(s.identity.publicKeyToken.isEmpty()
                                           ? session::bridgePublicKeyToken()
                                           : s.identity.publicKeyToken);
    }
}

// Puts the form's handlers in front of those already set. Without a main dataset it stops after
// the application's handlers, and the data source and grid stay unhooked.
void TfrmFormaMaestro::conectarEventos()
{
    auto& app = platform::Application::instance();
    // The earlier handlers are stored once. On a second pass the application would already hold
    // this form's lambdas, and storing those would lose the real previous handlers.
    if (!m_manejadoresInstalados) {
        m_hintAnterior = app.hintHandler();
        m_errorAnterior = app.errorHandler();
        m_manejadoresInstalados = true;
    }
    app.setHintHandler([this](const QString& hint) { MostrarAyuda(hint); });
    app.setErrorHandler([this](const std::exception* e) { AppException(e); });
    QNvgdrFrm->setConfirmDelete(false);

    data::Dataset* ds = mainDataset();
    if (!ds)
        return;
    // The dataset's handlers are recorded before the calls below overwrite them. beforeOpen is
    // recorded too, although it is not replaced here.
    m_recordados->dataset = ds;
    m_recordados->afterOpen = ds->afterOpen();
    m_recordados->beforeDelete = ds->beforeDelete();
    m_recordados->beforeEdit = ds->beforeEdit();
    m_recordados->beforeInsert = ds->beforeInsert();
    m_recordados->beforeOpen = ds->beforeOpen();
    ds->setAfterOpen([this](data::Dataset& d) { AfterOpenMaestro(d); });
    ds->setBeforeDelete([this](data::Dataset& d) { BeforeDeleteMaestro(d); });
    ds->setBeforeEdit([this](data::Dataset& d) { BeforeEditMaestro(d); });
    ds->setBeforeInsert([this](data::Dataset& d) { BeforeInsertMaestro(d); });

    auto anterior = dtsFrm->onDataChange();
    // Both handlers run on a data change, the form's first and then the earlier one, if there was
    // one.
    dtsFrm->setOnDataChange([this, anterior](data::DataSource& src, data::Field* f) {
        dtsFrmDataChange(f);
        if (anterior)
            anterior(src, f);
    });
    auto teclaAbajo = DBGFrm->onKeyDown();
    // Returning true means the key was dealt with. The earlier handler is asked if the form's own
    // declines, and without one the key counts as not handled; key presses below follow the same
    // rule.
    DBGFrm->setOnKeyDown([this, teclaAbajo](controls::TOrvaneDBgrid& g, QKeyEvent& e) {
        if (DBGFrmKeyDown(&e))
            return true;
        return teclaAbajo ? teclaAbajo(g, e) : false;
    });
    auto tecla = DBGFrm->onKeyPress();
    DBGFrm->setOnKeyPress([this, tecla](controls::TOrvaneDBgrid& g, QKeyEvent& e) {
        if (DBGFrmKeyPress(&e))
            return true;
        return tecla ? tecla(g, e) : false;
    });
}

void TfrmFormaMaestro::llenarEmpresas(const QVariantList& respuesta)
{
    auto& s = session::session();
    const maestro::RespuestaLogin r = maestro::leerRespuestaLogin(respuesta);
    cmbEmpresa->clear();
    cmbEmpresa->setCodigos(r.codigos);
    QStringList nombres = r.nombres;
    // Codes decide the length, since names and codes are matched by position. With 3 codes and 2
    // names the third item is blank; with 2 codes and 3 names the extra name is cut off by mid
    // below.
    while (nombres.size() < r.codigos.size())
        nombres << QString();
    cmbEmpresa->addItems(nombres.mid(0, r.codigos.size()));
    int indice = cmbEmpresa->indexOfCodigo(s.gStEmprUsuario);
    // A user's company that is not in the list falls back to the first one; an empty list leaves
    // the index negative, so nothing is selected.
    if (indice < 0 && cmbEmpresa->count() > 0)
        indice = 0;
    cmbEmpresa->setCurrentIndex(indice);
    // toInt gives 0 for a code that is not a number, and qint16 holds values up to 32767.
    s.gSmCodEmpr = qint16(cmbEmpresa->currentCodigo().toInt());
    coloresCambiados() = false;
    m_coloresIniciales = {DBGFrm->ColorFilaA(), DBGFrm->ColorFilaB(), DBGFrm->ColorFoco()};
}

void TfrmFormaMaestro::aplicarFormatoFecha(const QString& format)
{
    auto& s = session::session();
    // Parsed before the format changes, because the text was written under the old one; after
    // setShortDateFormat, day and month could be read in the other order.
    const QDateTime cliente = platform::parseDateTime(s.gStFechaCliente);
    s.gStDateFormat = format;
    // An empty format leaves the process-wide setting as it was, though the session and the query
    // controls still receive the empty text.
    if (!format.isEmpty())
        platform::setShortDateFormat(format);
    for (QWidget* w : QApplication::allWidgets())
        if (auto* qbe = qobject_cast<query::TQsDBQbe*>(w))
            qbe->FormatoFecha = format;
    // Text that did not parse, or that gave the epoch's zero instant, is left as it was.
    if (cliente.isValid() && cliente.toMSecsSinceEpoch() != 0)
        s.gStFechaCliente = platform::formatDateTime(cliente);
}

// Opens the main dataset plainly when no filter is pending. Otherwise it adds company and filter
// to the command text, and if no row matches it starts a new record, filled from the filter and
// not posted here.
void TfrmFormaMaestro::primeraCarga()
{
    auto& s = session::session();
    data::Dataset* ds = mainDataset();
    // The initial filter is a query: a user who may not query opens the screen as without one
    // (the server would refuse the read, and the start-up with it).
    if (derechos().consulta == QLatin1String("N"))
        m_filtroPendiente = false;
    DBQbe1->setDataset(ds);
    DBQbe1->Inicializar(s.gBoAuditor);
    cmbEmpresaChange();
    if (!ds)
        return;

    if (!m_filtroPendiente) {
        if (!ds->active())
            ds->open();
        if (s.gBoAuditor) {
            DBGFrm->columns().add(QStringLiteral("act_usua"));
            DBGFrm->columns().add(QStringLiteral("act_hora"));
            DBGFrm->columns().add(QStringLiteral("act_esta"));
        }
        // Override cursors stack, so the loop runs until the stack is empty; a single restore
        // could uncover another one.
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        return;
    }

    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    if (cds) {
        const QString alias = AliasTablaPrincipal();
        const QString prefijo = alias.isEmpty() ? QString() : alias + QLatin1Char('.');
        QString texto = cds->commandText();
        // A nonzero tag on DBQbe1 joins the condition to an existing WHERE with AND. With tag 0,
        // alias C and company 5 the text gains " WHERE C.COD_EMPR = 5 " followed by the rebuilt
        // filter.
        texto += DBQbe1->tag() != 0 ? QStringLiteral(" AND ") : QStringLiteral(" WHERE ");
        texto += prefijo + QStringLiteral("COD_EMPR = ") + s.gStEmprActual;
        texto += QLatin1Char(' ') + maestro::reconstruirFiltroInicial(s.gStFiltroInicial, prefijo);
        ds->close();
        cds->setCommandText(texto);
    }
    ds->open();
    if (ds->isEmpty()) {
        ds->append();
        QString cadena = s.gStFiltroInicial.trimmed();
        bool seguir = true;
        // The loop ends when HallarVariyValor turns seguir off. A turn that gives no field name is
        // skipped, and since valor and campo are declared inside the loop, each turn starts with
        // empty ones.
        while (seguir) {
            QString valor, campo;
            HallarVariyValor(cadena, seguir, valor, campo);
            if (campo.isEmpty())
                continue;
            data::Field* f = ds->fieldByName(campo);
            if (transport::isTextType(f->dataType()))
                f->setAsString(valor);
            else if (transport::isIntegerType(f->dataType()))
                f->setAsInteger(valor.toLongLong());
            else
                f->setAsFloat(valor.toDouble());
        }
    }
    // Cleared so that a later load does not take the filter as still pending.
    m_filtroPendiente = false;
}

} // namespace orv::forms
