/*
 * Writes the chosen data fields of a dataset as one table of a new SQLite file. ExportarDataSet()
 * checks its properties, asks for a file name and hands a temporary path to writeDatabase(), which
 * creates the table and inserts the rows through one prepared statement in one transaction.
 * columnDefinition() decides which field types get a column for both the CREATE TABLE and the
 * INSERT, so the two column lists agree. Failures travel as exceptions, and small owner structs
 * release the statement and the connection on the way out.
 */
#include "export/TQAccessExport.h"

#include "data/Dataset.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <vector>

namespace orv::exporting {

using transport::FieldType;

namespace {

/// A name as a quoted identifier: the double quotes it may hold are dropped first, so that no
/// field or dataset name can change what the statement does.
QString identifier(QString name)
{
    // With the inner quotes gone, the added pair is the only one: A"B becomes "AB".
    name.remove(u'"');
    return u'"' + name + u'"';
}

const QDate kDateOrigin(1899, 12, 30);

// Owns the connection. SQLite may hand back a handle even when opening fails, so it is closed
// whenever it is set, and fail() can still read the error text from it.
struct Db
{
    sqlite3* db = nullptr;
    ~Db()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    // The message is copied into the exception here, before unwinding closes the connection that
    // owns the text.
    [[noreturn]] void fail() const { throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(db))); }
    void exec(const QString& sql) const
    {
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            fail();
    }
};

// Owns a prepared statement. Declared after the Db in writeDatabase(), it is finalized before the
// connection closes; finalizing the null pointer left by a failed prepare does nothing.
struct Stmt
{
    sqlite3_stmt* st = nullptr;
    ~Stmt() { sqlite3_finalize(st); }
};

} // namespace

TQAccessExport::TQAccessExport(QObject* owner) : QObject(owner)
{
    FSaveDialog.filter = QStringLiteral("Base de Datos SQLite (*.sqlite)|*.sqlite|"
                                        "Base de Datos SQLite (*.db)|*.db");
    FSaveDialog.defaultExt = QStringLiteral("sqlite");
    FSaveDialog.title = QStringLiteral("Guardar Como");
}

TQAccessExport::~TQAccessExport() = default;

QString TQAccessExport::columnDefinition(const data::Field& f)
{
    const QString name = identifier(f.fieldName());
    // SQLite uses these type names only to derive a column's affinity and does not enforce the
    // length: a String field of size 40 gives VARCHAR (40), yet longer text would still fit. Other
    // field types return an empty string, which createTableStatement() and writeDatabase() take as
    // a field without a column.
    switch (f.dataType()) {
    case FieldType::String:
        return name + QStringLiteral(" VARCHAR (%1)").arg(f.size());
    case FieldType::SmallInt:
        return name + QStringLiteral(" SMALLINT");
    case FieldType::Integer:
        return name + QStringLiteral(" INTEGER");
    case FieldType::Float:
        return name + QStringLiteral(" DOUBLE");
    case FieldType::Date:
    case FieldType::DateTime:
        return name + QStringLiteral(" DATETIME");
    case FieldType::Blob:
        return name + QStringLiteral(" LONGBINARY");
    case FieldType::Memo:
        return name + QStringLiteral(" MEMO");
    default:
        return {};
    }
}

QString TQAccessExport::createTableStatement(const data::Dataset& dataset,
                                             const QStringList& campos)
{
    QStringList defs;
    for (const QString& name : campos) {
        const data::Field* f = dataset.findField(name);
        // Unknown names and calculated or lookup fields are skipped silently. writeDatabase()
        // repeats this test for the INSERT, so a change here must be made there too.
        if (!f || f->fieldKind() != data::FieldKind::Data)
            continue;
        const QString def = columnDefinition(*f);
        if (!def.isEmpty())
            defs << def;
    }
    if (defs.isEmpty())
        return {};
    // Both values go in with a single arg() call, so a percent sign followed by a digit in a name
    // is not taken for a placeholder.
    return QStringLiteral("CREATE TABLE %1 (%2)")
        .arg(identifier(dataset.objectName()), defs.join(u','));
}

void TQAccessExport::ExportarDataSet()
{
    if (!Dataset)
        throw Exception(QStringLiteral("Propiedad Dataset no ha sido asignada."));
    // Nothing chosen: said before the user is asked for a file that would stay empty.
    if (Campos.isEmpty())
        throw Exception(QStringLiteral("Los campos a Exportar no han sido asignados."));
    const QString fileName =
        askSaveFileName(platform::Application::instance().dialogParent(), FSaveDialog);
    if (fileName.isEmpty())
        return;
    TargetFile target(fileName);
    writeDatabase(target.tempPath());
    target.commit();
    // The export ends out of sight (the wait form is gone): say that it did, and where.
    platform::MessageService::messageBox(
        QStringLiteral("Se exportaron %1 registros a la base de datos %2")
            .arg(Dataset->recordCount())
            .arg(QDir::toNativeSeparators(QFileInfo(target.fileName()).absoluteFilePath())),
        platform::Application::instance().title(), platform::MB_OK | platform::MB_ICONINFORMATION);
}

void TQAccessExport::writeDatabase(const QString& path)
{
    data::Dataset& ds = *Dataset;
    ExportProgress progress(platform::Application::instance().dialogParent(),
                            QStringLiteral("Exportando MS Access, espere por favor."),
                            ds.recordCount());
    progress.setOnProgress(m_onProgress);
    // Whatever happens, the dataset ends on its first record with its handlers back.
    DatasetFreeze freeze(ds, true, true);

    const QString create = createTableStatement(ds, Campos);
    if (create.isEmpty())
        throw Exception(QStringLiteral(
            "Ninguno de los campos seleccionados puede exportarse a la base de datos."));

    struct Col
    {
        const data::Field* field;
        FieldType type;
    };
    std::vector<Col> cols;
    QStringList names, marks;
    for (const QString& name : Campos) {
        const data::Field* f = ds.findField(name);
        if (!f || f->fieldKind() != data::FieldKind::Data || columnDefinition(*f).isEmpty())
            continue;
        // cols, names and marks grow together, so entry k is the k-th INSERT column and parameter
        // k + 1.
        cols.push_back({f, f->dataType()});
        names << identifier(f->fieldName());
        marks << QStringLiteral("?");
    }

    Db db;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
        db.fail();
    // A new file under a temporary name: a failure throws the whole file away, so it needs
    // no journal; the file is synced once when it is complete.
    db.exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    // SQLite refuses to change this setting inside a transaction, so it has to precede BEGIN.
    db.exec(QStringLiteral("PRAGMA synchronous=OFF"));
    db.exec(create);
    // One transaction for all rows: without it every INSERT would commit on its own, which is far
    // slower.
    db.exec(QStringLiteral("BEGIN"));
    Stmt ins;
    const QByteArray insert =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(identifier(ds.objectName()), names.join(u','), marks.join(u','))
            .toUtf8();
    if (sqlite3_prepare_v2(db.db, insert.constData(), -1, &ins.st, nullptr) != SQLITE_OK)
        db.fail();

    const int rows = ds.recordCount();
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < int(cols.size()); ++k) {
            const QVariant v = ds.valueAt(r, cols[size_t(k)].field);
            const int i = k + 1;
            int rc = SQLITE_OK;
            // Every path below binds something, since SQLite keeps a parameter's old value across
            // sqlite3_reset(): a skipped column would repeat the previous row's value.
            if (v.isNull() || !v.isValid()) {
                rc = sqlite3_bind_null(ins.st, i);
            } else {
                switch (cols[size_t(k)].type) {
                case FieldType::Date: {
                    // The date origin and earlier stay empty.
                    const QDate d = v.toDate();
                    // SQLITE_TRANSIENT makes SQLite copy the text at once; the temporary byte
                    // array is gone before sqlite3_step() runs.
                    rc = d.isValid() && d > kDateOrigin
                             ? sqlite3_bind_text(ins.st, i,
                                                 d.toString(Qt::ISODate).toUtf8().constData(), -1,
                                                 SQLITE_TRANSIENT)
                             : sqlite3_bind_null(ins.st, i);
                    break;
                }
                case FieldType::DateTime: {
                    const QDateTime dt = v.toDateTime();
                    // Compared as a moment, not as a day: 1899-12-30 00:00:00 becomes NULL, while
                    // 1899-12-30 08:00:00 is stored as text.
                    rc = dt.isValid() && dt > QDateTime(kDateOrigin, QTime(0, 0), dt.timeSpec())
                             ? sqlite3_bind_text(ins.st, i,
                                                 dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                     .toUtf8()
                                                     .constData(),
                                                 -1, SQLITE_TRANSIENT)
                             : sqlite3_bind_null(ins.st, i);
                    break;
                }
                case FieldType::Float:
                    rc = sqlite3_bind_double(ins.st, i, v.toDouble());
                    break;
                case FieldType::SmallInt:
                case FieldType::Integer:
                    rc = sqlite3_bind_int64(ins.st, i, v.toLongLong());
                    break;
                case FieldType::Blob: {
                    const QByteArray b = v.toByteArray();
                    rc = sqlite3_bind_blob(ins.st, i, b.constData(), int(b.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                default: {
                    const QByteArray t = v.toString().toUtf8();
                    rc = sqlite3_bind_text(ins.st, i, t.constData(), int(t.size()),
                                           SQLITE_TRANSIENT);
                    break;
                }
                }
            }
            if (rc != SQLITE_OK)
                db.fail();
        }
        if (sqlite3_step(ins.st) != SQLITE_DONE)
            db.fail();
        // A statement that has run must be reset before new values can be bound to it.
        sqlite3_reset(ins.st);
        // Reports every 20th row and the last one: 45 rows give 20, 40 and 45. An empty dataset
        // skips the loop and leaves a table without rows.
        if ((r + 1) % 20 == 0 || r + 1 == rows)
            progress.step(r + 1);
    }
    db.exec(QStringLiteral("COMMIT"));
}

} // namespace orv::exporting
