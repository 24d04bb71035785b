// Files read as tables for the import: workbooks written by libxlsxwriter (shared and inline
// strings, numbers, gaps), hand-made packages that a hostile sender could craft (a zip bomb, a
// flood of shared strings, bad XML, a DTD, a formula), and text files in UTF-8 and Latin-1 with
// any of the three separators.
#include "import/TableFile.h"
#include "import/LevelImportRows.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <functional>

namespace orv::importing {
namespace {

// Each test gets a new fixture, and so a new folder: files of one test never meet those of
// another. The helpers write a file into that folder and return its full path, ready for
// readTableFile.
class TableFileTest : public ::testing::Test
{
protected:
    // Only builds the name and creates nothing. The name is taken as Latin-1, so accented file
    // names written in UTF-8 would come out wrong.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The callback fills the only sheet, and workbook_close then writes the file and frees the
    // workbook. The path can therefore be read only after this returns, and the callback must not
    // keep the sheet pointer.
    QString workbook(const char* name, const std::function<void(lxw_worksheet*)>& write,
                     bool constantMemory = false)
    {
        const QString file = path(name);
        lxw_workbook_options options{};
        // In this mode libxlsxwriter writes each string inside its cell instead of in the shared
        // table, and flushes rows as it goes, so the callback has to write its rows in ascending
        // order.
        options.constant_memory = constantMemory ? LXW_TRUE : LXW_FALSE;
        lxw_workbook* wb = workbook_new_opt(QFile::encodeName(file).constData(), &options);
        write(workbook_add_worksheet(wb, "Niveles"));
        EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
        return file;
    }

    // A package of the parts given, as a sender could put it together by hand.
    QString package(const char* name, const QList<std::pair<const char*, QByteArray>>& parts)
    {
        const QString file = path(name);
        int error = 0;
        zip_t* z = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        EXPECT_NE(z, nullptr);
        // Lets go of the previous package's buffers. That archive was already closed, so nothing
        // reads them any more.
        kept.clear();
        for (const auto& [part, bytes] : parts) {
            kept.push_back(bytes); // libzip reads the buffers when the package is closed
            // The final 0 tells libzip not to free the buffer: it stays owned by the fixture. A
            // std::list does not move its elements when it grows, so earlier buffers stay in
            // place.
            zip_source_t* s =
                zip_source_buffer(z, kept.back().constData(), zip_uint64_t(kept.back().size()), 0);
            // On success the archive takes over the source, so it is not freed here. A negative
            // result means the part was not added.
            EXPECT_GE(zip_file_add(z, part, s, ZIP_FL_OVERWRITE), 0);
        }
        EXPECT_EQ(zip_close(z), 0);
        return file;
    }

    // The bytes reach the disk when the local QFile is destroyed on return, before the caller
    // reads the file. An existing file of that name is replaced.
    QString file(const char* name, const QByteArray& bytes)
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }

    // Turns the outcome of a read into text that can be compared. Only EInOutError is caught, so
    // an exception of another type escapes and fails the test.
    static QString refusal(const QString& file)
    {
        try {
            readTableFile(file);
        } catch (const EInOutError& e) {
            return e.message();
        }
        // Starts like none of the expected refusals, so a file that is wrongly accepted fails the
        // comparison and shows why.
        return QStringLiteral("(leído sin error)");
    }

    QTemporaryDir dir;
    // Must hold the bytes until zip_close has run, since adding a part does not copy them.
    std::list<QByteArray> kept;
};

// The sheet's r:id="rId1" has to match the Id in kRelsXml, which leads to the sheet's part.
const QByteArray kWorkbookXml =
    "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
    "2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"H\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
// The target is relative to the xl folder, so it means xl/worksheets/sheet1.xml, the name that
// book() gives the sheet.
const QByteArray kRelsXml =
    "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
    "2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/"
    "officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "</Relationships>";

// The rows go in as they are, with no escaping or checking, which lets a case pass broken XML on
// purpose.
QByteArray sheet(const QByteArray& rows)
{
    return "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/"
           "spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData></worksheet>";
}

// With no shared strings given, the package has no xl/sharedStrings.xml part at all, rather than
// an empty one.
QList<std::pair<const char*, QByteArray>> book(const QByteArray& sheetXml,
                                               const QByteArray& shared = {})
{
    QList<std::pair<const char*, QByteArray>> parts{{"xl/workbook.xml", kWorkbookXml},
                                                    {"xl/_rels/workbook.xml.rels", kRelsXml},
                                                    {"xl/worksheets/sheet1.xml", sheetXml}};
    if (!shared.isEmpty())
        parts.push_back({"xl/sharedStrings.xml", shared});
    return parts;
}

TEST_F(TableFileTest, AWorkbookReadsWithItsTextsNumbersAndGaps)
{
    for (bool constantMemory : {false, true}) { // shared strings, then inline strings
        SCOPED_TRACE(constantMemory);
        const QString f = workbook(
            "niveles.xlsx",
            [](lxw_worksheet* ws) {
                worksheet_write_string(ws, 0, 0, "Cód. Nivel", nullptr);
                worksheet_write_string(ws, 0, 1, "Código", nullptr);
                worksheet_write_string(ws, 0, 2, "Nombre", nullptr);
                worksheet_write_number(ws, 1, 0, 2, nullptr);
                worksheet_write_string(ws, 1, 1, "06", nullptr);
                worksheet_write_string(ws, 1, 2, "Sexto", nullptr);
                // Row 3 stays empty.
                worksheet_write_number(ws, 3, 0, 7.0, nullptr);
                worksheet_write_number(ws, 3, 1, 2.5, nullptr);
                worksheet_write_string(ws, 3, 2, "  Año de compañía  ", nullptr);
                worksheet_write_string(ws, 4, 2, "Solo el nombre", nullptr);
            },
            constantMemory);
        const TableFile t = readTableFile(f);
        EXPECT_EQ(t.format, "Libro de Excel");
        EXPECT_EQ(t.header, (QStringList{"Cód. Nivel", "Código", "Nombre"}));
        ASSERT_EQ(t.rows.size(), 3);
        EXPECT_EQ(t.rows[0].line, 2);
        EXPECT_EQ(t.rows[0].cells, (QStringList{"2", "06", "Sexto"}));
        EXPECT_EQ(t.rows[1].line, 4);
        // A whole number loses its decimals, 2.5 keeps a point, and the outer spaces of a text are
        // trimmed.
        EXPECT_EQ(t.rows[1].cells, (QStringList{"7", "2.5", "Año de compañía"}));
        EXPECT_EQ(t.rows[2].line, 5);
        // Only column C was written; the missing A and B come back as empty cells, so the name
        // stays in its column.
        EXPECT_EQ(t.rows[2].cells, (QStringList{"", "", "Solo el nombre"}));
    }
}

TEST_F(TableFileTest, AFormulaIsRefusedWithItsCell)
{
    const QString f = workbook("formula.xlsx", [](lxw_worksheet* ws) {
        worksheet_write_string(ws, 0, 0, "COD_NIVE", nullptr);
        worksheet_write_formula(ws, 1, 0, "=1+1", nullptr);
    });
    // Row 1, column 0 of the library is cell A2.
    EXPECT_EQ(refusal(f), "La celda A2 tiene una fórmula; guarde el libro con los valores en "
                          "lugar de las fórmulas");
}

TEST_F(TableFileTest, HostileFilesAreRefusedWithinBoundedMemory)
{
    // 80 MB of spaces inside a sheet: a few hundred kilobytes compressed.
    QByteArray bomb = sheet("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>");
    // Spaces between elements keep the XML well formed, so size is the only ground for refusal: 80
    // MB against a limit of 24 MB.
    bomb.insert(bomb.indexOf("<sheetData>"), QByteArray(80 * 1024 * 1024, ' '));
    QByteArray flood = "<sst>";
    // The <= gives 200001 entries, one above the limit.
    for (int i = 0; i <= 200000; ++i)
        flood += "<si><t>a</t></si>";
    flood += "</sst>";
    // The entities would expand to just eight short words. The refusal expected is for declaring a
    // DTD, not for the size of the result.
    const QByteArray laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 "
        "\"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]><worksheet><sheetData><row><c "
        "t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData></worksheet>";
    // With t="s" the value is an index from 0 into the shared strings. Index 3 exists in the
    // flood, but not in the one-entry table of indice.xlsx.
    const QByteArray oneCell = sheet("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>3</v></c></row>");

    struct Caso
    {
        const char* name;
        QList<std::pair<const char*, QByteArray>> parts;
        const char* refusal; // the start of it
    };
    // Each package has one defect. In roto.xlsx the cell is never closed; in ancho.xlsx column ZZ
    // is number 26 * 26 + 26 = 702, past 256.
    const QList<Caso> casos = {
        {"bomba.xlsx", book(bomb),
         "El libro es demasiado grande una vez descomprimido (más de 24 MB)"},
        {"textos.xlsx", book(oneCell, flood), "El libro tiene más de 200000 textos distintos"},
        {"dtd.xlsx", book(laughs),
         "El archivo no es un libro de Excel válido: la parte "
         "xl/worksheets/sheet1.xml declara un DTD"},
        {"roto.xlsx", book(sheet("<row><c r=\"A1\"><v>1</v></row>")),
         "El archivo no es un libro de Excel válido: XML mal formado en xl/worksheets/sheet1.xml "
         "(línea 1)"},
        {"indice.xlsx", book(oneCell, "<sst><si><t>a</t></si></sst>"),
         "El archivo no es un libro de Excel válido: la celda A1 nombra un texto que no existe"},
        {"ancho.xlsx", book(sheet("<row r=\"1\"><c r=\"ZZ1\"><v>1</v></c></row>")),
         "El archivo tiene datos más allá de la columna 256"},
        {"sinlibro.xlsx",
         {{"xl/worksheets/sheet1.xml", oneCell}},
         "El archivo no es un libro de Excel válido: falta la parte xl/workbook.xml"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        const QString got = refusal(package(c.name, c.parts));
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(c.refusal))) << got.toStdString();
    }

    struct Suelto
    {
        const char* name;
        QByteArray bytes;
        const char* refusal;
    };
    // The image needs its explicit length of 16: without it the array would end at the first zero
    // byte. largo.csv has a header and 20001 rows, one too many, and vacio.csv holds nothing but
    // separators and line ends.
    const Suelto sueltos[] = {
        {"falso.xlsx", QByteArray("PK\x03\x04 no es un zip"),
         "El archivo no es un libro de Excel válido: no es un archivo comprimido legible"},
        {"viejo.xls", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8),
         "El archivo es un libro de Excel antiguo (.xls)"},
        {"imagen.csv", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16),
         "El archivo no es de texto ni un libro de Excel (.xlsx)"},
        {"vacio.csv", QByteArray("\r\n;;\r\n"), "El archivo no tiene filas"},
        {"comillas.csv", QByteArray("a;b\r\n1;\"abierta\r\n"),
         "El archivo tiene unas comillas sin cerrar (fila 2)"},
        {"largo.csv", QByteArray("a\n") + QByteArray("1\n").repeated(20001),
         "El archivo tiene más de 20000 filas"},
    };
    for (const Suelto& s : sueltos) {
        SCOPED_TRACE(s.name);
        const QString got = refusal(file(s.name, s.bytes));
        EXPECT_TRUE(got.startsWith(QString::fromUtf8(s.refusal))) << got.toStdString();
    }
}

TEST_F(TableFileTest, TextFilesFindTheirEncodingAndSeparator)
{
    struct Caso
    {
        const char* name;
        QByteArray bytes;
        const char* format;
        QStringList second; // the cells of the first row after the header
    };
    // Some literals are split because a hex escape takes in every hex digit that follows: "\x93A"
    // would be read as one escape. In latin1.txt the byte ED followed by "n" is not valid UTF-8,
    // and bytes 96, 93 and 94 are expected as a dash and curly quotes. In comas.csv quotes protect
    // commas and a line break, and a doubled quote stands for one.
    const Caso casos[] = {
        {"bom.csv",
         "\xEF\xBB\xBF"
         "COD_NIVE;COD_GRAE;NOM_GRAE\r\n1;JA;Jard\xC3\xADn\r\n",
         "Texto UTF-8 separado por «;»",
         {"1", "JA", "Jardín"}},
        {"latin1.txt",
         "COD_NIVE\tCOD_GRAE\tNOM_GRAE\n1\tJA\tJard\xEDn \x96 \x93"
         "A\x94\n",
         "Texto Latin-1 separado por tabuladores",
         {"1", "JA", "Jardín – “A”"}},
        {"comas.csv",
         "nivel,\"c\xC3\xB3"
         "digo, del grado\",nombre\n2,06,\"Sexto \"\"A\"\",\nsegunda l\xC3\xADnea\"\n",
         "Texto UTF-8 separado por «,»",
         {"2", "06", "Sexto \"A\",\nsegunda línea"}},
        {"sinfin.csv", "a;b\n\n 2 ; x ", "Texto UTF-8 separado por «;»", {"2", "x"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        const TableFile t = readTableFile(file(c.name, c.bytes));
        EXPECT_EQ(t.format, QString::fromUtf8(c.format));
        // Holds for comas.csv too, whose single row spans two lines of the file.
        ASSERT_EQ(t.rows.size(), 1);
        EXPECT_EQ(t.rows[0].cells, c.second);
        EXPECT_EQ(t.header.size(), c.second.size());
    }
    EXPECT_EQ(readTableFile(file("sinfin.csv", "a;b\n\n 2 ; x ")).rows[0].line, 3)
        << "an empty line still counts";
}

TEST(GuessLevelColumns, FindsTheScreensCaptionsAndTheTablesNames)
{
    // The results are column positions from 0, whatever order the captions come in. Two similar
    // captions must be told apart: the level's code and its name.
    const LevelColumns a =
        guessLevelColumns({"Nombre", "Código", "Cód. Nivel Escolaridad", "Nivel de Escolaridad"});
    EXPECT_EQ(a.level, 2);
    EXPECT_EQ(a.levelName, 3);
    EXPECT_EQ(a.grade, 1);
    EXPECT_EQ(a.name, 0);
    const LevelColumns b = guessLevelColumns({"cod_nive", "COD_GRAE", "nom_grae", "Otra"});
    EXPECT_EQ(b.level, 0);
    // -1 marks a column that no caption matches; "Otra" is not taken for it. The names match in
    // either case, as cod_nive and COD_GRAE show.
    EXPECT_EQ(b.levelName, -1);
    EXPECT_EQ(b.grade, 1);
    EXPECT_EQ(b.name, 2);
}

} // namespace
} // namespace orv::importing
