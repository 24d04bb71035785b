#pragma once

#include <QString>
#include <QWidget>

namespace orv::data {
class PClientDataSet;
class PDCOMConnection;
} // namespace orv::data

/// The suite's graphs library ("QOprGrafica.dll", built as libQOprGrafica.so). The master form
/// loads it on first use and calls its four operations from the tools menu; graphs are kept
/// per program in GN_DGRAF (FOR_DGRA program, RMT_DGRA number, NOM_DGRA name, DEF_DGRA the
/// definition), which is all the menu reads back:
///
///     auto generate = lib.resolveAs<FGenerarGraficaFn>("FGenerarGrafica");
///     if (generate(winId(), DCOMCnction, QryBeNives, "QBeNives", "ADMIN")) rebuildGraphList();
///
/// A graph counts the records, or adds up or averages a numeric field, per value of a category
/// field of the screen's dataset, and is drawn as bars, lines or a pie; opened, it is drawn over
/// the rows the screen shows at that moment and can be saved as PNG or PDF. Each operation
/// answers true when the saved graphs may have changed. Errors (a graph gone, a field the
/// dataset no longer has, a refused save) are raised to the caller's error handling.
extern "C" bool FGenerarGrafica(WId application, orv::data::PDCOMConnection* remoteServer,
                                orv::data::PClientDataSet* master, const QString& program,
                                const QString& user);
extern "C" bool FEditarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                       const QString& program);
extern "C" bool FEliminarGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                         const QString& program);
extern "C" bool FAbrirGraficaDinamica(WId application, orv::data::PDCOMConnection* remoteServer,
                                      qint16 number, const QString& program,
                                      orv::data::PClientDataSet* master);

using FGenerarGraficaFn = bool (*)(WId, orv::data::PDCOMConnection*, orv::data::PClientDataSet*,
                                   const QString&, const QString&);
using FEditarGraficaDinamicaFn = bool (*)(WId, orv::data::PDCOMConnection*, const QString&);
using FEliminarGraficaDinamicaFn = bool (*)(WId, orv::data::PDCOMConnection*, const QString&);
using FAbrirGraficaDinamicaFn = bool (*)(WId, orv::data::PDCOMConnection*, qint16, const QString&,
                                         orv::data::PClientDataSet*);
