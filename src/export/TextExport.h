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

/// Writes one line per record, from the first in the dataset's current order: the display
/// text of every exported field, separated by one tab, each line ended by CR LF; no title
/// line unless `titulos` asks for one (the fields' display labels, for a reader who gets the
/// file alone, such as the receiver of a mail). An empty dataset gives an empty file (or the
/// title line alone). The file is written under a temporary name and
/// renamed at the end; a wait form with a stop button shows when it takes more than a moment.
/// The dataset's cursor does not move.
void exportarTexto(data::Dataset& dataset, const QString& fileName, bool auditor,
                   bool titulos = false);

/// Saves a client dataset as its XML data packet (metadata, rows and pending changes).
void exportarXml(data::ClientDataSet& dataset, const QString& fileName);

} // namespace orv::exporting
