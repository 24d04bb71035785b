/*
 * Combines a user's type with a string of nine S or N flags into a set of rights, and answers from
 * that set whether a read is allowed.
 */
#include "appserver/Rights.h"

namespace orv::appserver {

namespace {

// A position past the end of the string counts as not granted.
bool flag(const QString& flags, int position)
{
    return position < flags.size() && flags[position].toUpper() == u'S';
}

} // namespace

bool isValidFlags(const QString& flags)
{
    // Lower-case flags are rejected here although flag() accepts them, so callers upper-case the
    // text first.
    if (flags.size() != 9)
        return false;
    for (const QChar c : flags)
        if (c != u'S' && c != u'N')
            return false;
    return true;
}

Rights effectiveRights(QChar userType, const QString& flags)
{
    Rights r;
    switch (userType.toUpper().unicode()) {
    case u'C':
        if (flags.size() < 9) {
            r = {true, true, true, true, true, true, true, true, true};
        } else {
            r = {flag(flags, 0), flag(flags, 1), flag(flags, 2), flag(flags, 3), flag(flags, 4),
                 flag(flags, 5), flag(flags, 6), flag(flags, 7), flag(flags, 8)};
        }
        break;
    case u'D':
        // The first five rights are fixed and only the last four follow the flags: NNNNNSNSN gives
        // five true, then true, false, true, false.
        r = {true,           true,           true,           true,          true,
             flag(flags, 5), flag(flags, 6), flag(flags, 7), flag(flags, 8)};
        break;
    case u'A':
        r.query = true;
        r.print = true;
        break;
    default:
        return r;
    }
    // Editing and printing depend on the query right, whatever their own flags say.
    if (!r.query) {
        r.edit = false;
        r.print = false;
    }
    return r;
}

bool mayRead(const Rights& r, ReadRight need)
{
    switch (need) {
    case ReadRight::None:
        return true;
    case ReadRight::Query:
        return r.query;
    case ReadRight::Print:
        break;
    }
    return r.query && r.print;
}

QString readRefusal(ReadRight need)
{
    return need == ReadRight::Print
               ? QStringLiteral("No tiene permiso para imprimir ni exportar registros")
               : QStringLiteral("No tiene permiso para consultar registros");
}

QString permissionText(int company, QChar userType, const QString& flags)
{
    // Company 3, type c and flags SSSSSSSSN give 3CSSSSSSSSN.
    return QString::number(company) + userType.toUpper() + flags;
}

} // namespace orv::appserver
