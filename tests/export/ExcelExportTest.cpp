// The spreadsheet export end to end: the workbook written by TvxExcelExport read back with
// openpyxl (values, number formats, widths, sheet name), its errors, and what a cancel, a stop
// or a failure leaves on disk.

#include "ExportFixture.h"

#include "dialogs/TFrmEspera.h"
#include "export/TvxExcelExport.h"
#include "platform/Exceptions.h"

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QPushButton>
#include <QRegularExpression>

namespace {

using namespace orv::exporting;
using namespace orv::exporting::test;
using orv::testsupport::MessageAnswerer;

// Used both to answer the closing message and to count it, so the text has to match the export's
// own exactly.
const QString kGenerado =
    QStringLiteral("Se ha generado el archivo Excel correctamente.\nValide por favor.");

// Exports into a temporary folder of the test's own and reads the workbook back as JSON, so the
// checks see what a foreign reader finds in the file. The exporter is declared after the dataset
// and so is destroyed before it.
class ExcelExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no test meets a half-prepared
        // fixture.
        if (!haveOpenpyxl())
            GTEST_SKIP() << "python3-openpyxl no instalado";
        orv::testsupport::reportFailuresToGTest(answers);
        answers.answer(kGenerado, orv::platform::IDOK);
        // Fixed here so that the expected formats don't hang on the machine's regional settings.
        // Minutes are "nn" in this notation; the workbook is expected to carry them as "hh:mm".
        xls.Formatos.shortDateFormat = QStringLiteral("dd/mm/yyyy");
        xls.Formatos.shortTimeFormat = QStringLiteral("hh:nn");
        xls.Formatos.currencyString = QStringLiteral("$");
        xls.Formatos.currencyDecimals = 2;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QJsonObject cell(const QJsonObject& wb, const QString& ref)
    {
        // A reference the workbook lacks gives an empty object, which is how a test sees that
        // nothing was written there.
        return wb.value("cells").toObject().value(ref).toObject();
    }

    QTemporaryDir dir;
    MessageAnswerer answers;
    DesktopRecorder desktop;
    orv::data::ClientDataSet ds;
    TvxExcelExport xls;
};

TEST_F(ExcelExport, FortyFiveRecordsFillRowsTwoToFortySixUnderTheirLabels)
{
    makeEmployees(ds, 45);
    xls.Dataset = &ds;
    xls.Campos = {"NOM_EMPL", "COD_EMPL", "SAL_EMPL"};
    xls.FileName = path("empleados.xlsx");
    xls.ExportDataSet();

    const QJsonObject wb = readWorkbook(xls.FileName);
    EXPECT_EQ(wb.value("sheets").toArray().first().toString(),
              QStringLiteral("Orvane - QryEmpleados"));
    // The title row and 45 records.
    EXPECT_EQ(wb.value("max_row").toInt(), 46);
    EXPECT_EQ(wb.value("max_column").toInt(), 3);
    EXPECT_EQ(cell(wb, "A1").value("v").toString(), QStringLiteral("Nombre"));
    EXPECT_EQ(cell(wb, "B1").value("v").toString(), QStringLiteral("Código"));
    // Each block boundary: first and last rows of the first, second and partial third block.
    for (int row : {2, 21, 22, 41, 42, 46}) {
        // The title takes row 1, so row 22 holds record 21: "Empleado 21" with code 1021. Blocks
        // are 20 records long: rows 2 to 21, 22 to 41, then 42 to 46.
        const int i = row - 1;
        EXPECT_EQ(cell(wb, QStringLiteral("A%1").arg(row)).value("v").toString(),
                  QStringLiteral("Empleado %1").arg(i))
            << "row " << row;
        EXPECT_EQ(cell(wb, QStringLiteral("B%1").arg(row)).value("v").toDouble(), 1000 + i);
    }
    // The last block is partial; nothing may be written past its 5 records.
    EXPECT_TRUE(cell(wb, "A47").isEmpty());
    EXPECT_EQ(answers.count(kGenerado), 1);
    EXPECT_EQ(desktop.opened, QStringList{xls.FileName}) << "ShowExcelAfterExport opens it";
}

TEST_F(ExcelExport, EveryColumnGetsTheFormatOfItsKind)
{
    makeEmployees(ds, 3);
    // The format of a date-time column follows the current record, so the cursor is put on one
    // whose ACT_HORA has a time, 08:32. Record 2 is also the one checked, in row 3.
    ds.setRecNo(2);
    xls.Dataset = &ds;
    xls.Campos = {"NOM_EMPL", "COD_EMPL", "SAL_EMPL", "NUM_IDEN", "FEC_INGR",
                  "ACT_HORA", "BON_EMPL", "ACT_IVO",  "NOM_LARG"};
    xls.FileName = path("formatos.xlsx");
    xls.ShowExcelAfterExport = false;
    xls.ExportDataSet();

    const QJsonObject wb = readWorkbook(xls.FileName);
    struct Expect
    {
        const char* ref;
        const char* format;
    };
    // The formats are compared as std::string, by content and not by pointer. Column I, the long
    // text, is checked by its width further down.
    for (const Expect& e :
         {Expect{"A3", "@"}, Expect{"B3", "0"}, Expect{"C3", "#,##0.00"}, Expect{"D3", "0"},
          Expect{"E3", "dd/mm/yyyy"}, Expect{"F3", "dd/mm/yyyy hh:mm"},
          Expect{"G3", "\"$\" #,##0.00"}, Expect{"H3", "General"}})
        EXPECT_EQ(cell(wb, e.ref).value("f").toString().toStdString(), e.format) << e.ref;
    // Values keep their types; text is trimmed.
    EXPECT_EQ(cell(wb, "A3").value("v").toString(), QStringLiteral("Empleado 2"));
    EXPECT_DOUBLE_EQ(cell(wb, "C3").value("v").toDouble(), 1234569.5);
    EXPECT_EQ(cell(wb, "E3").value("v").toString(), QStringLiteral("2020-01-03T00:00:00"));
    EXPECT_EQ(cell(wb, "F3").value("v").toString(), QStringLiteral("2024-03-01T08:32:00"));
    EXPECT_DOUBLE_EQ(cell(wb, "G3").value("v").toDouble(), 20.5);
    // The cell has to be a real boolean, not a text or a number that merely looks like one.
    EXPECT_EQ(cell(wb, "H3").value("t").toString(), QStringLiteral("b"));
    EXPECT_TRUE(cell(wb, "H3").value("v").toBool());
    // Only the text columns wider than 30 are widened, to their size.
    const QJsonObject widths = wb.value("widths").toObject();
    // keys() comes sorted, and a column without a width of its own is absent, so this also proves
    // that B to H were left alone.
    EXPECT_EQ(widths.keys(), (QStringList{"A", "I"}));
    EXPECT_NEAR(widths.value("A").toDouble(), 40, 1);
    EXPECT_NEAR(widths.value("I").toDouble(), 60, 1);
}

TEST_F(ExcelExport, DateTimeShowsTheTimeOnlyWhenTheCurrentRecordHasOne)
{
    ds.setObjectName("QryHoras");
    ds.addField("ACT_HORA", orv::transport::FieldType::DateTime);
    ds.createDataSet();
    // Three cases in one column: midnight, which counts as having no time, then 17:45, then null.
    ds.appendRecord({QDateTime(QDate(2024, 5, 1), QTime(0, 0))});
    ds.appendRecord({QDateTime(QDate(2024, 5, 2), QTime(17, 45))});
    ds.appendRecord({QVariant()});
    xls.Dataset = &ds;
    xls.Campos = {"ACT_HORA"};
    xls.ShowExcelAfterExport = false;

    // With the midnight record current, the whole column gets the date-only format, even row 3,
    // whose value is 17:45.
    ds.first();
    xls.FileName = path("sin_hora.xlsx");
    xls.ExportDataSet();
    // Same data, only the cursor has moved: now the column's format includes the time.
    ds.setRecNo(2);
    xls.FileName = path("con_hora.xlsx");
    xls.ExportDataSet();

    const QJsonObject sin = readWorkbook(path("sin_hora.xlsx"));
    const QJsonObject con = readWorkbook(path("con_hora.xlsx"));
    EXPECT_EQ(cell(sin, "A3").value("f").toString(), QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(cell(con, "A3").value("f").toString(), QStringLiteral("dd/mm/yyyy hh:mm"));
    // A null value is an empty cell that still carries the column's format.
    EXPECT_TRUE(cell(con, "A4").value("v").isNull());
    EXPECT_EQ(cell(con, "A4").value("f").toString(), QStringLiteral("dd/mm/yyyy hh:mm"));
}

TEST_F(ExcelExport, RefusalsComeWithTheSystemsMessages)
{
    // Returns the text of the refusal, or an empty string when the export goes through, which
    // matches none of the expected messages.
    auto message = [this] {
        try {
            xls.ExportDataSet();
        } catch (const orv::Exception& e) {
            return e.message();
        }
        return QString();
    };
    // The order matters: each step below cures the previous refusal so that the export reaches the
    // next check. FileName is not set at any point here.
    EXPECT_EQ(message(), QStringLiteral("Propiedad Dataset no ha sido asignada."));
    makeEmployees(ds, 2);
    xls.Dataset = &ds;
    EXPECT_EQ(message(), QStringLiteral("Los campos a Exportar no han sido asignados."));
    xls.Campos = {"NOM_EMPL", "FOT_EMPL"};
    EXPECT_EQ(message(), binaryFieldsMessage());
    xls.Campos = {"NOM_EMPL"};
    // The rows go but the fields stay, so the refusal is about the records and not about Campos.
    ds.emptyDataSet();
    EXPECT_EQ(message(), QStringLiteral("La consulta no contiene registros para exportar."));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ExcelExport, TooManyColumnsForTheFormatEndsWithoutAFile)
{
    ds.setObjectName("QryAncha");
    QStringList campos;
    // One column more than the 256 that the old format takes.
    for (int i = 1; i <= 257; ++i) {
        ds.addField(QStringLiteral("C%1").arg(i), orv::transport::FieldType::Integer);
        campos << QStringLiteral("C%1").arg(i);
    }
    ds.createDataSet();
    QVariantList row;
    for (int i = 1; i <= 257; ++i)
        row << i;
    ds.appendRecord(row);
    xls.Dataset = &ds;
    xls.Campos = campos;
    // Selects the old format's limits; the file name keeps its ".xlsx" all the same.
    xls.FIntExcelVersion = 11;
    xls.FileName = path("ancha.xlsx");
    try {
        xls.ExportDataSet();
        // FAIL leaves the test at once, so the second half doesn't run on the result of an export
        // that should have been refused.
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Se produjo un error durante la exportación: El "
                                 "número máximo de columnas (256) ha sido alcanzado."));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The current format takes them all.
    xls.FIntExcelVersion = 99;
    xls.ShowExcelAfterExport = false;
    xls.ExportDataSet();
    const QJsonObject wb = readWorkbook(xls.FileName);
    EXPECT_EQ(wb.value("max_column").toInt(), 257);
    EXPECT_EQ(cell(wb, "IW2").value("v").toInt(), 257);
}

TEST_F(ExcelExport, MoreRowsThanTheFormatHoldsEndsWithoutAFile)
{
    // The old format's sheet holds 65,536 rows: the title and 65,535 records.
    ds.setObjectName("QryLarga");
    ds.addField("COD_NIVE", orv::transport::FieldType::Integer);
    ds.createDataSet();
    // Keeps the 65,536 inserted rows out of the change log, which this test doesn't need.
    ds.setLogChanges(false);
    // With the title this makes 65,537 rows, one over the limit.
    for (int i = 0; i < 65536; ++i)
        ds.appendRecord({i});
    xls.Dataset = &ds;
    xls.Campos = {"COD_NIVE"};
    xls.FIntExcelVersion = 11;
    xls.FileName = path("larga.xlsx");
    try {
        xls.ExportDataSet();
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Se produjo un error durante la exportación: Se ha "
                                              "sobrepasado la cantidad de registros permitidos "
                                              "para la versión de Excel."));
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ds.first();
    // One record less gives 65,535 plus the title: exactly the limit, which must still be
    // accepted.
    ds.deleteRecord();
    xls.ShowExcelAfterExport = false;
    xls.ExportDataSet();
    EXPECT_EQ(readWorkbook(xls.FileName).value("max_row").toInt(), 65536);
}

TEST_F(ExcelExport, WithoutAFileNameTheSaveDialogAsksAndCancelWritesNothing)
{
    makeEmployees(ds, 2);
    xls.Dataset = &ds;
    xls.Campos = {"NOM_EMPL"};
    // The cancel must also leave FileName empty, since the second export below has to ask again.
    answerSaveDialog(answers, QString());
    xls.ExportDataSet();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(desktop.opened.isEmpty());

    // A name without extension gets ".xlsx".
    answerSaveDialog(answers, path("elegido"));
    xls.ExportDataSet();
    // The completed name is stored back in the exporter, so a further export would find FileName
    // already set.
    EXPECT_EQ(xls.FileName, path("elegido.xlsx"));
    EXPECT_EQ(readWorkbook(path("elegido.xlsx")).value("max_row").toInt(), 3);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"elegido.xlsx"});
}

TEST_F(ExcelExport, AStopHalfWayLeavesTheOldFileAsItWas)
{
    makeEmployees(ds, 200);
    xls.Dataset = &ds;
    xls.Campos = {"NOM_EMPL", "SAL_EMPL"};
    xls.FileName = path("viejo.xlsx");
    {
        // Stands for an earlier export. It isn't a valid workbook, but only its bytes matter; the
        // block closes it before the export starts.
        QFile old(xls.FileName);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("el archivo de ayer");
    }
    // The user presses "&Detener" on the wait form once 60 rows are written.
    qint64 seen = 0;
    xls.setOnProgress([&](qint64 done) {
        // Recorded before the early return, so it holds the last count reported and not just the
        // one that triggered the click.
        seen = done;
        if (done < 60)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* espera = qobject_cast<orv::dialogs::TFrmEspera*>(w);
                espera && espera->isVisible()) {
                EXPECT_EQ(espera->mensaje(),
                          QStringLiteral("Exportando a Excel, espere por favor."));
                // Nothing else takes input meanwhile: no second export can start under it.
                EXPECT_EQ(QApplication::activeModalWidget(), espera);
                espera->BtnDetener->click();
            }
    });
    EXPECT_THROW(xls.ExportDataSet(), orv::EAbort);
    // The click came at 60 and no later report followed: the export stopped there instead of
    // writing another block.
    EXPECT_EQ(seen, 60);
    EXPECT_EQ(fileBytes(xls.FileName), QByteArray("el archivo de ayer"));
    // The unfinished workbook must be gone too, under whatever name it was being written.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"viejo.xlsx"});
    EXPECT_EQ(answers.count(kGenerado), 0);
    // The dataset is given back whole: its controls enabled, its cursor where it was.
    EXPECT_FALSE(ds.controlsDisabled());
    EXPECT_EQ(ds.recNo(), 1);

    // Without a stop the old file is replaced by the complete new one.
    xls.setOnProgress({});
    xls.ShowExcelAfterExport = false;
    xls.ExportDataSet();
    EXPECT_EQ(readWorkbook(xls.FileName).value("max_row").toInt(), 201);
}

TEST_F(ExcelExport, AFolderThatCannotBeWrittenGivesTheExportError)
{
    makeEmployees(ds, 2);
    xls.Dataset = &ds;
    xls.Campos = {"NOM_EMPL"};
    // The folder "no/existe" doesn't exist under the temporary one, and the export is expected to
    // fail rather than create it.
    xls.FileName = path("no/existe/libro.xlsx");
    try {
        xls.ExportDataSet();
        FAIL() << "no error";
    } catch (const orv::Exception& e) {
        // Only the fixed start of the message is checked; the cause that follows it is left open.
        EXPECT_TRUE(
            e.message().startsWith(QStringLiteral("Se produjo un error durante la exportación: ")))
            << e.message().toStdString();
    }
}

TEST_F(ExcelExport, TheSheetNameIsTheTitleMadeValid)
{
    makeEmployees(ds, 1);
    xls.Dataset = &ds;
    // With no title set, the name is made from the dataset's object name.
    EXPECT_EQ(xls.sheetName(), QStringLiteral("Orvane - QryEmpleados"));
    xls.WorkSheetTitle = QStringLiteral("  Niveles [2024/2025]: todos los niveles educativos  ");
    // The outer spaces go first, then "[", "/", "]" and ":" each become "_", so "]:" gives two.
    // The result is cut to 31 characters, the most a sheet name may have; here the cut falls right
    // after "los ", and that space stays.
    EXPECT_EQ(xls.sheetName(), QStringLiteral("Niveles _2024_2025__ todos los "));
    EXPECT_LE(xls.sheetName().size(), 31);
}

TEST_F(ExcelExport, LibreOfficeReadsBackTextThatLooksLikeACharacterCode)
{
    // The file format writes a control character as "_xHHHH_"; a user's text that holds such a
    // sequence must come back as typed, and a real control character as itself.
    if (soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice no instalado";
    ds.setObjectName("QryNiveles");
    // The label holds a sequence as well, so the title row is put to the same test as the records.
    ds.addField("NOM_NIVE", orv::transport::FieldType::String, 40)
        ->setDisplayLabel("Nivel _x0041_");
    ds.createDataSet();
    // In order: the code of a control character, lower-case hex digits, the code of the underscore
    // itself, two codes sharing an underscore, two near misses (capital X, digits that aren't
    // hex), and a real control character. That last literal is split because "\x01d" would be read
    // as one longer escape.
    const QStringList textos{QStringLiteral("_x0001_"),
                             QStringLiteral("a_x00e9_b"),
                             QStringLiteral("_x005F_"),
                             QStringLiteral("_x0041_x0042_"),
                             QStringLiteral("_X0041_ _x00zz_"),
                             QStringLiteral("uno\x01"
                                            "dos")};
    for (const QString& t : textos)
        ds.appendRecord({t});
    ds.first();
    xls.Dataset = &ds;
    xls.Campos = {"NOM_NIVE"};
    xls.FileName = path("codigos.xlsx");
    xls.ShowExcelAfterExport = false;
    xls.ExportDataSet();

    const QString csv = convertWithLibreOffice(
        xls.FileName, QStringLiteral("csv"),
        QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), dir.path());
    ASSERT_FALSE(csv.isEmpty());
    // One column and no line breaks inside the texts, so a line of the CSV is exactly one cell.
    QStringList lines = QString::fromUtf8(fileBytes(csv)).split(QRegularExpression("\r?\n"));
    // The line break at the end of the file leaves an empty last piece that is no record.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // Undoes the CSV quoting: the outer quotes go and doubled ones become single. A line without
    // quotes stays as it is.
    for (QString& l : lines) // LibreOffice quotes the text cells
        if (l.size() >= 2 && l.startsWith(u'"') && l.endsWith(u'"'))
            l = l.mid(1, l.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    // The title comes first, then the texts in the order they were appended.
    EXPECT_EQ(lines, QStringList{QStringLiteral("Nivel _x0041_")} + textos);
}

} // namespace
