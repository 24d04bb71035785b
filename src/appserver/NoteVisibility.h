#pragma once

#include <QString>

namespace orv::appserver {

/// The notes a session's user may read on PostgreSQL, as an SQL condition on GN_NOTAS: his
/// own, the generic ones ("G") and those whose alternate user he is; nobody's session (an
/// empty or null user) reads none. `user` is an SQL expression of the user's code in upper
/// case. The notes' row policy states it, and so does a server statement that reads the notes
/// for a session outside that policy (the policy keeps an index on the notes from serving the
/// conditions of a client's text).
inline QString pgReadableNoteCondition(const QString& user)
{
    return QStringLiteral("coalesce(%1, '') <> '' AND (upper(rtrim(usu_nota)) = %1 OR "
                          "upper(rtrim(tip_aler)) = 'G' OR upper(rtrim(usu_alte)) = %1)")
        .arg(user);
}

} // namespace orv::appserver
