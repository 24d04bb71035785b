#pragma once

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <exception>

/// The suite's error display library ("QOpError.dll", built as libQOpError.so). A form's error
/// handler loads it by name and hands it every error that escapes a user action:
///
///     auto show = lib.resolveAs<PGnMostrarErrorFn>("PGnMostrarError");
///     show(form->winId(), form->windowTitle(), "D", &error, 0);
///
/// The error is shown in an error box captioned with the title: the message, then the category
/// letter with its meaning ("R" recursos, "D" base de datos, "C" conversión, "X" otro,
/// "G" ninguno) and the class of the error. Behind "Mostrar detalles..." the box keeps a text to
/// select and copy for a support request (title, category, class, time, workstation user,
/// the message and the technical detail the error carries: engine text, statement, address).
/// Every error is also appended, one line each, to the error log
/// "c:\Orvane\Logs\QOpError.log" (mapped below the installation's root), with passwords in
/// database addresses and "password=..." texts masked; a log that cannot be written never stops
/// the box. The box goes through the message service, so a test answerer sees it. `error` may be
/// null (category "G"). `owner` and `reserved` are accepted for the calling convention; the box
/// belongs to the application's owner window.
extern "C" void PGnMostrarError(WId owner, const QString& title, const QString& category,
                                const std::exception* error, int reserved);

using PGnMostrarErrorFn = void (*)(WId, const QString&, const QString&, const std::exception*, int);

namespace orv::suite {

/// The category letter's meaning, as the details show it.
QString categoryMeaning(const QString& category);
/// The box's text: the message alone (null error: "Error sin descripción."); the category and
/// the class go to the details.
QString errorText(const QString& category, const std::exception* error);
/// The text behind "Mostrar detalles...".
QString errorDetails(const QString& title, const QString& category, const std::exception* error,
                     const QDateTime& when);
/// The text with the secrets that error messages may carry masked: the password of a
/// "scheme://user:password@host" address and the value after "password=", "pwd=", "clave=" or
/// "contraseña=" (any case, also with ':' or blanks around the sign).
QString withoutSecrets(QString text);
/// The log line of an error (no line breaks inside), without secrets.
QString errorLogLine(const QString& title, const QString& category, const std::exception* error,
                     const QDateTime& when);
/// The error log's path on this machine.
QString errorLogPath();
/// Appends a line to the error log (owner-only file, folder made when missing); a log that
/// cannot be written is skipped without a word.
void appendToErrorLog(const QString& line);

} // namespace orv::suite
