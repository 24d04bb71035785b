#pragma once

#include <QChar>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace orv::appserver {

class SqlConnection;

/// What the users' tables grant a user in a program: read at login, and again by a server that
/// shares its sessions with other daemons, so that a change of rights, a blocked user or a
/// company taken away reaches sessions that are already open.
///
///     const auto user = findLoginUser(c, "ADMIN");
///     const QString flags = programFlags(c, user->code, "QBeNives");
struct LoginUser
{
    QString code; // as stored
    QChar type;   // 'C', 'D', 'A', ...
    int homeCompany = 0;
    bool blocked = false;
};

/// Whether a user code holds a control character (a NUL, a line break, a tab, ...) or another
/// invisible one: no user may have such a code, so it is refused before any table is read or
/// written with it.
bool hasControlCharacter(const QString& code);

/// The refusal of such a code, as the user and the administrator read it.
inline const char* const kControlCharacterInCode =
    "El código de usuario no puede contener caracteres de control";

/// The user of that code (case-insensitive), or nothing.
std::optional<LoginUser> findLoginUser(SqlConnection& c, const QString& name);

/// The user's rights flags in a program: the program's own row wins over the general one
/// ('*'); rows that are not nine S/N flags are ignored; none at all gives "NNNNNNNNN".
QString programFlags(SqlConnection& c, const QString& code, const QString& program);

/// The companies the user is linked to, with their names, in ascending order of code.
QList<QPair<int, QString>> linkedCompanies(SqlConnection& c, const QString& code);

} // namespace orv::appserver
