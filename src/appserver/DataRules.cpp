#include "appserver/DataRules.h"

namespace orv::appserver {

namespace {

QList<ParentRowRule> buildRules()
{
    return {
        {QStringLiteral("BE_NIVES"),
         QStringLiteral("COD_GRAE"),
         QStringLiteral("-1"),
         {QStringLiteral("COD_EMPR"), QStringLiteral("COD_NIVE")},
         {QStringLiteral("NOM_GRAE")},
         QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados..."),
         QStringLiteral("Nivel"),
         QStringLiteral("marca los Niveles de Escolaridad")},
    };
}

QString literal(const QString& text)
{
    QString t = text;
    t.replace(u'\'', QStringLiteral("''"));
    return u'\'' + t + u'\'';
}

} // namespace

QString ParentRowRule::parentCondition() const
{
    return QStringLiteral("(%1 = %2)").arg(markerColumn, literal(markerValue));
}

namespace {

// A group named as the user knows it: the head's code and its company.
QString groupName(const ParentRowRule& rule, const QList<QVariant>& g)
{
    const QString head = g.value(rule.link.size() - 1).toString();
    return rule.link.size() > 1 ? QStringLiteral("%1 %2 de la empresa %3")
                                      .arg(rule.headWord, head, g.value(0).toString())
                                : QStringLiteral("%1 %2").arg(rule.headWord, head);
}

} // namespace

QString ParentRowRule::headMessage(const QList<QVariant>& group) const
{
    return orphanRefusal + QStringLiteral(" (%1)").arg(groupName(*this, group));
}

QString ParentRowRule::orphanMessage(const QList<QList<QVariant>>& groups) const
{
    QStringList named;
    for (const QList<QVariant>& g : groups)
        named << groupName(*this, g);
    return orphanRefusal +
           QStringLiteral(" No se borró ningún registro: %1 %2 sus grados.")
               .arg(named.join(QStringLiteral(", ")),
                    groups.size() == 1 ? QStringLiteral("conserva") : QStringLiteral("conservan"));
}

QString ParentRowRule::fixedOnParentMessage(const QStringList& columns) const
{
    return QStringLiteral("Una actualización en grupo no puede cambiar %1 de la tabla %2 en "
                          "las filas donde %3 es %4: %5")
        .arg(columns.join(QStringLiteral(", ")), table, markerColumn, markerValue,
             fixedOnParentWhy);
}

const ParentRowRule* findParentRowRule(const QString& table)
{
    static const QList<ParentRowRule> rules = buildRules();
    for (const ParentRowRule& r : rules)
        if (r.table.compare(table.trimmed(), Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QList<LinkedRows> orphanedRows(SqlConnection& c, const ParentRowRule& rule,
                               const QList<int>& companies)
{
    if (companies.isEmpty())
        return {};
    QStringList numbers, link, joined;
    for (const int company : companies)
        numbers << QString::number(company);
    for (const QString& l : rule.link) {
        link << QStringLiteral("g.") + l;
        joined << QStringLiteral("h.%1 = g.%1").arg(l);
    }
    const QString marker = literal(rule.markerValue);
    const QString sql =
        QStringLiteral("SELECT DISTINCT %1 FROM %2 g WHERE g.COD_EMPR IN (%3) AND g.%4 <> %5 AND "
                       "NOT EXISTS (SELECT 1 FROM %2 h WHERE %6 AND h.%4 = %5) ORDER BY %1")
            .arg(link.join(QStringLiteral(", ")), rule.table, numbers.join(u','), rule.markerColumn,
                 marker, joined.join(QStringLiteral(" AND ")));
    const transport::DataPacket p = c.queryAll(sql, {});
    QList<LinkedRows> out;
    for (qsizetype r = 0; r < p.rowCount(); ++r) {
        LinkedRows g;
        for (int i = 0; i < rule.link.size(); ++i)
            g << p.value(r, i);
        out << g;
    }
    return out;
}

QString refusalAfterDelete(SqlConnection& c, const ParentRowRule& rule, const TableDef& table,
                           const QVariantList& row)
{
    const auto valueOf = [&](const QString& column) {
        for (int i = 0; i < table.columns.size(); ++i)
            if (table.columns[i].name.compare(column, Qt::CaseInsensitive) == 0)
                return row.value(i);
        return QVariant();
    };
    if (valueOf(rule.markerColumn).toString() != rule.markerValue)
        return {};
    QStringList same;
    transport::ParamList params;
    LinkedRows group;
    for (int i = 0; i < rule.link.size(); ++i) {
        const ColumnDef* column = table.column(rule.link[i]);
        if (!column)
            return {};
        const QString name = QStringLiteral("L%1").arg(i);
        same << QStringLiteral("%1 = :%2").arg(column->name, name);
        params.push_back({name, column->type, valueOf(column->name)});
        group << valueOf(column->name);
    }
    const QString where = same.join(QStringLiteral(" AND "));
    const QString marker = literal(rule.markerValue);
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT (SELECT COUNT(*) FROM %1 WHERE %2 AND %3 <> %4) AS R, (SELECT "
                       "COUNT(*) FROM %1 WHERE %2 AND %3 = %4) AS H")
            .arg(rule.table, where, rule.markerColumn, marker),
        params);
    if (p.rowCount() == 1 && p.value(0, 0).toLongLong() > 0 && p.value(0, 1).toLongLong() == 0)
        return rule.headMessage(group);
    return {};
}

QStringList fixedColumnsAmong(const ParentRowRule& rule, const QStringList& assigned)
{
    QStringList out;
    for (const QString& a : assigned)
        if (rule.fixedOnParent.contains(a, Qt::CaseInsensitive))
            out << a.toUpper();
    return out;
}

} // namespace orv::appserver
