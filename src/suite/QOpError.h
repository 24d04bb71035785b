#pragma once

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
/// "G" ninguno) and the class of the error. The box goes through the message service, so a test
/// answerer sees it. `error` may be null (category "G"). `owner` and `reserved` are accepted
/// for the calling convention; the box belongs to the application's owner window.
extern "C" void PGnMostrarError(WId owner, const QString& title, const QString& category,
                                const std::exception* error, int reserved);

using PGnMostrarErrorFn = void (*)(WId, const QString&, const QString&, const std::exception*, int);
