/*
 * Turns rows of the user, rights and company tables into plain values, through the caller's
 * connection and with no state kept between calls. findLoginUser has to come first: it matches the
 * name in any case and returns the code as stored, which programFlags and linkedCompanies then
 * compare exactly. SharedSessionStore::load follows that order each time it rebuilds a session, so
 * changed rights show up there.
 */
#include "appserver/SessionGrant.h"

#include "appserver/Rights.h"
#include "appserver/SqlBackend.h"

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;

bool hasControlCharacter(const QString& code)
{
    // The loop sees UTF-16 units, so a character stored as a surrogate pair is refused too.
    for (const QChar ch : code) {
        switch (ch.category()) {
        case QChar::Other_Control:   // NUL, tabs, line breaks, DEL and the C1 controls
        case QChar::Other_Format:    // invisible marks that make two codes look alike
        case QChar::Other_Surrogate: // half of a character
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

std::optional<LoginUser> findLoginUser(SqlConnection& c, const QString& name)
{
    const DataPacket u =
        c.queryAll(QStringLiteral("SELECT COD_USUA, TIP_USUA, COD_EMPR, BLO_USUA FROM GN_USUAR "
                                  "WHERE UPPER(COD_USUA) = UPPER(:U)"),
                   {{QStringLiteral("U"), FieldType::String, name}});
    // Two codes that differ only in case both match; that gives no user rather than an arbitrary
    // one.
    if (u.rowCount() != 1)
        return std::nullopt;
    LoginUser user;
    user.code = u.value(0, 0).toString();
    const QString typeText = u.value(0, 1).toString().trimmed().toUpper();
    // Only the first letter counts, and a blank or null type becomes 'C'.
    user.type = typeText.isEmpty() ? QChar(u'C') : typeText[0];
    user.homeCompany = u.value(0, 2).toInt();
    user.blocked = u.value(0, 3).toString().trimmed().toUpper() == u"S";
    return user;
}

QString programFlags(SqlConnection& c, const QString& code, const QString& program)
{
    QString flags = QStringLiteral("NNNNNNNNN");
    const DataPacket rights = c.queryAll(
        QStringLiteral("SELECT cod_prog, flg_dere FROM orv_user_rights WHERE cod_usua = :U "
                       "AND (UPPER(cod_prog) = UPPER(:P) OR cod_prog = '*')"),
        {{QStringLiteral("U"), FieldType::String, code},
         {QStringLiteral("P"), FieldType::String, program}});
    // The rows come in no set order, so a valid '*' row is only remembered while the loop goes on
    // looking for the program's own. If that one is malformed, the general flags stand.
    for (qsizetype i = 0; i < rights.rowCount(); ++i) {
        const QString f = rights.value(i, 1).toString().trimmed().toUpper();
        if (!isValidFlags(f))
            continue;
        if (rights.value(i, 0).toString() != u"*")
            return f; // the program's own row wins over the general one
        flags = f;
    }
    return flags;
}

QList<QPair<int, QString>> linkedCompanies(SqlConnection& c, const QString& code)
{
    // The inner join leaves out a link whose company has no GN_EMPRE row.
    const DataPacket companies =
        c.queryAll(QStringLiteral("SELECT U.COD_EMPR, E.NOM_EMPR FROM GN_UEMPR U "
                                  "JOIN GN_EMPRE E ON E.COD_EMPR = U.COD_EMPR "
                                  "WHERE U.COD_USUA = :U ORDER BY U.COD_EMPR"),
                   {{QStringLiteral("U"), FieldType::String, code}});
    QList<QPair<int, QString>> out;
    for (qsizetype i = 0; i < companies.rowCount(); ++i)
        out.push_back({companies.value(i, 0).toInt(), companies.value(i, 1).toString().trimmed()});
    return out;
}

} // namespace orv::appserver
