#pragma once

#include "export/Correo.h"

/// The suite's e-mail library ("QOpCorreo.dll", built as libQOpCorreo.so). The master form
/// hands it the current view:
///
///     auto send = lib.resolveAs<orv::exporting::FGenerarCorreoFn>("FGenerarCorreo");
///     send(winId(), DCOMCnction, "QBeNives", user, password, QryBeNives->commandText());
///
/// It runs the statement again through the connection (so the rows are the server's, within
/// the session's companies), asks for recipients, copies, subject ("Datos de " and the screen's
/// title), text and the attachment's format in a compose dialog, writes the rows to a workbook
/// or a tab-separated text file (with the column titles first) in a temporary folder and sends
/// the mail over SMTP with the "CORREO" settings of the mapped textos.ini, logged in with the
/// session user's own mailbox (which the server answers; the password argument is not used and
/// never stored). What stops the sending once the user pressed "Enviar" (no mailbox for the
/// user, no mail server, the server's and the mail server's refusals) is shown in the compose
/// dialog, which stays open with what the user typed. Errors before it opens reach the caller's
/// error handling: "No hay una consulta para enviar por correo." for an empty statement.
extern "C" void FGenerarCorreo(WId application, orv::data::PDCOMConnection* connection,
                               const QString& programa, const QString& usuario,
                               const QString& clave, const QString& sentencia);

/// FGenerarCorreo for a statement with parameters: their values are bound when the statement
/// runs again, so a view narrowed by audit dates mails the same rows the screen shows.
extern "C" void FGenerarCorreoParametros(WId application, orv::data::PDCOMConnection* connection,
                                         const QString& programa, const QString& usuario,
                                         const QString& clave, const QString& sentencia,
                                         const orv::data::Params& parametros);
