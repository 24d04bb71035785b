#pragma once

#include <QString>
#include <QStringList>

namespace orv::audit {

/// The line separator of the audit texts (descriptions, address lists).
inline constexpr char16_t kCrLf[] = u"\r\n";

/// The audited table of a plain client dataset: the ten characters of the command text that
/// follow its first "FROM" (found without regard to case), trimmed. Empty without a FROM.
QString tablaDesdeSentencia(const QString& commandText);

/// Whether a field counts as one of `fieldList` (names in any case and any separator):
/// its upper-cased name occurs anywhere inside the upper-cased list.
bool campoContenido(const QString& fieldName, const QString& fieldList);

/// The workstation's addresses as an entry keeps them: one per line, separated by carriage
/// return and line feed, with no line break at the end.
QString unirDirecciones(const QStringList& addresses);

/// The table of a general entry: the statement upper-cased, cut before its first "WHERE"
/// (kind "D") or "SET" (kind "E"), with every "DELETE" or "UPDATE" and every "FROM" removed,
/// trimmed.
QString tablaLogGeneral(const QString& statement, const QString& kind);

} // namespace orv::audit
