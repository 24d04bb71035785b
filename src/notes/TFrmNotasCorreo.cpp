// The mail of a note: sent to the note's alternate user once the server has taken the save.
#include "notes/TFrmNotas.h"

#include "controls/TDBCmbCodigoBox.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "mail/MailSettings.h"
#include "mail/SmtpClient.h"
#include "notes/NotasSql.h"
#include "platform/CursorGuard.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"

namespace orv::notes {

using platform::MessageService;

namespace {

// Trimming lets padded column values match when codes are compared or looked up.
QString valor(data::Dataset* ds, const char* name)
{
    return ds->fieldByName(QString::fromLatin1(name))->asString().trimmed();
}

// Reloads a shared query for one user. The old parameters are cleared first, so just P_COD_USUA
// remains whatever the previous statement bound.
void leer(data::PClientDataSet* ds, const QString& sql, const QString& usuario)
{
    ds->close();
    ds->setCommandText(sql);
    ds->params().clear();
    ds->params().add(QStringLiteral("P_COD_USUA"), transport::FieldType::String).setValue(usuario);
    ds->open();
}

// Reads the row the data set stands on after opening. No rows, or a result without that column,
// gives an empty string.
QString primero(data::PClientDataSet* ds, const char* name)
{
    if (ds->isEmpty())
        return {};
    data::Field* f = ds->findField(QString::fromLatin1(name));
    return f ? f->asString().trimmed() : QString();
}

} // namespace

// Gathers account, content, attachments and recipient in turn, then sends. Failures derived from
// std::exception end in a message or, for EAbort, in silence, so a mail problem does not reach the
// caller as a failed save.
void TFrmNotas::EnviarCorreo()
{
    try {
        // 1-2. Settings and transport.
        const mail::MailSettings ajustes = mail::readMailSettings(
            platform::mapOrvanePath(QStringLiteral("c:\\Orvane\\Version\\textos.ini")));

        // 3. The sender's account; without one nothing is sent.
        // The server answers the session user's own account, password included; no client
        // statement may read that password.
        QString nombre, cuenta, clave;
        // Without a connection, or with a nonzero answer, the three strings stay empty and the
        // method returns below.
        if (auto* servidor = QryTemporal->remoteServer()) {
            QVariant salida;
            if (servidor->Generic({QStringLiteral("CuentaCorreo")}, salida) == 0) {
                // QVariantList::value() yields an empty variant past the end, so a short answer
                // gives empty strings instead of an out-of-range access.
                const QVariantList v = salida.toList();
                nombre = v.value(1).toString().trimmed();
                cuenta = v.value(2).toString().trimmed();
                clave = v.value(3).toString().trimmed();
            }
        }
        // Both must be empty to stop here: an account with an empty password still goes on.
        if (cuenta.isEmpty() && clave.isEmpty())
            return;

        // 5. The message.
        ContenidoCorreo c;
        if (!QryGnNotas->fieldByName(QStringLiteral("FEC_ALER"))->isNull())
            c.fechaAlerta = QryGnNotas->fieldByName(QStringLiteral("FEC_ALER"))->asString();
        const QString prioridad = valor(QryGnNotas, "PRI_ALER");
        // The position of the code among the combo's codes is also the position of its text. An
        // unknown code gives -1 and leaves the priority out of the mail.
        const int indice = CmbPriAler->Codigos().indexOf(prioridad);
        if (!prioridad.isEmpty() && indice >= 0)
            c.prioridad = CmbPriAler->itemText(indice);
        // Appends DES_NOT1 to DES_NOT5 in order, blank ones included.
        for (int i = 1; i <= 5; ++i)
            c.lineas << QryGnNotas->fieldByName(QStringLiteral("DES_NOT%1").arg(i))->asString();
        c.texto = QryGnNotas->fieldByName(QStringLiteral("LIT_NOTA"))->asString();
        mail::MailMessage m;
        m.subject = QryGnNotas->fieldByName(QStringLiteral("TEM_NOTA"))->asString();
        m.from = {nombre, cuenta};
        if (QryGnNfile->active()) {
            // The loop moves the form's own data set, so the current row is remembered and
            // restored afterwards.
            const data::Dataset::Bookmark marca = QryGnNfile->bookmark();
            for (QryGnNfile->first(); !QryGnNfile->eof(); QryGnNfile->next()) {
                // Every attached path is read from this user's disk and mailed: only the files
                // he attached himself (the server names who wrote each row) go out.
                if (valor(QryGnNfile, "ACT_USUA")
                        .compare(FUsuario.trimmed(), Qt::CaseInsensitive) != 0)
                    continue;
                const QString ruta = valor(QryGnNfile, "RUT_FILE");
                c.archivos.push_back(
                    {ruta, QryGnNfile->fieldByName(QStringLiteral("DES_FILE"))->asString()});
                // The body shows the path as stored, while the attachment is read from the mapped
                // path.
                m.attachments.push_back({platform::mapOrvanePath(ruta), nombreArchivo(ruta)});
            }
            if (QryGnNfile->bookmarkValid(marca))
                QryGnNfile->gotoBookmark(marca);
        }
        m.body = cuerpoCorreo(c);

        // 6. The recipient: the alternate user's mailbox.
        leer(QryTemporal, sql::destinatario(), valor(QryGnNotas, "USU_ALTE"));
        // The address is taken out before the query closes, since QryTemporal is shared.
        m.to = {{QString(), primero(QryTemporal, "usu_mbox")}};
        QryTemporal->close();

        // 4, 7. Log in and send.
        mail::SmtpClient cliente(ajustes);
        cliente.setCredentials(cuenta, clave);
        clave.fill(QLatin1Char('\0'));
        // Declared inside the outer try, so unwinding restores the cursor before a handler below
        // opens its message box.
        platform::CursorGuard espera;
        try {
            cliente.send(m);
        } catch (const mail::ESmtpConnectError& e) {
            // Rethrown as a plain Exception naming the host, this passes the ESmtpSendError
            // handler and is shown by the std::exception one.
            throw Exception(QStringLiteral("Imposible conectar con el servidor \"") + ajustes.host +
                            QStringLiteral("\"\r") + e.message());
        }
    } catch (const mail::ESmtpSendError& e) {
        MessageService::messageBox(QString::fromUtf8("Error enviando correo electrónico. \r\n") +
                                       QString::fromLatin1(e.className()) + QStringLiteral(": ") +
                                       e.message(),
                                   FTituloForma, platform::MB_OK | platform::MB_ICONERROR);
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        // EAbort also derives from std::exception, so its handler must stay above this one.
        MessageService::showMessage(QString::fromUtf8(e.what()));
    }
}

} // namespace orv::notes
