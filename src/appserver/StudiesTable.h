#pragma once

#include "appserver/Schema.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantList>

#include <functional>

namespace orv::appserver {

class SqlConnection;

/// A statement that reads rows about to be changed: on PostgreSQL the rows stay locked until
/// the transaction ends, so that nobody deletes or changes them between the checks and the
/// change. (SQLite's write transaction already holds the whole database.)
QString forUpdate(const SqlConnection& c, QString select);

/// The studies a move changed, in StudiesTable::layout() order: as they were and as it left
/// them.
struct MovedStudies
{
    QList<QVariantList> before;
    QList<QVariantList> after;
};

/// Where the employees' studies live: a table with one row per study, naming its company,
/// employee, level and grade (the level and grade of BE_NIVES; a study of a level with no
/// grade carries "-1", as the level's own row). The schema's BI_ESTUD by default; an
/// installation that keeps its studies elsewhere names its own table and columns in the
/// server's configuration. The names are plain identifiers, checked before any statement uses
/// them, and never come from a client.
struct StudiesTableConfig
{
    QString table = QStringLiteral("BI_ESTUD");
    QString company = QStringLiteral("COD_EMPR");
    QString employee = QStringLiteral("COD_EMPL");
    QString level = QStringLiteral("COD_NIVE");
    QString grade = QStringLiteral("COD_GRAE");
};

/// Whether a text is a plain SQL identifier: a letter or underscore, then letters, digits or
/// underscores, 63 characters at most (what PostgreSQL keeps whole).
bool isPlainIdentifier(const QString& name);

/// Raises EConvertError, naming the configuration key, for the first name of `config` that is
/// not a plain identifier.
void checkStudiesIdentifiers(const StudiesTableConfig& config);

/// The names a configuration gives under the keys studies_table, studies_company,
/// studies_employee, studies_level and studies_grade (`value` answers a key's text, empty when
/// the key is absent: the default name stays), checked as checkStudiesIdentifiers does.
///
///     config.studies = studiesConfig([&](const QString& key) { return ini.value(key); });
StudiesTableConfig studiesConfig(const std::function<QString(const QString& key)>& value);

/// The studies table as the server found it in its database: the names checked, the table and
/// its columns known to exist. Every statement on it is built from these names alone.
///
///     const StudiesTable studies = StudiesTable::resolve(connection, config.studies);
///     const QString why = studies.refusalAfterDelete(connection, 1, 2, "03");
class StudiesTable
{
public:
    /// Checks the names and that the table and each column exist; raises EDatabaseError saying
    /// which one is missing. The server's own tables (and BE_NIVES) are refused.
    static StudiesTable resolve(SqlConnection& c, const StudiesTableConfig& config);

    const StudiesTableConfig& names() const { return m_names; }
    /// The columns the server reads, changes and logs of a study row, in its order: every
    /// column of the schema's own table, or the four configured columns (and the suite's audit
    /// columns when the table has them) of an installation's table.
    const TableDef& layout() const { return m_layout; }
    /// Whether a move stamps ACT_USUA, ACT_HORA and ACT_ESTA.
    bool hasAuditColumns() const { return m_layout.hasAuditColumns(); }

    /// How many studies a company has per level and grade: (level, grade, count) triples, the
    /// grade as text ("-1" for a study without one).
    QList<QVariantList> countsOf(SqlConnection& c, int company) const;

    /// The studies of the companies given that point at no row of BE_NIVES, grouped by
    /// (company, level, grade) with their count, in that order.
    QList<QVariantList> dangling(SqlConnection& c, const QList<int>& companies) const;

    /// How many studies name the BE_NIVES row (company, level, grade) and find no such row now
    /// (a level's: those of the level without a grade).
    qint64 studiesNaming(SqlConnection& c, const QVariant& company, const QVariant& level,
                         const QVariant& grade) const;

    /// After the BE_NIVES row (company, level, grade) was deleted (or, `deleted` false, its key
    /// changed): the refusal when studies still name it; empty otherwise.
    QString refusalAfterDelete(SqlConnection& c, const QVariant& company, const QVariant& level,
                               const QVariant& grade, bool deleted = true) const;

    /// The same for the rows a statement deleted, each as (company, level, grade).
    QString refusalForDeleted(SqlConnection& c, const QList<QVariantList>& deleted) const;

    /// Moves the studies of the BE_NIVES row (company, level, grade) (a level's, grade "-1":
    /// every study of the level) to (targetLevel, targetGrade), stamped by `user` at `when`
    /// when the table has the audit columns, within the caller's transaction.
    MovedStudies move(SqlConnection& c, int company, int level, const QString& grade,
                      int targetLevel, const QString& targetGrade, const QString& user,
                      const QDateTime& when) const;

    /// The refusal of a delete that leaves these groups (as dangling() gives them) without
    /// their level or grade.
    QString danglingMessage(const QList<QVariantList>& groups, bool deleting = true) const;

    /// The grade column as text, a missing grade as "-1": how a study names its BE_NIVES row
    /// (the column itself for the schema's own table).
    QString gradeText(const QString& alias = QString()) const;

private:
    StudiesTableConfig m_names;
    TableDef m_layout;
};

} // namespace orv::appserver
