/*
 * Writes an audit entry to GN_LOGBO before a dataset's record is deleted or an edit of it is
 * posted. setDataSet chooses an insert buffer to suit the dataset's class and installs handlers
 * that call the earlier ones first. The before-edit handler keeps the field values, and the
 * before-post handler compares them with the current ones. The delete and post handlers both call
 * prepare and then writeEntry, whose exceptions leave through the dataset's event. The user must
 * be set before the first audited change, because prepare refuses to go on without one.
 */
#include "audit/TQDatasetLog.h"

#include "audit/AuditText.h"
#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/PQuery.h"
#include "platform/AuditLines.h"
#include "platform/Exceptions.h"
#include "platform/HostInfo.h"

#include <QTimer>

namespace orv::audit {

namespace {

// The condition is never true, so opening the buffer brings the columns of GN_LOGBO and no rows.
const QString kSentenciaBuffer = QStringLiteral("SELECT * FROM GN_LOGBO WHERE 1 = 0");
const QString kTablaLog = QStringLiteral("GN_LOGBO");
const QString kNoModificable = QStringLiteral(
    "La consulta para las pistas de Auditoría debe ser modificable y de una sola tabla");

// The insert buffer of a plain client dataset or a local query: its changes go to GN_LOGBO.
template <class Base> class LogBuffer final : public Base
{
public:
    explicit LogBuffer(QObject* owner) : Base(owner) {}
    QString updateTableName() const override { return kTablaLog; }
};

// Fields of other kinds get no line in an entry, though they still take a position in the edit
// snapshot.
bool esCampoDeDatos(const data::Field* f)
{
    return f->fieldKind() == data::FieldKind::Data;
}

} // namespace

// The timer is only configured here; writeEntry starts it after the first entry that is accepted.
TQDatasetLog::TQDatasetLog(QObject* owner) : QObject(owner), m_timer(new QTimer(this))
{
    m_enabled = true;
    m_closeTime = 60000;
    m_timer->setInterval(60000);
    connect(m_timer, &QTimer::timeout, this, [this] { verificarInactividad(); });
}

TQDatasetLog::~TQDatasetLog() = default;

bool TQDatasetLog::timerActive() const
{
    return m_timer->isActive();
}

// A null dataset drops the buffer and installs nothing. The buffer is rebuilt on each call because
// its class depends on the class of the dataset.
void TQDatasetLog::setDataSet(data::Dataset* dataSet)
{
    m_dataSet = dataSet;
    delete m_cds;
    m_cds = nullptr;
    if (!dataSet)
        return;

    // Our local query is a client dataset too, so it is told apart before the plain kind.
    if (qobject_cast<data::PClientDataSet*>(dataSet)) {
        auto* buffer = new data::PClientDataSet(this);
        buffer->setAutoApply(true);
        buffer->setPMainTable(kTablaLog);
        // A refused entry is an error of the delete or post, never a dialog about GN_LOGBO.
        buffer->setOnReconcileError(
            [buffer](data::ClientDataSet& ds, const transport::ReconcileError& e,
                     transport::UpdateKind kind, data::ReconcileAction& action) {
                buffer->OrvaneReconcileError(ds, e, kind, action);
            });
        m_cds = buffer;
        m_clase = Clase::PClientDataSet;
    } else if (qobject_cast<data::PQuery*>(dataSet)) {
        m_cds = new LogBuffer<data::PQuery>(this);
        m_clase = Clase::PQuery;
    } else if (qobject_cast<data::ClientDataSet*>(dataSet)) {
        m_cds = new LogBuffer<data::ClientDataSet>(this);
        m_clase = Clase::ClientDataSet;
    } else {
        // No buffer exists for such a dataset, but the handlers are still installed, so its first
        // audited delete or edit fails in prepare.
        m_clase = Clase::Otra;
    }
    if (m_cds) {
        m_cds->setObjectName(QStringLiteral("CdsLogBo"));
        m_cds->setCommandText(kSentenciaBuffer);
    }

    // The handlers found are saved before they are replaced. Each lambda also holds its own copy,
    // since the members are gone once this component is destroyed.
    m_datasetBeforeDelete = dataSet->beforeDelete();
    m_datasetBeforeEdit = dataSet->beforeEdit();
    m_datasetBeforePost = dataSet->beforePost();
    // The handlers outlive this component when the dataset does (a data module freed after
    // its form): then they only forward to the handlers found.
    const QPointer<TQDatasetLog> self(this);
    dataSet->setBeforeDelete([self, previous = m_datasetBeforeDelete](data::Dataset& d) {
        if (self)
            self->datasetBeforeDelete(d);
        else if (previous)
            previous(d);
    });
    dataSet->setBeforeEdit([self, previous = m_datasetBeforeEdit](data::Dataset& d) {
        if (self)
            self->datasetBeforeEdit(d);
        else if (previous)
            previous(d);
    });
    dataSet->setBeforePost([self, previous = m_datasetBeforePost](data::Dataset& d) {
        if (self)
            self->datasetBeforePost(d);
        else if (previous)
            previous(d);
    });
}

// Takes the values of all fields, whatever their kind, so that a position in the snapshot is the
// same position in the dataset's field list when the post reads it.
void TQDatasetLog::datasetBeforeEdit(data::Dataset& ds)
{
    if (m_datasetBeforeEdit)
        m_datasetBeforeEdit(ds);
    if (!m_enabled)
        return;
    m_fieldsValuesBeforeEdit.clear();
    for (const data::Field* f : ds.fields())
        m_fieldsValuesBeforeEdit << f->asString();
}

// Runs the earlier handler first, so an exception from it leaves no entry behind. The text holds a
// line for each data field, which is why no key lookup is needed.
void TQDatasetLog::datasetBeforeDelete(data::Dataset& ds)
{
    if (m_datasetBeforeDelete)
        m_datasetBeforeDelete(ds);
    if (!m_enabled)
        return;
    prepare(false);
    // Reset for each entry, so that a dataset without COD_EMPL records 0 and not the number of an
    // earlier record.
    m_empleado = 0;
    QString texto;
    for (const data::Field* f : ds.fields()) {
        // Tested before the field kind, so a COD_EMPL that is not a data field still supplies the
        // number.
        if (f->fieldName().toUpper() == QLatin1String("COD_EMPL"))
            m_empleado = f->asFloat();
        if (!esCampoDeDatos(f))
            continue;
        texto += platform::auditDeleteLine(f->displayLabel(), f->asString());
    }
    writeEntry(QStringLiteral("D"), texto);
}

// A position beyond the snapshot gives an empty text, since at() must not be called out of range.
QString TQDatasetLog::valorAnterior(int index) const
{
    return index < m_fieldsValuesBeforeEdit.size() ? m_fieldsValuesBeforeEdit.at(index) : QString();
}

// Only a post in the Edit state is recorded; inserted records pass without an entry. The earlier
// handler runs first, so values it changes take part in the comparison. An entry is written even
// when no field differs.
void TQDatasetLog::datasetBeforePost(data::Dataset& ds)
{
    if (m_datasetBeforePost)
        m_datasetBeforePost(ds);
    if (!m_enabled || ds.state() != data::DataSetState::Edit)
        return;
    prepare(true);
    m_empleado = 0;
    QString texto;
    const QList<data::Field*>& campos = ds.fields();
    for (int i = 0; i < campos.size(); ++i) {
        const data::Field* f = campos.at(i);
        if (f->fieldName().toUpper() == QLatin1String("COD_EMPL"))
            m_empleado = f->asFloat();
        if (!esCampoDeDatos(f))
            continue;
        const QString anterior = valorAnterior(i);
        const QString actual = f->asString();
        // Key fields and the fields asked for are reported even when unchanged, so the entry
        // identifies its record. For a key list "COD_EMPR;NUM_DOCU", an edit of another field
        // gives three lines: that field and the two keys.
        if (anterior != actual || campoContenido(f->fieldName(), m_fieldsPrimaryKey) ||
            campoContenido(f->fieldName(), m_fieldsToReportOnEdit))
            texto += platform::auditEditLine(f->displayLabel(), anterior, actual);
    }
    writeEntry(QStringLiteral("E"), texto);
}

// Drops the namespaces: in "orv::data::PQuery" the last "::" is at 9, so the text from 11 on,
// "PQuery", remains. A name without "::" is returned whole.
QString TQDatasetLog::className() const
{
    QString name = QString::fromLatin1(m_dataSet ? m_dataSet->metaObject()->className() : "");
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    return colons >= 0 ? name.mid(colons + 2) : name;
}

// Makes all checks before writeEntry touches the buffer, so a failure here leaves no half-filled
// row. The connection is copied each time and so follows a change made on the audited dataset.
void TQDatasetLog::prepare(bool keyLookup)
{
    data::Dataset* ds = m_dataSet;
    // 1. The buffer goes through the audited dataset's application server.
    auto* cds = qobject_cast<data::ClientDataSet*>(ds);
    if (m_clase == Clase::Otra || !m_cds || !cds)
        throw Exception(QStringLiteral("El componente ") + className() +
                        QStringLiteral(" no tiene programación"));
    m_cds->setProviderName(QStringLiteral("DtsPTemporal"));
    m_cds->setRemoteServer(cds->remoteServer());

    // 2. The table, once.
    if (m_tableName.isEmpty()) {
        // Checked only while no table name is held; once the name is known this whole step is
        // skipped.
        if (ds->readOnly())
            throw EDatabaseError(kNoModificable);
        switch (m_clase) {
        case Clase::PClientDataSet: {
            const QString tabla = static_cast<data::PClientDataSet*>(ds)->pMainTable().trimmed();
            if (tabla.isEmpty())
                throw EDatabaseError(
                    QStringLiteral("La consulta no tiene asignada la tabla principal"));
            m_tableName = tabla;
            break;
        }
        case Clase::PQuery: {
            const QString tabla = static_cast<data::PQuery*>(ds)->pMainTable().trimmed();
            if (tabla.isEmpty())
                throw EDatabaseError(QStringLiteral(
                    "QDataSetLog: La consulta no tiene asignada la tabla principal"));
            m_tableName = tabla;
            break;
        }
        case Clase::ClientDataSet:
            // For "SELECT * FROM GN_LOGBO WHERE 1 = 0" the ten characters after FROM are "
            // GN_LOGBO ", trimmed to "GN_LOGBO".
            m_tableName = tablaDesdeSentencia(cds->commandText());
            break;
        // Not reached, as this class has already been refused above.
        case Clase::Otra:
            break;
        }
    }

    // 3. Nobody to name in the entry: the change must not happen.
    if (m_usuario.isEmpty())
        throw EDatabaseError(
            QStringLiteral("No se ha asignado el campo usuario para las pistas de Auditoria"));

    // 4. The workstation, read again for every entry.
    m_nmbMachine = nombreEquipo();
    m_dipMachine = direccionesEquipo();

    if (keyLookup)
        lookupKey();
}

void TQDatasetLog::lookupKey()
{
    if (m_fieldsPrimaryKeyVerified)
        return;
    // Set before the search, so a dataset without any key is not searched again at each post.
    m_fieldsPrimaryKeyVerified = true;
    auto* cds = qobject_cast<data::ClientDataSet*>(m_dataSet.data());
    if (!cds)
        return;
    for (const data::IndexDef& def : cds->indexDefs()) {
        // Either bit is enough, and the first index that has one wins; later indexes are not
        // looked at.
        if (def.options & (int(data::IndexOption::Primary) | int(data::IndexOption::Unique))) {
            m_fieldsPrimaryKey = def.fields.toUpper();
            return;
        }
    }
    // Without a key index the provider's key fields name the record, so that an edit's entry
    // always says which record it was.
    QStringList clave;
    for (const data::Field* f : cds->fields())
        if (f->isKey())
            clave << f->fieldName().toUpper();
    m_fieldsPrimaryKey = clave.join(QLatin1Char(';'));
}

void TQDatasetLog::writeEntry(const QString& kind, const QString& description)
{
    auto* audited = qobject_cast<data::ClientDataSet*>(m_dataSet.data());
    // Reopening empties the buffer, so it holds only the entry about to be appended.
    m_cds->close();
    m_cds->open();
    // The columns are filled by position, 0 to 7, so fewer than eight cannot hold an entry.
    if (m_cds->fieldCount() < 8)
        throw EDatabaseError(QStringLiteral("La tabla GN_LOGBO no tiene las columnas de las "
                                            "pistas de Auditoría"));
    m_cds->append();
    try {
        m_cds->field(0)->setAsString(kind);
        m_cds->field(1)->setAsString(m_usuario);
        // A local query takes this machine's clock; the other kinds ask the application server for
        // its date.
        if (m_clase == Clase::PQuery) {
            m_cds->field(2)->setAsDateTime(QDateTime::currentDateTime());
        } else {
            data::PDCOMConnection* server = audited ? audited->remoteServer() : nullptr;
            if (!server)
                throw EDatabaseError(QStringLiteral("%1: Falta el proveedor de datos o el "
                                                    "paquete de datos")
                                         .arg(m_dataSet->objectName()));
            m_cds->field(2)->setAsDateTime(server->BuscarFechaServidor());
        }
        m_cds->field(3)->setAsString(m_tableName);
        m_cds->field(4)->setAsString(description);
        m_cds->field(5)->setAsString(m_dipMachine);
        m_cds->field(6)->setAsString(m_nmbMachine);
        m_cds->field(7)->setAsFloat(m_empleado);
        m_cds->post();
    } catch (...) {
        // Leaves the buffer without a pending row before the error goes on, whichever assignment
        // or the post itself failed.
        if (m_cds->state() != data::DataSetState::Browse)
            m_cds->cancel();
        m_cds->cancelUpdates();
        throw;
    }
    // The exception is swallowed because the count of pending changes below decides the outcome;
    // the caller then gets one message naming the audited table.
    try {
        m_cds->applyUpdates(-1);
    } catch (...) {
    }
    // The entry must be on the server before the change goes on: an entry still pending here
    // was refused, and so is the change it describes.
    if (m_cds->changeCount() > 0) {
        m_cds->cancelUpdates();
        throw EDatabaseError(QStringLiteral("No fue posible grabar la pista de Auditoría de la "
                                            "tabla ") +
                             m_tableName);
    }
    m_lastTimePosted = QDateTime::currentDateTime();
    if (!m_timer->isActive())
        m_timer->start();
}

// With a limit of 60000 ms, an entry made 10 s after the timer started is 50 s old at the first
// tick, so the timer goes on; at the second it is 110 s old and the timer stops. The next entry
// starts it again.
void TQDatasetLog::verificarInactividad()
{
    if (m_lastTimePosted.msecsTo(QDateTime::currentDateTime()) > m_closeTime)
        m_timer->stop();
}

// The environment variable wins when it is set and not empty.
QString TQDatasetLog::nombreEquipo()
{
    const QString env = qEnvironmentVariable("COMPUTERNAME");
    return env.isEmpty() ? platform::HostInfo::computerName() : env;
}

QString TQDatasetLog::direccionesEquipo()
{
    // The addresses others reach this workstation by; loopback only when there is no other.
    QStringList todas = platform::HostInfo::localIPv4Addresses();
    QStringList externas;
    for (const QString& a : todas)
        if (!a.startsWith(QLatin1String("127.")))
            externas << a;
    return unirDirecciones(externas.isEmpty() ? todas : externas);
}

} // namespace orv::audit
