#include "appserver/DatabaseText.h"

#include <QStringList>

namespace orv::appserver {

namespace {

const QString kMask = QStringLiteral("****");

} // namespace

QString printableDatabase(const QString& database)
{
    const qsizetype schemeEnd = database.indexOf(QLatin1String("://"));
    if (schemeEnd < 0)
        return database;
    const qsizetype start = schemeEnd + 3;
    QString out = database.left(start);
    QString rest = database.mid(start);

    qsizetype queryStart = rest.indexOf(QLatin1Char('?'));
    QString query = queryStart < 0 ? QString() : rest.mid(queryStart + 1);
    QString main = queryStart < 0 ? rest : rest.left(queryStart);

    // The user information ends at the last '@': a password with an unescaped '@' or '/' is
    // still hidden whole (masking part of the host now and then is the lesser harm).
    const qsizetype at = main.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const qsizetype colon = main.left(at).indexOf(QLatin1Char(':'));
        if (colon >= 0)
            main = main.left(colon + 1) + kMask + main.mid(at);
    }
    out += main;
    if (queryStart >= 0) {
        QStringList params = query.split(QLatin1Char('&'));
        for (QString& p : params) {
            const qsizetype eq = p.indexOf(QLatin1Char('='));
            if (eq >= 0 &&
                p.left(eq).trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                p = p.left(eq + 1) + kMask;
        }
        out += QLatin1Char('?') + params.join(QLatin1Char('&'));
    }
    return out;
}

} // namespace orv::appserver
