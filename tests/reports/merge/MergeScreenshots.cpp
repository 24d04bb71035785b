// Saves a picture of each merge form, filled as a user would see it, into the folder given as
// the first argument (default: the current folder). Runs offscreen.

#include "controls/TQsListCodigo.h"
#include "data/ClientDataSet.h"
#include "dialogs/TFrmInfoP50.h"
#include "reports/merge/TFrmCrearWord.h"
#include "reports/merge/TFrmEditarWord.h"
#include "reports/merge/TFrmEliminarWord.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

using namespace orv::reports::merge;
using orv::transport::FieldType;

namespace {

// Showing the widget and handling pending events lets the layout settle before the picture is
// taken. The name comes without extension; the file is a PNG.
void save(QWidget& w, const QString& dir, const QString& name)
{
    w.show();
    w.adjustSize();
    QApplication::processEvents();
    w.grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char** argv)
{
    // Has to happen before QApplication is built, which reads the variable to choose its platform.
    // A value already set wins, so the forms can also be watched on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // Saving a picture does not create folders, so a missing target is made here.
    QDir().mkpath(dir);
    const QString carpeta = QStringLiteral("/home/ana/Escritorio/Orvane Combinacion Word/");

    orv::data::ClientDataSet niveles;
    niveles.setObjectName(QStringLiteral("QryBeNives"));
    // Pairs of field name and label. The labels have accents, so they are read as UTF-8, while the
    // names are plain ASCII.
    const char* campos[][2] = {{"COD_EMPR", "Empresa"},      {"COD_NIVE", "Código Nivel"},
                               {"NOM_GRAE", "Nombre Nivel"}, {"COD_GRAE", "Código Grado"},
                               {"DtfNmbNive", "Nivel"},      {"ACT_USUA", "Usuario"}};
    for (const auto& c : campos)
        niveles.addField(QString::fromLatin1(c[0]), FieldType::String, 40)
            ->setDisplayLabel(QString::fromUtf8(c[1]));
    niveles.createDataSet();

    // Without a connection no definition can be looked up, so the name and file texts are set by
    // hand below, in the form the system proposes for number 1. The dataset must be set before
    // CargarCampos, which fills the list from it.
    TFrmCrearWord crear(nullptr);
    crear.setWindowTitle(QStringLiteral("Orvane - Niveles Educativos"));
    crear.gQrPrinc = &niveles;
    crear.gStForma = QStringLiteral("FrmBeNives");
    crear.CargarCampos();
    crear.QLCDisp->item(0)->setSelected(true);
    crear.QLCDisp->item(1)->setSelected(true);
    crear.SeleccionarAlgunos();
    crear.LblDireDatos->setText(carpeta);
    crear.LblDirePlantilla->setText(carpeta);
    crear.EdtNomRepo->setText(QStringLiteral("Combinación Word 1"));
    crear.EdtFileDatos->setText(QStringLiteral("CW_Data01_FrmBeNives.txt"));
    crear.EdtFilePlantilla->setText(QStringLiteral("CW_Plan01_FrmBeNives.docx"));
    save(crear, dir, QStringLiteral("merge-crear"));

    TFrmEliminarWord eliminar;
    eliminar.setWindowTitle(QStringLiteral("Orvane - Niveles Educativos"));
    // Texts without codes are enough, since nothing is deleted here.
    for (const char* n : {"Cartas de matrícula", "Certificados de grado", "Combinación Word 3"})
        eliminar.QLC->addItem(QString::fromUtf8(n));
    eliminar.QLC->item(1)->setSelected(true);
    save(eliminar, dir, QStringLiteral("merge-eliminar"));

    TFrmEditarWord editar(nullptr);
    editar.setWindowTitle(QStringLiteral("Orvane - Niveles Educativos"));
    // Stays true while the fields are filled by hand and returns to false before the button is
    // enabled. The picture shows an edit in progress: the name has a 2027 that the list does not
    // have yet.
    editar.gBoEnabled = true;
    for (const char* n : {"Cartas de matrícula", "Certificados de grado"})
        editar.QLC->addItem(QString::fromUtf8(n));
    editar.QLC->item(0)->setSelected(true);
    editar.EdtNomRepo->setText(QStringLiteral("Cartas de matrícula 2027"));
    editar.LblDireDatos->setText(carpeta);
    editar.EdtFileDatos->setText(QStringLiteral("CW_Data01_FrmBeNives.txt"));
    editar.LblDirePlantilla->setText(carpeta);
    editar.EdtFilePlantilla->setText(QStringLiteral("CW_Plan01_FrmBeNives.docx"));
    editar.gBoEnabled = false;
    editar.BitBtnActualizar->setEnabled(true);
    save(editar, dir, QStringLiteral("merge-editar"));

    orv::dialogs::TFrmInfoP50 info;
    // Announces 8 but the loop ends 5 items, so the first picture catches the process halfway.
    info.Inicializar(8, true);
    for (int i = 0; i < 5; ++i) {
        QThread::msleep(45); // items as slow as a real process's, so that each one shows
        info.NombreItemActual(QStringLiteral("Generando Registros..."));
        info.MensajeDelProceso(QStringLiteral("Combinación con Word"));
        info.ItemActualTerminado();
    }
    save(info, dir, QStringLiteral("merge-progreso"));
    // The three pictures come from the same window and its state builds up, so the order matters:
    // running, then with details and an error, then finished.
    info.BtnDetalles->click();
    info.UltimoError(QStringLiteral("valor no disponible"));
    save(info, dir, QStringLiteral("merge-progreso-detalles"));
    info.Finalizar();
    save(info, dir, QStringLiteral("merge-progreso-terminado"));
    return 0;
}
