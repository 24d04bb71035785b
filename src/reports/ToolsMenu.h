#pragma once

#include <QString>
#include <QtGlobal>

namespace orv::data {
class Dataset;
class PDCOMConnection;
} // namespace orv::data

namespace orv::reports::herramientas {

/// One list of saved definitions under "Herramientas": the table, its query (one parameter, the
/// program code) and the columns of the number and the name.
struct ListaDefiniciones
{
    QString sql, parametro, columnaNumero, columnaNombre;
};

/// Dynamic reports (GN_DREPO; the program column compared without regard to case).
const ListaDefiniciones& listaReportes();
/// Graphs of the graphs library (GN_DGRAF).
const ListaDefiniciones& listaGraficas();
/// Word-processor merges (GN_CWORD).
const ListaDefiniciones& listaWord();

/// The caption of a listed definition: an ampersand, the number, a blank and the name.
QString captionDefinicion(qint64 numero, const QString& nombre);
/// The number of a listed definition from its caption: the text up to the first blank, with its
/// first ampersand removed wherever the menu put it ("&12 Nombre" and "1&2 Nombre" give 12).
/// Raises orv::EConvertError when what remains is no integer.
int numeroDeCaption(const QString& caption);

// The exports of the suite's graphs library ("QOprGrafica.dll"), called with the application
// window's handle, the connection of the master dataset and the program code.
using FGenerarGrafica = void (*)(quintptr application, data::PDCOMConnection* server,
                                 data::Dataset* dataset, const QString& programa,
                                 const QString& usuario);
using FEditarGraficaDinamica = void (*)(quintptr application, data::PDCOMConnection* server,
                                        const QString& programa);
using FEliminarGraficaDinamica = void (*)(quintptr application, data::PDCOMConnection* server,
                                          const QString& programa);
using FAbrirGraficaDinamica = void (*)(quintptr application, data::PDCOMConnection* server,
                                       qint16 grafica, const QString& programa,
                                       data::Dataset* dataset);
// The export of the report-manager library ("QOpManRepo.dll").
using MostrarPantalla = void (*)();

} // namespace orv::reports::herramientas
