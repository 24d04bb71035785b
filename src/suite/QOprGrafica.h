#pragma once

#include <QString>
#include <QWidget>

namespace orv::data {
class Dataset;
class PDCOMConnection;
} // namespace orv::data

/// The suite's graphs library ("QOprGrafica.dll", built as libQOprGrafica.so). The master form
/// loads it on first use and calls its four operations from the tools menu; graphs are kept
/// per program in GN_DGRAF (FOR_DGRA program, RMT_DGRA number, NOM_DGRA name, DEF_DGRA the
/// definition), which is all the menu reads back:
///
///     auto generate = lib.resolveAs<FGenerarGraficaFn>("FGenerarGrafica");
///     generate(winId(), DCOMCnction, QryBeNives, "QBeNives", "ADMIN");
///     rebuildGraphList();
///
/// A graph counts the records, or adds up or averages a numeric field, per value of a category
/// field of the screen's dataset, and is drawn as bars, lines or a pie; opened, it is drawn over
/// the rows the screen shows at that moment and can be saved as PNG or PDF. Each operation
/// answers true when the saved graphs may have changed. Errors (a graph gone, a field the
/// dataset no longer has, a refused save) are raised to the caller's error handling.
extern "C" void FGenerarGrafica(WId application, orv::data::PDCOMConnection* remoteServer,
                                orv::data::Dataset* master, const QString& program,
                                const QString& user);
extern "C" void FEditarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                       const QString& program);
extern "C" void FEliminarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                         const QString& program);
extern "C" void FAbrirGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                      qint16 number, const QString& program,
                                      orv::data::Dataset* master);

using FGenerarGraficaFn = void (*)(WId, orv::data::PDCOMConnection*, orv::data::Dataset*,
                                   const QString&, const QString&);
using FEditarGraficaDinamicaFn = void (*)(WId, orv::data::PDCOMConnection*, const QString&);
using FEliminarGraficaDinamicaFn = void (*)(WId, orv::data::PDCOMConnection*, const QString&);
using FAbrirGraficaDinamicaFn = void (*)(WId, orv::data::PDCOMConnection*, qint16, const QString&,
                                         orv::data::Dataset*);
