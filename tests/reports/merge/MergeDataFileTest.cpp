// The merge's data file, names and field lists, written from local datasets into real files.

#include "reports/merge/MergeDataFile.h"
#include "data/ClientDataSet.h"
#include "dialogs/TFrmInfoP50.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "ui/GTestAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orv::reports::merge {
namespace {

using data::ClientDataSet;
using transport::FieldType;

// The prepared answers are matched by the text of the question, so this must equal the writer's
// wording to the letter.
const QString kSobreescribir = QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?");

/// Levels with an accented label and a value with a tab and line breaks in row 2.
void niveles(ClientDataSet& ds, int filas = 3)
{
    // ACT_USUA is left out of the field lists below, so the written files also show that only the
    // requested columns are exported.
    ds.setObjectName(QStringLiteral("QryBeNives"));
    ds.addField(QStringLiteral("COD_NIVE"), FieldType::Integer)
        ->setDisplayLabel(QStringLiteral("Código"));
    ds.addField(QStringLiteral("NOM_GRAE"), FieldType::String, 60)
        ->setDisplayLabel(QStringLiteral("Nombre Nivel"));
    ds.addField(QStringLiteral("ACT_USUA"), FieldType::String, 8);
    ds.createDataSet();
    for (int i = 1; i <= filas; ++i)
        ds.appendRecord({i,
                         i == 2 ? QStringLiteral("Básica\tprimaria\r\nsegundo\nciclo")
                                : QStringLiteral("Nivel Ñ%1").arg(i),
                         QStringLiteral("ADMIN")});
    // Merging the log turns the added rows into the dataset's base data, with no pending changes.
    ds.mergeChangeLog();
    ds.first();
}

QByteArray leer(const QString& ruta)
{
    // The marker text tells a file that is missing from one that exists but is empty.
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<no existe>");
}

void escribirBytes(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Codes and titles are parallel lists: the title at a position heads the column of the code at
// that same position.
const QStringList kCodigos = {QStringLiteral("COD_NIVE"), QStringLiteral("NOM_GRAE")};
const QStringList kTitulos = {QStringLiteral("Código"), QStringLiteral("Nombre Nivel")};

class DataFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        ASSERT_TRUE(dir.isValid());
        // Only the path is set here. Tests that need an existing file write it first, and that is
        // what brings up the overwrite question.
        ruta = dir.filePath(QStringLiteral("CW_Data01_FrmBeNives.txt"));
        niveles(ds);
    }
    QTemporaryDir dir;
    QString ruta;
    ClientDataSet ds;
    testsupport::MessageAnswerer answers;
};

TEST_F(DataFileTest, WritesTitlesAndRecordsAsUtf8TabTerminatedCrLfLines)
{
    ds.last(); // the walk starts from the first record whatever the position
    // Every value ends with a tab, the last one too. Inside a value a tab, a CR LF pair and a lone
    // line feed each become one space, so row 2 stays on a single line with its columns in place.
    EXPECT_EQ(escribirArchivoDatos(ruta, &ds, kCodigos, kTitulos, nullptr), Escritura::Completa);
    EXPECT_EQ(leer(ruta), QStringLiteral("Código\tNombre Nivel\t\r\n"
                                         "1\tNivel Ñ1\t\r\n"
                                         "2\tBásica primaria segundo ciclo\t\r\n"
                                         "3\tNivel Ñ3\t\r\n")
                              .toUtf8());
    EXPECT_EQ(ds.recNo(), 1) << "the dataset goes back to its first record";
    // Controls are switched off during the walk and must be on again after it.
    EXPECT_FALSE(ds.controlsDisabled());
}

TEST_F(DataFileTest, DecliningTheOverwriteLeavesTheFileByteForByte)
{
    // The bytes FF and FE are not valid UTF-8, so reading and rewriting the file as text would
    // change them. The length 32 covers the whole literal.
    const QByteArray viejo("contenido\tanterior\r\n\xff\xfe sin tocar", 32);
    escribirBytes(ruta, viejo);
    // The rule answers the question once.
    answers.answer(kSobreescribir, platform::IDNO, 1);
    EXPECT_EQ(escribirArchivoDatos(ruta, &ds, kCodigos, kTitulos, nullptr), Escritura::Declinada);
    EXPECT_EQ(leer(ruta), viejo);
    // No rule left over proves that the question was really asked.
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST_F(DataFileTest, AcceptingTheOverwriteReplacesTheFile)
{
    escribirBytes(ruta, "viejo");
    answers.answer(kSobreescribir, platform::IDYES, 1);
    EXPECT_EQ(escribirArchivoDatos(ruta, &ds, {QStringLiteral("COD_NIVE")},
                                   {QStringLiteral("Código")}, nullptr),
              Escritura::Completa);
    // The literal is split because the d of "digo" is a hexadecimal digit and would be taken into
    // the escape before it.
    EXPECT_EQ(leer(ruta), QByteArray("C\xc3\xb3"
                                     "digo\t\r\n1\t\r\n2\t\r\n3\t\r\n"));
}

TEST_F(DataFileTest, StoppingHalfWayKeepsTheTitleAndTheRecordsWrittenUntilThen)
{
    ClientDataSet grande;
    niveles(grande, 6);
    escribirBytes(ruta, "viejo");
    answers.answer(kSobreescribir, platform::IDYES, 1);
    // The user presses "Detener Proceso" while the fourth record comes up.
    grande.setAfterScroll([](data::Dataset& d) {
        if (d.recNo() != 4)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* info = qobject_cast<dialogs::TFrmInfoP50*>(w); info && info->isVisible())
                info->BtnDetener->click();
    });
    // A stop still replaces the old file, unlike a failure: the partial result is what the user
    // keeps.
    EXPECT_EQ(escribirArchivoDatos(ruta, &grande, kCodigos, kTitulos, nullptr),
              Escritura::Detenida);
    grande.setAfterScroll({});
    const QList<QByteArray> lineas = leer(ruta).split('\n');
    // Every line ends in a line feed, so the split adds an empty piece at the end: one title,
    // three records and that piece make 5.
    ASSERT_EQ(lineas.size(), 5) << leer(ruta).toStdString(); // title, 3 records, final ""
    EXPECT_EQ(lineas[0], QByteArray("C\xc3\xb3"
                                    "digo\tNombre Nivel\t\r"));
    EXPECT_EQ(lineas[3], QByteArray("3\tNivel \xc3\x91"
                                    "3\t\r"));
}

TEST_F(DataFileTest, AFailureHalfWayLeavesTheOldFileAsItWas)
{
    escribirBytes(ruta, "viejo");
    answers.answer(kSobreescribir, platform::IDYES, 1);
    // The error comes when the title and the first record have already been produced, so the old
    // file can survive only if the new content is kept apart until it is complete.
    ds.setAfterScroll([](data::Dataset& d) {
        if (d.recNo() == 2)
            throw EDatabaseError(QStringLiteral("conexión perdida"));
    });
    EXPECT_THROW(escribirArchivoDatos(ruta, &ds, kCodigos, kTitulos, nullptr), EDatabaseError);
    ds.setAfterScroll({});
    EXPECT_EQ(leer(ruta), QByteArray("viejo"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
    // The controls must come back on the error path as well.
    EXPECT_FALSE(ds.controlsDisabled());
}

TEST_F(DataFileTest, FileErrorsAndAMissingDatasetGetTheSystemsMessages)
{
    try {
        escribirArchivoDatos(dir.filePath(QStringLiteral("no/existe/datos.txt")), &ds, kCodigos,
                             kTitulos, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const EInOutError& e) {
        // Only the beginning is compared, since the message goes on after the blank line.
        EXPECT_TRUE(e.message().startsWith(
            QStringLiteral("Error Creando el Archivo de Datos. Verifique que el Directorio "
                           "Exista y que el Nombre del Archivo este Correcto.\n\n")))
            << e.message().toStdString();
    }
    try {
        // The missing dataset is noticed before any file is created, as the final check on the
        // path confirms.
        escribirArchivoDatos(ruta, nullptr, kCodigos, kTitulos, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No Ha Sido Asignado SQL Interno."));
    }
    EXPECT_FALSE(QFile::exists(ruta));
}

TEST(MergeFieldList, AFieldTheDatasetNoLongerHasGoesWithItsTitle)
{
    ClientDataSet ds;
    niveles(ds);
    // Names are trimmed and empty entries dropped. COD_VIEJ is not in the dataset, so it goes to
    // the omitted list and leaves no title behind, which keeps codes and titles in step.
    const CamposCombinacion c = generarListas(QStringLiteral("COD_NIVE, COD_VIEJ ,NOM_GRAE,,"), ds);
    EXPECT_EQ(c.codigos, kCodigos);
    EXPECT_EQ(c.titulos, kTitulos);
    EXPECT_EQ(c.omitidos, QStringList{QStringLiteral("COD_VIEJ")});
    EXPECT_TRUE(generarListas(QStringLiteral("  "), ds).codigos.isEmpty());
    // The way back: a list of codes becomes one text, trimmed and joined by commas without spaces.
    EXPECT_EQ(listaCampos({QStringLiteral(" COD_NIVE "), QStringLiteral("NOM_GRAE")}),
              QStringLiteral("COD_NIVE,NOM_GRAE"));
}

struct Numeracion
{
    const char* nombre;
    // Numbers already taken by saved definitions; gaps are allowed.
    QList<int> usados;
    int propuesto;
};

// GoogleTest finds this by argument lookup, so it must stay in the same namespace as the type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const Numeracion& n, std::ostream* os)
{
    *os << n.nombre;
}

class MergeNumbering : public ::testing::TestWithParam<Numeracion>
{};

TEST_P(MergeNumbering, ProposesTheFirstFreeNumberFromCountPlusOne)
{
    // The search starts at the count plus one and goes up while the number is taken. For 1 and 3
    // it starts at 3, which is used, and gives 4; for 5 alone it starts at 2, which is free.
    EXPECT_EQ(numeroPropuesto(GetParam().usados), GetParam().propuesto);
}

INSTANTIATE_TEST_SUITE_P(Cases, MergeNumbering,
                         ::testing::Values(Numeracion{"Ninguna", {}, 1}, Numeracion{"Una", {1}, 2},
                                           Numeracion{"UnoYTres", {1, 3}, 4},
                                           Numeracion{"DosYTres", {2, 3}, 4},
                                           Numeracion{"SoloCinco", {5}, 2}),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST(MergeNames, DefaultsForANumberAndAForm)
{
    EXPECT_EQ(nombrePropuesto(1), QStringLiteral("Combinación Word 1"));
    EXPECT_EQ(archivoDatosPropuesto(1, QStringLiteral("FrmBeNives")),
              QStringLiteral("CW_Data01_FrmBeNives.txt"));
    EXPECT_EQ(plantillaPropuesta(1, QStringLiteral("FrmBeNives")),
              QStringLiteral("CW_Plan01_FrmBeNives.docx"));
    // The number is padded to two digits but not cut, so 123 stays whole.
    EXPECT_EQ(archivoDatosPropuesto(123, QStringLiteral("F")), QStringLiteral("CW_Data123_F.txt"));
    // Outer spaces are trimmed while the one inside the file name stays, and the folder keeps its
    // final slash.
    const RutaPartida r = partirRuta(QStringLiteral(" /home/u/Escritorio/x y.txt "));
    EXPECT_EQ(r.carpeta, QStringLiteral("/home/u/Escritorio/"));
    EXPECT_EQ(r.archivo, QStringLiteral("x y.txt"));
}

TEST(MergeFolder, TheDesktopFolderOfTheXdgSettings)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray viejoHome = qgetenv("HOME"), viejoConfig = qgetenv("XDG_CONFIG_HOME");
    // Both variables point into the temporary home, so the lookup and the folder it creates stay
    // away from the real desktop.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    QDir(home.path()).mkpath(QStringLiteral(".config"));
    {
        // The block closes the file so that the settings are on disk before the folder is looked
        // up.
        QFile f(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
    }
    // The result is stored and the environment restored before anything is checked, so a failed
    // check cannot leave the wrong home for other tests.
    const QString carpeta = carpetaPredeterminada();
    qputenv("HOME", viejoHome);
    // An unset variable reads as empty, and an empty one is removed again instead of being set to
    // an empty text.
    if (viejoConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", viejoConfig);
    EXPECT_EQ(carpeta, home.filePath(QStringLiteral("Escritorio/Orvane Combinacion Word/")));
    // The call does more than build the path: the folder must exist afterwards.
    EXPECT_TRUE(QDir(carpeta).exists());
}

} // namespace
} // namespace orv::reports::merge
