// Saved query files: names, numbering, sections and refused names.
#include "query/ConsultasGuardadas.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orv;
using namespace orv::query;

namespace {

// Points ORVANE_ROOT at a fresh temporary folder for each test, so that saved queries are written
// there and not in the user's own Orvane folder.
class ConsultasGuardadasTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(raiz.isValid());
        anterior = qgetenv("ORVANE_ROOT");
        qputenv("ORVANE_ROOT", raiz.path().toUtf8());
    }
    // If the variable was unset before, it comes back as an empty one, which the root lookup
    // treats the same way.
    void TearDown() override { qputenv("ORVANE_ROOT", anterior); }

    QTemporaryDir raiz;
    QByteArray anterior;
};

TEST_F(ConsultasGuardadasTest, FilesLiveUnderTheOwnerClassFolder)
{
    ConsultasGuardadas c("TFrmBeNives");
    EXPECT_EQ(c.carpeta(), raiz.path() + "/Consultas/TFrmBeNives");
    EXPECT_TRUE(c.nombres().isEmpty()); // no folder yet
    // The empty criterion is not saved, and the line breaks inside the last one become a single
    // blank, since an entry must fit on one line of the file.
    c.GuardarExpresion("SQL001", {{"COD_NIVE", " 3 "}, {"NOM_GRAE", ""}, {"B.X", "a\r\n\r\nb"}});
    // Goes into the same file as the criteria and must leave their section in place.
    c.GuardarOrdenamiento("SQL001", {"COD_NIVE - DESC", "B.X - ASC"});
    // The file reads as the profile file the system writes.
    const platform::IniFile ini(c.carpeta() + "/SQL001.qqb");
    EXPECT_EQ(ini.readSection("SQL"), (QStringList{"COD_NIVE", "B.X"}));
    EXPECT_EQ(ini.readString("sql", "b.x"), QStringLiteral("a b"));
    // Ordering items are numbered from 0, so key 1 holds the second.
    EXPECT_EQ(ini.readString("ORDER", "1"), QStringLiteral("B.X - ASC"));
    EXPECT_EQ(c.leerOrdenamiento("SQL001"), (QStringList{"COD_NIVE - DESC", "B.X - ASC"}));
    EXPECT_EQ(c.nombres(), QStringList{"SQL001"});
    // A query with no criteria is still a file, so that it is listed next time.
    c.GuardarExpresion("SQL002", {});
    EXPECT_EQ(c.nombres(), (QStringList{"SQL001", "SQL002"}));
}

TEST_F(ConsultasGuardadasTest, ReadsAFileWrittenOnWindows)
{
    ConsultasGuardadas c("TFrmBeNives");
    // Asking for the folder's name does not create it, and here the test writes the file by hand.
    QDir().mkpath(c.carpeta());
    // The ending is in capitals, as Windows may leave it; lookup and listing must find it all the
    // same.
    QFile f(c.carpeta() + "/Nivel tres.QQB");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The byte \xed is "í" in the Windows single-byte encoding and is not valid UTF-8 here, so the
    // reader has to decode it as such.
    f.write("[SQL]\r\nCOD_NIVE=3\r\nNOM_GRAE=Jard\xedn%\r\n[ORDER]\r\n0=COD_NIVE - ASC\r\n");
    f.close();
    const auto filas = c.leerExpresiones("Nivel tres");
    ASSERT_EQ(filas.size(), 2);
    EXPECT_EQ(filas[1].expresion, QStringLiteral("Jardín%"));
    EXPECT_EQ(c.leerOrdenamiento("Nivel tres"), QStringList{"COD_NIVE - ASC"});
    EXPECT_EQ(c.nombres(), QStringList{"Nivel tres"});
}

TEST_F(ConsultasGuardadasTest, NewNamesSkipNamesInUse)
{
    ConsultasGuardadas c("TFrmBeNives");
    for (const char* n : {"SQL001", "SQL003"})
        c.GuardarExpresion(n, {{"COD_NIVE", "1"}});
    // After SQL002 was deleted two remain: the next number, 3, is taken, so 4.
    EXPECT_EQ(c.nombreNuevo(2), QStringLiteral("SQL004"));
    // The search starts at the given count plus one and moves up past names in use: 1 is taken, 2
    // is free. Three digits are a minimum width, so 999 leads to SQL1000.
    EXPECT_EQ(c.nombreNuevo(0), QStringLiteral("SQL002"));
    EXPECT_EQ(c.nombreNuevo(999), QStringLiteral("SQL1000"));
}

TEST_F(ConsultasGuardadasTest, RenameRefusesNamesInUseAndNamesLeavingTheFolder)
{
    ConsultasGuardadas c("TFrmBeNives");
    c.GuardarExpresion("SQL001", {{"COD_NIVE", "1"}});
    c.GuardarExpresion("SQL002", {{"COD_NIVE", "2"}});
    // Names are compared without regard to case, so this would collide with SQL002.
    EXPECT_THROW(c.renombrar("SQL001", "sql002"), Exception);
    // Refused are separators of both systems, an embedded zero character and a name of blanks
    // alone.
    for (const QString& malo : {QString("../fuera"), QString("a/b"), QString("a\\b"),
                                QString("nul") + QChar(0), QString("  ")}) {
        SCOPED_TRACE(malo.toStdString());
        EXPECT_THROW(c.renombrar("SQL001", malo), Exception);
        EXPECT_THROW(c.archivo(malo), Exception);
    }
    // The refused renames have left both files as they were.
    EXPECT_EQ(c.nombres(), (QStringList{"SQL001", "SQL002"}));
    // Blanks around the new name are trimmed, and the saved content moves along with it.
    c.renombrar("SQL001", "  Nivel uno ");
    EXPECT_EQ(c.nombres(), (QStringList{"Nivel uno", "SQL002"}));
    EXPECT_EQ(c.leerExpresiones("Nivel uno").value(0).expresion, QStringLiteral("1"));
    EXPECT_TRUE(c.BorraConsulta("Nivel uno"));
    // False tells that there was no file left to delete.
    EXPECT_FALSE(c.BorraConsulta("Nivel uno"));
    // The class name becomes a folder name, so it is checked too.
    EXPECT_THROW(ConsultasGuardadas("../TFrm"), Exception);
}

} // namespace
