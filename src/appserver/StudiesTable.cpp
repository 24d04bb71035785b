/*
 * Finds out at startup or on demand which table holds the employees' studies, then counts, checks
 * and moves them with statements built from the resolved names. Names go into the SQL as text, so
 * each must pass isPlainIdentifier first; the callers' values are bound as parameters or are plain
 * integers. resolve() fills the names and the layout that the other methods share, and gradeText()
 * gives them one way to compare a study's grade with BE_NIVES. The refusal methods look for
 * studies whose row is gone, so they only make sense after the delete or key change, inside the
 * same transaction.
 */
#include "appserver/StudiesTable.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace orv::appserver {

using transport::FieldType;

// The clause is added at the very end, so the select must arrive complete, with its WHERE. Other
// dialects get the text back unchanged.
QString forUpdate(const SqlConnection& c, QString select)
{
    if (dialectOf(c) == Dialect::Postgres)
        select += QStringLiteral(" FOR UPDATE");
    return select;
}

bool isPlainIdentifier(const QString& name)
{
    // One first character and up to 62 more make the limit of 63. The classes are plain ASCII, so
    // "año" fails as well as "2tabla", and so do quotes, blanks and dots: a name with a schema
    // prefix is not accepted.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,62}$"));
    return pattern.match(name).hasMatch();
}

namespace {

// The configuration keys of the names, as the daemon's file writes them.
QList<std::pair<const char*, const QString*>> namedKeys(const StudiesTableConfig& c)
{
    // The list points into the configuration it was given, which must outlive it. resolve() also
    // relies on these addresses to tell the table's entry from the columns'.
    return {{"studies_table", &c.table},
            {"studies_company", &c.company},
            {"studies_employee", &c.employee},
            {"studies_level", &c.level},
            {"studies_grade", &c.grade}};
}

// Joins integers only, so the result can stand in an IN list without quoting: 1 and 3 give "1, 3".
QString companyList(const QList<int>& companies)
{
    QStringList out;
    for (int c : companies)
        out << QString::number(c);
    return out.join(QStringLiteral(", "));
}

} // namespace

void checkStudiesIdentifiers(const StudiesTableConfig& config)
{
    // Stops at the first bad name in the order of namedKeys; the message shows at most 100
    // characters of it.
    for (const auto& [key, value] : namedKeys(config))
        if (!isPlainIdentifier(*value))
            throw EConvertError(
                QStringLiteral("'%1' debe ser un nombre SQL simple (letras, dígitos y '_', sin "
                               "empezar por dígito, hasta 63 caracteres): «%2» no lo es")
                    .arg(QLatin1String(key), value->left(100)));
}

StudiesTableConfig studiesConfig(const std::function<QString(const QString& key)>& value)
{
    // Starts with the default names, and the pointers below write into this same object, so a key
    // that is absent or blank leaves its default in place.
    StudiesTableConfig config;
    const std::pair<const char*, QString*> keys[] = {{"studies_table", &config.table},
                                                     {"studies_company", &config.company},
                                                     {"studies_employee", &config.employee},
                                                     {"studies_level", &config.level},
                                                     {"studies_grade", &config.grade}};
    for (const auto& [key, name] : keys) {
        const QString text = value(QLatin1String(key)).trimmed();
        if (!text.isEmpty())
            *name = text;
    }
    // Runs after all keys are read, so the result is checked as a whole before anyone can build a
    // statement from it.
    checkStudiesIdentifiers(config);
    return config;
}

StudiesTable StudiesTable::resolve(SqlConnection& c, const StudiesTableConfig& config)
{
    // Checked again because a configuration can be filled without studiesConfig, and the table
    // name is about to be put into a query.
    checkStudiesIdentifiers(config);
    // A table the schema does not know gives null here and goes on to the database check; the
    // schema's own tables pass only if they are neither internal, nor written by the server, nor
    // BE_NIVES.
    if (const TableDef* own = findTable(config.table);
        own && (own->internal || isServerWrittenTable(own->name) ||
                own->name.compare(QLatin1String("BE_NIVES"), Qt::CaseInsensitive) == 0))
        throw EDatabaseError(
            QStringLiteral("La tabla %1 no puede guardar los estudios de los empleados "
                           "('studies_table')")
                .arg(config.table));

    // The table's columns as the database describes them (the names of an empty result).
    QList<transport::FieldDesc> columns;
    try {
        columns = c.queryAll(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(config.table), {})
                      .fields();
    } catch (const EDatabaseError&) {
        throw EDatabaseError(QStringLiteral("No existe en la base de datos la tabla de estudios "
                                            "%1 ('studies_table')")
                                 .arg(config.table));
    }
    // Compared without regard to case, because PostgreSQL folds unquoted names to lower case:
    // COD_EMPR may come back as cod_empr. The pointer returned looks into columns, which must not
    // change while it is in use.
    const auto find = [&](const QString& name) -> const transport::FieldDesc* {
        for (const transport::FieldDesc& f : columns)
            if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                return &f;
        return nullptr;
    };
    for (const auto& [key, value] : namedKeys(config)) {
        // Recognised by address, not by text, so a column that happens to bear the table's name is
        // still checked.
        if (value == &config.table)
            continue;
        if (!find(*value))
            throw EDatabaseError(
                QStringLiteral("La tabla de estudios %1 no tiene la columna %2 ('%3')")
                    .arg(config.table, *value, QLatin1String(key)));
    }

    StudiesTable t;
    t.m_names = config;
    const TableDef* own = findTable(config.table);
    // The schema's layout serves only when it has all four configured columns; a known table with
    // other column names gets the layout built by hand below.
    const bool ownNames = own && own->column(config.company) && own->column(config.employee) &&
                          own->column(config.level) && own->column(config.grade);
    if (ownNames) {
        t.m_layout = *own;
    } else {
        // An installation's table: the configured columns, typed as the database answers them
        // (a type it does not tell is read as the schema's own table would have it).
        const auto column = [&](const QString& name, FieldType fallback) {
            const transport::FieldDesc* f = find(name);
            ColumnDef d;
            d.name = name;
            // Takes the database's type when it is known. A grade column reported as an integer
            // stays one, and gradeText and move() then convert to and from text.
            d.type = f && f->type != FieldType::Unknown ? f->type : fallback;
            d.size = f ? f->size : 0;
            return d;
        };
        t.m_layout.name = config.table;
        t.m_layout.columns = {
            column(config.company, FieldType::SmallInt), column(config.employee, FieldType::Float),
            column(config.level, FieldType::Integer), column(config.grade, FieldType::String)};
        // The audit columns are added one by one, as the table has them. The fifth character tells
        // them apart: only ACT_HORA has an 'H' there, so it alone defaults to a date and time.
        for (const char* audit : {"ACT_USUA", "ACT_HORA", "ACT_ESTA"})
            if (find(QLatin1String(audit)))
                t.m_layout.columns
                    << column(QLatin1String(audit),
                              audit[4] == 'H' ? FieldType::DateTime : FieldType::String);
        t.m_layout.primaryKey = {config.company, config.employee};
    }
    return t;
}

// Builds the expression that stands for the grade in select lists, groupings and conditions, so
// that counts, checks and moves agree on what a missing grade is. With an alias the column is
// qualified, as S.COD_GRAE.
QString StudiesTable::gradeText(const QString& alias) const
{
    const QString column =
        alias.isEmpty() ? m_names.grade : alias + QLatin1Char('.') + m_names.grade;
    // The schema's own grade column is text and never null: compared as it is, so that the
    // index on company, level and grade finds a grade's studies. Another table's column may be
    // null (a study without a grade) or of another type.
    const ColumnDef* c = m_layout.column(m_names.grade);
    const bool text = c && (c->type == FieldType::String || c->type == FieldType::WideString);
    if (text && c->notNull)
        return column;
    if (text)
        return QStringLiteral("COALESCE(%1, '-1')").arg(column);
    // The cast comes first because COALESCE needs both sides of one type: an integer 3 reads as
    // '3' and a null as '-1'.
    return QStringLiteral("COALESCE(CAST(%1 AS VARCHAR(16)), '-1')").arg(column);
}

// Groups by the grade as the database holds it and trims only afterwards, so the same grade may
// appear twice with different padding; callers have to add such counts up.
QList<QVariantList> StudiesTable::countsOf(SqlConnection& c, int company) const
{
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT %1 AS COD_NIVE, %2 AS COD_GRAE, COUNT(*) AS N FROM %3 WHERE %4 = "
                       ":E GROUP BY %1, %2")
            .arg(m_names.level, gradeText(), m_names.table, m_names.company),
        {{QStringLiteral("E"), FieldType::SmallInt, company}});
    QList<QVariantList> out;
    for (qsizetype i = 0; i < p.rowCount(); ++i)
        out.push_back({p.value(i, 0).toLongLong(), p.value(i, 1).toString().trimmed(),
                       p.value(i, 2).toLongLong()});
    return out;
}

namespace {

// The studies (alias S) that point at no row of BE_NIVES.
QString danglingCondition(const StudiesTable& t)
{
    // The outer query must name the studies table S. A study without a grade compares as "-1" and
    // so needs the level's own row, while a null level equals nothing and always counts as
    // dangling.
    const StudiesTableConfig& n = t.names();
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM BE_NIVES B WHERE B.COD_EMPR = S.%1 AND "
                          "B.COD_NIVE = S.%2 AND B.COD_GRAE = %3)")
        .arg(n.company, n.level, t.gradeText(QStringLiteral("S")));
}

} // namespace

QList<QVariantList> StudiesTable::dangling(SqlConnection& c, const QList<int>& companies) const
{
    // Without companies the condition would read IN (), which PostgreSQL rejects as a syntax
    // error.
    if (companies.isEmpty())
        return {};
    // The third column is an expression, so the order is given by position: company, level, grade.
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT S.%1, S.%2, %3, COUNT(*) FROM %4 S WHERE S.%1 IN (%5) AND %6 "
                       "GROUP BY S.%1, S.%2, %3 ORDER BY 1, 2, 3")
            .arg(m_names.company, m_names.level, gradeText(QStringLiteral("S")), m_names.table,
                 companyList(companies), danglingCondition(*this)),
        {});
    QList<QVariantList> out;
    for (qsizetype i = 0; i < p.rowCount(); ++i)
        out.push_back({p.value(i, 0).toLongLong(), p.value(i, 1).toLongLong(),
                       p.value(i, 2).toString().trimmed(), p.value(i, 3).toLongLong()});
    return out;
}

qint64 StudiesTable::studiesNaming(SqlConnection& c, const QVariant& company, const QVariant& level,
                                   const QVariant& grade) const
{
    // A blank grade becomes "-1", the same text that gradeText gives a study without one;
    // otherwise a level's studies would not be found.
    const QString g = grade.toString().trimmed();
    // The studies that named this very row: a level's are those without a grade (its grades are
    // gone before it, and their studies, if any were left, pointed nowhere already).
    const transport::DataPacket p = c.queryAll(
        QStringLiteral("SELECT COUNT(*) FROM %1 S WHERE S.%2 = :E AND S.%3 = :N AND %4 = :G AND %5")
            .arg(m_names.table, m_names.company, m_names.level, gradeText(QStringLiteral("S")),
                 danglingCondition(*this)),
        {{QStringLiteral("E"), FieldType::SmallInt, company},
         {QStringLiteral("N"), FieldType::Integer, level},
         {QStringLiteral("G"), FieldType::String, g.isEmpty() ? QStringLiteral("-1") : g}});
    return p.rowCount() > 0 ? p.value(0, 0).toLongLong() : 0;
}

// Answers an empty text while the row still exists, because studiesNaming counts only studies that
// no longer find it; call it after the delete. The single group it passes on has the shape of
// those from dangling().
QString StudiesTable::refusalAfterDelete(SqlConnection& c, const QVariant& company,
                                         const QVariant& level, const QVariant& grade,
                                         bool deleted) const
{
    const qint64 n = studiesNaming(c, company, level, grade);
    if (n == 0)
        return {};
    const QString g = grade.toString().trimmed();
    return danglingMessage(
        {{company.toLongLong(), level.toLongLong(), g.isEmpty() ? QStringLiteral("-1") : g, n}},
        deleted);
}

QString StudiesTable::refusalForDeleted(SqlConnection& c, const QList<QVariantList>& deleted) const
{
    // A few rows are looked up one by one through the index; many at once with one pass over
    // the studies of their companies.
    constexpr qsizetype kOneByOne = 100;
    // Must normalise exactly as dangling() does, trimmed and with "-1" for a missing grade, or the
    // keys compared below would not meet.
    const auto gradeOf = [](const QVariant& g) {
        const QString t = g.toString().trimmed();
        return t.isEmpty() ? QStringLiteral("-1") : t;
    };
    QList<QVariantList> left;
    // 100 rows still go one by one; 101 take the single pass.
    if (deleted.size() <= kOneByOne) {
        for (const QVariantList& row : deleted)
            if (const qint64 n = studiesNaming(c, row.value(0), row.value(1), row.value(2)); n > 0)
                left.push_back({row.value(0).toLongLong(), row.value(1).toLongLong(),
                                gradeOf(row.value(2)), n});
    } else {
        // The keys of the deleted rows, such as "1|2|03". dangling() also reports studies that
        // pointed nowhere before this delete, and the keys keep those out of the refusal. The two
        // numbers come first, so a '|' inside a grade cannot make two keys alike.
        QSet<QString> keys;
        QList<int> companies;
        for (const QVariantList& row : deleted) {
            keys.insert(QStringLiteral("%1|%2|%3")
                            .arg(row.value(0).toLongLong())
                            .arg(row.value(1).toLongLong())
                            .arg(gradeOf(row.value(2))));
            // Each company goes into the query once, however many of its rows were deleted.
            if (!companies.contains(row.value(0).toInt()))
                companies.push_back(row.value(0).toInt());
        }
        for (const QVariantList& g : dangling(c, companies))
            if (keys.contains(QStringLiteral("%1|%2|%3")
                                  .arg(g[0].toLongLong())
                                  .arg(g[1].toLongLong())
                                  .arg(g[2].toString())))
                left.push_back(g);
    }
    return left.isEmpty() ? QString() : danglingMessage(left);
}

MovedStudies StudiesTable::move(SqlConnection& c, int company, int level, const QString& grade,
                                int targetLevel, const QString& targetGrade, const QString& user,
                                const QDateTime& when) const
{
    const StudiesTableConfig& n = m_names;
    // The same condition serves the locking read and the update, so that the rows reported as
    // moved are the rows changed.
    QString where = QStringLiteral("%1 = :E AND %2 = :N").arg(n.company, n.level);
    transport::ParamList params{{QStringLiteral("E"), FieldType::SmallInt, company},
                                {QStringLiteral("N"), FieldType::Integer, level}};
    // For a level no grade condition is added, so every study of the level moves, including any
    // that carry a grade. The parameter is bound only when the text uses it.
    if (grade != u"-1") {
        where += QStringLiteral(" AND %1 = :G").arg(gradeText());
        params.push_back({QStringLiteral("G"), FieldType::String, grade});
    }
    QStringList columns;
    for (const ColumnDef& col : m_layout.columns)
        columns << col.name;
    // Read before the update, as this is the only moment when the old values can be had.
    const transport::DataPacket rows =
        c.queryAll(forUpdate(c, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                    .arg(columns.join(QStringLiteral(", ")), n.table, where)),
                   params);

    // Gives -1 for a column the layout lacks. The level and the grade are in every layout
    // resolve() returns, so their index is used directly; the audit columns are looked up only
    // behind hasAuditColumns().
    const auto at = [&](const QString& name) {
        for (int k = 0; k < m_layout.columns.size(); ++k)
            if (m_layout.columns[k].name.compare(name, Qt::CaseInsensitive) == 0)
                return k;
        return -1;
    };
    const ColumnDef& gradeColumn = m_layout.columns[at(n.grade)];
    // The target grade arrives as text and is turned into the column's own type, for the update
    // and for the row reported afterwards.
    const QVariant newGrade = transport::coerceValue(targetGrade, gradeColumn.type);
    // Mirrors the SET list below, as column index and new value. A column added to one must be
    // added to the other, or the change log would tell something else than the table holds.
    QList<std::pair<int, QVariant>> written{{at(n.level), targetLevel}, {at(n.grade), newGrade}};
    QString assign = QStringLiteral("%1 = :TN, %2 = :TG").arg(n.level, n.grade);
    // TN and TG are new names because N and G still hold the old level and grade for the WHERE of
    // the same statement.
    params.push_back({QStringLiteral("TN"), FieldType::Integer, targetLevel});
    params.push_back({QStringLiteral("TG"), gradeColumn.type, newGrade});
    if (hasAuditColumns()) {
        assign += QStringLiteral(", ACT_USUA = :AU, ACT_HORA = :AH, ACT_ESTA = 'M'");
        params.push_back({QStringLiteral("AU"), FieldType::String, user});
        params.push_back({QStringLiteral("AH"), FieldType::DateTime, when});
        written.push_back({at(QStringLiteral("ACT_USUA")), user});
        written.push_back({at(QStringLiteral("ACT_HORA")), when});
        written.push_back({at(QStringLiteral("ACT_ESTA")), QStringLiteral("M")});
    }
    c.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(n.table, assign, where), params);

    MovedStudies out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        QVariantList old;
        for (int k = 0; k < m_layout.columns.size(); ++k)
            old << rows.value(i, k);
        // The new row is worked out in memory instead of read again: with the four configured
        // columns, (1, 500, 2, "03") moved to 3/"01" becomes (1, 500, 3, "01").
        QVariantList now = old;
        for (const auto& [column, value] : written)
            now[column] = value;
        out.before.push_back(old);
        out.after.push_back(now);
    }
    return out;
}

// Lists every group and adds up their counts. The groups (1, 2, "03", 2) and (1, 2, "-1", 1) give
// 3 estudios, for "el grado 03 del nivel 2 de la empresa 1" and "el nivel 2 de la empresa 1".
QString StudiesTable::danglingMessage(const QList<QVariantList>& groups, bool deleting) const
{
    QStringList parts;
    qint64 total = 0;
    for (const QVariantList& g : groups) {
        const QString grade = g.value(2).toString();
        total += g.value(3).toLongLong();
        parts << (grade == u"-1" ? QStringLiteral("el nivel %1 de la empresa %2")
                                       .arg(g.value(1).toString(), g.value(0).toString())
                                 : QStringLiteral("el grado %1 del nivel %2 de la empresa %3")
                                       .arg(grade, g.value(1).toString(), g.value(0).toString()));
    }
    // The list of groups is filled in last, so a percent sign in a grade is not taken for the
    // place of a later argument.
    const QString what =
        QStringLiteral("%1 %2 de empleados quedarían sin su nivel o grado (%3).")
            .arg(total)
            .arg(total == 1 ? QStringLiteral("estudio") : QStringLiteral("estudios"))
            .arg(parts.join(QStringLiteral(", ")));
    // Only a delete suggests moving the studies, since that is what TrasladarEstudios does along
    // with it; a changed code just gets the refusal.
    return deleting ? QStringLiteral("No se puede borrar: %1 Páselos a otro nivel o grado al "
                                     "borrarlo.")
                          .arg(what)
                    : QStringLiteral("No se puede cambiar el código: %1").arg(what);
}

} // namespace orv::appserver
