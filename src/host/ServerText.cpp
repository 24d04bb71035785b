/*
 * Removes or masks the password in PostgreSQL server texts by running two replacements on a copy,
 * one for the URI form and one for the keyword form. A text that isPostgres does not recognize is
 * returned unchanged.
 */
#include "host/ServerText.h"

#include <QRegularExpression>

namespace orv::host {

namespace {

// "scheme://user:password@": the password runs up to the last "@" before the host part.
const QRegularExpression& uriPassword()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([A-Za-z][A-Za-z0-9+.\-]*://[^/:@\s]*):[^/\s]*@)"));
    return re;
}

// "password=secret" or "password='a b'" in a libpq keyword string.
const QRegularExpression& keywordPassword()
{
    static const QRegularExpression re(QStringLiteral(R"((^|\s)password\s*=\s*('[^']*'|\S*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

bool isPostgres(const QString& server)
{
    return server.trimmed().startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) ||
           server.contains(QLatin1String("dbname="), Qt::CaseInsensitive) ||
           server.contains(QLatin1String("host="), Qt::CaseInsensitive);
}

} // namespace

QString serverWithoutPassword(const QString& server)
{
    if (!isPostgres(server))
        return server;
    QString out = server;
    out.replace(uriPassword(), QStringLiteral("\\1@"));
    // The match includes the blank before the keyword, so "host=h password=x dbname=d" keeps a
    // single blank. A leading password leaves one in front, which trimmed() removes.
    out.replace(keywordPassword(), QString());
    return out.trimmed();
}

QString serverForDisplay(const QString& server)
{
    if (!isPostgres(server))
        return server;
    QString out = server;
    out.replace(uriPassword(), QStringLiteral("\\1:****@"));
    // Group 1 puts back the blank, or the empty start of the text, that the match consumed.
    out.replace(keywordPassword(), QStringLiteral("\\1password=****"));
    return out;
}

} // namespace orv::host
