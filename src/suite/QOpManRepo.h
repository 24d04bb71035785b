#pragma once

/// The suite's report manager ("QOpManRepo.dll", built as libQOpManRepo.so). The master form's
/// "Generar Reportes" loads it and calls its one export, which takes no arguments: the screen
/// first lends its session (connection, master dataset, program, user, company, title) through
/// the report-session registry that both link, for the length of the call:
///
///     const reports::SesionReportesScope prestada({DCOMCnction, mainDataset(), ...});
///     lib.resolveAs<MostrarPantallaFn>("MostrarPantalla")();
///
/// The manager lists the saved dynamic reports (GN_DREPO) of every program whose reports the
/// user may print, as the server answers it, with a search; the chosen report of the calling
/// screen's program is previewed, printed or exported to PDF over the rows the screen shows.
/// Called with no session lent, it raises an error that says so; server errors are raised to
/// the caller's error handling.
extern "C" void MostrarPantalla();

using MostrarPantallaFn = void (*)();
