// Opening the template: the program of the setting with its own arguments, or the desktop's
// program for .docx found the way xdg-open finds it (mimeapps.list and a desktop entry), and
// the system's message when neither starts. The "word processor" is a script that records the
// arguments it gets, one per line.

#include "reports/merge/WordProcessor.h"
#include "platform/MessageService.h"
#include "reports/merge/DocxTemplate.h"
#include "reports/merge/MergeTestSupport.h"
#include "ui/GTestAnswerer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace orv::reports::merge {
namespace {

class WordProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        ASSERT_TRUE(dir.isValid());
        raiz = dir.filePath(QStringLiteral("raiz"));
        QDir().mkpath(raiz);
        entorno.poner("ORVANE_ROOT", QFile::encodeName(raiz));
        // xdg-open tries desktop programs only when there is a display; the script needs none.
        entorno.poner("DISPLAY", ":99");
        entorno.poner("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
        entorno.poner("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        entorno.poner("XDG_DATA_DIRS", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
        entorno.poner("XDG_CURRENT_DESKTOP", "");
        QDir().mkpath(dir.filePath(QStringLiteral("config")));
        QDir().mkpath(dir.filePath(QStringLiteral("data/applications")));
        procesador = std::make_unique<testing::Procesador>(
            dir.filePath(QStringLiteral("procesador de texto.sh")),
            dir.filePath(QStringLiteral("abiertos.txt")));
        documento = dir.filePath(QStringLiteral("plantilla; $(rm -rf x) 'y'.docx"));
        crearPlantillaVacia(documento);
    }

    QTemporaryDir dir;
    testing::Entorno entorno;
    testsupport::MessageAnswerer answers;
    std::unique_ptr<testing::Procesador> procesador;
    QString raiz, documento;
};

TEST_F(WordProcessorTest, TheProgramOfTheSettingGetsItsArgumentsAndTheDocumentUntouched)
{
    testing::Procesador::configurar(QLatin1Char('"') + procesador->ruta() +
                                    QStringLiteral("\" --norestore"));
    QString error;
    ASSERT_TRUE(abrirEnProcesador(documento, &error)) << error.toStdString();
    EXPECT_EQ(procesador->recibidos(2), (QStringList{QStringLiteral("--norestore"), documento}));
}

TEST_F(WordProcessorTest, WithoutASettingTheDesktopsProgramForDocxOpensIt)
{
    const QString mime =
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document");
    // xdg-open splits a desktop entry's command line on blanks: that script lives at a plain
    // path.
    const QString simple = dir.filePath(QStringLiteral("procesador.sh"));
    ASSERT_TRUE(QFile::copy(procesador->ruta(), simple));
    QFile entrada(dir.filePath(QStringLiteral("data/applications/orv-procesador.desktop")));
    ASSERT_TRUE(entrada.open(QIODevice::WriteOnly));
    entrada.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Procesador\n"
                                 "Exec=%1 %f\nMimeType=%2;\n")
                      .arg(simple, mime)
                      .toUtf8());
    entrada.close();
    QFile lista(dir.filePath(QStringLiteral("config/mimeapps.list")));
    ASSERT_TRUE(lista.open(QIODevice::WriteOnly));
    lista.write(("[Default Applications]\n" + mime + "=orv-procesador.desktop\n").toUtf8());
    lista.close();

    QString error;
    ASSERT_TRUE(abrirEnProcesador(documento, &error)) << error.toStdString();
    EXPECT_EQ(procesador->recibidos(1), QStringList{documento});
}

TEST_F(WordProcessorTest, WhenNoneStartsTheUserIsToldWordCouldNotBeOpened)
{
    const QString mensaje = QStringLiteral(
        "No Fue Posible Abrir la Aplicación Word\nPosiblemente No se encuentra instalado.");
    // No program for the type on this desktop.
    answers.answer(mensaje, platform::IDOK, 1);
    abrirPlantillaEnProcesador(documento);
    // A program in the setting that does not exist.
    testing::Procesador::configurar(QStringLiteral("/no/existe/procesador"));
    answers.answer(mensaje, platform::IDOK, 1);
    abrirPlantillaEnProcesador(documento);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_FALSE(QFile::exists(procesador->registro()));
}

} // namespace
} // namespace orv::reports::merge
