#include "appserver/NoteCheck.h"

#include "appserver/NoteVisibility.h"

namespace orv::appserver {

namespace {

using transport::FieldType;

// Whether LIKE reads the value as more than its own characters: SQLite's wildcards, and
// PostgreSQL's escape character besides. A value without them matches under LIKE exactly the
// texts equal to it: both sides are upper case (SQLite's LIKE folds ASCII case only, and
// UPPER leaves no ASCII lower-case letter on either side), and PostgreSQL's LIKE is the
// equality of the texts once nothing in the pattern is special.
bool isPattern(const QString& value)
{
    return value.contains(QLatin1Char('%')) || value.contains(QLatin1Char('_')) ||
           value.contains(QLatin1Char('\\'));
}

QString comparison(const char* column, const char* param, const QString& value)
{
    return QStringLiteral("UPPER(%1) %2 :%3")
        .arg(QLatin1String(column), isPattern(value) ? QLatin1String("LIKE") : QLatin1String("="),
             QLatin1String(param));
}

} // namespace

SqlStatement noteCheckStatement(Dialect dialect, const QString& author, const QString& form,
                                const QString& field, const QString& key,
                                const QString& sessionUser)
{
    const QString upperForm = form.toUpper();
    QStringList where{comparison("FOR_NOTA", "F", upperForm)};
    transport::ParamList params{{QStringLiteral("F"), FieldType::String, upperForm},
                                {QStringLiteral("U"), FieldType::String, author.toUpper()}};
    if (field.trimmed().isEmpty()) {
        where << QStringLiteral("CAM_NOTA IS NULL");
    } else {
        const QString upperField = field.toUpper();
        const QString upperKey = key.toUpper();
        where << comparison("CAM_NOTA", "C", upperField) << comparison("CON_CAMP", "K", upperKey);
        params.push_back({QStringLiteral("C"), FieldType::String, upperField});
        params.push_back({QStringLiteral("K"), FieldType::String, upperKey});
    }
    // The author's own notes of the place, or the generic ones of anybody.
    where << QStringLiteral("(UPPER(USU_NOTA) LIKE :U OR TIP_ALER LIKE 'G')");
    if (dialect == Dialect::Postgres) {
        where << QStringLiteral("(%1)").arg(pgReadableNoteCondition(QStringLiteral("upper(:V)")));
        params.push_back({QStringLiteral("V"), FieldType::String, sessionUser});
    }
    return {QStringLiteral("SELECT 1 AS EXISTE FROM GN_NOTAS WHERE %1 LIMIT 1")
                .arg(where.join(QStringLiteral(" AND "))),
            params};
}

QVariantList existenNotas(RemoteCallContext& context, const QVariantList& inputs)
{
    const Dialect dialect = dialectOf(context.connection);
    const SqlStatement s =
        noteCheckStatement(dialect, inputs.value(0).toString(), inputs.value(1).toString(),
                           inputs.value(2).toString(), inputs.value(3).toString(), context.user);
    if (dialect == Dialect::Postgres)
        return {context.connection.queryAll(s.sql, s.params).rowCount() > 0};
    ClientStatementScope scope(context.connection, context.companies, context.statementUser());
    return {context.connection.queryAll(s.sql, s.params).rowCount() > 0};
}

} // namespace orv::appserver
