#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace orv::reports::engine {

/// Adds entries (name without the slash, and text) to the document information dictionary of
/// a complete PDF file, the dictionary that readers such as pdfinfo show as the document's
/// properties. Qt's writer fills only the title, the creator, the producer and the date; this
/// adds the others by an incremental update, as the file format provides for changing a
/// finished file: a new version of the dictionary's object appended after the end, with a
/// cross-reference section for it and a trailer pointing back to the previous one. Nothing
/// written before is touched, and an entry the dictionary already holds is left as it is.
///
///     QByteArray pdf = ...; // Qt's output
///     addDocumentInfo(pdf, {{"Subject", "Beneficio Educacional"}, {"Author", "ADMIN"}});
///
/// Empty texts are skipped. Returns false and leaves `pdf` unchanged when its last trailer
/// does not name an information dictionary that can be read (another writer's layout, a
/// cross-reference stream, an encrypted file).
bool addDocumentInfo(QByteArray& pdf, const QList<std::pair<QByteArray, QString>>& entries);

} // namespace orv::reports::engine
