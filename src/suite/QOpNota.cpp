#include "suite/QOpNota.h"

#include "data/Field.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "session/TParamSesion.h"
#include "suite/SuiteReport.h"
#include "suite/nota/NotesReport.h"

namespace {

using namespace orv;

QString texto(const char16_t* s)
{
    // A null pointer becomes a null QString, so the callers can test the result with
    // trimmed().isEmpty() without checking pointers first.
    return s ? QString::fromUtf16(s) : QString();
}

QWidget* ownerOf(WId application)
{
    // QWidget::find knows only the widgets of this process. A zero or unknown handle falls through
    // to the application's own dialog parent.
    if (QWidget* w = application ? QWidget::find(application) : nullptr)
        return w->window();
    return platform::Application::instance().dialogParent();
}

// Reads the row the dataset is on at the moment of the call, so the result changes as the report
// moves through the notes.
suite::nota::NotaImpresa notaActual(const data::Dataset& ds)
{
    auto v = [&](const char* name) -> QVariant {
        // A column absent from the statement yields an invalid QVariant, which turns into an empty
        // string or a null date instead of an error.
        const data::Field* f = ds.fieldByName(QString::fromLatin1(name));
        return f ? f->value() : QVariant();
    };
    auto s = [&](const char* name) { return v(name).toString(); };
    // Flags count as set only for S after trimming and upper-casing: " s " is true, while null,
    // "N" and "SI" are false.
    auto si = [&](const char* name) { return s(name).trimmed().toUpper() == u"S"; };
    suite::nota::NotaImpresa n;
    n.fecha = v("FEC_NOTA").toDate();
    n.usuario = s("USU_NOTA");
    n.tipo = s("TIP_ALER");
    n.alerta = si("ALE_NOTA");
    n.fechaAlerta = v("FEC_ALER").toDate();
    n.prioridad = s("PRI_ALER");
    n.cumplida = si("CUM_ALER");
    n.correo = si("COR_ALER");
    n.usuarioAlterno = s("USU_ALTE");
    // Blank lines are appended too, so lineas has five entries and each keeps its position.
    for (const char* l : {"DES_NOT1", "DES_NOT2", "DES_NOT3", "DES_NOT4", "DES_NOT5"})
        n.lineas << s(l);
    n.texto = s("LIT_NOTA");
    return n;
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
PImprimirNota(WId application, orv::data::PDCOMConnection* remoteServer, const char16_t* usuario,
              const char16_t* forma, const char16_t* campo, const char16_t* clave,
              const char16_t* alias, const char16_t* sentencia)
{
    if (!remoteServer)
        throw EInvalidOperation(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    const QString sql = texto(sentencia);
    QWidget* owner = ownerOf(application);
    const QString caption = QStringLiteral("Notas");
    if (sql.trimmed().isEmpty()) {
        platform::MessageService::messageBox(QStringLiteral("No hay notas para imprimir."), caption,
                                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }
    const session::TParamSesion& sesion = session::session();
    suite::SuiteReport reporte(remoteServer);
    data::PClientDataSet notas;
    notas.setObjectName(QStringLiteral("QryGnNotas"));
    notas.setRemoteServer(remoteServer);
    notas.setProviderName(QStringLiteral("DtsPGnNotas"));
    notas.setCommandText(sql);
    for (const auto& [nombre, valor] : suite::nota::parametrosNotas(
             sql, texto(usuario), texto(forma), texto(campo), texto(clave)))
        notas.params().add(nombre, transport::FieldType::String).setValue(valor);
    {
        platform::CursorGuard espera;
        notas.open();
        reporte.abrirEmpresa(sesion.gSmCodEmpr);
    }
    if (notas.isEmpty()) {
        platform::MessageService::messageBox(QStringLiteral("No hay notas para imprimir."), caption,
                                             platform::MB_OK | platform::MB_ICONINFORMATION);
        return;
    }

    // The screen as the clerk knows it: its alias when it has one, else its title (the
    // application's while its module runs); the form's internal name only when neither is known.
    QString subtitulo = texto(alias).trimmed();
    if (subtitulo.isEmpty())
        subtitulo = platform::Application::instance().title().trimmed();
    if (subtitulo.isEmpty())
        subtitulo = texto(forma).trimmed();
    if (!texto(clave).trimmed().isEmpty())
        subtitulo += QStringLiteral(" - ") + texto(clave).trimmed();
    suite::nota::disenarReporteNotas(reporte.rpt.report, subtitulo);
    reporte.rpt.report.registerDataset(QStringLiteral("QryGnNotas"), &notas);
    reporte.rpt.report.setDateFormat(sesion.gStDateFormat);
    reporte.rpt.report.registerFunction(
        QStringLiteral("DetalleNota"), [&](const QVariantList&) -> QVariant {
            return suite::nota::textoNota(notaActual(notas), sesion.gStDateFormat);
        });
    reporte.valores = {{QStringLiteral("gStCodUsua"), texto(usuario)},
                       {QStringLiteral("gStNomProg"), sesion.gStNomProg},
                       {QStringLiteral("gStDateFormat"), sesion.gStDateFormat},
                       {QStringLiteral("gSmCodEmpr"), int(sesion.gSmCodEmpr)},
                       {QStringLiteral("gStCodEmpr"), int(sesion.gSmCodEmpr)}};
    reporte.rpt.pdf.title = QStringLiteral("Notas - ") + subtitulo;
    reporte.rpt.pdf.subject = QStringLiteral("Notas");
    reporte.rpt.pdf.author = texto(usuario);
    reporte.vistaPrevia(owner);
}
