// A mail merge defined on the levels screen of the loaded module: the tool button found by
// object name, the definition form worked by mouse, the data file read back, and the saved
// merge run again as the tools menu runs it; on SQLite and PostgreSQL.

#include "controls/TQsCmbCodigo.h"
#include "controls/TQsListCodigo.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "platform/OrvanePath.h"
#include "query/TQsDBQbe.h"
#include "reports/merge/TFrmCrearWord.h"
#include "reports/merge/WordProcessor.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;

QByteArray leer(const QString& ruta)
{
    QFile f(ruta);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribir(const QString& ruta, const QByteArray& bytes)
{
    QFile f(ruta);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class LevelsMerge : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        home = demo.root() + "/home";
        QDir().mkpath(home + "/.config");
        escribir(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Escritorio\"\n");
        viejoHome = qgetenv("HOME");
        viejoConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("HOME", QFile::encodeName(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/.config"));
        abiertos = demo.root() + "/abiertos.txt";
        const QString script = demo.root() + "/procesador.sh";
        escribir(script,
                 "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"" + QFile::encodeName(abiertos) + "\"\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        orv::platform::IniFile(orv::platform::mapOrvanePath("c:\\Orvane\\Version\\textos.ini"))
            .writeString(orv::reports::merge::kSeccionProcesador,
                         orv::reports::merge::kClaveProcesador, '"' + script + '"');
    }
    void TearDown() override
    {
        host.close();
        if (!viejoHome.isNull())
            qputenv("HOME", viejoHome);
        if (viejoConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", viejoConfig);
    }
    QStringList abiertosEsperando(int cuantos)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 10000 && leer(abiertos).count('\n') < cuantos)
            QThread::msleep(20);
        QStringList r;
        for (const QByteArray& b : leer(abiertos).split('\n'))
            if (!b.isEmpty())
                r << QString::fromUtf8(b);
        return r;
    }

    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    QString home, abiertos;
    QByteArray viejoHome, viejoConfig;
};

TEST_P(LevelsMerge, AMergeDefinedOnTheLevelsScreenWritesTheRowsOnScreenAndRunsAgain)
{
    QWidget* screen = host.open(demo.loadTexts("ADMIN", {}));
    auto* form = qobject_cast<orv::screens::TFrmBeNives*>(screen);
    ASSERT_NE(form, nullptr);
    auto* cmb = host.find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
    const int i = cmb->indexOfCodigo("2");
    ASSERT_GE(i, 0);
    cmb->setCurrentIndex(i);
    emit cmb->activated(i);
    QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    orv::data::PClientDataSet* levels = form->DtmBeNives()->QryBeNives;
    ASSERT_GT(levels->recordCount(), 0);

    const QString carpeta = home + "/Escritorio/Orvane Combinacion Word/";
    const QString datos = carpeta + "CW_Data01_FrmBeNives.txt";
    const QString plantilla = carpeta + "CW_Plan01_FrmBeNives.docx";
    QStringList codigos, titulos;
    answers.answer("Desea Guardar Esta Definición de Combinación con Word?", orv::platform::IDYES,
                   1);
    answers.answerDialog("FrmCrearWord", [&](QDialog& d) {
        auto& f = static_cast<orv::reports::merge::TFrmCrearWord&>(d);
        f.show();
        EXPECT_EQ(f.LblDireDatos->text(), carpeta);
        EXPECT_EQ(f.EdtFileDatos->text(), "CW_Data01_FrmBeNives.txt");
        QTest::mouseClick(f.SpbSeleTodos, Qt::LeftButton);
        codigos = f.QLCSele->Codigos();
        for (int r = 0; r < f.QLCSele->count(); ++r)
            titulos << f.QLCSele->item(r)->text();
        QTest::mouseClick(f.BitBtnGenerar, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnPlantilla, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnGuardar, Qt::LeftButton);
        QTest::mouseClick(f.BitBtnSalir, Qt::LeftButton);
        return d.result();
    });
    QTest::mouseClick(host.find<QToolButton>("SpBAyuda"), Qt::LeftButton);
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    ASSERT_FALSE(codigos.isEmpty());
    EXPECT_EQ(demo.scalar("SELECT NOM_CWOR FROM GN_CWORD WHERE FOR_CWOR = 'QBeNives' AND "
                          "RMT_CWOR = 1")
                  .trimmed(),
              "Combinación Word 1");
    EXPECT_EQ(demo.scalar("SELECT RUT_DATA FROM GN_CWORD").trimmed(), datos);

    // The data file holds the chosen columns of the rows on screen, in the screen's order.
    auto contenido = [&] {
        QByteArray r = (titulos.join('\t') + '\t').toUtf8() + "\r\n";
        for (int fila = 0; fila < levels->rowCount(); ++fila) {
            QStringList v;
            for (const QString& c : codigos)
                v << levels->displayTextAt(fila, levels->fieldByName(c))
                         .replace('\t', ' ')
                         .replace('\n', ' ');
            r += (v.join('\t') + '\t').toUtf8() + "\r\n";
        }
        return r;
    };
    EXPECT_EQ(leer(datos), contenido());
    EXPECT_EQ(abiertosEsperando(1), QStringList{plantilla});

    // Run again as the tools menu does: the data file is written afresh, the template opened.
    escribir(datos, "viejo");
    answers.answer("Desea Sobreescribir el Archivo de Datos Existente?", orv::platform::IDYES, 1);
    form->CombinacionWordEjecutar(1);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(leer(datos), contenido());
    EXPECT_EQ(abiertosEsperando(2), (QStringList{plantilla, plantilla}));
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelsMerge,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? std::string("Sqlite")
                                        : std::string("Postgres");
                         });

} // namespace
