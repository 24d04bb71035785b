/*
 * Joins a list into one text, quoting just the items that needsQuotes picks out.
 */
#include "appserver/CommaText.h"

namespace orv::appserver {

namespace {

bool needsQuotes(const QString& s)
{
    for (const QChar c : s)
        if (c.unicode() <= u' ' || c == u'"' || c == u',')
            return true;
    return false;
}

} // namespace

QString commaText(const QStringList& items)
{
    // An empty list joins to an empty text, so a lone empty item needs the quotes to be told apart
    // from it. Two empty items already differ, as a single comma.
    if (items.size() == 1 && items.front().isEmpty())
        return QStringLiteral("\"\"");
    QStringList parts;
    parts.reserve(items.size());
    for (const QString& item : items) {
        if (needsQuotes(item)) {
            QString q = item;
            q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + q + QLatin1Char('"');
        } else {
            parts << item;
        }
    }
    return parts.join(QLatin1Char(','));
}

} // namespace orv::appserver
