/*
 * Tests the XML form of ClientDataSet: what is saved must load back with the same fields, rows and
 * pending changes, and what cannot be read must leave the dataset as it was. Most tests build or
 * load a dataset, send it through saveToXml or saveToFile, load the result into a second dataset
 * and compare the two with expectSamePacket. Other tests read stored packets, some kept with these
 * tests and some in a shared folder that may be absent, and check known values in them.
 */
#include "TestDatasets.h"

#include "data/ClientDataSet.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::data;
using transport::UpdateKind;

namespace {

// The folder is fixed when the tests are built. Its files are optional, so callers check that the
// file exists and skip if it does not.
QString sharedFixture(const char* name)
{
    return QDir(QStringLiteral(ORV_SHARED_DIR))
        .filePath(QStringLiteral("fixtures/datapacket/") + QString::fromLatin1(name));
}

// These files belong to the tests themselves, so callers load them without checking first.
QString ownFixture(const char* name)
{
    return QDir(QStringLiteral(ORV_TEST_DATA_DIR)).filePath(QString::fromLatin1(name));
}

/// Everything a packet carries, compared between two datasets: fields, current rows and the
/// pending changes.
void expectSamePacket(const ClientDataSet& a, const ClientDataSet& b)
{
    const transport::DataPacket pa = a.data(), pb = b.data();
    // Values are compared by position, which means nothing if the fields differ, so the comparison
    // stops here. A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(pa.fields(), pb.fields());
    EXPECT_TRUE(pa == pb);
    ASSERT_EQ(a.changeCount(), b.changeCount());
    const transport::Delta da = a.delta(), db = b.delta();
    // Keeps the loop below from indexing past the end of the shorter list.
    ASSERT_EQ(da.rows.size(), db.rows.size());
    for (int i = 0; i < da.rows.size(); ++i) {
        // Changes are matched by index, so their order has to survive the trip as well as their
        // content.
        EXPECT_EQ(da.rows[i].kind, db.rows[i].kind) << "change " << i;
        EXPECT_EQ(da.rows[i].oldValues, db.rows[i].oldValues) << "change " << i;
        EXPECT_EQ(da.rows[i].newValues, db.rows[i].newValues) << "change " << i;
    }
}

TEST(XmlDataPacket, SavedThenLoadedReadsBackIdentical)
{
    ClientDataSet ds;
    ds.setObjectName("CdsTodo");
    ds.addField("ID", FieldType::Integer)->setKey(true);
    ds.addField("CORTO", FieldType::SmallInt);
    ds.addField("GRANDE", FieldType::LargeInt);
    ds.addField("TEXTO", FieldType::String, 30);
    ds.addField("ANCHO", FieldType::WideString, 10);
    ds.addField("REAL", FieldType::Float);
    ds.addField("PLATA", FieldType::Currency);
    ds.addField("FECHA", FieldType::Date);
    ds.addField("HORA", FieldType::Time);
    ds.addField("MOMENTO", FieldType::DateTime);
    ds.addField("SINO", FieldType::Boolean);
    ds.addField("NOTA", FieldType::Memo);
    ds.addField("FOTO", FieldType::Blob);
    ds.addField("Largo (cm)", FieldType::Float); // not an XML name
    ds.createDataSet();
    // Markup characters, a backslash, a line break, a tab and non-Latin text in one value. An XML
    // reader turns raw tabs and line breaks inside an attribute into spaces, so they come back
    // intact only if they were written as escapes.
    const QString tricky = QString::fromUtf8("a<b>&\"c\\d\r\ne\tf ñ 日本");
    // The large integer is 2^53 + 1, which a double cannot hold: a detour through floating point
    // would return it one lower. The byte array is given its length because its first byte is
    // zero.
    ds.appendRecord({1, 7, Q_INT64_C(9007199254740993), "uno", QString::fromUtf8("ñandú"), 0.1,
                     1234.56, QDate(1979, 11, 4), QTime(17, 8, 45, 123),
                     QDateTime(QDate(2008, 7, 14), QTime(17, 8, 45)), true, tricky,
                     QByteArray("\x00\x01\xff", 3), 19.6850393700787});
    // Nulls in nearly every kind of column, next to a float small enough to be written with an
    // exponent.
    ds.appendRecord({2, QVariant(), QVariant(), "dos", QVariant(), -2.5e-10, QVariant(), QVariant(),
                     QVariant(), QVariant(), false, QVariant(), QVariant(), 0.0});
    // Edge values: a leap day, midnight, a null boolean and an empty memo.
    ds.appendRecord({3, 3, 3, "tres", "tres", 3.0, 3.0, QDate(2000, 2, 29), QTime(0, 0),
                     QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QVariant(), "", QVariant(), 3.0});
    // Makes the three rows the baseline. Without it they would still be pending inserts, and the
    // edit and delete below would merge into those inserts instead of being logged as changes of
    // their own.
    ds.mergeChangeLog();
    // Pending changes of every kind.
    ds.first();
    ds.edit();
    ds.fieldByName("TEXTO")->setAsString("uno cambiado");
    ds.post();
    ds.next();
    // Row 2 leaves the current rows but stays in the log as a delete, so the file has to carry a
    // record that is no longer visible.
    ds.deleteRecord();
    ds.append();
    ds.fieldByName("ID")->setAsInteger(4);
    ds.fieldByName("TEXTO")->setAsString("nuevo");
    ds.post();

    QTemporaryDir dir;
    const QString path = dir.filePath("todo.xml");
    ds.saveToFile(path);
    // Has no fields of its own: the names, types, sizes and keys checked below all come from the
    // file.
    ClientDataSet back;
    back.loadFromFile(path);
    expectSamePacket(ds, back);
    EXPECT_TRUE(back.fieldByName("ID")->isKey());
    EXPECT_EQ(back.fieldByName("TEXTO")->size(), 30);
    EXPECT_EQ(back.fieldByName("Largo (cm)")->dataType(), FieldType::Float);
    EXPECT_EQ(back.lookup("ID", 1, "NOTA").toString(), tricky);

    // And a second trip gives the same bytes: nothing drifts.
    EXPECT_EQ(back.saveToXml(), ds.saveToXml());
}

TEST(XmlDataPacket, OwnFixtureOfTheLevelsScreen)
{
    ClientDataSet ds;
    ds.loadFromFile(ownFixture("levels_pending.xml"));
    EXPECT_EQ(ds.recordCount(), 3);
    EXPECT_EQ(ds.changeCount(), 3);
    EXPECT_EQ(ds.fieldByName("ACT_HORA")->dataType(), FieldType::DateTime);
    EXPECT_EQ(ds.fieldByName("COD_EMPR")->dataType(), FieldType::SmallInt);
    EXPECT_TRUE(ds.fieldByName("COD_GRAE")->isKey());
    EXPECT_EQ(ds.lookup("COD_NIVE", 6, "NOM_GRAE").toString(), QString::fromUtf8("Téncico"));
    // The delta keeps the three changes apart by kind, with the values before a change and after
    // it addressed by field position.
    const transport::Delta delta = ds.delta();
    ASSERT_EQ(delta.rows.size(), 3);
    EXPECT_EQ(delta.rows[0].kind, UpdateKind::Modify);
    EXPECT_EQ(delta.rows[0].oldValues[7].toString(), "Primaria");
    EXPECT_EQ(delta.rows[1].kind, UpdateKind::Delete);
    EXPECT_EQ(delta.rows[2].kind, UpdateKind::Insert);
    // The last argument is milliseconds: the 250 must not be lost when a date and time is read.
    EXPECT_EQ(delta.rows[2].newValues[1].toDateTime(),
              QDateTime(QDate(2026, 12, 22), QTime(15, 30, 5, 250)));
}

struct SharedCase
{
    const char* file;
    int records;
    int changes;
    // Null when the case checks only the two counts; the key, result field and expected value are
    // then unused.
    const char* probeField;
    QVariant probeKey;
    const char* resultField;
    QVariant expected;
};

class SharedFixtures : public ::testing::TestWithParam<SharedCase>
{};

TEST_P(SharedFixtures, ReadAndReadBackIdentical)
{
    const SharedCase& c = GetParam();
    const QString path = sharedFixture(c.file);
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "shared fixtures not present";
    ClientDataSet ds;
    ds.loadFromFile(path);
    EXPECT_EQ(ds.recordCount(), c.records);
    EXPECT_EQ(ds.changeCount(), c.changes);
    if (c.probeField) {
        // Finds the row by the probe field's value and compares another column of it. The names
        // are decoded as UTF-8 because one of them is not ASCII.
        EXPECT_EQ(ds.lookup(QString::fromUtf8(c.probeField), c.probeKey,
                            QString::fromUtf8(c.resultField)),
                  c.expected);
    }
    ClientDataSet back;
    // This trip stays in memory, so it tests the format alone and leaves out file handling.
    back.loadFromXml(ds.saveToXml());
    expectSamePacket(ds, back);
}

INSTANTIATE_TEST_SUITE_P(
    Files, SharedFixtures,
    ::testing::Values(
        // Metadata only, <PARAMS/> and an empty ROWDATA.
        SharedCase{"Avaliacao_cadastro_empty.xml", 0, 0, nullptr, {}, nullptr, {}},
        // UTF-8, a non-ASCII attribute name, three pending inserts.
        SharedCase{"LocalClientDataSetSample_TestTable.xml", 3, 3, "Ｎｏ", 2, "Field1",
                   QString::fromUtf8("１")},
        // Dates and booleans; one insert edited twice (5 -> 13 -> 12) and two inserts.
        SharedCase{"dmvc_samplecds.xml", 3, 3, "id", 1, "last_name", QString("Teti")},
        // An insert edited once; nulls are absent attributes.
        SharedCase{"testedelphi_clientes.xml", 1, 1, "NOME", QString("pedro francisco"), "CEP",
                   QString("31515200")},
        // Windows-1252 without a declaration; a long history ending in four records.
        SharedCase{"teste_complexidade_dados.xml", 4, 4, nullptr, {}, nullptr, {}}),
    [](const auto& info) {
        std::string n = info.param.file;
        // Test names may hold only letters, digits and underscores, so the name is cut at the
        // first underscore, which also drops the extension: "dmvc_samplecds.xml" gives "dmvc". The
        // part before the underscore must differ between files.
        return n.substr(0, n.find('_'));
    });

TEST(XmlDataPacket, SharedFixtureHistoriesCollapseToTheirLastImages)
{
    const QString path = sharedFixture("dmvc_samplecds.xml");
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "shared fixtures not present";
    ClientDataSet ds;
    ds.loadFromFile(path);
    ds.first();
    EXPECT_EQ(ds.fieldByName("first_name")->asString(), "Daniele");
    EXPECT_EQ(ds.fieldByName("born_date")->value().toDate(), QDate(1979, 11, 4));
    EXPECT_TRUE(ds.fieldByName("is_male")->asBoolean());
    // A row that was inserted and then edited before being sent is still a single insert, carrying
    // its last values.
    for (const transport::DeltaRow& r : ds.delta().rows)
        EXPECT_EQ(r.kind, UpdateKind::Insert);

    const QString ansi = sharedFixture("teste_complexidade_dados.xml");
    ClientDataSet complex;
    complex.loadFromFile(ansi);
    QStringList ids;
    for (int r = 0; r < complex.rowCount(); ++r)
        ids.append(complex.valueAt(r, complex.fieldByName("Id")).toString());
    // The joined text checks the number of surviving rows and their order at once.
    EXPECT_EQ(ids.join(u','), "5,6,7,8");
    EXPECT_EQ(complex.fieldByName("Programa")->dataType(), FieldType::Memo);
    EXPECT_TRUE(complex.fieldByName("Id")->readOnly());
    EXPECT_EQ(complex.fieldByName("Id")->dataType(), FieldType::AutoInc);
}

// Every character below 0x20 survives a save and a load, and the saved packet is well-formed
// XML 1.0 for any reader; packets that carry the toolkit's own references to such characters
// ("&#001;", also in hexadecimal) still load.
TEST(XmlDataPacket, ControlCharactersRoundTripAndTheFileIsWellFormed)
{
    // Starts at character zero, which a QString can hold because it stores its length. With the
    // six characters added below the value has 38, well within the field's 64.
    QString every;
    for (char16_t c = 0; c < 0x20; ++c)
        every += QChar(c);
    every += QStringLiteral("\\ <&>\"");
    ClientDataSet ds;
    ds.addField("TEXTO", FieldType::String, 64);
    ds.addField("ANCHO", FieldType::WideString, 64);
    ds.addField(QStringLiteral("RARO\x02"), FieldType::Integer); // a name XML cannot hold
    ds.createDataSet();
    // The literals are split because a hexadecimal escape takes in every hex digit after it:
    // "\x01b" would be one character, not two.
    ds.appendRecord({every, QStringLiteral("a\x01"
                                           "b\x1F"
                                           "c\td")});
    ds.mergeChangeLog();

    const QByteArray xml = ds.saveToXml();
    // An independent parser stands in for other programs. XML 1.0 forbids most characters below
    // 0x20, even as numeric references, so writing them in either way would raise an error here.
    QXmlStreamReader strict(xml);
    // Reads to the end so that an error late in the packet is found too; atEnd() also turns true
    // when an error stops the reader.
    while (!strict.atEnd())
        strict.readNext();
    EXPECT_FALSE(strict.hasError()) << strict.errorString().toStdString();

    ClientDataSet back;
    back.loadFromXml(xml);
    expectSamePacket(ds, back);
    EXPECT_EQ(back.fieldByName("TEXTO")->asString(), every);
    EXPECT_NE(back.findField(QStringLiteral("RARO\x02")), nullptr);

    // A strict XML 1.0 parser rejects references such as "&#001;", so the loader has to handle
    // them itself.
    const QByteArray toolkit =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA>"
        "<FIELDS><FIELD attrname=\"TEXTO\" fieldtype=\"string\" WIDTH=\"20\"/></FIELDS>"
        "<PARAMS/></METADATA><ROWDATA><ROW TEXTO=\"a&#001;b&#x1F;c&#009;&#092;&#013;&#010;\"/>"
        "</ROWDATA></DATAPACKET>";
    ClientDataSet old;
    old.loadFromXml(toolkit);
    ASSERT_EQ(old.recordCount(), 1);
    // Each reference becomes one character: 1 and 0x1F, then tab, backslash, carriage return and
    // line feed.
    EXPECT_EQ(old.fieldByName("TEXTO")->asString(), QStringLiteral("a\x01"
                                                                   "b\x1F"
                                                                   "c\t\\\r\n"));
}

TEST(XmlDataPacket, MalformedInputIsRefusedAndTheDatasetKeepsItsData)
{
    ClientDataSet ds;
    test::makeGrades(ds, test::threeGrades());
    // One pending change is made first, so that a load which replaced or cleared the data before
    // failing would show in the change count.
    ds.edit();
    ds.fieldByName("NOM_GRAE")->setAsString("pendiente");
    ds.post();
    // Four ways to fail: text that is not XML, a letter in an integer column, an unknown field
    // type, and a change log that does not fit the single row.
    for (const char* bad : {
             "not xml at all",
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" "
             "fieldtype=\"i4\"/></FIELDS><PARAMS/></METADATA><ROWDATA><ROW a=\"x\"/>"
             "</ROWDATA></DATAPACKET>",
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" "
             "fieldtype=\"quaternion\"/></FIELDS></METADATA></DATAPACKET>",
             "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS><FIELD attrname=\"a\" "
             "fieldtype=\"i4\"/></FIELDS><PARAMS CHANGE_LOG=\"9 0 4\"/></METADATA><ROWDATA>"
             "<ROW a=\"1\"/></ROWDATA></DATAPACKET>",
         }) {
        EXPECT_THROW(ds.loadFromXml(QByteArray(bad)), EDatabaseError) << bad;
        EXPECT_TRUE(ds.active());
        EXPECT_EQ(ds.changeCount(), 1);
    }
    // A file that cannot be opened raises a different class from one whose content is bad, so
    // callers can tell the two apart.
    EXPECT_THROW(ds.loadFromFile("/nonexistent/folder/x.xml"), EInOutError);
}

TEST(XmlDataPacket, SaveErrorsAreReportedAndLeaveNoPartialFile)
{
    ClientDataSet ds;
    test::makeGrades(ds, test::threeGrades());
    QTemporaryDir dir;
    EXPECT_THROW(ds.saveToFile(dir.filePath("no/existe/g.xml")), EInOutError);
    EXPECT_THROW(ds.saveToFile(dir.path()), EInOutError); // a folder is not a file
    // Hidden files are listed too, so a leftover temporary file with a hidden name would also be
    // noticed.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    ds.close();
    // A closed dataset is refused; it does not produce an empty packet.
    EXPECT_THROW(ds.saveToXml(), EDatabaseError);
}

} // namespace
