// The desktop-database export: the SQLite file written by TQAccessExport read back with SQLite
// itself (table text, column types, typed values), and the dataset given back as it was.

#include "ExportFixture.h"

#include "dialogs/TFrmEspera.h"
#include "export/TQAccessExport.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

using namespace orv::exporting;
using namespace orv::exporting::test;
using orv::testsupport::MessageAnswerer;
using orv::transport::FieldType;

/// Rows of a query on a SQLite file, one a line, each as "value|value|..." with NULL for null
/// and the storage class's first letter before every value ("i:1|t:Primero|r:2.5").
std::string query(const QString& file, const QString& sql)
{
    sqlite3* db = nullptr;
    QStringList out;
    auto joined = [&out] { return out.join(u'\n').toStdString(); };
    // Read-only without the create flag: a missing file is an error here, not a new empty database
    // that would then appear in the folder listings.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << file.toStdString();
        // sqlite3_open_v2 normally hands back a handle even when it fails, so it is closed on this
        // path too; closing a null handle does nothing.
        sqlite3_close(db);
        return joined();
    }
    sqlite3_stmt* st = nullptr;
    // When the statement is refused, st stays null: the loop is skipped, sqlite3_finalize accepts
    // the null, and the caller gets an empty string beside the reported failure.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        ADD_FAILURE() << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
        QStringList row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            // The storage class of the value itself is asked, not the declared type of its column,
            // so a date kept as text in a DATETIME column comes out as "t:2024-01-31".
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                row << "NULL";
                break;
            case SQLITE_INTEGER:
                row << "i:" + QString::number(sqlite3_column_int64(st, i));
                break;
            case SQLITE_FLOAT:
                // Fifteen significant digits without trailing zeros: 2.5 gives "r:2.5" and 0.0
                // gives "r:0".
                row << "r:" + QString::number(sqlite3_column_double(st, i), 'g', 15);
                break;
            case SQLITE_BLOB:
                // A blob is told by its size alone: the three bytes of "abc" give "b:3".
                row << "b:" + QString::number(sqlite3_column_bytes(st, i));
                break;
            default:
                row << "t:" + QString::fromUtf8(
                                  reinterpret_cast<const char*>(sqlite3_column_text(st, i)));
            }
        }
        out << row.join(u'|');
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return joined();
}

// Runs the export into a temporary folder of the test's own, so a listing of that folder shows
// exactly what an export left behind. Members are destroyed in reverse order: the exporter goes
// before the dataset it points to.
class AccessExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::testsupport::reportFailuresToGTest(answers);
        // Answers the closing message for whatever count and path it names; a test that cares
        // about the exact text counts it itself.
        answers.answerMatching(QRegularExpression("^Se exportaron \\d+ registros a la base de "
                                                  "datos "),
                               orv::platform::IDOK);
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    MessageAnswerer answers;
    orv::data::ClientDataSet ds;
    TQAccessExport mdb;
};

TEST_F(AccessExport, TypedColumnsOfTheChosenDataFieldsOnly)
{
    ds.setObjectName("QryBeNives");
    ds.addField("COD_EMPR", FieldType::SmallInt);
    ds.addField("COD_NIVE", FieldType::Integer);
    ds.addField("NOM_GRAE", FieldType::String, 128);
    ds.addField("VAL_NIVE", FieldType::Float);
    ds.addField("FEC_NIVE", FieldType::Date);
    ds.addField("ACT_HORA", FieldType::DateTime);
    ds.addField("OBS_NIVE", FieldType::Memo);
    ds.addField("FOT_NIVE", FieldType::Blob);
    ds.addField("ACT_IVO", FieldType::Boolean);
    ds.addField("BON_NIVE", FieldType::Currency);
    // Chosen below like the others, yet expected in neither the table text nor the rows. The
    // Boolean and Currency fields are left out in the same way, so eleven chosen names give eight
    // columns.
    ds.addField("DtfNombre", FieldType::String, 40, orv::data::FieldKind::Calculated);
    ds.setOnCalcFields(
        [](orv::data::Dataset& d) { d.fieldByName("DtfNombre")->setAsString("calculado"); });
    ds.createDataSet();
    // Values go in the order the fields were added; the calculated field, added last, gets none.
    ds.appendRecord({1, 3, "Primero", 2.5, QDate(2024, 1, 31),
                     QDateTime(QDate(2024, 2, 1), QTime(9, 15, 30)), "nota", QByteArray("abc"),
                     true, 12.5});
    // Empty dates: none, the date origin and before it.
    ds.appendRecord({1, 4, QVariant(), QVariant(), QDate(1899, 12, 30),
                     QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QVariant(), QVariant(), false,
                     QVariant()});
    // Separates empty from zero: the 1850 date and the empty memo must come back as NULL, while
    // the 0.0 stays a value, "r:0".
    ds.appendRecord(
        {1, 5, "Tercero", 0.0, QDate(1850, 1, 1), QVariant(), "", QVariant(), false, 0.0});
    mdb.Dataset = &ds;
    mdb.Campos = {"COD_EMPR", "COD_NIVE", "NOM_GRAE", "VAL_NIVE", "FEC_NIVE", "ACT_HORA",
                  "OBS_NIVE", "FOT_NIVE", "ACT_IVO",  "BON_NIVE", "DtfNombre"};
    // The name is given without an extension; the export has to add ".sqlite".
    answerSaveDialog(answers, path("niveles"));
    mdb.ExportarDataSet();

    const QString file = path("niveles.sqlite");
    // The query has no filter, so a second table or an index would add a line and fail the
    // comparison.
    EXPECT_EQ(query(file, "SELECT sql FROM sqlite_master"),
              "t:CREATE TABLE \"QryBeNives\" (\"COD_EMPR\" SMALLINT,\"COD_NIVE\" "
              "INTEGER,\"NOM_GRAE\" VARCHAR (128),\"VAL_NIVE\" DOUBLE,\"FEC_NIVE\" "
              "DATETIME,\"ACT_HORA\" DATETIME,\"OBS_NIVE\" MEMO,\"FOT_NIVE\" "
              "LONGBINARY)");
    EXPECT_EQ(query(file, "SELECT * FROM QryBeNives ORDER BY COD_NIVE"),
              "i:1|i:3|t:Primero|r:2.5|t:2024-01-31|t:2024-02-01 09:15:30|t:nota|b:3\n"
              "i:1|i:4|NULL|NULL|NULL|NULL|NULL|NULL\n"
              "i:1|i:5|t:Tercero|r:0|NULL|NULL|NULL|NULL");
    // Hidden files are listed too, so a journal or working file left beside the result fails the
    // test.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{"niveles.sqlite"});
    // The end is told, with the file's place: the wait form is gone by then.
    EXPECT_EQ(answers.count("Se exportaron 3 registros a la base de datos " + file), 1)
        << answers.shownTexts().join('\n').toStdString();
}

TEST_F(AccessExport, TheScreensHandlersWorkAsBeforeAndTheCursorIsOnTheFirstRecord)
{
    makeEmployees(ds, 30);
    int scrolls = 0, calcs = 0;
    ds.setAfterScroll([&](orv::data::Dataset&) { ++scrolls; });
    ds.setBeforeScroll([&](orv::data::Dataset&) {});
    ds.setOnCalcFields([&](orv::data::Dataset&) { ++calcs; });
    ds.setRecNo(10);
    // Moving to record 10 may itself have fired the handler; from here the counter holds just what
    // the export causes.
    scrolls = 0;
    mdb.Dataset = &ds;
    mdb.Campos = {"NOM_EMPL"};
    // Starts at -1 so that an export which reports no progress fails the check for 0 instead of
    // passing it.
    int scrollsDuring = -1;
    mdb.setOnProgress([&](qint64) { scrollsDuring = scrolls; });
    answerSaveDialog(answers, path("empleados.sqlite"));
    mdb.ExportarDataSet();

    EXPECT_EQ(scrollsDuring, 0) << "the scroll handler is detached while rows are read";
    // The cursor was on record 10 before: the export ends on the first record and does not go
    // back.
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_FALSE(ds.controlsDisabled());
    ASSERT_TRUE(ds.afterScroll() && ds.beforeScroll() && ds.onCalcFields());
    // Counted from here because returning to the first record may have fired the handler; one
    // next() must add exactly one.
    const int before = scrolls;
    ds.next();
    EXPECT_EQ(scrolls, before + 1);
    EXPECT_EQ(query(path("empleados.sqlite"), "SELECT COUNT(*) FROM QryEmpleados"), "i:30");
}

TEST_F(AccessExport, CancelNothingChosenAndNoExportableFieldWriteNothing)
{
    makeEmployees(ds, 3);
    mdb.Dataset = &ds;
    // Campos is still empty, so the refusal is expected before anything is written.
    try {
        mdb.ExportarDataSet();
        ADD_FAILURE() << "no error without fields";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Los campos a Exportar no han sido asignados."));
    }
    mdb.Campos = {"NOM_EMPL"};
    // An empty name stands for a cancelled dialog: the export returns quietly, with no exception.
    answerSaveDialog(answers, QString());
    mdb.ExportarDataSet();
    // Fields were chosen, but none that the table can take, so no column would remain. That is an
    // error, unlike the cancel above.
    mdb.Campos = {"BON_EMPL", "ACT_IVO"};
    answerSaveDialog(answers, path("vacio.sqlite"));
    EXPECT_THROW(mdb.ExportarDataSet(), orv::Exception);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(AccessExport, ADatabaseErrorKeepsItsMessageAndTheOldFile)
{
    // Two columns of the same name: SQLite refuses the table with its own message.
    ds.setObjectName("QryDoble");
    ds.addField("COD_NIVE", FieldType::Integer);
    ds.createDataSet();
    ds.appendRecord({1});
    mdb.Dataset = &ds;
    // SQLite compares column names without regard to case, so these two spellings clash.
    mdb.Campos = {"COD_NIVE", "cod_nive"};
    const QString file = path("doble.sqlite");
    {
        // The inner block closes the file, so its bytes are on disk before the export starts.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("anterior");
    }
    answerSaveDialog(answers, file);
    try {
        mdb.ExportarDataSet();
        ADD_FAILURE() << "no error";
    } catch (const orv::EDatabaseError& e) {
        EXPECT_TRUE(e.message().contains("duplicate column name")) << e.message().toStdString();
    }
    EXPECT_EQ(fileBytes(file), QByteArray("anterior"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"doble.sqlite"});
    EXPECT_TRUE(answers.shownTexts().filter("Se exportaron").isEmpty()); // no end to tell
}

TEST_F(AccessExport, AStopRemovesTheUnfinishedDatabase)
{
    makeEmployees(ds, 100);
    mdb.Dataset = &ds;
    mdb.Campos = {"NOM_EMPL", "SAL_EMPL"};
    // The first report of 40 or more out of 100 records clicks the stop button from inside the
    // export, while rows are still being written.
    mdb.setOnProgress([](qint64 done) {
        if (done < 40)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* espera = qobject_cast<orv::dialogs::TFrmEspera*>(w);
                espera && espera->isVisible())
                espera->BtnDetener->click();
    });
    answerSaveDialog(answers, path("parcial.sqlite"));
    // A stop surfaces as EAbort, not as a silent return like the cancelled dialog.
    EXPECT_THROW(mdb.ExportarDataSet(), orv::EAbort);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_TRUE(answers.shownTexts().filter("Se exportaron").isEmpty());
}

} // namespace
