#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

namespace orv::data {
class Dataset;
class PClientDataSet;
} // namespace orv::data

namespace orv::screens {

/// One row of BE_NIVES of the company with the employees' studies that use it.
struct LevelUsage
{
    int level = 0;
    QString grade; // "-1" for the level itself
    QString gradeName;
    qint64 studies = 0; // a level counts every study of the level
};

/// How many employees' studies use each level and grade of the levels screen, and the delete
/// of a used one. It reads the counts from the server ("EstudiosPorNivel") each time the levels
/// or the grades are read, shows them in the calculated field DtfNumEmpl ("Empleados") of both
/// datasets (the grades' grid and the level's panel show it), and before a level or grade with
/// studies is deleted it offers to move them to another level or grade of the company
/// (TFrmTrasladoEstudios); the server then moves them and deletes the row in one operation
/// ("TrasladarEstudios"), and the local delete gives way to a refresh.
///
///     auto* usage = new StudiesUsage(dtm.QryBeNives, dtm.QryBeDnive, &dtm);
///     usage->declareFields(); // before the datasets open
///     usage->setAfterMove([&] { dtm.QryBeNives->refresh(); });
class StudiesUsage final : public QObject
{
    Q_OBJECT
public:
    StudiesUsage(data::PClientDataSet* levels, data::PClientDataSet* grades,
                 QObject* owner = nullptr);

    /// Adds DtfNumEmpl to both datasets and reads the counts before each read of them.
    void declareFields();
    /// Reads the counts of the session's company again; false (and no counts) when the server
    /// does not answer them, as for a session without the query right.
    bool refresh();

    const QList<LevelUsage>& rows() const { return m_rows; }
    qint64 studiesOf(int level, const QString& grade) const;

    /// Before the current record of `dataset` (the levels' or the grades') is deleted: when
    /// studies use it, asks where they go and has the server move them and delete the record,
    /// then stops the local delete (EAbort) and runs the after-move action; a user who cancels
    /// stops the delete too. An unused record goes on to its plain delete.
    void beforeDelete(data::Dataset& dataset);

    /// Run, once the event that deleted has ended, after the server moved and deleted.
    void setAfterMove(std::function<void()> action) { m_afterMove = std::move(action); }

private:
    void calcFields(data::Dataset& dataset);

    data::PClientDataSet* m_levels;
    data::PClientDataSet* m_grades;
    QList<LevelUsage> m_rows;
    QHash<QPair<int, QString>, qint64> m_counts;
    std::function<void()> m_afterMove;
};

} // namespace orv::screens
