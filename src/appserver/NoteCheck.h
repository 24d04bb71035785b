#pragma once

#include "appserver/RemoteFunctions.h"
#include "appserver/Schema.h"

#include <QString>
#include <QVariantList>

namespace orv::appserver {

/// What the notes button asks after every scroll and post: whether a note is attached to a form
/// (`field` blank) or to one record of it (the field and the text of the record's key), written
/// by `author` or generic ("G"). Form, field and key are compared in upper case, as the notes
/// form lists them; the author's code and the kind are matched as LIKE patterns, and so is each
/// of form, field and key that holds a wildcard ("%", "_") or a backslash; any other one is
/// compared by equality, so that the index on the notes' place (form and key, then the field,
/// which is usually a pattern: field names hold "_") finds the rows instead of a pass over every
/// note. The answers are those of LIKE comparisons throughout.
///
/// On SQLite the statement reads the notes' view and runs as the client's (the view shows the
/// session's user only the notes he may read); on PostgreSQL it runs as the server's own, since
/// the notes' row policy would keep the index from serving it, and carries that policy's
/// condition for `sessionUser` itself.
SqlStatement noteCheckStatement(Dialect dialect, const QString& author, const QString& form,
                                const QString& field, const QString& key,
                                const QString& sessionUser);

/// The remote function "ExistenNotas": (author, form, field, key) -> (true when the session's
/// user may read such a note), the check above.
QVariantList existenNotas(RemoteCallContext& context, const QVariantList& inputs);

} // namespace orv::appserver
