#pragma once

#include "reports/engine/ReportObject.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

class QIODevice;

namespace orv::reports::engine {

/// The stored design format: XML with one element per object (the element name is the object's
/// class name), one attribute per property (defaults omitted) and the owned objects as child
/// elements. Designs are kept in files and in blob columns, so both read from and write to bytes.
namespace design {

/// What reading a design found besides the objects.
struct ReadResult
{
    std::unique_ptr<ReportObject> root; // null when the text is no design at all
    QStringList warnings;               // properties and objects the engine does not use
    QString error;                      // why nothing could be read (empty when root is set)
};

/// The largest design read: stored designs take a few hundred kilobytes; the server keeps
/// what it accepts below its own, lower, limit.
inline constexpr qsizetype kMaxDesignBytes = 64 * 1024 * 1024;

/// Reads a design. Tolerant as the stored designs need: bytes that are not UTF-8 are read as
/// Windows-1252, anything after the root element's end is ignored, and objects and properties
/// this engine does not use are kept (so that writing the design again loses nothing) and
/// listed in the warnings. A design larger than kMaxDesignBytes, or nested deeper than the
/// platform's nesting limit, is refused with its reason in `error`.
ReadResult read(const QByteArray& bytes);
ReadResult read(QIODevice& device);

/// Writes a design as UTF-8 XML, properties in their order, owned objects nested, one object a
/// line. The size written is linear in the design, however deep it is.
QByteArray write(const ReportObject& root);
void write(const ReportObject& root, QIODevice& device);

/// Whether the engine knows the class (prints it or uses it) and the property of that class.
bool knownClass(const QString& className);
bool knownProperty(const QString& className, const QString& property);

} // namespace design

} // namespace orv::reports::engine
