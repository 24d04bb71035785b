#pragma once

#include <QWidget>

namespace orv::data {
class PDCOMConnection;
}

/// The suite's notes printing ("QOpNota.dll", built as libQOpNota.so). The notes form's print
/// button loads it and hands it what selects the notes it shows:
///
///     auto print = lib.resolveAs<PImprimirNotaFn>("PImprimirNota");
///     print(winId(), QryGnNotas->remoteServer(), user, form, field, key, alias,
///           QryGnNotas->commandText());
///
/// The notes the command text selects (its parameters bound from the user, form, field and key,
/// as the notes form binds them) are laid out on the house template, one block per note with its
/// topic, author, alert, lines and text, and shown in a preview that prints them or saves them
/// as PDF. The strings are zero-terminated UTF-16. No notes: a message says so. Server errors
/// are raised to the caller's error handling.
extern "C" void PImprimirNota(WId application, orv::data::PDCOMConnection* remoteServer,
                              const char16_t* usuario, const char16_t* forma, const char16_t* campo,
                              const char16_t* clave, const char16_t* alias,
                              const char16_t* sentencia);

using PImprimirNotaFn = void (*)(WId, orv::data::PDCOMConnection*, const char16_t*, const char16_t*,
                                 const char16_t*, const char16_t*, const char16_t*,
                                 const char16_t*);
