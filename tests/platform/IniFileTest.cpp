#include "platform/IniFile.h"
#include "platform/Exceptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orv::platform::IniFile;

namespace {

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QString fixture(const char* name)
{
    return QStringLiteral(ORV_TEST_DATA_DIR "/") + QLatin1String(name);
}

// A copy of the Windows-written fixture (CRLF, Windows-1252, comments, a duplicated section)
// in a temporary folder, so that tests can write to it.
class IniFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("textos.ini"));
        original = readBytes(fixture("IniFileTest_windows.ini"));
        ASSERT_FALSE(original.isEmpty()) << "fixture missing";
        writeBytes(path, original);
    }

    // The original file as text, the way it must look after a write that changed `from` to `to`.
    QByteArray originalWith(const QString& from, const QString& to) const
    {
        QString text = QString::fromLatin1(original); // Latin-1 equals 1252 for these accents
        text.replace(from, to);
        return text.toUtf8();
    }

    QTemporaryDir dir;
    QString path;
    QByteArray original;
};

TEST_F(IniFileTest, ReadsWindowsProfileWithProfileSemantics)
{
    const IniFile ini(path);
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"Colores", "ColorGrid", "clInfoBk"},         // first occurrence of a repeated section wins
        {"COLORES", "colorgrid", "clInfoBk"},         // case-insensitive section and key
        {"colores", "ColorFuente", "clNavy"},         // blanks around key, "=" and value dropped
        {"Colores", "ColorTitulo", "  Azul claro  "}, // quotes removed, inside kept
        {"Correo", "Remitente", "Administración de Nómina"}, // Windows-1252 accents
        {"Correo", "Puerto", "587"},
        {"Correo", "Vacia", ""},
        {"Monedas", "Singular", "Peso"}, // "[ Monedas ]" names "Monedas"
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.readString(c.section, c.key, QStringLiteral("?")).toStdString(), c.expected)
            << c.section << "/" << c.key;

    // Missing keys and sections, and keys that exist only in the later duplicate or in a
    // comment, give the default.
    EXPECT_EQ(ini.readString("Colores", "Extra", "def"), "def");
    EXPECT_EQ(ini.readString("Correo", "la clave se pide al enviar", "def"), "def");
    EXPECT_EQ(ini.readString("Nada", "ColorGrid", "def"), "def");
    EXPECT_FALSE(ini.valueExists("Correo", "Clave"));
    EXPECT_TRUE(ini.valueExists("correo", "VACIA"));
}

TEST_F(IniFileTest, ListsSectionsAndKeysInFileOrder)
{
    const IniFile ini(path);
    EXPECT_EQ(ini.readSections(), QStringList({"Colores", "Correo", "Monedas"}));
    EXPECT_EQ(ini.readSection("correo"),
              QStringList({"Servidor", "Puerto", "UsarTLS", "Remitente", "Vacia"}));
    EXPECT_EQ(ini.readSectionValues("Monedas"),
              QStringList({"Singular=Peso", "Plural=Pesos", "Centavos=0x1F"}));
    EXPECT_TRUE(ini.sectionExists("MONEDAS"));
    EXPECT_FALSE(ini.sectionExists("Monedas2"));
    EXPECT_TRUE(ini.readSection("Nada").isEmpty());
}

TEST_F(IniFileTest, ConvertsNumbersAndFlags)
{
    const IniFile ini(path);
    EXPECT_EQ(ini.readInteger("Correo", "Puerto", -1), 587);
    EXPECT_EQ(ini.readInteger("Monedas", "Centavos", -1), 31);
    EXPECT_EQ(ini.readInteger("Monedas", "Singular", -1), -1); // not a number: default
    EXPECT_EQ(ini.readInteger("Correo", "Vacia", -1), -1);
    EXPECT_TRUE(ini.readBool("Correo", "UsarTLS", false));
    EXPECT_TRUE(ini.readBool("Correo", "Singular", true)); // missing: default

    IniFile rw(path);
    struct Flag
    {
        const char* text;
        int expected; // -1: the default
    };
    for (const Flag f : {Flag{"0", 0},
                         {"1", 1},
                         {"-3", 1},
                         {"Sí", 1},
                         {"S", 1},
                         {"no", 0},
                         {"FALSE", 0},
                         {"true", 1},
                         {"quizás", -1}}) {
        rw.writeString("Flags", "F", QString::fromUtf8(f.text));
        EXPECT_EQ(rw.readBool("Flags", "F", true), f.expected != 0) << f.text;
        EXPECT_EQ(rw.readBool("Flags", "F", false), f.expected == 1) << f.text;
    }
    rw.writeString("Num", "Big", "99999999999");
    EXPECT_EQ(rw.readInteger("Num", "Big", 7), 7); // out of range: default
    rw.writeFloat("Num", "F", 2.5);
    EXPECT_DOUBLE_EQ(rw.readFloat("Num", "F"), 2.5);
    rw.writeString("Num", "Comma", "3,25");
    EXPECT_DOUBLE_EQ(rw.readFloat("Num", "Comma"), 3.25);
}

TEST_F(IniFileTest, WritingAKeyChangesOnlyItsLine)
{
    IniFile ini(path);
    ini.writeString("CORREO", "puerto", "25");
    // Same bytes except that line (its original key spelling kept) and the re-encoding to
    // UTF-8; CRLF line ends everywhere, comments and the repeated section untouched.
    EXPECT_EQ(readBytes(path), originalWith("Puerto = 587", "Puerto=25"));
    EXPECT_EQ(ini.readInteger("Correo", "Puerto"), 25);
    EXPECT_EQ(ini.readString("Correo", "Remitente"), "Administración de Nómina");

    // Writing the same value again does not touch the file.
    const QByteArray before = readBytes(path);
    ini.writeString("Correo", "Puerto", "25");
    EXPECT_EQ(readBytes(path), before);
}

TEST_F(IniFileTest, NewKeysGoAtTheEndOfTheirSectionAndNewSectionsAtTheEndOfTheFile)
{
    IniFile ini(path);
    ini.writeString("colores", "ColorSeleccion", "clHighlight");
    ini.writeString("Nueva", "Clave", "Configuración");
    EXPECT_EQ(readBytes(path),
              originalWith("ColorTitulo=\"  Azul claro  \"\r\n",
                           "ColorTitulo=\"  Azul claro  \"\r\nColorSeleccion=clHighlight\r\n") +
                  QByteArray("\r\n[Nueva]\r\nClave=Configuraci\xC3\xB3n\r\n"));
    EXPECT_EQ(ini.readString("Nueva", "CLAVE"), "Configuración");
}

TEST_F(IniFileTest, DeletesKeysAndSectionsKeepingTheRest)
{
    IniFile ini(path);
    ini.deleteKey("Correo", "UsarTLS");
    EXPECT_EQ(readBytes(path), originalWith("UsarTLS=1\r\n", ""));
    ini.deleteKey("Correo", "NoExiste"); // nothing to do
    ini.eraseSection("COLORES");         // both occurrences
    EXPECT_FALSE(ini.sectionExists("Colores"));
    EXPECT_EQ(ini.readSections(), QStringList({"Correo", "Monedas"}));
    EXPECT_EQ(ini.readString("Monedas", "Plural"), "Pesos");
    const QString text = QString::fromUtf8(readBytes(path));
    EXPECT_TRUE(text.startsWith("; Configuración de la estación de trabajo\r\n[Correo]\r\n"))
        << text.toStdString();
}

TEST_F(IniFileTest, TwoObjectsOnOneFileAgree)
{
    IniFile a(path);
    const IniFile b(path);
    EXPECT_EQ(b.readString("Correo", "Servidor"), "smtp.example.test");
    a.writeString("Correo", "Servidor", "mail.example.test");
    EXPECT_EQ(b.readString("Correo", "Servidor"), "mail.example.test");
}

TEST_F(IniFileTest, RefusesWhatCannotBeStoredAndLeavesTheFileAsItWas)
{
    IniFile ini(path);
    EXPECT_THROW(ini.writeString("Correo", "A=B", "x"), orv::EInvalidOperation);
    EXPECT_THROW(ini.writeString("Correo", "", "x"), orv::EInvalidOperation);
    EXPECT_THROW(ini.writeString("Correo", ";Comentario", "x"), orv::EInvalidOperation);
    EXPECT_THROW(ini.writeString("Co]rreo", "A", "x"), orv::EInvalidOperation);
    EXPECT_THROW(ini.writeString("Correo", "A", "dos\r\nlineas"), orv::EInvalidOperation);
    EXPECT_EQ(readBytes(path), original);
}

TEST(IniFileFiles, MissingFileReadsEmptyAndWritingCreatesItAndItsFolder)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Version/sub/nuevo.ini"));
    IniFile ini(path);
    EXPECT_EQ(ini.readString("A", "B", "def"), "def");
    EXPECT_FALSE(ini.sectionExists("A"));
    EXPECT_TRUE(ini.readSections().isEmpty());
    ini.deleteKey("A", "B"); // no file is created by a delete
    EXPECT_FALSE(QFile::exists(path));
    ini.writeString("A", "B", "ñ");
    EXPECT_EQ(readBytes(path), QByteArray("[A]\n"
                                          "B=\xC3\xB1\n"));
}

TEST(IniFileFiles, ReadsUtf8WithOrWithoutMarkAndUtf16)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("u.ini"));
    const QString text = QStringLiteral("[Sección]\nAño=2024 € ñ\n");
    const QList<QByteArray> encodings = {
        text.toUtf8(),
        QByteArray("\xEF\xBB\xBF") + text.toUtf8(),
        QByteArray("\xFF\xFE") +
            QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2),
    };
    for (const QByteArray& bytes : encodings) {
        writeBytes(path, bytes);
        const IniFile ini(path);
        EXPECT_EQ(ini.readString("sección", "AÑO"), "2024 € ñ") << bytes.toHex().toStdString();
    }
    // A file with a UTF-8 mark keeps it when written.
    writeBytes(path, encodings[1]);
    IniFile(path).writeString("Sección", "Mes", "1");
    EXPECT_TRUE(readBytes(path).startsWith("\xEF\xBB\xBF[Sección]"));
}

TEST(IniFileFiles, ReadsWindows1252CharactersOutsideLatin1)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.ini"));
    // 0x80 euro, 0x93/0x94 curly quotes, 0x96 en dash: invalid as UTF-8.
    writeBytes(path, QByteArray("[M]\r\nS=\x80 \x93hola\x94 \x96 fin\r\n"));
    EXPECT_EQ(IniFile(path).readString("M", "S"), QStringLiteral("€ “hola” – fin"));
}

TEST(IniFileFiles, AFailedWriteThrowsAndKeepsTheOldFile)
{
    QTemporaryDir dir;
    // The target is a folder: the write cannot replace it.
    const QString path = dir.filePath(QStringLiteral("carpeta.ini"));
    ASSERT_TRUE(QDir().mkpath(path));
    IniFile ini(path);
    EXPECT_THROW(ini.writeString("A", "B", "C"), orv::EInOutError);
    EXPECT_TRUE(QFileInfo(path).isDir());

    // The folder of the file cannot be created: a file stands in its way.
    writeBytes(dir.filePath(QStringLiteral("archivo")), "x");
    IniFile blocked(dir.filePath(QStringLiteral("archivo/textos.ini")));
    try {
        blocked.writeString("A", "B", "C");
        ADD_FAILURE() << "no exception";
    } catch (const orv::EInOutError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("archivo"))) << e.what();
    }
    EXPECT_EQ(readBytes(dir.filePath(QStringLiteral("archivo"))), "x");
}

} // namespace
