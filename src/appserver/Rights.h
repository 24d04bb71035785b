#pragma once

#include <QString>

namespace orv::appserver {

/// The nine rights of a user on a program, as the server enforces them. The flags text is
/// nine "S"/"N" characters in this order: edit, insert, delete, query, print and export, group
/// update (record log), group update (general log), group delete (record log), group delete
/// (general log).
struct Rights
{
    bool edit = false;
    bool insert = false;
    bool remove = false;
    bool query = false;
    bool print = false;
    bool groupUpdateRecord = false;
    bool groupUpdateGeneral = false;
    bool groupDeleteRecord = false;
    bool groupDeleteGeneral = false;

    friend bool operator==(const Rights&, const Rights&) = default;
};

/// What a read of the program's data needs of the session's rights: nothing (the server's date,
/// the user's own mailbox), the query right, or the print-and-export right (which the query right
/// comes with: without it there is nothing to print).
enum class ReadRight
{
    None,
    Query,
    Print,
};

/// True when rights `r` allow a read that needs `need`.
bool mayRead(const Rights& r, ReadRight need);

/// The refusal of a read that the rights do not allow, as the user reads it:
///
///     readRefusal(ReadRight::Query) == "No tiene permiso para consultar registros"
QString readRefusal(ReadRight need);

/// The rights that a user type and a flags text give, by the same rules as the client: "C"
/// uses the flags as written when all nine are there (a shorter text restricts nothing); "D"
/// has rights 1 to 5 whatever is written and 6 to 9 as written; "A" (auditor) may only query
/// and print. Query refused also refuses edit and print. Any other type has no rights.
Rights effectiveRights(QChar userType, const QString& flags);

/// Nine "S"/"N" characters: true when the text is exactly that.
bool isValidFlags(const QString& flags);

/// The login's permission text: the company code, the type letter and the nine flags.
///
///     permissionText(1, 'C', "SSSSSSSSS") == "1CSSSSSSSSS"
QString permissionText(int company, QChar userType, const QString& flags);

} // namespace orv::appserver
