#pragma once

// The data file of a word-processor mail merge and the names a new merge definition gets.
//
// The file is plain UTF-8 text with CR LF line ends: a title line with the display label of
// every chosen field, then one line per record with each field's display text; every value,
// titles included, is followed by one tab (so every line ends with a tab). The word processor
// reads it as a tab-delimited data source.

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace orv::data {
class Dataset;
}

namespace orv::reports::merge {

/// The fields of a stored list that the dataset still has (codes and their display labels,
/// parallel) and the names it no longer has, which are left out together with their titles.
struct CamposCombinacion
{
    QStringList codigos;
    QStringList titulos;
    QStringList omitidos;
};

/// Splits a stored field list ("COD_NIVE,NOM_GRAE") on ","; blanks around a name are dropped.
/// A name the dataset has no field for is left out of both lists and reported in `omitidos`,
/// so that no column of the data file ever stands under another field's title.
CamposCombinacion generarListas(const QString& pStListaCampos, const data::Dataset& dataset);

/// The codes joined by "," after trimming each, as stored in the definition.
QString listaCampos(const QStringList& codigos);

/// A value as it goes into the data file: tabs and line breaks, which would start a new column
/// or a new record, become blanks.
QString valorArchivo(const QString& value);
/// One line of the data file without its line end: every value followed by a tab.
QString lineaArchivo(const QStringList& values);

/// "Combinación Word " + n.
QString nombrePropuesto(int numero);
/// "CW_Data" + n as "00" + "_" + the form name + ".txt".
QString archivoDatosPropuesto(int numero, const QString& forma);
/// "CW_Plan" + n as "00" + "_" + the form name + ".docx".
QString plantillaPropuesta(int numero, const QString& forma);
/// The first number from (number of definitions + 1) upward that no definition uses.
int numeroPropuesto(const QList<int>& usados);

/// The user's desktop folder (the XDG setting, else ~/Desktop) + "Orvane Combinacion Word/",
/// created when missing; empty when it cannot be created.
QString carpetaPredeterminada();

/// Splits a stored path into its folder, with a trailing '/', and its file name.
struct RutaPartida
{
    QString carpeta;
    QString archivo;
};
RutaPartida partirRuta(const QString& ruta);

/// How a data file was written.
enum class Escritura
{
    Completa,  // every record
    Detenida,  // the user stopped the walk: the records until then
    Declinada, // the file existed and the user kept it
};

/// Writes the data file for the dataset's records from the first, with the progress form
/// (`TFrmInfoP50`) over `owner`. An existing file is first confirmed ("Desea Sobreescribir el
/// Archivo de Datos Existente?"); when declined it stays untouched. The new file replaces the
/// old one only when it is written whole, or when the user stopped the walk (then it holds the
/// title line and the records until then); on any error the old file stays as it was. The
/// dataset's controls are frozen meanwhile and it is back on its first record afterwards.
/// Errors: "No Ha Sido Asignado SQL Interno." without a dataset; "Error Creando el Archivo de
/// Datos. ..." when the file cannot be checked or written.
Escritura escribirArchivoDatos(const QString& pStArchivo, data::Dataset* dataset,
                               const QStringList& pStlCodigos, const QStringList& pStlTitulos,
                               QWidget* owner);

} // namespace orv::reports::merge
