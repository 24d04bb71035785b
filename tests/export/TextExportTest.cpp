// The tab-separated text export and the XML data packet, each read back: the text line by
// line, by Python's csv reader and by LibreOffice's import, the packet by the data layer's own
// reader.

#include "ExportFixture.h"

#include "export/TextExport.h"

#include "platform/FormatSettings.h"

#include <QDir>
#include <QJsonArray>

#include <sys/stat.h>

namespace {

using namespace orv::exporting;
using namespace orv::exporting::test;
using orv::transport::FieldType;

// Exports small datasets to a temporary directory and checks the files from the reading side. The
// first fixture compares exact bytes, file permissions and leftover files. The second repeats one
// dataset under several session settings and has Python and LibreOffice read the text back; those
// settings are shared by the whole process, so it saves them before changing them and restores
// them afterwards. Quoting is tested on single values, and the XML packet is loaded into a second
// dataset.
class TextExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.setObjectName("QryBeNives");
        ds.addField("NOM_GRAE", FieldType::String, 20);
        ds.addField("COD_NIVE", FieldType::Integer);
        ds.addField("ACT_USUA", FieldType::String, 8);
        // This name and the next are in mixed case, yet the tests expect both to be treated as
        // audit columns, so the match must ignore case.
        ds.addField("act_hora", FieldType::DateTime);
        ds.addField("Act_Esta", FieldType::String, 1);
        // A calculated field that must not reach the file. Its handler gives it the value "x", so
        // an export that included it would add a visible sixth column.
        ds.addField("DtfNombre", FieldType::String, 20, orv::data::FieldKind::Calculated);
        ds.setOnCalcFields(
            [](orv::data::Dataset& d) { d.fieldByName("DtfNombre")->setAsString("x"); });
        // Comes after the fields and the handler are defined; records can be appended only once
        // the dataset exists.
        ds.createDataSet();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    orv::data::ClientDataSet ds;
};

TEST_F(TextExport, AnEmptyFirstValueKeepsItsTabAndTheAuditColumnsAreTheAuditorsOnly)
{
    // Five values for six fields: the calculated one comes last and gets its value from the
    // handler.
    ds.appendRecord({QVariant(), 1, "ADMIN", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "A"});
    ds.appendRecord({"Segundo", 2, "ANA", QVariant(), "M"});
    ds.first();

    exportarTexto(ds, path("otro.txt"), false);
    // The null first value leaves only its tab, so the number stays in the second column. Without
    // the auditor flag the three audit columns are gone, and each record ends in CR LF, the last
    // one included.
    EXPECT_EQ(fileBytes(path("otro.txt")), QByteArray("\t1\r\nSegundo\t2\r\n"));

    exportarTexto(ds, path("auditor.txt"), true);
    const QList<QByteArray> lines = fileBytes(path("auditor.txt")).split('\n');
    // Two terminated lines split at the line feed give three pieces, the last one empty; the
    // carriage return stays at the end of each line.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].split('\t').size(), 5);
    // A date-time at midnight is written as the date alone.
    EXPECT_TRUE(lines[0].startsWith("\t1\tADMIN\t02/01/2024\tA\r")) << lines[0].toStdString();
    // The null date-time leaves two tabs in a row, which keeps the state in the fifth column.
    EXPECT_EQ(lines[1], QByteArray("Segundo\t2\tANA\t\tM\r"));
}

TEST_F(TextExport, AnEmptyDatasetGivesAnEmptyFileThatReplacesTheOldOne)
{
    {
        // The inner scope closes the file, so the old content is on disk before the export
        // replaces it.
        QFile old(path("vacio.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antes");
    }
    exportarTexto(ds, path("vacio.txt"), true);
    // Checked separately because fileBytes also returns an empty array for a file it cannot open.
    EXPECT_TRUE(QFile::exists(path("vacio.txt")));
    EXPECT_EQ(fileBytes(path("vacio.txt")), QByteArray());
    // Hidden files are listed too, so a temporary file left behind would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vacio.txt"});
}

TEST_F(TextExport, TheTextIsInTheCursorsOrderAndTheCursorStays)
{
    ds.appendRecord({"b", 2, "", QVariant(), ""});
    ds.appendRecord({"a", 1, "", QVariant(), ""});
    // The records were appended as b, a; the index turns them into a, b, which is the order the
    // file must follow.
    ds.setIndexFieldNames("COD_NIVE");
    // Starts away from the first record: the export must still write from the top and then return
    // here.
    ds.setRecNo(2);
    exportarTexto(ds, path("orden.txt"), false);
    EXPECT_EQ(fileBytes(path("orden.txt")), QByteArray("a\t1\r\nb\t2\r\n"));
    EXPECT_EQ(ds.recNo(), 2);
}

TEST_F(TextExport, ANewFileGetsTheUsualPermissionsAndAReplacedOneKeepsItsOwn)
{
    // The file is written under a private temporary name first; the name it ends under must
    // not stay private.
    const mode_t mask = ::umask(022);
    exportarTexto(ds, path("nuevo.txt"), true);
    // A new file under this umask gets 0666 less 022, that is 0644. The 0x0fff mask drops Qt's
    // separate owner bits and keeps those for user, group and others.
    EXPECT_EQ(QFile::permissions(path("nuevo.txt")) & 0x0fff,
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);

    const QString compartido = path("compartido.txt");
    {
        QFile old(compartido);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // Group write is the telling bit: a newly created file would lose it under the umask of 022,
    // so finding it afterwards shows that the old file's permissions were carried over.
    const QFile::Permissions propias = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                       QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(compartido, propias));
    exportarTexto(ds, compartido, true);
    EXPECT_EQ(QFile::permissions(compartido) & 0x0fff, propias & 0x0fff);
    ::umask(mask);
}

TEST(TextValue, IsQuotedOnlyWhenItHoldsATabALineBreakOrAQuote)
{
    struct Case
    {
        const char* value;
        const char* written;
    };
    // A lone CR or LF calls for quotes just as the pair does, while surrounding blanks do not.
    // Inner quotes are doubled, so 5" becomes "5"" inside the outer pair.
    for (const Case& c :
         {Case{"Básica primaria", "Básica primaria"}, Case{"", ""},
          Case{" con blancos ", " con blancos "}, Case{"a\tb", "\"a\tb\""},
          Case{"uno\r\ndos", "\"uno\r\ndos\""}, Case{"solo\rcr", "\"solo\rcr\""},
          Case{"solo\nlf", "\"solo\nlf\""}, Case{"5\" pulgadas", "\"5\"\" pulgadas\""},
          Case{"\"citado\"", "\"\"\"citado\"\"\""}})
        EXPECT_EQ(valorTexto(QString::fromUtf8(c.value)).toStdString(), c.written) << c.value;
}

/// The session's settings a text export is read back under, and the language a spreadsheet's
/// import is told so that it reads the same numbers and dates.
struct SessionCase
{
    const char* name;
    char decimalSeparator;
    // Uses the session's own pattern letters and governs both how dates are written and how the
    // import must read them.
    const char* shortDateFormat;
    int libreOfficeLanguage; // the import filter's language (a Windows language id)
};

void PrintTo(const SessionCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextExportReaders : public ::testing::TestWithParam<SessionCase>
{
protected:
    void SetUp() override
    {
        // Read before the setters below run; TearDown needs the previous values.
        dateFormat = orv::platform::shortDateFormat();
        decimal = orv::platform::decimalSeparator();
        orv::platform::setShortDateFormat(QString::fromLatin1(GetParam().shortDateFormat));
        orv::platform::setDecimalSeparator(QLatin1Char(GetParam().decimalSeparator));

        ds.setObjectName("QryNiveles");
        ds.addField("NOM_NIVE", FieldType::String, 60);
        ds.addField("COD_NIVE", FieldType::Integer);
        ds.addField("VAL_NIVE", FieldType::Float)->setDisplayFormat("#,##0.00");
        ds.addField("FEC_NIVE", FieldType::Date);
        ds.addField("HOR_NIVE", FieldType::DateTime);
        ds.createDataSet();
        // Every kind of value that would split a record or shift a column, among plain ones.
        const QStringList especiales{"con\ttabulador",
                                     "dos\r\nlíneas",
                                     "solo\rretorno",
                                     "solo\nsalto",
                                     "\"entre comillas\"",
                                     "5\" pulgadas",
                                     "\t",
                                     "\"\t\r\n\"",
                                     QString(),
                                     " blancos "};
        for (int i = 0; i < 20; ++i) {
            // Odd rows take the special names in order and even rows a plain one: i = 1 gets the
            // first special and i = 19 the tenth. The list must therefore keep at least ten
            // entries.
            nombres << (i % 2 ? especiales.at(i / 2) : QStringLiteral("Nivel %1").arg(i));
            // Each value follows from i, so the tests can recompute it: i = 3 gives 103,
            // 1234570.25, 5 January and 08:33.
            ds.appendRecord({nombres.last(), 100 + i, 1234567.25 + i, QDate(2024, 1, 2).addDays(i),
                             QDateTime(QDate(2024, 3, 4), QTime(8, 30).addSecs(60 * i))});
        }
        ds.first();
    }
    void TearDown() override
    {
        // Later tests in the same process depend on this, such as those that expect day-first
        // dates.
        orv::platform::setShortDateFormat(dateFormat);
        orv::platform::setDecimalSeparator(decimal);
    }

    QTemporaryDir dir;
    orv::data::ClientDataSet ds;
    // The names as appended, in record order; the readers' results are compared with these.
    QStringList nombres;
    QString dateFormat;
    QChar decimal;
};

TEST_P(TextExportReaders, PythonsCsvReaderGetsOneRecordPerLineAndEveryValueAsWritten)
{
    const QString file = dir.filePath("niveles.txt");
    exportarTexto(ds, file, false);
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/tests/export/read_tsv.py"),
             file});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    // Several names contain line breaks, so 20 records means that the quoting kept each of them in
    // one piece.
    ASSERT_EQ(rows.size(), 20);
    for (int i = 0; i < 20; ++i) {
        const QJsonArray row = rows.at(i).toArray();
        ASSERT_EQ(row.size(), 5) << "record " << i;
        // The null name at i = 17 comes back as an empty text, which Qt treats as equal to a null
        // one.
        EXPECT_EQ(row.at(0).toString(), nombres.at(i)) << "record " << i;
        // The other values are the display texts, in the session's settings.
        ds.setRecNo(i + 1);
        // Record numbers start at 1, hence the i + 1 above. The expected text is the field's own
        // display text, so the check holds under each of the session settings.
        EXPECT_EQ(row.at(2).toString(), ds.fieldByName("VAL_NIVE")->displayText());
        EXPECT_EQ(row.at(3).toString(), ds.fieldByName("FEC_NIVE")->displayText());
        EXPECT_EQ(row.at(4).toString(), ds.fieldByName("HOR_NIVE")->displayText());
    }
}

TEST_P(TextExportReaders, LibreOfficeImportsOneRowPerRecordWithNumbersAndDates)
{
    if (soffice().isEmpty())
        GTEST_SKIP() << "LibreOffice no instalado";
    // Asked before the conversion, since without the reader its result could not be examined.
    if (!haveOpenpyxl())
        GTEST_SKIP() << "python3-openpyxl no instalado";
    const QString file = dir.filePath("niveles.txt");
    exportarTexto(ds, file, false);
    // Tab as the separator, '"' as the text delimiter, UTF-8, from line 1, standard columns,
    // the language of the session's settings.
    const QString filtro = QStringLiteral("Text - txt - csv (StarCalc):9,34,76,1,,%1")
                               .arg(GetParam().libreOfficeLanguage);
    const QString libro = convertWithLibreOffice(file, QStringLiteral("xlsx"),
                                                 QStringLiteral("xlsx"), dir.path(), filtro);
    ASSERT_FALSE(libro.isEmpty());
    const QJsonObject wb = readWorkbook(libro);
    // A line break taken as the end of a record would raise this count, and a tab taken as a
    // separator would raise the column count.
    EXPECT_EQ(wb.value("max_row").toInt(), 20);
    EXPECT_EQ(wb.value("max_column").toInt(), 5);
    const QJsonObject cells = wb.value("cells").toObject();
    auto cell = [&](const char* column, int row) {
        return cells.value(QStringLiteral("%1%2").arg(QLatin1String(column)).arg(row)).toObject();
    };
    // The pair comes first in the alternation; otherwise "\r\n" would turn into two line feeds.
    static const QRegularExpression saltos(QStringLiteral("\r\n|\r"));
    for (int i = 0; i < 20; ++i) {
        const int row = i + 1;
        // A cell keeps its line breaks as line feeds.
        QString esperado = nombres.at(i);
        esperado.replace(saltos, QStringLiteral("\n"));
        const QJsonValue nombre = cell("A", row).value("v");
        // An empty cell has a null value, which stands for the empty name.
        EXPECT_EQ(nombre.isNull() ? QString() : nombre.toString(), esperado) << "row " << row;
        EXPECT_EQ(cell("B", row).value("v").toDouble(), 100 + i) << "row " << row;
        // The type shows that the import recognised a number; a wrong separator would leave the
        // cell as text.
        EXPECT_EQ(cell("C", row).value("t").toString(), QStringLiteral("n")) << "row " << row;
        EXPECT_DOUBLE_EQ(cell("C", row).value("v").toDouble(), 1234567.25 + i) << "row " << row;
        // The reader reports a plain date as a date-time at midnight.
        EXPECT_EQ(cell("D", row).value("v").toString(),
                  QDate(2024, 1, 2).addDays(i).toString(Qt::ISODate) + QStringLiteral("T00:00:00"))
            << "row " << row;
        EXPECT_EQ(cell("E", row).value("v").toString(),
                  QDateTime(QDate(2024, 3, 4), QTime(8, 30).addSecs(60 * i)).toString(Qt::ISODate))
            << "row " << row;
    }
}

// Each language must match its settings. In the last case 2 January is written 01/02/2024, which a
// day-first import would read as 1 February.
INSTANTIATE_TEST_SUITE_P(
    Settings, TextExportReaders,
    ::testing::Values(SessionCase{"PointAndDayMonthYear", '.', "dd/mm/yyyy", 2057},
                      SessionCase{"CommaAndDayMonthYear", ',', "dd/mm/yyyy", 3082},
                      SessionCase{"PointAndMonthDayYear", '.', "mm/dd/yyyy", 1033}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(XmlExport, ThePacketReadsBackWithRowsAndPendingChanges)
{
    QTemporaryDir dir;
    orv::data::ClientDataSet ds;
    makeEmployees(ds, 3);
    ds.setRecNo(2);
    // makeEmployees merges its change log, so this edit is the only pending change the packet has
    // to carry.
    ds.edit();
    // Characters that are markup in XML, to show that they are escaped on writing and restored on
    // loading.
    ds.fieldByName("NOM_EMPL")->setAsString("Cambiado <&> \"x\"");
    ds.post();
    const QString file = dir.filePath("empleados.xml");
    exportarXml(ds, file);

    orv::data::ClientDataSet back;
    back.loadFromFile(file);
    ASSERT_EQ(back.recordCount(), 3);
    EXPECT_EQ(back.changeCount(), 1);
    back.setRecNo(2);
    EXPECT_EQ(back.fieldByName("NOM_EMPL")->asString(), QStringLiteral("Cambiado <&> \"x\""));
    // Record 2 holds 1 January plus two days, and its salary is 1234567.5 + 2. The halves are
    // exact in binary, so the salary can be compared for equality.
    EXPECT_EQ(back.fieldByName("FEC_INGR")->value().toDate(), QDate(2020, 1, 3));
    EXPECT_EQ(back.fieldByName("SAL_EMPL")->asFloat(), 1234569.5);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"empleados.xml"});
}

} // namespace
