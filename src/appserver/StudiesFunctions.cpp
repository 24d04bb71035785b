/*
 * Offers clients two remote calls over the employees' studies: a count for each row of BE_NIVES,
 * and a move that empties one level or grade and deletes its row. Both check the company against
 * the session's and leave the SQL on the studies table to the shared StudiesTable, while the rows
 * of BE_NIVES are read, locked and deleted here. The move runs inside one MoveTransaction: it
 * checks both rows, updates the studies, deletes the old row, checks again, then writes the audit
 * entries and the change log before it commits. An exception before the commit undoes the whole
 * move.
 */
#include "appserver/StudiesFunctions.h"

#include "appserver/AuditTrail.h"
#include "appserver/ChangeLog.h"
#include "appserver/ChangeReasons.h"
#include "platform/Exceptions.h"

#include <QDateTime>
#include <QHash>

namespace orv::appserver {

using transport::DataPacket;
using transport::FieldType;
using transport::ParamList;

namespace {

// The grade under which BE_NIVES keeps a level's own row; comparing with it decides whether a call
// speaks of a level or of a grade.
const QString kMinusOne = QStringLiteral("-1");

// A company the call names: one of the session's, or a refusal.
int sessionCompany(const RemoteCallContext& context, const QVariant& asked)
{
    // Starts true because a company that is not given skips toInt and takes the session's current
    // one. Text that is not a number turns it false and is refused like a company outside the
    // session's list.
    bool ok = true;
    const int company = asked.isNull() || !asked.isValid() ? context.company : asked.toInt(&ok);
    if (!ok || !context.companies.contains(company))
        throw EInvalidOperation(QStringLiteral("El usuario %1 no tiene permiso para la empresa %2")
                                    .arg(context.user, asked.toString()));
    return company;
}

// A null or blank grade means the level itself, and trimming lets a padded " 03 " match the stored
// "03".
QString gradeOf(const QVariant& v)
{
    const QString g = v.toString().trimmed();
    return g.isEmpty() ? kMinusOne : g;
}

// Adds up the counts in two hashes, then walks BE_NIVES and appends four values per row to one
// flat list. With 1 study of level 2 without a grade, 3 in "01" and 4 in "02", the row "-1" of
// level 2 answers 8 and the row "01" answers 3.
QVariantList estudiosPorNivel(const StudiesTable& studies, RemoteCallContext& context,
                              const QVariantList& inputs)
{
    SqlConnection& c = context.connection;
    const int company = sessionCompany(context, inputs.value(0));
    QHash<qint64, qint64> perLevel;
    QHash<QPair<qint64, QString>, qint64> perGrade;
    for (const QVariantList& row : studies.countsOf(c, company)) {
        const qint64 level = row[0].toLongLong();
        perLevel[level] += row[2].toLongLong();
        // Added rather than assigned, because countsOf trims the grade after the database has
        // grouped it, so two groups can arrive under one key.
        perGrade[{level, row[1].toString()}] += row[2].toLongLong();
    }
    const DataPacket rows = c.queryAll(
        QStringLiteral("SELECT COD_NIVE, COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E "
                       "ORDER BY COD_NIVE, COD_GRAE"),
        {{QStringLiteral("E"), FieldType::SmallInt, company}});
    QVariantList out;
    for (qsizetype i = 0; i < rows.rowCount(); ++i) {
        const qint64 level = rows.value(i, 0).toLongLong();
        const QString grade = rows.value(i, 1).toString().trimmed();
        // value() answers 0 for a key that is not in the hash, so a level or grade without studies
        // is still listed.
        out << level << grade << rows.value(i, 2).toString().trimmed()
            << (grade == kMinusOne ? perLevel.value(level) : perGrade.value({level, grade}));
    }
    return out;
}

// Rolls back on every path that did not commit.
class MoveTransaction
{
public:
    explicit MoveTransaction(SqlConnection& c) : m_c(c) { m_c.begin(); }
    ~MoveTransaction()
    {
        // A commit that throws leaves m_done false, so the rollback is tried then too if the
        // transaction is still open. Errors of the rollback are swallowed, since a destructor that
        // throws while another exception unwinds ends the program.
        if (!m_done && m_c.inTransaction()) {
            try {
                m_c.rollback();
            } catch (...) {
            }
        }
    }
    void commit()
    {
        m_c.commit();
        m_done = true;
    }

private:
    SqlConnection& m_c;
    bool m_done = false;
};

QString rowName(int level, const QString& grade)
{
    return grade == kMinusOne ? QStringLiteral("el nivel %1").arg(level)
                              : QStringLiteral("el grado %1 del nivel %2").arg(grade).arg(level);
}

// The BE_NIVES row (every column, in the table's order), or empty when there is none.
QVariantList levelRow(SqlConnection& c, int company, int level, const QString& grade)
{
    // Taking the column names from the schema keeps the values in the order of this TableDef,
    // which the change log and the audit text receive together with the row.
    const TableDef& t = *findTable(QStringLiteral("BE_NIVES"));
    QStringList names;
    for (const ColumnDef& col : t.columns)
        names << col.name;
    const DataPacket p = c.queryAll(
        forUpdate(c, QStringLiteral("SELECT %1 FROM BE_NIVES WHERE COD_EMPR = :E AND COD_NIVE = :N "
                                    "AND COD_GRAE = :G")
                         .arg(names.join(QStringLiteral(", ")))),
        {{QStringLiteral("E"), FieldType::SmallInt, company},
         {QStringLiteral("N"), FieldType::Integer, level},
         {QStringLiteral("G"), FieldType::String, grade}});
    QVariantList row;
    if (p.rowCount() == 1)
        for (int i = 0; i < t.columns.size(); ++i)
            row << p.value(0, i);
    return row;
}

QVariantList trasladarEstudios(const StudiesTable& studies, RemoteCallContext& context,
                               const QVariantList& inputs)
{
    // The move both updates studies and deletes a row of BE_NIVES, so it needs both rights,
    // checked before any statement runs.
    if (!context.rights.remove)
        throw EInvalidOperation(QStringLiteral("No tiene permiso para borrar registros"));
    if (!context.rights.edit)
        throw EInvalidOperation(QStringLiteral("No tiene permiso para modificar registros"));
    // The reason, in the seventh place, may be missing: value(6) then gives an empty text, and
    // requireReason judges it.
    if (inputs.size() < 6)
        throw EInvalidOperation(
            QStringLiteral("TrasladarEstudios: se esperaban empresa, nivel y "
                           "grado a borrar y empresa, nivel y grado de destino"));
    const int company = sessionCompany(context, inputs[0]);
    bool ok = false;
    const int level = inputs[1].toInt(&ok);
    bool targetOk = false;
    const int targetLevel = inputs[4].toInt(&targetOk);
    if (!ok || !targetOk)
        throw EInvalidOperation(QStringLiteral("TrasladarEstudios: nivel no válido"));
    const QString grade = gradeOf(inputs[2]);
    const QString targetGrade = gradeOf(inputs[5]);
    // The target company has no default: null is refused here, although a null source company
    // falls back to the session's current one.
    if (inputs[3].isNull() || inputs[3].toInt() != company)
        throw EInvalidOperation(QStringLiteral(
            "Los estudios solo pueden pasar a un nivel o grado de la misma empresa"));
    const bool isLevel = grade == kMinusOne;
    // A level cannot move into itself whatever the target grade, because its own row is the one
    // deleted: 2/"-1" to 2/"03" is refused. A grade may stay in its level, so 2/"03" to 2/"04" or
    // to 2/"-1" passes.
    if (targetLevel == level && (isLevel || targetGrade == grade))
        throw EInvalidOperation(
            isLevel
                ? QStringLiteral("Los estudios deben pasar a un nivel distinto del que se borra")
                : QStringLiteral("Los estudios deben pasar a un grado distinto del que se "
                                 "borra"));

    SqlConnection& c = context.connection;
    const StudiesTableConfig& n = studies.names();
    const TableDef& layout = studies.layout();
    const TableDef& levels = *findTable(QStringLiteral("BE_NIVES"));
    // One time for the stamps on the studies, the audit entries and the change log, so that they
    // all agree.
    const QDateTime when = QDateTime::currentDateTime();

    MoveTransaction t(c);
    // Read before the delete because the audit text and the change log need the full row once it
    // is gone.
    const QVariantList deleted = levelRow(c, company, level, grade);
    if (deleted.isEmpty())
        throw EInvalidOperation(QStringLiteral("Ya no existe %1 en la empresa %2")
                                    .arg(rowName(level, grade), QString::number(company)));
    // The move ends in a delete: the company that requires the reason of a delete requires it.
    requireReason(c, {company}, inputs.value(6).toString());
    if (isLevel) {
        const DataPacket grades =
            c.queryAll(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = :E AND "
                                      "COD_NIVE = :N AND COD_GRAE <> '-1'"),
                       {{QStringLiteral("E"), FieldType::SmallInt, company},
                        {QStringLiteral("N"), FieldType::Integer, level}});
        if (grades.rowCount() > 0 && grades.value(0, 0).toLongLong() > 0)
            throw EInvalidOperation(
                QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados..."));
    }
    // The target is read through the same locking query, so on PostgreSQL it cannot be deleted
    // between this check and the commit.
    if (levelRow(c, company, targetLevel, targetGrade).isEmpty())
        throw EInvalidOperation(
            QStringLiteral("No existe %1 en la empresa %2: no se trasladó ningún estudio")
                .arg(rowName(targetLevel, targetGrade), QString::number(company)));

    // The studies move before the row is deleted; in the other order the check after the delete
    // would find them all pointing at nothing.
    const MovedStudies moved =
        studies.move(c, company, level, grade, targetLevel, targetGrade, context.user, when);
    c.exec(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = :E AND COD_NIVE = :N AND "
                          "COD_GRAE = :G"),
           {{QStringLiteral("E"), FieldType::SmallInt, company},
            {QStringLiteral("N"), FieldType::Integer, level},
            {QStringLiteral("G"), FieldType::String, grade}});
    // A study written meanwhile under the old level or grade would be left without it.
    if (const QString why = studies.refusalAfterDelete(c, company, level, grade); !why.isEmpty())
        throw EInvalidOperation(why);

    // One audit entry per moved study and one for the deleted row, with the change; and the
    // whole move as one operation of the change log, the moved studies and the deleted row.
    ChangeRecorder log(QString::fromUtf16(change_kind::kMove), context.user, levels.name);
    log.setReason(inputs.value(6).toString());
    log.setOrigin(context.addresses, context.machine);
    log.setCompany(company);
    // Inserts through the connection that holds the transaction, so an entry disappears with the
    // move if a later step fails.
    const auto entry = [&](const QString& kind, const QString& table, const QString& text,
                           const QVariant& employee) {
        AuditEntry e;
        e.kind = kind;
        e.user = context.user;
        e.when = when;
        e.table = table;
        e.text = text;
        e.addresses = context.addresses;
        e.machine = context.machine;
        e.employee = employee.isNull() ? 0.0 : employee.toDouble();
        e.company = company;
        const SqlStatement insert = insertEntryStatement(e);
        c.exec(insert.sql, insert.params);
    };
    const AuditedTable studiesLabels{layout.name, {}};
    const ColumnDef* employee = layout.column(n.employee);
    // column() points into layout.columns, so the distance from its start is the column's index;
    // the rows of move() follow the same order, which makes it valid for them too.
    const qsizetype employeeAt = employee - layout.columns.constData();
    for (qsizetype i = 0; i < moved.before.size(); ++i) {
        log.add(layout, moved.before[i], moved.after[i]);
        entry(QStringLiteral("E"), layout.name,
              editDescription(studiesLabels, QString(), layout, moved.before[i], moved.after[i],
                              context.dateFormat),
              moved.before[i].value(employeeAt));
    }
    log.add(levels, deleted, {});
    const AuditedTable* audited = findAuditedTable(levels.name);
    entry(QStringLiteral("D"), levels.name,
          deleteDescription(*audited,
                            isLevel ? QStringLiteral("DtsPBeNives") : QStringLiteral("DtsPBeDNive"),
                            levels, deleted, context.dateFormat),
          QVariant());
    // Written before the commit, so that the data and its log are stored together or not at all.
    log.write(c, when);
    t.commit();
    return {qint64(moved.before.size()), qint64(1)};
}

} // namespace

void addStudiesFunctions(RemoteFunctionRegistry& registry,
                         std::shared_ptr<const StudiesTable> studies)
{
    // The lambdas hold their own copy of the shared pointer, which keeps the table alive as long
    // as the registered functions.
    registry.add(QStringLiteral("EstudiosPorNivel"),
                 [studies](RemoteCallContext& context, const QVariantList& inputs) {
                     return estudiosPorNivel(*studies, context, inputs);
                 });
    registry.add(QStringLiteral("TrasladarEstudios"),
                 [studies](RemoteCallContext& context, const QVariantList& inputs) {
                     return trasladarEstudios(*studies, context, inputs);
                 });
}

} // namespace orv::appserver
