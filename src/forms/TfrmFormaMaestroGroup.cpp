// The master form's group operations: delete or update every record of the main dataset's
// selection, record by record through the dataset (each change leaves its own audit entry) or
// as one statement the application server runs with its general audit entry.
#include "forms/TfrmFormaMaestro.h"

#include "forms/PedirMotivo.h"
#include "forms/TFrmVistaPrevia.h"

#include "audit/AuditText.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "data/PDCOMConnection.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "session/TParamSesion.h"
#include "transport/Unassigned.h"
#include "update/TFrmGnUpdate.h"

#include <QAction>

namespace orv::forms {

using platform::MessageService;

namespace {

const QString kUnaTabla = QStringLiteral("La consulta principal debe ser de una única tabla.");

QString titulo()
{
    return platform::Application::instance().title();
}

// The group operations explain a refusal: false, after the warning, when the right is "N".
bool permitido(const QString& derecho, const QString& aviso)
{
    if (derecho != QLatin1String("N"))
        return true;
    MessageService::messageBox(aviso, titulo(), platform::MB_OK | platform::MB_ICONWARNING);
    return false;
}

bool puedeBorrar()
{
    return permitido(TfrmFormaMaestro::derechos().borrado,
                     QStringLiteral("Usuario No Tiene Permiso De Borrado"));
}

bool puedeActualizar()
{
    return permitido(TfrmFormaMaestro::derechos().edicion,
                     QStringLiteral("Usuario No Tiene Permiso De Actualización en Grupo"));
}

// The question of a group operation, with the number of records it will change when that is
// not one: "all" must say how many.
QString conCantidad(const QString& pregunta, qint64 cantidad, const char* verbo)
{
    if (cantidad == 1)
        return pregunta;
    return pregunta +
           QStringLiteral("\r\rSe %1 %2 registros.").arg(QString::fromUtf8(verbo)).arg(cantidad);
}

// The single-table rule of the update statement: no comma between FROM and WHERE, no JOIN.
void exigirUnaTabla(const QString& commandText)
{
    const QString upper = commandText.toUpper();
    const int from = int(upper.indexOf(QLatin1String("FROM")));
    const int where = int(upper.indexOf(QLatin1String("WHERE")));
    const QString tablas =
        from < 0 ? QString() : upper.mid(from + 4, where > from ? where - from - 4 : -1);
    if (tablas.contains(QLatin1Char(',')) || upper.contains(QLatin1String("JOIN")))
        throw Exception(kUnaTabla);
}

// A column of the preview as the dataset's field names it.
std::function<QString(const QString&)> etiquetaDe(data::Dataset* ds)
{
    return [ds](const QString& columna) {
        data::Field* f = ds ? ds->findField(columna) : nullptr;
        return f ? f->displayLabel() : columna;
    };
}

// The reason of a record-by-record group change, asked once for the whole selection; nothing
// when the user cancelled.
std::optional<QString> motivoDeSeleccion(data::Dataset* ds, QWidget* parent, const QString& accion)
{
    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    return motivoDelCambio(parent, accion, empresaExigeMotivo(cds ? cds->remoteServer() : nullptr));
}

void ponerMotivo(data::Dataset* ds, const QString& motivo)
{
    if (auto* cds = qobject_cast<data::ClientDataSet*>(ds))
        cds->setChangeReason(motivo);
}

// Raises a flag for the life of a scope.
class MarcaGrupo final
{
public:
    explicit MarcaGrupo(bool& b) : m_b(b) { m_b = true; }
    ~MarcaGrupo() { m_b = false; }
    MarcaGrupo(const MarcaGrupo&) = delete;
    MarcaGrupo& operator=(const MarcaGrupo&) = delete;

private:
    bool& m_b;
};

} // namespace

void TfrmFormaMaestro::conectarOperacionesGrupo()
{
    const std::pair<QAction*, void (TfrmFormaMaestro::*)()> items[] = {
        {MnuIBorradoLogRegistro, &TfrmFormaMaestro::LogRegistro1Click},
        {MnuIBorradoLogGeneral, &TfrmFormaMaestro::LogGeneral1Click},
        {MnuIActualizaLogRegistro, &TfrmFormaMaestro::LogRegistro2Click},
        {MnuIActualizaLogGeneral, &TfrmFormaMaestro::LogGeneral2Click}};
    for (const auto& [accion, manejador] : items)
        connect(accion, &QAction::triggered, this, [this, manejador = manejador] {
            platform::Application::instance().guard([this, manejador] { (this->*manejador)(); });
        });
}

QVariantList TfrmFormaMaestro::GrabarLogGeneral(const QString& sentencia, const QString& tipo) const
{
    return {tipo, audit::tablaLogGeneral(sentencia, tipo), sentencia};
}

qint64 TfrmFormaMaestro::contarRegistrosGrupo(data::PDCOMConnection* servidor,
                                              const QString& sentencia, const QString& prefijoError)
{
    platform::CursorGuard espera;
    const transport::MethodResult r =
        servidor->call(QStringLiteral("ContarSQL"),
                       {QVariant(QVariantList{sentencia}), transport::unassigned(), QString()});
    if (r.result.toInt() == 1)
        throw Exception(prefijoError + r.args.value(2).toString());
    return r.args.value(1).toLongLong();
}

void TfrmFormaMaestro::LogRegistro1Click()
{
    if (!puedeBorrar())
        return;
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active())
        return;
    if (MessageService::messageBox(
            conCantidad(QStringLiteral("Realmente Desea Borrar Toda La Selección ?"),
                        ds->recordCount(), "borrarán"),
            titulo(), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;
    const std::optional<QString> motivo =
        motivoDeSeleccion(ds, this, QStringLiteral("del borrado de la selección"));
    if (!motivo)
        return;
    platform::CursorGuard espera;
    MarcaGrupo grupo(m_borradoEnGrupo);
    // Every record of the selection, wherever the cursor stood; a refused one stops the loop
    // with its error and the records already deleted stay deleted.
    ds->first();
    while (!ds->isEmpty()) {
        ponerMotivo(ds, *motivo);
        ds->deleteRecord();
    }
}

void TfrmFormaMaestro::LogGeneral1Click()
{
    if (!puedeBorrar())
        return;
    auto* cds = qobject_cast<data::ClientDataSet*>(mainDataset());
    if (!cds)
        return;
    QStringList lineas;
    GenerarSqlBorrado(lineas);
    if (lineas.size() < 2)
        return;
    QString sentencia;
    for (const QString& l : lineas)
        sentencia += l + QStringLiteral("\r\n");
    data::PDCOMConnection* servidor = cds->remoteServer();
    const QString error = QStringLiteral("Error al borrar los Registros seleccionados: \r");
    // The server answers what the statement would delete, with every check of the run.
    QVariantList entrada{sentencia.trimmed(), QVariant(), QVariant(), QVariant(),
                         GrabarLogGeneral(sentencia, QStringLiteral("D"))};
    const VistaPreviaGrupo vista = pedirVistaPrevia(servidor, entrada, error);
    if (!confirmarVistaPrevia(this, vista, etiquetaDe(cds)))
        return;
    const std::optional<QString> motivo =
        motivoDelCambio(this, QStringLiteral("del borrado en grupo"), vista.motivoObligatorio);
    if (!motivo)
        return;
    entrada << *motivo;
    QVariant salida;
    QString texto;
    {
        platform::CursorGuard espera;
        if (servidor->EjecutarSQL(entrada, salida, texto) == 1)
            throw Exception(error + texto);
    }
    cds->close();
}

void TfrmFormaMaestro::LogRegistro2Click()
{
    if (!puedeActualizar())
        return;
    data::Dataset* ds = mainDataset();
    if (!ds || !ds->active())
        return;
    QString cambios;
    {
        update::TFrmGnUpdate dlg(this);
        if (!dlg.FboGn_EstructurarCambios(Lista, cambios, DBQbe1->SQLUpperCase))
            return;
    }
    // Each pair names its field before its first "="; a piece without one is the rest of a
    // value that held a comma, which would set a wrong value: refused before any change.
    QList<std::pair<data::Field*, QString>> pares;
    for (const QString& par : cambios.split(QLatin1Char(','))) {
        const int igual = int(par.indexOf(QLatin1Char('=')));
        if (igual < 0)
            throw Exception(QStringLiteral("Los valores de una actualización en grupo no pueden "
                                           "contener comas: \"%1\"")
                                .arg(par.trimmed()));
        pares.append({ds->fieldByName(par.left(igual).trimmed()), par.mid(igual + 1)});
    }
    if (MessageService::messageBox(
            conCantidad(QStringLiteral("Realmente Desea Actualizar Toda La Selección?"),
                        ds->recordCount(), "actualizarán"),
            titulo(), platform::MB_OKCANCEL | platform::MB_ICONQUESTION) != platform::IDOK)
        return;

    const std::optional<QString> motivo =
        motivoDeSeleccion(ds, this, QStringLiteral("de la actualización de la selección"));
    if (!motivo)
        return;

    platform::CursorGuard espera;
    ds->disableControls();
    try {
        ds->first();
        while (!ds->eof()) {
            ds->edit();
            for (const auto& [campo, valor] : pares)
                campo->setAsString(valor);
            ponerMotivo(ds, *motivo);
            ds->post();
            ds->next();
        }
    } catch (...) {
        // The record that failed keeps its values; those already posted stay updated.
        if (ds->state() == data::DataSetState::Edit)
            ds->cancel();
        ds->enableControls();
        throw;
    }
    ds->enableControls();
    ds->close();
}

void TfrmFormaMaestro::LogGeneral2Click()
{
    if (!puedeActualizar())
        return;
    auto* cds = qobject_cast<data::ClientDataSet*>(mainDataset());
    if (!cds)
        return;
    exigirUnaTabla(cds->commandText());
    QString sql;
    {
        update::TFrmGnUpdate dlg(this);
        if (!dlg.FboGn_EstructurarUpdate(Lista, {}, cds, sql, session::session().gStCodUsua,
                                         DBQbe1->SQLUpperCase))
            return;
    }
    QVariantList entrada{sql.trimmed(), session::session().gStCodUsua,
                         DCOMCnction->BuscarFechaServidor(), QStringLiteral("M"),
                         GrabarLogGeneral(sql, QStringLiteral("E"))};
    const VistaPreviaGrupo vista = pedirVistaPrevia(
        DCOMCnction, entrada, QStringLiteral("No fue posible actualizar la selección: \r"));
    if (!confirmarVistaPrevia(this, vista, etiquetaDe(cds)))
        return;
    const std::optional<QString> motivo = motivoDelCambio(
        this, QStringLiteral("de la actualización en grupo"), vista.motivoObligatorio);
    if (!motivo)
        return;
    entrada << *motivo;
    QString texto;
    try {
        platform::CursorGuard espera;
        QVariant salida;
        if (DCOMCnction->EjecutarSQL(entrada, salida, texto) == 1)
            throw Exception(QStringLiteral("Error al actualizar los Registros seleccionados: \r") +
                            texto);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception& e) {
        throw Exception(QStringLiteral("No fue posible actualizar la selección: \r") + texto +
                        QStringLiteral("\r") + e.message());
    }
    cds->close();
}

} // namespace orv::forms
