// The merge forms and operations against a real application server on SQLite and PostgreSQL:
// definitions in GN_CWORD, the data file, the template and the word processor of the setting
// (a small script that records what it was asked to open).

#include "controls/TQsListCodigo.h"
#include "data/ClientDataSet.h"
#include "data/Field.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "reports/merge/MergeCommon.h"
#include "reports/merge/MergeOperations.h"
#include "reports/merge/MergeTestSupport.h"
#include "reports/merge/TFrmCrearWord.h"
#include "reports/merge/TFrmEditarWord.h"
#include "reports/merge/TFrmEliminarWord.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "support/host/DemoDatabase.h"
#include "support/host/DemoSession.h"
#include "ui/GTestAnswerer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace orv::reports::merge {
namespace {

using platform::IDNO;
using platform::IDOK;
using platform::IDYES;
using testing::escribir;
using testing::leer;
using testsupport::DemoBackend;

// The rules given to the answerer go by the text of the message, so these strings must match what
// the forms show letter for letter. kApertura is just the start of a message: the tests add the
// cause after it.
const QString kSobreescribir = QStringLiteral("Desea Sobreescribir el Archivo de Datos Existente?");
const QString kGuardar = QStringLiteral("Desea Guardar Esta Definición de Combinación con Word?");
const QString kApertura = QStringLiteral(
    "Se produjo un error durante la apertura de la combinación de correspondencia: ");

// Each test gets its own database, session, master dataset, desktop folder and word processor,
// once per backend. The counts expected of GN_CWORD rely on the table starting empty. The merge
// writes its data file from maestro, and esperado() builds the expected bytes from the same
// dataset.
class MergeFormsTest : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        demo = std::make_unique<testsupport::DemoDatabase>(GetParam());
        // A skip or a failed ASSERT here leaves out the test body, but GoogleTest still calls
        // TearDown, which then finds some of the pointers null; reset() does nothing on those.
        if (!demo->available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo->isValid());
        QString error;
        conexion = testsupport::loginDemoSession(*demo, error);
        ASSERT_NE(conexion, nullptr) << error.toStdString();

        maestro = std::make_unique<data::PClientDataSet>();
        maestro->setObjectName(QStringLiteral("QryBeNives"));
        maestro->setRemoteServer(conexion.get());
        maestro->setProviderName(QStringLiteral("DtsPBeNives"));
        maestro->setCommandText(QStringLiteral(
            "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1' ORDER BY COD_NIVE"));
        maestro->open();
        // With a single row, a file that held just the current record would equal the expected
        // one; two or more tell a full pass from it.
        ASSERT_GT(maestro->recordCount(), 1);

        // The desktop of this test, and the word processor of the setting.
        desktop = std::make_unique<testing::Escritorio>(demo->root());
        // The folder ends in a slash: the tests add file names straight to it.
        escritorio = desktop->carpetaCombinaciones();
        procesador =
            std::make_unique<testing::Procesador>(demo->root() + QStringLiteral("/procesador.sh"),
                                                  demo->root() + QStringLiteral("/abiertos.txt"));
        procesador->configurar();
    }

    void TearDown() override
    {
        // The order matters: maestro holds a plain pointer to conexion, and conexion is logged in
        // to the server of demo, so each goes before what it uses.
        desktop.reset();
        maestro.reset();
        conexion.reset();
        demo.reset();
        session::session().clear();
    }

    void definicion(int numero, const QString& programa, const QString& nombre,
                    const QString& plantilla, const QString& datos, const QString& campos)
    {
        // Writes the row straight into the table, past the forms, with a fixed time and state 'A',
        // which the editing test compares with what it finds after an update. The form of arg()
        // with several values fills them all in one pass, so a "%1" inside a value is left as it
        // is.
        demo->exec(
            QStringLiteral("INSERT INTO GN_CWORD (ACT_USUA, ACT_HORA, ACT_ESTA, FOR_CWOR, "
                           "RMT_CWOR, NOM_CWOR, RUT_PLAN, RUT_DATA, CAM_GENE) VALUES "
                           "('ADMIN', '2026-01-02 03:04:05', 'A', '%1', %2, '%3', '%4', '%5', "
                           "'%6')")
                .arg(programa, QString::number(numero), nombre, plantilla, datos, campos));
    }

    ContextoCombinacion contexto()
    {
        // The context has the form's name but not the program's. The tests store and read
        // definitions under QBeNives, so the code under test has to reach that name from what it
        // gets here.
        return {nullptr, conexion.get(), maestro.get(), QStringLiteral("FrmBeNives")};
    }

    /// The data file the master dataset gives for these fields, as the system writes it.
    QByteArray esperado(const QStringList& campos)
    {
        // Each field, the last one too, is followed by a tab, so two fields give "a", tab, "b",
        // tab and then CR LF. The first line has the labels.
        QByteArray r;
        for (const QString& c : campos)
            r += maestro->fieldByName(c)->displayLabel().toUtf8() + '\t';
        r += "\r\n";
        // Walks the dataset itself, so it moves the cursor that the forms also use and puts it
        // back on the first row at the end. The texts are those for display, not the raw values.
        for (maestro->first(); !maestro->eof(); maestro->next()) {
            for (const QString& c : campos)
                r += maestro->fieldByName(c)->displayText().toUtf8() + '\t';
            r += "\r\n";
        }
        maestro->first();
        return r;
    }

    QString scalar(const QString& sql) const { return demo->scalar(sql).trimmed(); }

    std::unique_ptr<testsupport::DemoDatabase> demo;
    std::unique_ptr<data::PDCOMConnection> conexion;
    std::unique_ptr<data::PClientDataSet> maestro;
    testsupport::MessageAnswerer answers;
    std::unique_ptr<testing::Escritorio> desktop;
    std::unique_ptr<testing::Procesador> procesador;
    QString escritorio;
};

TEST_P(MergeFormsTest, DefiningAMergeWithOneAndThreeStoredProposesFourAndSavesFour)
{
    // The stored numbers leave a gap at 2. The proposal is the highest plus one, 3 + 1 = 4, so the
    // gap is not filled.
    definicion(1, QStringLiteral("QBeNives"), QStringLiteral("Uno"), QStringLiteral("/x/p1"),
               QStringLiteral("/x/d1"), QStringLiteral("COD_NIVE"));
    definicion(3, QStringLiteral("QBeNives"), QStringLiteral("Tres"), QStringLiteral("/x/p3"),
               QStringLiteral("/x/d3"), QStringLiteral("COD_NIVE"));
    // Another program's definitions count for neither proposal nor maximum.
    definicion(9, QStringLiteral("QBeNivesX"), QStringLiteral("Otro"), QStringLiteral("/x/p9"),
               QStringLiteral("/x/d9"), QStringLiteral("COD_NIVE"));

    answers.answer(kGuardar, IDYES, 1);
    // The rules are set first because crearCombinacion does not return until the form is closed;
    // this function runs while the form is open and plays the user. The locals it captures by
    // reference live until then.
    answers.answerDialog(QStringLiteral("FrmCrearWord"), [&](QDialog& d) {
        auto& f = static_cast<TFrmCrearWord&>(d);
        EXPECT_EQ(f.windowTitle().left(9), QStringLiteral("Orvane - "));
        EXPECT_EQ(f.EdtNomRepo->text(), QStringLiteral("Combinación Word 4"));
        // The number has two digits in the file names (04) but is plain in the report's name (4).
        EXPECT_EQ(f.EdtFileDatos->text(), QStringLiteral("CW_Data04_FrmBeNives.txt"));
        EXPECT_EQ(f.EdtFilePlantilla->text(), QStringLiteral("CW_Plan04_FrmBeNives.docx"));
        EXPECT_EQ(f.LblDireDatos->text(), escritorio);
        EXPECT_EQ(f.LblDirePlantilla->text(), escritorio);
        // A user who is no auditor sees neither the company nor the audit columns.
        EXPECT_EQ(f.QLCDisp->Codigos().join(u',').toUpper(),
                  QStringLiteral("COD_NIVE,COD_GRAE,NOM_GRAE"));
        EXPECT_FALSE(f.BitBtnPlantilla->isEnabled());
        EXPECT_FALSE(f.BitBtnGuardar->isEnabled());

        // Picked from the bottom up, yet CAM_GENE is expected as COD_NIVE,NOM_GRAE below: fields
        // move in list order, not in the order they were picked.
        f.QLCDisp->item(2)->setSelected(true); // NOM_GRAE
        f.QLCDisp->item(0)->setSelected(true); // COD_NIVE
        f.SpbSeleAlgunos->click();
        EXPECT_EQ(f.QLCSele->count(), 2);
        // The data file comes first: generating it is what enables the buttons for the template
        // and for saving.
        f.BitBtnGenerar->click();
        EXPECT_TRUE(f.BitBtnPlantilla->isEnabled());
        EXPECT_TRUE(f.BitBtnGuardar->isEnabled());
        f.BitBtnPlantilla->click();
        f.BitBtnGuardar->click();
        EXPECT_TRUE(f.gBoCreoReporte);
        EXPECT_EQ(f.QLCSele->count(), 0);
        EXPECT_FALSE(f.BitBtnPlantilla->isEnabled());
        EXPECT_FALSE(f.BitBtnGuardar->isEnabled());
        f.BitBtnSalir->click();
        return d.result();
    });
    EXPECT_TRUE(crearCombinacion(contexto()));
    // A rule that is left over means that a question or dialog the test counts on did not appear.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join(u'\n').toStdString();

    const QString w = QStringLiteral(" FROM GN_CWORD WHERE FOR_CWOR = 'QBeNives' AND RMT_CWOR = 4");
    EXPECT_EQ(scalar(QStringLiteral("SELECT NOM_CWOR") + w), QStringLiteral("Combinación Word 4"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CAM_GENE") + w).toUpper(),
              QStringLiteral("COD_NIVE,NOM_GRAE"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RUT_DATA") + w),
              escritorio + QStringLiteral("CW_Data04_FrmBeNives.txt"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RUT_PLAN") + w),
              escritorio + QStringLiteral("CW_Plan04_FrmBeNives.docx"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACT_ESTA") + w), QStringLiteral("A"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACT_USUA") + w), QStringLiteral("ADMIN"));

    EXPECT_EQ(leer(escritorio + QStringLiteral("CW_Data04_FrmBeNives.txt")),
              esperado({QStringLiteral("COD_NIVE"), QStringLiteral("NOM_GRAE")}));
    const QString plantilla = escritorio + QStringLiteral("CW_Plan04_FrmBeNives.docx");
    EXPECT_TRUE(leer(plantilla).startsWith("PK")) << "a zip package";
    // The word processor gets one argument, the template; the data file is not handed to it.
    EXPECT_EQ(procesador->recibidos(1), QStringList{plantilla});
    // These are numbers 1, 3 and 4. The one of QBeNivesX is left out, so the program's name is
    // matched whole and not by its start.
    EXPECT_EQ(listarCombinaciones(conexion.get(), QStringLiteral("QBeNives")).size(), 3);
}

TEST_P(MergeFormsTest, GeneratingIsRefusedWithTheSystemsMessages)
{
    struct Caso
    {
        const char* nombre;
        // Brings the form to the state to be refused. Each case meets the demands of the cases
        // before it, so that its own message comes up and not an earlier one.
        std::function<void(TFrmCrearWord&)> preparar;
        QString mensaje;
    };
    const QList<Caso> casos = {
        {"sin campos", [](TFrmCrearWord&) {}, QStringLiteral("No Ha Seleccionado ningun Campo.")},
        {"sin datos abiertos",
         [this](TFrmCrearWord& f) {
             f.SpbSeleTodos->click();
             maestro->close();
         },
         QStringLiteral("No Hay Datos Abiertos. Por Favor Abra el Query Haciendo QBE")},
        {"sin registros",
         [this](TFrmCrearWord& f) {
             f.SpbSeleTodos->click();
             maestro->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES WHERE 1 = 0"));
             maestro->open();
         },
         QStringLiteral("El Query QBE no Tiene Registros. Sin Registros Word no Permite Crear un "
                        "Combinación.")},
        {"sin archivo",
         [](TFrmCrearWord& f) {
             f.SpbSeleTodos->click();
             f.EdtFileDatos->setText(QStringLiteral("   "));
         },
         QStringLiteral("No Hay Definido Archivo de Datos.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // The case before may have closed the dataset or left it on a query without rows, so each
        // round starts again from an open one with rows.
        maestro->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1"));
        maestro->open();
        TFrmCrearWord f(conexion.get());
        // The test prepares the form itself here, without crearCombinacion. The dataset and the
        // names go in first, as the calls after them, such as CargarCampos, work from them. The
        // form gets a plain pointer, so maestro must outlive it.
        f.gQrPrinc = maestro.get();
        f.gStNombProg = QStringLiteral("QBeNives");
        f.gStForma = QStringLiteral("FrmBeNives");
        f.AbrirDefiniciones();
        f.CargarCampos();
        f.FormShow();
        c.preparar(f);
        answers.clear();
        answers.answer(c.mensaje, IDOK, 1);
        f.BitBtnGenerar->click();
        EXPECT_TRUE(answers.unusedRules().isEmpty());
        EXPECT_FALSE(f.gBoGeneroReporte);
        EXPECT_FALSE(f.BitBtnGuardar->isEnabled());
        EXPECT_FALSE(QFile::exists(escritorio + QStringLiteral("CW_Data01_FrmBeNives.txt")));
    }
}

TEST_P(MergeFormsTest, SavingWithoutTheFilesTellsWhichIsMissing)
{
    TFrmCrearWord f(conexion.get());
    f.gQrPrinc = maestro.get();
    f.gStNombProg = QStringLiteral("QBeNives");
    f.gStForma = QStringLiteral("FrmBeNives");
    f.AbrirDefiniciones();
    f.CargarCampos();
    f.FormShow();
    f.SpbSeleTodos->click();
    // Given without a limit, as the question comes twice: once in the direct call and once after
    // the click.
    answers.answer(kGuardar, IDYES);
    try {
        // Called directly, GuardarReporte throws and the text can be read from the exception.
        // Through the button further down, the refusal comes as a message that has to be answered
        // with OK.
        f.GuardarReporte();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ocurrió un error al momento de guardar la "
                                              "plantilla: Archivo de Datos no Existe o no ha "
                                              "sido Generado."));
    }
    // Generating makes the data file, so the next save gets past that check and stops at the
    // template.
    f.BitBtnGenerarClick();
    answers.answer(QStringLiteral("Ocurrió un error al momento de guardar la plantilla: Archivo "
                                  "de Plantilla de Word no Existe o no ha sido Creado."),
                   IDOK, 1);
    f.BitBtnGuardar->click();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join(u'\n').toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_CWORD")), QStringLiteral("0"));
    EXPECT_FALSE(f.gBoCreoReporte);
}

TEST_P(MergeFormsTest, RunningASavedMergeRegeneratesItsDataAndSkipsAFieldThatIsGone)
{
    const QString datos = demo->root() + QStringLiteral("/datos.txt");
    // The blanks in the path show that it reaches the word processor as one argument, as the list
    // of one element below demands.
    const QString plantilla = demo->root() + QStringLiteral("/plantilla con blancos.docx");
    // The data file has to exist: running asks before overwriting it, and stops with an error if
    // it is not there.
    escribir(datos, "viejo");
    escribir(plantilla, "plantilla del usuario");
    // COD_BORR is no column of the dataset. The stored order rules, so NOM_GRAE comes before
    // COD_NIVE in the file although the form lists them the other way round.
    definicion(2, QStringLiteral("QBeNives"), QStringLiteral("Cartas"), plantilla, datos,
               QStringLiteral("NOM_GRAE,COD_BORR,COD_NIVE"));
    answers.answer(kSobreescribir, IDYES, 1);
    ejecutarCombinacion(contexto(), 2);
    EXPECT_EQ(leer(datos), esperado({QStringLiteral("NOM_GRAE"), QStringLiteral("COD_NIVE")}));
    EXPECT_EQ(leer(plantilla), QByteArray("plantilla del usuario")) << "an existing template stays";
    EXPECT_EQ(procesador->recibidos(1), QStringList{plantilla});

    // A number the program does not have does nothing at all.
    answers.clear();
    ejecutarCombinacion(contexto(), 7);
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_P(MergeFormsTest, RunningStopsBeforeWritingWhenAFileOrTheRowsAreMissing)
{
    const QString datos = demo->root() + QStringLiteral("/d.txt");
    const QString plantilla = demo->root() + QStringLiteral("/p.docx");
    escribir(datos, "viejo");
    escribir(plantilla, "p");
    const QString faltante = demo->root() + QStringLiteral("/no.docx");
    // There is one definition for each thing that can stop a run: 1 lacks its template, 2 its data
    // file, and 3 has both but is run against an empty dataset.
    definicion(1, QStringLiteral("QBeNives"), QStringLiteral("a"), faltante, datos,
               QStringLiteral("COD_NIVE"));
    definicion(2, QStringLiteral("QBeNives"), QStringLiteral("b"), plantilla,
               demo->root() + QStringLiteral("/no.txt"), QStringLiteral("COD_NIVE"));
    definicion(3, QStringLiteral("QBeNives"), QStringLiteral("c"), plantilla, datos,
               QStringLiteral("COD_NIVE"));
    struct Caso
    {
        int numero;
        bool vacio;
        QString mensaje;
    };
    const QList<Caso> casos = {
        {1, false,
         QStringLiteral("Archivo de Plantilla de Word ") + faltante +
             QStringLiteral(" no Encontrato.")},
        {2, false,
         QStringLiteral("Archivo de Datos para Combinación ") + demo->root() +
             QStringLiteral("/no.txt no Encontrato.")},
        {3, true,
         QStringLiteral("El Query QBE no Tiene Registros. Sin Registros Word no Permite "
                        "Crear un Combinación.")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.numero);
        // Nothing puts the rows back afterwards, so the case with the empty dataset has to be the
        // last one.
        if (c.vacio) {
            maestro->setCommandText(QStringLiteral("SELECT * FROM BE_NIVES WHERE 1 = 0"));
            maestro->open();
        }
        try {
            ejecutarCombinacion(contexto(), c.numero);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), kApertura + c.mensaje);
        }
        EXPECT_EQ(leer(datos), QByteArray("viejo"));
    }
    EXPECT_FALSE(QFile::exists(faltante));
    EXPECT_TRUE(procesador->recibidos(0).isEmpty());
}

TEST_P(MergeFormsTest, AWordProcessorThatDoesNotStartIsReported)
{
    // Takes the place of the script set in SetUp. The value holds an argument after the program,
    // so the setting is a command line and not just a path.
    testing::Procesador::configurar(QStringLiteral("/no/existe/procesador --norestore"));
    TFrmCrearWord f(conexion.get());
    const QString plantilla = demo->root() + QStringLiteral("/nueva.docx");
    answers.answer(QStringLiteral("No Fue Posible Abrir la Aplicación Word\nPosiblemente No se "
                                  "encuentra instalado."),
                   IDOK, 1);
    f.AbrirAplicacionWord(plantilla);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
    EXPECT_TRUE(leer(plantilla).startsWith("PK")) << "the template was created first";
}

TEST_P(MergeFormsTest, DeletingRemovesTheChosenDefinitionsWithTheirFiles)
{
    QStringList archivos;
    for (int n : {1, 2}) {
        const QString d = demo->root() + QStringLiteral("/d%1.txt").arg(n);
        const QString p = demo->root() + QStringLiteral("/p%1.docx").arg(n);
        escribir(d, "d");
        escribir(p, "p");
        // Data file and template alternate, so indexes 0 and 1 belong to definition 1, and 2 and 3
        // to definition 2.
        archivos << d << p;
        definicion(n, QStringLiteral("QBeNives"), QStringLiteral("Carta %1").arg(n), p, d,
                   QStringLiteral("COD_NIVE"));
    }
    // Sets the answers for one pass and has to be called again before the next, as both rules are
    // good for one use. The row is captured by value because the dialog opens after this function
    // has returned.
    auto elegir = [&](int fila, int respuesta) {
        answers.answerMatching(QRegularExpression(QStringLiteral("^Desea Eliminar")), respuesta, 1);
        answers.answerDialog(
            QStringLiteral("FrmEliminarWord"),
            [fila](QDialog& d) {
                auto& f = static_cast<TFrmEliminarWord&>(d);
                EXPECT_EQ(f.QLC->count(), 2);
                f.QLC->item(fila)->setSelected(true);
                f.BitBtnAceptar->click();
                return d.result();
            },
            1);
    };
    // Declined: nothing goes.
    elegir(0, IDNO);
    EXPECT_FALSE(eliminarCombinaciones(contexto()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_CWORD")), QStringLiteral("2"));
    for (const QString& a : archivos)
        EXPECT_TRUE(QFile::exists(a)) << a.toStdString();

    elegir(0, IDYES);
    EXPECT_TRUE(eliminarCombinaciones(contexto()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM GN_CWORD")), QStringLiteral("1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RMT_CWOR FROM GN_CWORD")), QStringLiteral("2"));
    EXPECT_FALSE(QFile::exists(archivos[0]));
    EXPECT_FALSE(QFile::exists(archivos[1]));
    EXPECT_TRUE(QFile::exists(archivos[2]));
    EXPECT_TRUE(QFile::exists(archivos[3]));
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join(u'\n').toStdString();
}

TEST_P(MergeFormsTest, EditingFillsTheFormAndUpdatesOnlyAfterAChange)
{
    // Nothing here creates these files: editing changes the stored paths and does not need the
    // files themselves.
    definicion(1, QStringLiteral("QBeNives"), QStringLiteral("Carta"),
               QStringLiteral("/srv/plantillas/carta.docx"), QStringLiteral("/srv/datos/carta.txt"),
               QStringLiteral("COD_NIVE"));
    const QString hora = scalar(QStringLiteral("SELECT ACT_HORA FROM GN_CWORD"));
    const QString pregunta =
        QStringLiteral("Esta Seguro Desea Cambiar la Información de la Combinación con Word?");
    // Given without a limit: the count at the end is two, one for each click, so the question is
    // asked even when the name is blank and the update is then refused.
    answers.answer(pregunta, IDYES);
    answers.answer(QStringLiteral("Nuevo Nombre del Reporte Inválido."), IDOK, 1);
    answers.answerDialog(QStringLiteral("FrmEditarWord"), [&](QDialog& d) {
        auto& f = static_cast<TFrmEditarWord&>(d);
        EXPECT_EQ(f.QLC->count(), 1);
        // An ASSERT cannot be used in a function that returns a value, so the test leaves by hand
        // before it would use an item that is not there.
        if (f.QLC->count() != 1)
            return 0;
        EXPECT_FALSE(f.BitBtnActualizar->isEnabled());
        // Choosing a row splits each stored path at its last slash: "/srv/datos/carta.txt" gives
        // "/srv/datos/" and "carta.txt".
        f.QLC->setCurrentRow(0);
        EXPECT_EQ(f.EdtNomRepo->text(), QStringLiteral("Carta"));
        EXPECT_EQ(f.LblDireDatos->text(), QStringLiteral("/srv/datos/"));
        EXPECT_EQ(f.EdtFileDatos->text(), QStringLiteral("carta.txt"));
        EXPECT_EQ(f.LblDirePlantilla->text(), QStringLiteral("/srv/plantillas/"));
        EXPECT_EQ(f.EdtFilePlantilla->text(), QStringLiteral("carta.docx"));
        EXPECT_FALSE(f.BitBtnActualizar->isEnabled()) << "filling is no change";

        // A change of text enables the button even if the name will be refused; the refusal then
        // turns it off again.
        f.EdtNomRepo->setText(QStringLiteral("  "));
        EXPECT_TRUE(f.BitBtnActualizar->isEnabled());
        f.BitBtnActualizar->click();
        EXPECT_FALSE(f.BitBtnActualizar->isEnabled());

        f.EdtNomRepo->setText(QStringLiteral("Carta de Grado"));
        f.EdtFileDatos->setText(QStringLiteral("grado.txt"));
        f.BitBtnActualizar->click();
        EXPECT_EQ(f.QLC->item(0)->text(), QStringLiteral("Carta de Grado"));
        EXPECT_FALSE(f.BitBtnActualizar->isEnabled());
        f.BitBtnCancelar->click();
        return d.result();
    });
    EXPECT_TRUE(editarCombinaciones(contexto()));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NOM_CWOR FROM GN_CWORD")),
              QStringLiteral("Carta de Grado"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RUT_DATA FROM GN_CWORD")),
              QStringLiteral("/srv/datos/grado.txt"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT RUT_PLAN FROM GN_CWORD")),
              QStringLiteral("/srv/plantillas/carta.docx"));
    // Stamped by the server when the change applied, not kept from the definition's copy.
    EXPECT_GT(scalar(QStringLiteral("SELECT ACT_HORA FROM GN_CWORD")), hora);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ACT_ESTA FROM GN_CWORD")), QStringLiteral("M"));
    EXPECT_EQ(answers.count(pregunta), 2);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join(u'\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, MergeFormsTest,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const auto& info) {
                             return std::string(info.param == DemoBackend::Sqlite ? "Sqlite"
                                                                                  : "Postgres");
                         });

TEST(MergeFieldMoves, EmployeeNamesAndAmpersandCodesLeaveTheSelectionForGood)
{
    controls::TQsListCodigo disp, sele;
    disp.setSelectionMode(QAbstractItemView::ExtendedSelection);
    sele.setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QStringList codigos = {QStringLiteral("COD_NIVE"), QStringLiteral("DtfNmbEmpleado"),
                                 QStringLiteral("&FECHA"), QStringLiteral("DtfApeEmpleado"),
                                 QStringLiteral("NOM_GRAE")};
    for (const QString& c : codigos) {
        // Codigos() runs in parallel with the items, entry i for item i, and has to be filled
        // along with them. Texts in lower case and codes as given let the end of the test check
        // that both move together.
        sele.addItem(c.toLower());
        sele.Codigos().append(c);
    }
    sele.item(1)->setSelected(true);
    sele.item(4)->setSelected(true);
    // The third argument moves just the selected items when false and all of them when true; the
    // fourth drops employee names and codes with "&" instead of handing them on. DtfNmbEmpleado,
    // selected here, leaves one list and does not arrive in the other, while NOM_GRAE does.
    moverCampos(&sele, &disp, false, true);
    EXPECT_EQ(disp.Codigos(), QStringList{QStringLiteral("NOM_GRAE")});
    EXPECT_EQ(sele.Codigos(), (QStringList{QStringLiteral("COD_NIVE"), QStringLiteral("&FECHA"),
                                           QStringLiteral("DtfApeEmpleado")}));
    // COD_NIVE is added after NOM_GRAE, and the two that may not pass disappear, so the five
    // fields end up as two.
    moverCampos(&sele, &disp, true, true);
    EXPECT_EQ(disp.Codigos(),
              (QStringList{QStringLiteral("NOM_GRAE"), QStringLiteral("COD_NIVE")}));
    EXPECT_EQ(disp.count(), 2);
    EXPECT_EQ(sele.count(), 0);
    // Towards the selection everything moves, in list order.
    disp.selectAll();
    moverCampos(&disp, &sele, false, false);
    EXPECT_EQ(sele.Codigos(),
              (QStringList{QStringLiteral("NOM_GRAE"), QStringLiteral("COD_NIVE")}));
    EXPECT_EQ(sele.item(1)->text(), QStringLiteral("cod_nive"));
}

} // namespace
} // namespace orv::reports::merge

namespace orv::reports::merge {
namespace {

int elegirCarpetaComo(QDialog& d, const QString& carpeta)
{
    auto& fd = static_cast<QFileDialog&>(d);
    EXPECT_EQ(fd.fileMode(), QFileDialog::Directory);
    fd.setDirectory(carpeta);
    fd.selectFile(carpeta);
    // QFileDialog makes accept() protected, so it is called through the base class; being virtual,
    // it still runs QFileDialog's own version.
    static_cast<QDialog&>(fd).accept(); // what "Choose" does
    return fd.result();
}

TEST(MergeFolders, TheChosenFolderGetsATrailingSlashAndCountsAsAnEdit)
{
    testsupport::MessageAnswerer answers;
    testsupport::reportFailuresToGTest(answers);
    QTemporaryDir dir;
    const QString destino = dir.filePath(QStringLiteral("cartas de grado"));
    ASSERT_TRUE(QDir().mkpath(destino));
    answers.answerDialog(QStringLiteral("DlgCarpeta"),
                         [&](QDialog& d) { return elegirCarpetaComo(d, destino); });

    TFrmCrearWord crear(nullptr);
    // A different folder in the other label shows that the button for the template leaves it
    // alone.
    crear.LblDireDatos->setText(dir.path() + QLatin1Char('/'));
    crear.SpbDirePlantilla->click();
    EXPECT_EQ(crear.LblDirePlantilla->text(), destino + QLatin1Char('/'));
    EXPECT_EQ(crear.LblDireDatos->text(), dir.path() + QLatin1Char('/'));

    TFrmEditarWord editar(nullptr);
    editar.QLC->addItem(QStringLiteral("Carta"));
    editar.QLC->Codigos().append(QStringLiteral("1"));
    editar.QLC->setCurrentRow(0);
    EXPECT_FALSE(editar.BitBtnActualizar->isEnabled());
    // The folder is a label and not a field to type in, yet a new one counts as a change and
    // enables the button.
    editar.SpbDireDatos->click();
    EXPECT_EQ(editar.LblDireDatos->text(), destino + QLatin1Char('/'));
    EXPECT_TRUE(editar.BitBtnActualizar->isEnabled());
}

TEST(MergeDeleteForm, AcceptingNeedsASelectionAndADoubleClickAsksToo)
{
    testsupport::MessageAnswerer answers;
    testsupport::reportFailuresToGTest(answers);
    TFrmEliminarWord f;
    for (const char* n : {"Uno", "Dos"}) {
        f.QLC->addItem(QString::fromLatin1(n));
        f.QLC->Codigos().append(QString::number(f.QLC->count()));
    }
    answers.answer(QStringLiteral("No Ha Seleccionado ningun Documento a Eliminar."), IDOK, 1);
    f.BitBtnAceptar->click();
    EXPECT_EQ(f.result(), QDialog::Rejected) << "the form stays open";

    answers.answerMatching(QRegularExpression(QStringLiteral("^Desea Eliminar")), IDYES, 1);
    f.QLC->item(1)->setSelected(true);
    // The double click is sent as its signal, and it leads to the same question as the button.
    emit f.QLC->itemDoubleClicked(f.QLC->item(1));
    EXPECT_EQ(f.result(), QDialog::Accepted);
    EXPECT_TRUE(f.gBoEliminoPlantilla);
    // The form gives the codes as numbers and not the rows: row 1 has code 2.
    EXPECT_EQ(f.seleccionados(), QList<int>{2});
    // Cancelling takes the flag back even after a deletion was accepted, so the last way out
    // decides.
    f.BitBtnCancelar->click();
    EXPECT_FALSE(f.gBoEliminoPlantilla);
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

TEST(MergeSaving, AFieldListLongerThanTheStoredColumnIsRefusedBeforeAnythingIsSaved)
{
    testsupport::MessageAnswerer answers;
    testsupport::reportFailuresToGTest(answers);
    QTemporaryDir dir;
    data::ClientDataSet ancho;
    // Each name has 25 characters, so 30 of them make 750 even before separators, well above 255.
    for (int i = 0; i < 30; ++i)
        ancho.addField(QStringLiteral("CAMPO_CON_NOMBRE_LARGO_%1").arg(i, 2, 10, QLatin1Char('0')),
                       transport::FieldType::String, 10);
    ancho.createDataSet();
    // With no connection there is nowhere to save, so the refusal has to come before the database
    // is used.
    TFrmCrearWord f(nullptr);
    f.gQrPrinc = &ancho;
    f.CargarCampos();
    f.SeleccionarTodos();
    f.LblDireDatos->setText(dir.path() + QLatin1Char('/'));
    f.LblDirePlantilla->setText(dir.path() + QLatin1Char('/'));
    f.EdtFileDatos->setText(QStringLiteral("d.txt"));
    f.EdtFilePlantilla->setText(QStringLiteral("p.docx"));
    // Empty files are enough to get past the checks for the data file and the template, which
    // would otherwise refuse the save with another message.
    for (const QString& r : {f.rutaDatos(), f.rutaPlantilla()}) {
        QFile a(r);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    }
    ASSERT_GT(f.ListaCamposGenerados().size(), kLargoCampos);
    answers.answer(kGuardar, IDYES, 1);
    try {
        f.GuardarReporte();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Ocurrió un error al momento de guardar la "
                                              "plantilla: La lista de campos seleccionados "
                                              "supera los 255 caracteres. Seleccione menos "
                                              "campos."));
    }
    EXPECT_FALSE(f.gBoCreoReporte);
    EXPECT_EQ(f.QLCSele->count(), 30) << "the selection stays for the user to trim";
}

} // namespace
} // namespace orv::reports::merge
