#pragma once

#include <QString>

namespace orv::reports::merge {

/// Where the word processor is named: section and key of the workstation's settings file
/// ("c:\Orvane\Version\textos.ini"). The value is a command line, split by the Windows rules
/// of the suite's settings ("/usr/bin/lowriter --norestore"); the document is added as its
/// last argument. Without a value the desktop's program for .docx documents opens it.
inline constexpr const char* kSeccionProcesador = "Combinacion Word";
inline constexpr const char* kClaveProcesador = "Procesador";

/// Starts the word processor on the document, without a shell (a file name can never become
/// a command). Returns false, with the reason in *error when given, when no program starts:
/// the program of the setting cannot be started, or the desktop has no program for the type.
bool abrirEnProcesador(const QString& documento, QString* error = nullptr);

/// Shows "No Fue Posible Abrir la Aplicación Word" / "Posiblemente No se encuentra
/// instalado." as an error box with the application title, when abrirEnProcesador() fails.
void abrirPlantillaEnProcesador(const QString& documento);

} // namespace orv::reports::merge
