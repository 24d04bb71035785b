// The tab-separated text export and the XML data packet, each read back: the text line by
// line, the packet by the data layer's own reader.

#include "ExportFixture.h"

#include "export/TextExport.h"

#include <QDir>

#include <sys/stat.h>

namespace {

using namespace orv::exporting;
using namespace orv::exporting::test;
using orv::transport::FieldType;

// Each test starts with a new temporary directory and an empty dataset of six fields: two plain
// ones, three audit ones and a calculated one. Rows are appended with five values, since the
// calculated field gets its value from the callback.
class TextExport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ds.setObjectName("QryBeNives");
        ds.addField("NOM_GRAE", FieldType::String, 20);
        ds.addField("COD_NIVE", FieldType::Integer);
        ds.addField("ACT_USUA", FieldType::String, 8);
        // The three ACT_ names differ in case on purpose of the checks below: the plain export has
        // to drop all of them, so they must be matched without regard to case.
        ds.addField("act_hora", FieldType::DateTime);
        ds.addField("Act_Esta", FieldType::String, 1);
        // The callback gives this field an "x" in a row, yet no expected line holds one:
        // calculated fields stay out of the text for both kinds of user.
        ds.addField("DtfNombre", FieldType::String, 20, orv::data::FieldKind::Calculated);
        ds.setOnCalcFields(
            [](orv::data::Dataset& d) { d.fieldByName("DtfNombre")->setAsString("x"); });
        ds.createDataSet();
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    orv::data::ClientDataSet ds;
};

TEST_F(TextExport, AnEmptyFirstValueKeepsItsTabAndTheAuditColumnsAreTheAuditorsOnly)
{
    ds.appendRecord({QVariant(), 1, "ADMIN", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "A"});
    ds.appendRecord({"Segundo", 2, "ANA", QVariant(), "M"});
    ds.first();

    exportarTexto(ds, path("otro.txt"), false);
    // The null name in the first row still yields its tab, so the 1 stays in the second column.
    EXPECT_EQ(fileBytes(path("otro.txt")), QByteArray("\t1\r\nSegundo\t2\r\n"));

    exportarTexto(ds, path("auditor.txt"), true);
    const QList<QByteArray> lines = fileBytes(path("auditor.txt")).split('\n');
    // Two lines ending in CR LF, split at LF, give three pieces: each row with its CR still
    // attached, and an empty one after the last line end.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].split('\t').size(), 5);
    // The date is written day first and a midnight time is left off, so 2 January 2024 at 0:00
    // becomes 02/01/2024.
    EXPECT_TRUE(lines[0].startsWith("\t1\tADMIN\t02/01/2024\tA\r")) << lines[0].toStdString();
    EXPECT_EQ(lines[1], QByteArray("Segundo\t2\tANA\t\tM\r"));
}

TEST_F(TextExport, AnEmptyDatasetGivesAnEmptyFileThatReplacesTheOldOne)
{
    {
        QFile old(path("vacio.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("antes");
    }
    exportarTexto(ds, path("vacio.txt"), true);
    EXPECT_TRUE(QFile::exists(path("vacio.txt")));
    EXPECT_EQ(fileBytes(path("vacio.txt")), QByteArray());
    // Hidden files are listed too, so a temporary file left behind by the export would show up
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"vacio.txt"});
}

TEST_F(TextExport, TheTextIsInTheCursorsOrderAndTheCursorStays)
{
    ds.appendRecord({"b", 2, "", QVariant(), ""});
    ds.appendRecord({"a", 1, "", QVariant(), ""});
    ds.setIndexFieldNames("COD_NIVE");
    // Sorted by COD_NIVE, record 2 is "b". Starting on it shows that the export begins at the
    // first row rather than at the cursor, and that it puts the cursor back.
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
    // With the umask fixed at 022, an ordinary new file gets 0666 less 022, that is 0644: read and
    // write for the user, read for group and others.
    exportarTexto(ds, path("nuevo.txt"), true);
    // The mask 0x0fff drops Qt's separate Owner bits and keeps the User, Group and Other ones.
    EXPECT_EQ(QFile::permissions(path("nuevo.txt")) & 0x0fff,
              QFile::ReadUser | QFile::WriteUser | QFile::ReadGroup | QFile::ReadOther);

    const QString compartido = path("compartido.txt");
    {
        QFile old(compartido);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    }
    // Group write differs from the 0644 a new file would get here, so the check fails if the
    // replacement takes the defaults.
    const QFile::Permissions propias = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                       QFile::WriteUser | QFile::ReadGroup | QFile::WriteGroup;
    ASSERT_TRUE(QFile::setPermissions(compartido, propias));
    exportarTexto(ds, compartido, true);
    EXPECT_EQ(QFile::permissions(compartido) & 0x0fff, propias & 0x0fff);
    ::umask(mask);
}

TEST(XmlExport, ThePacketReadsBackWithRowsAndPendingChanges)
{
    QTemporaryDir dir;
    orv::data::ClientDataSet ds;
    makeEmployees(ds, 3);
    ds.setRecNo(2);
    ds.edit();
    // The characters <, &, > and the quotes have a meaning in XML, so the value survives only if
    // it is escaped on writing and restored on reading.
    ds.fieldByName("NOM_EMPL")->setAsString("Cambiado <&> \"x\"");
    ds.post();
    const QString file = dir.filePath("empleados.xml");
    exportarXml(ds, file);

    orv::data::ClientDataSet back;
    back.loadFromFile(file);
    ASSERT_EQ(back.recordCount(), 3);
    // The posted edit travels in the packet as a pending change; the three starting rows do not
    // count as changes.
    EXPECT_EQ(back.changeCount(), 1);
    back.setRecNo(2);
    EXPECT_EQ(back.fieldByName("NOM_EMPL")->asString(), QStringLiteral("Cambiado <&> \"x\""));
    EXPECT_EQ(back.fieldByName("FEC_INGR")->value().toDate(), QDate(2020, 1, 3));
    EXPECT_EQ(back.fieldByName("SAL_EMPL")->asFloat(), 1234569.5);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"empleados.xml"});
}

} // namespace
