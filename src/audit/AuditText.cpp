/*
 * Plain text helpers for audit entries: they find table names by searching for keywords, test
 * field names against a list and join addresses, without parsing SQL.
 */
#include "audit/AuditText.h"

namespace orv::audit {

QString tablaDesdeSentencia(const QString& commandText)
{
    const int from = int(commandText.toUpper().indexOf(QLatin1String("FROM")));
    if (from < 0)
        return {};
    // "SELECT * FROM GN_LOGBO WHERE 1 = 0" gives " GN_LOGBO ", trimmed to "GN_LOGBO".
    return commandText.mid(from + 4, 10).trimmed();
}

bool campoContenido(const QString& fieldName, const QString& fieldList)
{
    const QString name = fieldName.toUpper();
    // An empty name needs its own test, because contains() finds an empty string in every text.
    return !name.isEmpty() && fieldList.toUpper().contains(name);
}

QString unirDirecciones(const QStringList& addresses)
{
    QStringList lines;
    for (const QString& a : addresses)
        if (!a.trimmed().isEmpty())
            lines << a.trimmed();
    return lines.join(QString::fromUtf16(kCrLf)).trimmed();
}

QString tablaLogGeneral(const QString& statement, const QString& kind)
{
    QString text = statement.toUpper();
    const bool borrado = kind == QLatin1String("D");
    // Any kind other than "D" is handled as an update: "UPDATE T SET A = 1" is cut to "UPDATE T "
    // and ends as "T".
    const int corte = int(text.indexOf(borrado ? QLatin1String("WHERE") : QLatin1String("SET")));
    if (corte >= 0)
        text.truncate(corte);
    text.remove(borrado ? QLatin1String("DELETE") : QLatin1String("UPDATE"));
    text.remove(QLatin1String("FROM"));
    return text.trimmed();
}

} // namespace orv::audit
