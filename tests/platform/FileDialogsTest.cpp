// The system's file dialogs: their file list in Spanish (types and dates), and each kind of file
// opening in the folder the user last chose one of its kind in, never in the process's working
// folder.

#include "platform/FileDialogs.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

using namespace orv::platform;

// A settings folder and a working folder of the test's own, so that neither the user's
// settings nor the checkout are touched or taken for the answer.
class FileDialogs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid() && trabajo.isValid() && datos.isValid());
        anterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        carpetaAnterior = QDir::currentPath();
        QDir::setCurrent(trabajo.path());
    }
    void TearDown() override
    {
        QDir::setCurrent(carpetaAnterior);
        qputenv("XDG_CONFIG_HOME", anterior);
    }
    QString carpeta(const char* nombre)
    {
        const QString ruta = datos.filePath(QString::fromLatin1(nombre));
        QDir().mkpath(ruta);
        return ruta;
    }

    QTemporaryDir config, trabajo, datos;
    QByteArray anterior;
    QString carpetaAnterior;
};

TEST_F(FileDialogs, EachKindOpensWhereItsLastFileWasChosen)
{
    const QString pdfs = carpeta("pdfs"), libros = carpeta("libros"), gone = carpeta("gone");
    QFile archivo(QDir(pdfs).filePath("reporte.pdf"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.close();
    const struct
    {
        const char* clase;
        QString ruta;
    } elegidos[] = {
        {"pdf", archivo.fileName()},                   // a file: its folder is kept
        {"xlsx", QDir(libros).filePath("nuevo.xlsx")}, // a file still to be written
        {"combinacion", gone},                         // a folder itself
        {"txt", datos.filePath("no/existe/a.txt")},    // under no folder: nothing kept
    };
    for (const auto& e : elegidos)
        recordarCarpeta(QString::fromLatin1(e.clase), e.ruta);
    QDir(gone).removeRecursively();

    const struct
    {
        const char* clase;
        QString esperada;
    } casos[] = {{"pdf", pdfs},
                 {"xlsx", libros},
                 {"combinacion", QString()},
                 {"txt", QString()},
                 {"adjunto", QString()}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.clase);
        EXPECT_EQ(ultimaCarpeta(QString::fromLatin1(c.clase)), c.esperada);
        QFileDialog dialog;
        prepararDialogoArchivos(dialog, QString::fromLatin1(c.clase));
        const QString abre = QDir(dialog.directory()).absolutePath();
        if (!c.esperada.isEmpty()) {
            EXPECT_EQ(abre, QDir(c.esperada).absolutePath());
        }
        EXPECT_NE(abre, QDir(trabajo.path()).absolutePath())
            << "the dialog opened in the process's working folder";
    }
    EXPECT_TRUE(QFile::exists(archivoCarpetas())) << archivoCarpetas().toStdString();
}

TEST_F(FileDialogs, TheFileListShowsTypesAndDatesInSpanish)
{
    const QString raiz = carpeta("lista");
    QDir().mkpath(QDir(raiz).filePath("Subcarpeta"));
    QFile archivo(QDir(raiz).filePath("datos.txt"));
    ASSERT_TRUE(archivo.open(QIODevice::WriteOnly));
    archivo.write("x");
    ASSERT_TRUE(archivo.flush());
    const QDateTime cuando(QDate(2026, 3, 9), QTime(14, 5));
    ASSERT_TRUE(archivo.setFileTime(cuando, QFileDevice::FileModificationTime));
    archivo.close();

    recordarCarpeta(QStringLiteral("txt"), archivo.fileName());
    QFileDialog dialog;
    prepararDialogoArchivos(dialog, QStringLiteral("txt"));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* lista = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(lista, nullptr);
    QAbstractItemModel* m = lista->model();
    // The list shows the folder once the dialog has gone there (it may show the home folder
    // first), and each row's details after the folder is read, in the background: the wait is
    // generous for a loaded machine and ends as soon as they are there.
    const auto base = [&] { return lista->rootIndex(); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (QDir(base().data(QFileSystemModel::FilePathRole).toString()) != QDir(raiz) ||
                m->rowCount(base()) != 2)
                return false;
            for (int r = 0; r < 2; ++r)
                if (m->index(r, 2, base()).data().toString().isEmpty() ||
                    m->index(r, 3, base()).data().toString().isEmpty())
                    return false;
            return true;
        },
        60000));
    QMap<QString, QStringList> filas;
    for (int r = 0; r < m->rowCount(base()); ++r)
        filas[m->index(r, 0, base()).data().toString()] = QStringList{
            m->index(r, 2, base()).data().toString(), m->index(r, 3, base()).data().toString()};
    EXPECT_EQ(filas.value("Subcarpeta").value(0), "Carpeta");
    EXPECT_EQ(filas.value("datos.txt").value(1), "09/03/2026 14:05");
    for (const QStringList& f : filas)
        for (const char* ingles : {"Folder", "Mar", "PM", "AM"})
            EXPECT_FALSE(f.join('|').contains(QLatin1String(ingles))) << f.join('|').toStdString();
    dialog.hide();
}

} // namespace
