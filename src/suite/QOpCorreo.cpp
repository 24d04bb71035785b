#include "suite/QOpCorreo.h"

#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "export/TextExport.h"
#include "export/TvxExcelExport.h"
#include "mail/MailSettings.h"
#include "mail/SmtpClient.h"
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "suite/correo/TFrmCorreo.h"

#include <QDir>
#include <QTemporaryDir>

namespace {

using namespace orv;
using suite::correo::AttachmentFormat;

QWidget* ownerOf(WId application)
{
    if (QWidget* w = application ? QWidget::find(application) : nullptr)
        return w->window();
    return platform::Application::instance().dialogParent();
}

bool isAuditColumn(const QString& name)
{
    return name.compare(QLatin1String("ACT_USUA"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("ACT_HORA"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("ACT_ESTA"), Qt::CaseInsensitive) == 0;
}

// A file name the receiver can open: the program code with what a file name cannot hold
// replaced.
QString attachmentName(const QString& program, AttachmentFormat format)
{
    QString base = program.trimmed().isEmpty() ? QStringLiteral("Consulta") : program.trimmed();
    for (QChar& ch : base)
        if (!ch.isLetterOrNumber() && ch != u'-' && ch != u'_')
            ch = u'_';
    return base +
           (format == AttachmentFormat::Text ? QStringLiteral(".txt") : QStringLiteral(".xlsx"));
}

void writeAttachment(data::PClientDataSet& rows, AttachmentFormat format, const QString& path)
{
    if (format == AttachmentFormat::Text) {
        // The receiver gets the file alone: its first line says what each column holds.
        exporting::exportarTexto(rows, path, false, true);
        return;
    }
    exporting::TvxExcelExport xls;
    xls.Dataset = &rows;
    for (const data::Field* f : rows.fields())
        if (!f->isCalculated() && !f->isLookup() && !isAuditColumn(f->fieldName()) &&
            f->dataType() != transport::FieldType::Blob)
            xls.Campos << f->fieldName();
    xls.FileName = path;
    xls.ShowExcelAfterExport = false;
    xls.ShowSuccessMessage = false;
    xls.ExportDataSet();
}

// The title of the screen that hands over its view (the application's title while a module
// runs), for the subject; the program code when there is none.
QString tituloPantalla(const QString& programa)
{
    const QString titulo = platform::Application::instance().title().trimmed();
    return titulo.isEmpty() ? programa.trimmed() : titulo;
}

// Sends the composition with the rows attached; raises with the reason when it cannot.
void enviar(orv::data::PDCOMConnection& connection, data::PClientDataSet& rows,
            const QString& programa, const QString& usuario, const suite::correo::Composition& c)
{
    QVariant cuenta;
    if (connection.Generic({QStringLiteral("CuentaCorreo")}, cuenta) != 0)
        throw Exception(cuenta.toList().value(0).toString());
    const QVariantList v = cuenta.toList();
    const QString nombre = v.value(1).toString().trimmed();
    const QString buzon = v.value(2).toString().trimmed();
    QString clave = v.value(3).toString();
    if (buzon.isEmpty())
        throw Exception(
            QStringLiteral("No se puede enviar el correo: el usuario %1 no tiene una cuenta de "
                           "correo configurada. Pida al administrador que la registre y vuelva "
                           "a pulsar \"Enviar\"; el mensaje sigue abierto.")
                .arg(usuario.trimmed()));
    const mail::MailSettings settings = mail::readMailSettings(
        platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));
    if (settings.host.trimmed().isEmpty())
        throw Exception(QStringLiteral("No se puede enviar el correo: no se ha configurado el "
                                       "servidor de correo (sección CORREO de textos.ini). El "
                                       "mensaje sigue abierto."));

    QTemporaryDir folder;
    if (!folder.isValid())
        throw EInOutError(QStringLiteral("No se pudo crear la carpeta temporal del adjunto"));
    const QString file = QDir(folder.path()).filePath(attachmentName(programa, c.format));
    writeAttachment(rows, c.format, file);

    mail::MailMessage m;
    m.from = {nombre, buzon};
    for (const QString& a : c.to)
        m.to.push_back({QString(), a});
    for (const QString& a : c.cc)
        m.cc.push_back({QString(), a});
    m.subject = c.subject;
    m.body = c.body;
    m.body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    m.body.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    m.attachments = {{file, {}}};

    mail::SmtpClient client(settings);
    client.setCredentials(buzon, clave);
    clave.fill(QLatin1Char('\0'));
    try {
        client.send(m);
    } catch (const mail::ESmtpConnectError& e) {
        throw Exception(QStringLiteral("Imposible conectar con el servidor \"") + settings.host +
                        QStringLiteral("\"\r") + e.message());
    }
}

void generarCorreo(WId application, orv::data::PDCOMConnection* connection, const QString& programa,
                   const QString& usuario, const QString& sentencia,
                   const orv::data::Params* parametros)
{
    if (!connection)
        throw EInvalidOperation(QStringLiteral("No hay conexión con el servidor de aplicaciones"));
    if (sentencia.trimmed().isEmpty())
        throw Exception(QStringLiteral("No hay una consulta para enviar por correo."));

    // The rows as the server gives them now, within the session's companies.
    data::PClientDataSet rows;
    rows.setObjectName(QStringLiteral("CdsCorreo"));
    rows.setRemoteServer(connection);
    rows.setProviderName(QStringLiteral("DtsPTemporal"));
    rows.setCommandText(sentencia);
    if (parametros)
        for (int i = 0; i < parametros->count(); ++i) {
            const data::Param& p = parametros->at(i);
            rows.params().add(p.name(), p.dataType()).setValue(p.value());
        }
    {
        platform::CursorGuard wait;
        rows.open();
    }
    if (rows.isEmpty())
        throw Exception(QStringLiteral("La consulta no contiene registros para enviar."));

    suite::correo::TFrmCorreo form(tituloPantalla(programa), rows.recordCount(),
                                   ownerOf(application));
    form.setEnvio([&](const suite::correo::Composition& c) {
        enviar(*connection, rows, programa, usuario, c);
    });
    if (platform::MessageService::execModal(form) != QDialog::Accepted)
        return;
    platform::MessageService::messageBox(QStringLiteral("El correo fue enviado."),
                                         form.windowTitle(),
                                         platform::MB_OK | platform::MB_ICONINFORMATION);
}

} // namespace

extern "C" __attribute__((visibility("default"))) void
FGenerarCorreo(WId application, orv::data::PDCOMConnection* connection, const QString& programa,
               const QString& usuario, const QString& /*clave*/, const QString& sentencia)
{
    generarCorreo(application, connection, programa, usuario, sentencia, nullptr);
}

extern "C" __attribute__((visibility("default"))) void
FGenerarCorreoParametros(WId application, orv::data::PDCOMConnection* connection,
                         const QString& programa, const QString& usuario, const QString& /*clave*/,
                         const QString& sentencia, const orv::data::Params& parametros)
{
    generarCorreo(application, connection, programa, usuario, sentencia, &parametros);
}
