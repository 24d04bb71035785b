#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace orv::data {
class ClientDataSet;
class Dataset;
class Field;
} // namespace orv::data

namespace orv::exporting {

/// The fields a text export writes: every field but calculated and lookup ones and, for a user
/// who is not an auditor, but the audit columns ACT_USUA, ACT_HORA and ACT_ESTA (in any case).
QList<const data::Field*> camposTexto(const data::Dataset& dataset, bool auditor);

/// A value as it goes into a line of the text export: as it is, or, when it holds a tab, a
/// carriage return, a line feed or a double quote, enclosed in double quotes with each of its
/// double quotes doubled. A tab or a line break left bare would shift the record's columns or
/// split it in two; quoted, a spreadsheet's import (and any reader of tab-separated values with
/// '"' as the text delimiter) keeps one record per line and one value per column.
QString valorTexto(const QString& displayText);

/// Writes one line per record, from the first in the dataset's current order: the display
/// text of every exported field (numbers and dates in the session's format settings), as
/// valorTexto() gives it, separated by one tab, each line ended by CR LF; no title line unless
/// `titulos` asks for one (the fields' display labels, for a reader who gets the file alone,
/// such as the receiver of a mail). The file is UTF-8. An empty dataset gives an empty file (or
/// the title line alone). The file is written under a temporary name and renamed at the end; a
/// wait form with a stop button shows when it takes more than a moment. The dataset's cursor
/// does not move.
void exportarTexto(data::Dataset& dataset, const QString& fileName, bool auditor,
                   bool titulos = false);

/// Saves a client dataset as its XML data packet (metadata, rows and pending changes).
void exportarXml(data::ClientDataSet& dataset, const QString& fileName);

} // namespace orv::exporting
