#pragma once

#include "data/Dataset.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QTimer;

namespace orv::data {
class ClientDataSet;
}

namespace orv::audit {

/// Watches one dataset and writes an entry into the audit table GN_LOGBO every time one of its
/// records is deleted or an edited record is posted: the kind ("D" or "E"), the user, the
/// server's time, the table, a readable description of the record or of the change, the
/// workstation's IPv4 addresses and computer name, and the record's employee code. Inserts are
/// not logged.
///
/// It hooks the dataset's before-delete, before-edit and before-post events, keeping the
/// handlers found there and calling them first. Every failure (no user, no main table, a
/// dataset it cannot log, an entry the server refuses) is raised from inside the event, so the
/// delete or post does not happen without its entry.
///
///     TQDatasetLog log(&form);
///     log.setDataSet(QryBeNives);            // once, a non-null dataset
///     log.setUsuario(session().gStCodUsua);
///     QryBeNives->deleteRecord();            // "D" entry, then the delete
///
/// GN_LOGBO's columns are addressed by position: kind, user, time, table, description,
/// addresses, computer name, employee code.
class TQDatasetLog final : public QObject
{
    Q_OBJECT
public:
    explicit TQDatasetLog(QObject* owner = nullptr);
    ~TQDatasetLog() override;

    data::Dataset* dataSet() const { return m_dataSet; }
    /// Stores the dataset, builds the insert buffer for its class and installs the handlers.
    void setDataSet(data::Dataset* dataSet);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    /// Idle interval in milliseconds after which the idle timer switches itself off.
    int closeTime() const { return m_closeTime; }
    void setCloseTime(int ms) { m_closeTime = ms; }
    /// Fields always reported on edit, matched by containment (any case, any separator).
    QString fieldsToReportOnEdit() const { return m_fieldsToReportOnEdit; }
    void setFieldsToReportOnEdit(const QString& v) { m_fieldsToReportOnEdit = v; }
    QString usuario() const { return m_usuario; }
    void setUsuario(const QString& v) { m_usuario = v; }

    /// The audited table, worked out on the first entry (empty before).
    QString tableName() const { return m_tableName; }
    /// The key field list used on edit (upper case, as the key index gives it).
    QString fieldsPrimaryKey() const { return m_fieldsPrimaryKey; }
    /// The idle timer runs (switched on by every entry, off after CloseTime without one).
    bool timerActive() const;
    /// The moment of the last entry (null before the first).
    QDateTime lastTimePosted() const { return m_lastTimePosted; }
    /// The idle timer's check: switches the timer off once CloseTime has passed since the last
    /// entry.
    void verificarInactividad();

    /// The workstation's data as the next entry will carry it.
    static QString direccionesEquipo();
    static QString nombreEquipo();

private:
    enum class Clase
    {
        Otra,
        PClientDataSet,
        ClientDataSet,
        PQuery
    };

    void datasetBeforeDelete(data::Dataset& ds);
    void datasetBeforeEdit(data::Dataset& ds);
    void datasetBeforePost(data::Dataset& ds);
    void prepare(bool keyLookup);
    void lookupKey();
    void writeEntry(const QString& kind, const QString& description);
    QString className() const;
    QString valorAnterior(int index) const;

    QPointer<data::Dataset> m_dataSet;
    Clase m_clase = Clase::Otra;
    QString m_usuario;
    data::ClientDataSet* m_cds = nullptr;
    QString m_tableName;
    double m_empleado = 0;
    QString m_dipMachine;
    QString m_nmbMachine;
    data::Dataset::Event m_datasetBeforeDelete, m_datasetBeforeEdit, m_datasetBeforePost;
    QStringList m_fieldsValuesBeforeEdit;
    bool m_enabled = true;
    QTimer* m_timer = nullptr;
    int m_closeTime = 60000;
    QDateTime m_lastTimePosted;
    QString m_fieldsPrimaryKey;
    bool m_fieldsPrimaryKeyVerified = false;
    QString m_fieldsToReportOnEdit;
};

} // namespace orv::audit
