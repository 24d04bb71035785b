// The master form's own commands: record clipboard, column sum, grid colours and their saving,
// the grid's column entries, help, the about box, the linked libraries, the company flags, and
// the rights on every path to an action.
#include "MaestroFixture.h"

#include "appserver/SqlBackend.h"
#include "controls/TOrvaneDBgrid.h"
#include "data/ClientDataSet.h"
#include "dialogs/Ayuda.h"
#include "dialogs/TDlgDependInfo.h"
#include "dialogs/TDlgVexaflags.h"
#include "dialogs/TFrmGnAcerc.h"
#include "forms/Iconos.h"
#include "notes/TQNotas.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "ui/DesktopRecorder.h"

#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>

#include <QToolButton>
#include <QUrl>
#include <QWhatsThis>
#include <functional>

using namespace orv;
using namespace orv::forms;
using namespace orv::forms::testing;
using controls::NavigateBtn;
using data::DataSetState;

namespace {

// Saves a picture of a widget for the reviewer, beside the build's programs.
void fotografiar(QWidget& w, const QString& nombre)
{
    // The folder sits beside the one named by ORV_BIN_DIR and is made when it is not there. The
    // result of saving is not checked, so a picture that cannot be written does not fail a test.
    const QString carpeta = QString::fromLocal8Bit(qgetenv("ORV_BIN_DIR")) + "/../screenshots";
    QDir().mkpath(carpeta);
    w.grab().save(carpeta + "/" + nombre + ".png");
}

// Keeps ORVANE_ROOT in a folder of its own while it lives.
struct RaizTemporal
{
    QTemporaryDir dir;
    // Member initialisers run before the constructor's body, so this reads the old value before
    // the body replaces it.
    QByteArray anterior = qgetenv("ORVANE_ROOT");
    RaizTemporal() { qputenv("ORVANE_ROOT", dir.path().toUtf8()); }
    // The variable is put back first; the folder is deleted afterwards, when the member dir is
    // destroyed.
    ~RaizTemporal() { qputenv("ORVANE_ROOT", anterior); }
    // Just builds the path. Tests that need a file or folder there create it themselves.
    QString ruta(const QString& relativa) const { return dir.path() + "/" + relativa; }
};

// Uses the database behind s_db and not one of its own as the group tests do. Tests that insert
// rows or change columns for a case therefore put them back at their end.
class MaestroMenusTest : public MaestroTest
{
protected:
    std::unique_ptr<appserver::SqlConnection> sql()
    {
        // The backend is kept in the fixture so that it lives on after this call, while the caller
        // uses the connection. Calling this again in the same test replaces it.
        m_backend = appserver::openBackend(s_db->path());
        return m_backend->connect();
    }
    /// Shows the form with the grid in front and the focus on a column of its current row.
    void enfocarColumna(PantallaPrueba& f, const QString& campo)
    {
        // The grid has to be visible and its window active before setFocus can take effect, hence
        // the order: front widget, show, activate, wait, focus. A failed ASSERT in here leaves
        // just this helper, and the calling test goes on.
        f.LayCuerpo->setCurrentWidget(f.DBGFrm);
        f.show();
        QApplication::setActiveWindow(&f);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
        // Stays at -1 when no visible column shows the field, which the ASSERT below reports. If
        // two columns show it, the last one is taken.
        int columna = -1;
        for (int i = 0; i < f.DBGFrm->visibleColumnCount(); ++i)
            if (f.DBGFrm->columnField(i) && f.DBGFrm->columnField(i)->fieldName() == campo)
                columna = i;
        ASSERT_GE(columna, 0) << campo.toStdString();
        f.DBGFrm->setFocus();
        f.DBGFrm->setCurrentIndex(f.DBGFrm->model()->index(0, columna));
        // The focus may land on the grid or on a widget inside it, and both count. It can arrive
        // after the call, so the test waits for it.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return f.DBGFrm->isAncestorOf(QApplication::focusWidget()) ||
                   QApplication::focusWidget() == f.DBGFrm;
        }));
        // The column sum takes no argument, so the grid's selected field must be the wanted one
        // before a test calls it.
        ASSERT_EQ(f.DBGFrm->selectedField()->fieldName(), campo);
    }
    std::unique_ptr<appserver::SqlBackend> m_backend;
};

// ---- Record clipboard ----

TEST_F(MaestroMenusTest, PasteBeforeAnyCopyFillsOnlyTheAuditColumns)
{
    PantallaPrueba& f = conNiveles();
    f.SpeedButton4->click();
    ASSERT_EQ(f.niveles->state(), DataSetState::Insert);
    // The walk covers all the fields: three audit columns must be filled and the others must be
    // null. The time may differ from the clock by up to two minutes, since it was stamped a little
    // before it is compared here.
    for (data::Field* campo : f.niveles->fields()) {
        const QString n = campo->fieldName();
        if (n == "ACT_USUA")
            EXPECT_EQ(campo->asString(), "ADMIN");
        else if (n == "ACT_ESTA")
            EXPECT_EQ(campo->asString(), "A");
        else if (n == "ACT_HORA")
            EXPECT_LT(qAbs(campo->asDateTime().secsTo(QDateTime::currentDateTime())), 120);
        else
            EXPECT_TRUE(campo->isNull()) << n.toStdString();
    }
    f.niveles->cancel();
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroMenusTest, PasteDiscardsAPendingEditAndCarriesTheCopiedRecord)
{
    PantallaPrueba& f = conNiveles();
    // Name, level and row count are noted while the record is untouched, and the copy is taken
    // before the edit. The clipboard therefore holds the stored name and not the pending one.
    const QString nombre = f.niveles->fieldByName("NOM_GRAE")->asString();
    const QVariant nivel = f.niveles->fieldByName("COD_NIVE")->value();
    const int filas = f.niveles->recordCount();
    f.MnuICopiar->trigger();

    f.niveles->edit();
    f.niveles->fieldByName("NOM_GRAE")->setAsString("cambio sin aplicar");
    // The menu entry does what the button does.
    f.MnuIPegar->trigger();
    ASSERT_EQ(f.niveles->state(), DataSetState::Insert);
    EXPECT_EQ(f.niveles->fieldByName("NOM_GRAE")->asString(), nombre);
    EXPECT_EQ(f.niveles->fieldByName("COD_NIVE")->value(), nivel);
    // The audit state is stamped anew on a paste and is not carried over with the copied values.
    EXPECT_EQ(f.niveles->fieldByName("ACT_ESTA")->asString(), "A");
    f.niveles->cancel();
    // The edit went without a question, and the copied record is as it was.
    EXPECT_EQ(f.niveles->recordCount(), filas);
    EXPECT_TRUE(f.niveles->locate("NOM_GRAE", nombre));
    EXPECT_FALSE(f.niveles->locate("NOM_GRAE", "cambio sin aplicar"));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroMenusTest, PasteInAnotherCompanyKeepsTheCopiedCompanyUntilPosted)
{
    PantallaPrueba& f = conNiveles();
    // The copy is made while company 2 is loaded. Only then is company 1 chosen and queried, so
    // the 2 expected in the pasted record can come from the clipboard alone.
    f.SpeedButton2->click();
    elegirEmpresa("1");
    f.DBQbe1->Qquery(QString());
    f.SpeedButton4->click();
    ASSERT_EQ(f.niveles->state(), DataSetState::Insert);
    // The screen's before-post rule stamps the current company; the form carries what it copied.
    EXPECT_EQ(f.niveles->fieldByName("COD_EMPR")->asInteger(), 2);
    f.niveles->cancel();
}

TEST_F(MaestroMenusTest, NoPasteWithoutACompany)
{
    const auto c = sql();
    // Company 0 is the choice that means no company. The second insert links it to ADMIN, so that
    // it can be chosen on the screen.
    c->exec("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR) VALUES (0, 'NINGUNA', 'SIN')", {});
    c->exec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('ADMIN', 0)", {});
    PantallaPrueba& f = conNiveles();
    // A record is copied first, so that an empty clipboard cannot be the reason why the paste is
    // off.
    f.SpeedButton2->click();
    elegirEmpresa("0");
    EXPECT_FALSE(f.SpeedButton4->isEnabled());
    EXPECT_FALSE(f.MnuIPegar->isEnabled());
    // The hint of the disabled button gives the reason, and the usual hint returns with a real
    // company.
    EXPECT_TRUE(f.SpeedButton4->toolTip().contains("sin empresa"));
    f.SpeedButton4Click(); // reached anyway: nothing is inserted
    EXPECT_EQ(f.niveles->state(), DataSetState::Browse);
    // Choosing a real company turns the button on again without a new form.
    elegirEmpresa("2");
    EXPECT_TRUE(f.SpeedButton4->isEnabled());
    EXPECT_EQ(f.SpeedButton4->toolTip(), "Pegar Registro");
    // The inserted rows are removed in reverse order, the user's link before the company it points
    // to.
    c->exec("DELETE FROM GN_UEMPR WHERE COD_EMPR = 0", {});
    c->exec("DELETE FROM GN_EMPRE WHERE COD_EMPR = 0", {});
}

TEST_F(MaestroMenusTest, AClipboardOfAnotherLayoutFillsWhatFits)
{
    PantallaPrueba& f = conNiveles();
    // Two values of the wrong kind and nothing for the rest: no field fails the paste.
    TfrmFormaMaestro::portapapelesRegistro() = {QVariant("x"), QVariant(QDateTime())};
    f.SpeedButton4Click();
    EXPECT_EQ(f.niveles->state(), DataSetState::Insert);
    // The audit stamp still goes in after values that did not fit.
    EXPECT_EQ(f.niveles->fieldByName("ACT_USUA")->asString(), "ADMIN");
    f.niveles->cancel();
}

// ---- Column sum ----

struct CasoSumatoria
{
    const char* nombre;
    const char* sentencia;
    // Empty when the query has no alias. It may be given with or without its point.
    const char* alias;
    const char* esperada;
};

class SentenciaSumatoria : public ::testing::TestWithParam<CasoSumatoria>
{};

TEST_P(SentenciaSumatoria, CutsTheOrderAndPrefixesTheAlias)
{
    // The column is passed in small letters in all cases, so the capitals in the expected texts
    // come from the function.
    const CasoSumatoria& c = GetParam();
    EXPECT_EQ(maestro::sentenciaSumatoria(c.sentencia, c.alias, "cod_nive"),
              QString::fromUtf8(c.esperada));
}

// The select list is replaced by the sum, the text from FROM on is kept in capitals, and an ORDER
// BY is cut. The blank before the ORDER BY stays, which is why the first expected text ends in
// one. The alias "X." must give X.COD_NIVE with a single point.
INSTANTIATE_TEST_SUITE_P(
    Maestro, SentenciaSumatoria,
    ::testing::Values(
        CasoSumatoria{"SinAlias", "SELECT * FROM BE_NIVES WHERE COD_EMPR = :P ORDER BY COD_NIVE",
                      "", " SELECT SUM(COD_NIVE)\r\nFROM BE_NIVES WHERE COD_EMPR = :P "},
        CasoSumatoria{"ConAlias", " select b.* from be_nives b where b.cod_empr = 1", "b",
                      " SELECT SUM(B.COD_NIVE)\r\nFROM BE_NIVES B WHERE B.COD_EMPR = 1"},
        CasoSumatoria{"AliasConPunto", "SELECT * FROM BE_NIVES X", "X.",
                      " SELECT SUM(X.COD_NIVE)\r\nFROM BE_NIVES X"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(FormatoSumatoria, GroupsThousandsAndDropsEmptyDecimals)
{
    // At most two decimals are kept, and zeros at the end are dropped: .891 becomes .89, .5 stays
    // one digit and 42 has no point at all. The thousands are grouped for negative numbers as
    // well.
    EXPECT_EQ(maestro::formatoSumatoria(1234567.891), "1,234,567.89");
    EXPECT_EQ(maestro::formatoSumatoria(42), "42");
    EXPECT_EQ(maestro::formatoSumatoria(-1000.5), "-1,000.5");
    EXPECT_EQ(maestro::formatoSumatoria(0), "0");
}

TEST_F(MaestroMenusTest, ColumnSumRefusesATextColumn)
{
    PantallaPrueba& f = conNiveles();
    enfocarColumna(f, "NOM_GRAE");
    // The slot is called directly, so the exception reaches this test without passing through a Qt
    // signal. It is caught by hand because its message is checked too.
    try {
        f.SumatoriaColumna1Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "Funcionalidad No Aplica Para Este Tipo de Dato!!!");
    }
    f.hide();
}

TEST_F(MaestroMenusTest, ColumnSumOfAnIntegerColumnDropsTheOrderBy)
{
    PantallaPrueba& f = conNiveles();
    f.niveles->close();
    // The dataset is closed before its text is replaced. The old parameters are cleared, and the
    // one that the new text names is added before it is opened again.
    f.niveles->setCommandText("SELECT * FROM BE_NIVES WHERE COD_EMPR = :PSM_COD_EMPR "
                              "ORDER BY NOM_GRAE DESC");
    f.niveles->params().clear();
    f.niveles->params().add("PSM_COD_EMPR", transport::FieldType::SmallInt).setValue(2);
    f.niveles->open();
    ASSERT_FALSE(f.niveles->isEmpty());
    const auto c = sql();
    // The expected sum is asked of the database over another connection with the same company, so
    // the test does not depend on the demo figures.
    const qint64 esperada = c->queryAll("SELECT SUM(COD_NIVE) FROM BE_NIVES WHERE COD_EMPR = 2", {})
                                .value(0, 0)
                                .toLongLong();
    enfocarColumna(f, "COD_NIVE");
    // The answer matches on the start of the text, so a wrong sum is still answered and then shows
    // up in the comparison below.
    answers.answerMatching(QRegularExpression("^COD_NIVE : "), platform::IDOK);
    f.SumatoriaColumna1Click();
    ASSERT_EQ(answers.shown().size(), 1);
    // The number goes through the form's own formatter, which has its own test. What is checked
    // here is the column's name and the sum.
    EXPECT_EQ(answers.shown().at(0).text,
              "COD_NIVE : " + maestro::formatoSumatoria(double(esperada)));
    // The flags hold buttons and icon together, and the mask leaves just the icon to compare.
    EXPECT_EQ(answers.shown().at(0).flags & platform::MB_ICONMASK, platform::MB_ICONINFORMATION);
    // The ad-hoc dataset is left clean for the next statement.
    EXPECT_FALSE(f.CdsTemporal->active());
    EXPECT_TRUE(f.CdsTemporal->commandText().trimmed().isEmpty());
    f.hide();
}

// ---- Grid colours ----

TEST(TextoColor, NamesNamedColoursAndNumbersTheOthers)
{
    EXPECT_EQ(maestro::textoColor(controls::colors::InfoBk), "clInfoBk");
    EXPECT_EQ(maestro::textoColor(controls::colors::White), "clWhite");
    EXPECT_EQ(maestro::textoColor(0x00FF00), "clLime");
    // A colour without a name is written as eight hexadecimal digits: 16514043 is FBFBFB, and
    // 16744448 below is FF8000.
    EXPECT_EQ(maestro::textoColor(16514043), "$00FBFBFB");
    EXPECT_EQ(maestro::textoColor(16744448), "$00FF8000");
}

TEST_F(MaestroMenusTest, DefaultColoursAreAskedAtCloseAndNoWritesNothing)
{
    // The root starts as an empty folder, so a colour file found in it at the end could only have
    // been written during this test.
    RaizTemporal raiz;
    PantallaPrueba& f = iniciar();
    f.show();
    f.ColoresDefault1->trigger();
    EXPECT_EQ(f.DBGFrm->ColorFilaA(), controls::colors::White);
    EXPECT_EQ(f.DBGFrm->ColorFoco(), controls::colors::Highlight);
    answers.answer("Desea Guardar La Nueva Configuración de Colores de La Grilla", platform::mrNo);
    f.close();
    // Asked once on closing. With "No" the file must not even be created.
    EXPECT_EQ(answers.count("Desea Guardar La Nueva Configuración de Colores de La Grilla"), 1);
    EXPECT_FALSE(QFile::exists(raiz.ruta("Version/textos.ini")));
}

TEST_F(MaestroMenusTest, CancelledColourChangesNothingAndIsNotAsked)
{
    RaizTemporal raiz;
    PantallaPrueba& f = iniciar();
    f.show();
    const controls::TColor antes = f.DBGFrm->ColorFilaA();
    answers.answerDialog("ColorGrilla", [](QDialog& d) {
        // The toolkit's dialog in Spanish, not the desktop's in the desktop's language.
        EXPECT_TRUE(static_cast<QColorDialog&>(d).testOption(QColorDialog::DontUseNativeDialog));
        // The dialog holds a new colour when it is cancelled, so the form has to go by the result
        // and not by the colour it finds in the dialog.
        static_cast<QColorDialog&>(d).setCurrentColor(Qt::red);
        return int(QDialog::Rejected);
    });
    f.ColorFilaA1->trigger();
    EXPECT_EQ(f.DBGFrm->ColorFilaA(), antes);
    f.close(); // no question: an unexpected box would fail the test
    EXPECT_FALSE(QFile::exists(raiz.ruta("Version/textos.ini")));
}

// Closing asks to save the colours only when they differ from those the form started with: a
// colour chosen again, or colours brought back, leave nothing to save.
TEST_F(MaestroMenusTest, ColoursBroughtBackAreNotAskedAtClose)
{
    struct Caso
    {
        const char* name;
        // The steps get the form and the colour that the dialog will pick next. They set the
        // colour before each trigger.
        std::function<void(PantallaPrueba&, QColor&)> pasos;
        int preguntas;
    };
    const QList<Caso> casos = {
        {"TheSameColourAgain",
         [](PantallaPrueba& f, QColor& elegido) {
             elegido = controls::fromTColor(f.DBGFrm->ColorFilaA());
             f.ColorFilaA1->trigger();
         },
         0},
        {"ThereAndBack",
         [](PantallaPrueba& f, QColor& elegido) {
             // The focus colour goes to red and back, which opens the dialog twice. Both changes
             // are accepted, yet the colours end up as they started.
             const QColor antes = controls::fromTColor(f.DBGFrm->ColorFoco());
             elegido = Qt::red;
             f.ColorFoco1->trigger();
             elegido = antes;
             f.ColorFoco1->trigger();
         },
         0},
        {"AnotherColour",
         [](PantallaPrueba& f, QColor& elegido) {
             elegido = QColor(0x34, 0xAB, 0x12);
             f.ColorFilaB1->trigger();
         },
         1},
    };
    const QString pregunta =
        QString::fromUtf8("Desea Guardar La Nueva Configuración de Colores de La Grilla");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so that no case starts with colours another one left behind.
        RaizTemporal raiz;
        PantallaPrueba& f = iniciar();
        f.show();
        QColor elegido;
        // The chosen colour is captured by reference, because a case may change it between two
        // openings of the dialog.
        answers.answerDialog("ColorGrilla", [&](QDialog& d) {
            static_cast<QColorDialog&>(d).setCurrentColor(elegido);
            return int(QDialog::Accepted);
        });
        // The answer is there even for the cases that expect no question. An unwanted question
        // then shows as a wrong count.
        answers.answer(pregunta, platform::mrNo);
        // The count runs on over the cases of the loop, so the difference across this case is what
        // is compared.
        const int antes = answers.count(pregunta);
        c.pasos(f, elegido);
        f.close();
        EXPECT_EQ(answers.count(pregunta) - antes, c.preguntas);
        // The form is destroyed while this case's root is still in place, before the next case
        // starts its own.
        pantalla.reset();
    }
}

TEST_F(MaestroMenusTest, ChosenColoursAreSavedAsColourTexts)
{
    RaizTemporal raiz;
    PantallaPrueba& f = iniciar();
    f.show();
    answers.answerDialog("ColorGrilla", [](QDialog& d) {
        static_cast<QColorDialog&>(d).setCurrentColor(QColor(0x34, 0xAB, 0x12));
        return int(QDialog::Accepted);
    });
    // Row B first gets the chosen colour and then loses it to the info colour, so the file must
    // show the last state and not the first choice.
    f.ColorFilaB1->trigger();
    f.DesactivarColores1->trigger(); // both rows the info colour
    f.ColorFoco1->trigger();
    answers.answer("Desea Guardar La Nueva Configuración de Colores de La Grilla", platform::mrYes);
    f.close();
    // The file is read after the form has closed, since the question on closing is what leads to
    // the saving.
    const platform::IniFile ini(raiz.ruta("Version/textos.ini"));
    EXPECT_EQ(ini.readString("GRILLA", "ColorFilaA"), "clInfoBk");
    EXPECT_EQ(ini.readString("GRILLA", "ColorFilaB"), "clInfoBk");
    // Colour texts put blue first and red last, so red 34, green AB and blue 12 become 0012AB34.
    EXPECT_EQ(ini.readString("GRILLA", "ColorFoco"), "$0012AB34");
}

// ---- Column entries of the grid's pop-up ----

TEST_F(MaestroMenusTest, DuplicateTitlesGiveOneEntryThatSelectsTheFirstColumn)
{
    // The form is built by hand here because its columns must be in the grid before startUp runs.
    pantalla = std::make_unique<PantallaPrueba>();
    PantallaPrueba& f = *pantalla;
    // A single "&" in a menu text marks a shortcut letter, so the entry must double it to show
    // one.
    f.DBGFrm->columns().add("NOM_GRAE").setTitle("Grado & Nombre");
    // The blanks around this title do not count, which makes it equal to the next one. The two
    // columns share one entry.
    f.DBGFrm->columns().add("COD_NIVE").setTitle(" Nivel ");
    f.DBGFrm->columns().add("COD_GRAE").setTitle("Nivel");
    f.startUp();
    elegirEmpresa("2");
    f.DBQbe1->Qquery(QString());

    QStringList columnas;
    bool despues = false;
    QList<QAction*> entradas;
    // The column entries are those after a separator; what comes before it in the menu is left
    // out.
    for (QAction* a : f.PpMGrilla->actions()) {
        if (a->isSeparator()) {
            despues = true;
            continue;
        }
        if (despues) {
            columnas << a->text();
            entradas << a;
        }
    }
    EXPECT_EQ(columnas, (QStringList{"Grado && Nombre", "Nivel"}));
    ASSERT_EQ(entradas.size(), 2);
    entradas.at(1)->trigger();
    // Of the two columns titled "Nivel", at positions 1 and 2, the entry goes to the first.
    EXPECT_EQ(f.DBGFrm->currentIndex().column(), 1);
    entradas.at(0)->trigger();
    EXPECT_EQ(f.DBGFrm->currentIndex().column(), 0);
    // The grid opens the menu on a right click.
    f.show();
    // The signal stands in for the right click, so the test needs no mouse position over the grid.
    emit f.DBGFrm->customContextMenuRequested(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.PpMGrilla->isVisible(); }));
    fotografiar(*f.PpMGrilla, "issue18-menu-grilla");
    f.PpMGrilla->hide();
    f.hide();
}

// ---- Help ----

struct CasoDestino
{
    const char* nombre;
    const char* carpeta;
    const char* archivo;
    const char* esperado; // "@" stands for the installation's root
};

class DestinoAyuda : public ::testing::TestWithParam<CasoDestino>
{};

// Works on the path function alone, without a form. The root is a temporary folder, and "@" in the
// expected text is replaced by its path.
TEST_P(DestinoAyuda, PlacesTheDocumentInsideTheHelpFolder)
{
    RaizTemporal raiz;
    const CasoDestino& c = GetParam();
    QString esperado = QString::fromUtf8(c.esperado);
    esperado.replace("@", raiz.dir.path());
    EXPECT_EQ(dialogs::ayuda::destinoDocumento(c.carpeta, c.archivo), esperado);
}

// A folder on a drive is mapped to the help folder under the root, a network folder becomes an smb
// address, and a web folder keeps its address with the backslashes turned. The last five documents
// give an empty destination: a blank name, one that climbs out of the folder, an absolute path,
// another drive, and a name with a scheme.
INSTANTIATE_TEST_SUITE_P(
    Ayuda, DestinoAyuda,
    ::testing::Values(
        CasoDestino{"CarpetaLocal", "C:\\Orvane\\Ayuda", "QBeNives.rtf", "@/Ayuda/QBeNives.rtf"},
        CasoDestino{"CarpetaDeRed", "\\\\servidor\\orvane\\Ayudas", "QBeNives.rtf",
                    "smb://servidor/orvane/Ayudas/QBeNives.rtf"},
        CasoDestino{"ServidorWeb", "http://intranet/orvane\\Ayudas", "sub\\QBeNives.htm",
                    "http://intranet/orvane/Ayudas/sub/QBeNives.htm"},
        CasoDestino{"SinDocumento", "C:\\Orvane\\Ayuda", "  ", ""},
        CasoDestino{"SaleDeLaCarpeta", "C:\\Orvane\\Ayuda", "..\\..\\etc\\passwd", ""},
        CasoDestino{"RutaAbsoluta", "C:\\Orvane\\Ayuda", "/etc/passwd", ""},
        CasoDestino{"OtraUnidad", "C:\\Orvane\\Ayuda", "d:\\x.rtf", ""},
        CasoDestino{"Direccion", "C:\\Orvane\\Ayuda", "javascript:alert(1)", ""}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(MaestroMenusTest, HelpOpensTheProgramsDocumentFromTheConfiguredFolder)
{
    RaizTemporal raiz;
    // Records what would be opened, so the test can compare the addresses.
    testsupport::DesktopRecorder escritorio;
    PantallaPrueba& f = iniciar();
    // Without "ServidorWeb" the document is the local help folder's.
    QDir().mkpath(raiz.ruta("Ayuda"));
    // An empty file is enough, since the test compares the address that is opened and not the
    // contents.
    QFile doc(raiz.ruta("Ayuda/QBeNives.rtf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    f.Ayuda1->trigger();
    ASSERT_EQ(escritorio.opened.size(), 1);
    EXPECT_EQ(escritorio.opened.at(0), QUrl::fromLocalFile(raiz.ruta("Ayuda/QBeNives.rtf")));

    // A network folder: its "Ayudas" subfolder.
    platform::IniFile(raiz.ruta("Version/help.ini"))
        .writeString("AYUDAS", "ServidorWeb", "\\\\servidor\\orvane");
    // The setting was written while the form was open. The second trigger must pick it up without
    // a new form.
    f.Ayuda1->trigger();
    ASSERT_EQ(escritorio.opened.size(), 2);
    EXPECT_EQ(escritorio.opened.at(1), QUrl("smb://servidor/orvane/Ayudas/QBeNives.rtf"));
    EXPECT_FALSE(QFile::exists(dialogs::ayuda::rutaPaginaError()));
    EXPECT_TRUE(answers.shown().isEmpty());
}

TEST_F(MaestroMenusTest, AProgramWithoutHelpWritesTheErrorPageAndSaysSo)
{
    RaizTemporal raiz;
    testsupport::DesktopRecorder escritorio;
    const auto c = sql();
    // Set before the form starts and put back straight after the trigger, ahead of the ASSERT
    // below that could end the test early.
    c->exec("UPDATE GN_PROGR SET RTF_HELP = NULL WHERE COD_PROG = 'QBeNives'", {});
    PantallaPrueba& f = iniciar();
    answers.answer("No fue posible localizar el archivo de ayuda seleccionado", platform::IDOK, 1);
    f.Ayuda1->trigger();
    c->exec("UPDATE GN_PROGR SET RTF_HELP = 'QBeNives.rtf' WHERE COD_PROG = 'QBeNives'", {});
    EXPECT_TRUE(escritorio.opened.isEmpty());
    QFile pagina(raiz.ruta("kdblocal/errayuda.html"));
    // The page must exist on disk even though nothing was opened on the desktop.
    ASSERT_TRUE(pagina.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(pagina.readAll());
    EXPECT_TRUE(html.contains("<title>" + TfrmFormaMaestro::lineaProducto() + "</title>"));
    EXPECT_TRUE(html.contains("bgcolor=\"#cbdbea\""));
    EXPECT_TRUE(html.contains("No fue posible localizar el archivo de ayuda seleccionado"));
    EXPECT_EQ(answers.shownTexts(),
              QStringList{"No fue posible localizar el archivo de ayuda seleccionado"});
}

// A help document that the desktop has no program for is said so, with the file's place.
TEST_F(MaestroMenusTest, AHelpDocumentWithoutAProgramToShowItIsSaidSo)
{
    RaizTemporal raiz;
    // Stands for a desktop that has no program for the document, while the file itself exists.
    testsupport::DesktopPrograms ninguno(false);
    PantallaPrueba& f = iniciar();
    QDir().mkpath(raiz.ruta("Ayuda"));
    QFile doc(raiz.ruta("Ayuda/QBeNives.rtf"));
    ASSERT_TRUE(doc.open(QIODevice::WriteOnly));
    doc.close();
    // Whatever box comes up is answered, and its whole text is compared afterwards, because it
    // contains the path of the temporary root.
    answers.answerAnyBox(platform::IDOK);
    f.Ayuda1->trigger();
    EXPECT_EQ(answers.shownTexts(),
              QStringList{"No fue posible localizar el archivo de ayuda seleccionado: No hay "
                          "ningún programa instalado para abrir los archivos .rtf. El archivo "
                          "está en " +
                          raiz.ruta("Ayuda/QBeNives.rtf")});
}

TEST_F(MaestroMenusTest, ControlF1OpensTheHelpMenu)
{
    PantallaPrueba& f = iniciar();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // The window was made active first, since a shortcut is handled for the active window.
    QTest::keyClick(&f, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.MnuAyuda->isVisible(); }));
    f.MnuAyuda->hide();
    f.hide();
}

TEST_F(MaestroMenusTest, ShiftF1ShowsTheHelpCursorAndAClickExplainsTheControl)
{
    PantallaPrueba& f = iniciar();
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // An ASSERT, because the cursor is dereferenced below.
    ASSERT_NE(f.cursorAyuda(), nullptr);
    QTest::keyClick(&f, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(QWhatsThis::inWhatsThisMode());
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    // Equal cache keys mean that both pixmaps are the same picture, so there is no need to compare
    // pixels.
    EXPECT_EQ(QApplication::overrideCursor()->pixmap().cacheKey(),
              f.cursorAyuda()->pixmap().cacheKey());
    // A control is explained by its hint, and nothing else happens.
    QHelpEvent consulta(QEvent::WhatsThis, QPoint(5, 5), f.SpeedButton4->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(f.SpeedButton4, &consulta);
    // This is the paste button. A dataset that is still browsing shows that the help request did
    // not paste.
    EXPECT_EQ(f.niveles->state(), DataSetState::Browse);
    // The mode belongs to the whole application, so it is ended here and not left on for the tests
    // that follow.
    QWhatsThis::leaveWhatsThisMode();
    QWhatsThis::hideText();
    f.hide();
}

TEST_F(MaestroMenusTest, HintsShowInTheStatusPanel)
{
    PantallaPrueba& f = iniciar();
    f.MostrarAyuda("Copiar Registro");
    EXPECT_EQ(f.PD->text(), "Copiar Registro");
    // An empty hint brings the product line back to the panel.
    platform::Application::instance().showHint(QString());
    EXPECT_EQ(f.PD->text(), TfrmFormaMaestro::lineaProducto());
    QEvent entra(QEvent::Enter);
    // The events are sent directly to the button, so the result does not depend on where the mouse
    // is. The text expected in the panel is the button's tool tip.
    QApplication::sendEvent(f.SpeedButton4, &entra);
    EXPECT_EQ(f.PD->text(), "Pegar Registro");
    QEvent sale(QEvent::Leave);
    QApplication::sendEvent(f.SpeedButton4, &sale);
    EXPECT_EQ(f.PD->text(), TfrmFormaMaestro::lineaProducto());
}

// A hint goes with its control: hidden, disabled or destroyed under the mouse, it gets no leave
// of its own, and the panel goes back to the product line all the same. Leaving another
// control does not take away the hint that is showing.
TEST_F(MaestroMenusTest, TheStatusPanelDropsTheHintOfAControlThatGoes)
{
    PantallaPrueba& f = iniciar();
    f.show();
    // Three ways for a control to go while its hint is showing, none of which sends a leave event
    // by hand.
    const std::pair<const char*, std::function<void(QToolButton*)>> casos[] = {
        {"hidden", [](QToolButton* b) { b->hide(); }},
        {"disabled", [](QToolButton* b) { b->setEnabled(false); }},
        {"destroyed", [](QToolButton* b) { delete b; }},
    };
    for (const auto& [nombre, quitar] : casos) {
        SCOPED_TRACE(nombre);
        auto* boton = new QToolButton(f.SpeedButton4->parentWidget());
        boton->setToolTip("Botón pasajero");
        // The button is made after the form has started, so the form is installed as its event
        // filter here to see its enter and its end.
        boton->installEventFilter(&f);
        boton->show();
        QEvent entra(QEvent::Enter);
        QApplication::sendEvent(boton, &entra);
        ASSERT_EQ(f.PD->text(), "Botón pasajero");
        QEvent sale(QEvent::Leave);
        QApplication::sendEvent(f.SpeedButton4, &sale); // another control's leave
        EXPECT_EQ(f.PD->text(), "Botón pasajero");
        quitar(boton);
        EXPECT_EQ(f.PD->text(), TfrmFormaMaestro::lineaProducto());
        // The hidden and the disabled button still exist and are deleted here; the third is
        // already gone. The name becomes a std::string so that the texts are compared and not the
        // pointers.
        if (std::string(nombre) != "destroyed")
            delete boton;
    }
    f.hide();
}

// ---- About and linked libraries ----

TEST(Acercade, ShortTitleMemoryAndDiskTexts)
{
    EXPECT_EQ(dialogs::TFrmGnAcerc::tituloCorto("Modulo - Niveles Educativos"),
              "Niveles Educativos");
    // What follows the last " - " is kept, so two prefixes go as well as one. A title without a
    // prefix just loses its outer blanks.
    EXPECT_EQ(dialogs::TFrmGnAcerc::tituloCorto("Orvane - Modulo - Niveles"), "Niveles");
    EXPECT_EQ(dialogs::TFrmGnAcerc::tituloCorto(" Niveles "), "Niveles");
    // The bytes are shown in units of 1024: 8 GB are 8 x 1024 x 1024 = 8,388,608 KB.
    EXPECT_EQ(dialogs::TFrmGnAcerc::textoMemoria(8ull * 1024 * 1024 * 1024), "8,388,608 KB");
    EXPECT_EQ(dialogs::TFrmGnAcerc::textoCarga(37), "37 %");
    EXPECT_EQ(dialogs::TFrmGnAcerc::textoLibre(qint64(12345) * 1024 * 1024), "12,345 MB libres");
    // A negative size is shown as zero.
    EXPECT_EQ(dialogs::TFrmGnAcerc::textoLibre(-1), "0 MB libres");
}

TEST_F(MaestroMenusTest, AboutBoxFromTheLogoAndTheMenu)
{
    // The client's version and date are set in the session before the form and its about box
    // exist.
    session::session().gStVersionCliente = "14.0.1";
    session::session().gStFechaCliente = "01/02/2015 10:00:00";
    PantallaPrueba& f = iniciar();
    f.NotasOrvane->setTituloForma("Modulo - Niveles Educativos");
    // Counts the openings, one from the logo and one from the menu entry. The picture is taken at
    // the first.
    int vistas = 0;
    answers.answerDialog("FrmGnAcerc", [&](QDialog& d) {
        auto& a = static_cast<dialogs::TFrmGnAcerc&>(d);
        d.show();
        EXPECT_EQ(a.LblTitulo->text(), "Niveles Educativos");
        EXPECT_EQ(a.LblArchivo->text(), "QBeNives");
        EXPECT_EQ(a.LblVersionCliente->text(), "14.0.1");
        EXPECT_EQ(a.LblVersionServidor->text(), f.gStSvrVersion);
        EXPECT_EQ(a.LblFechaServidor->text(), f.gStSvrDate);
        EXPECT_TRUE(a.LblMemoriaSistema->text().endsWith(" KB"));
        EXPECT_TRUE(a.LblLibre->text().endsWith(" MB libres"));
        EXPECT_TRUE(a.LblAviso->text().contains(QString::number(QDate::currentDate().year())));
        if (vistas++ == 0)
            fotografiar(d, "issue18-acerca-de");
        return int(QDialog::Accepted);
    });
    QTest::mouseClick(f.ImgOrvane, Qt::LeftButton);
    f.AcercadeOrvane1->trigger();
    EXPECT_EQ(vistas, 2);
    // Without this, the comparison of the server's version in the dialog could pass with two empty
    // texts.
    EXPECT_FALSE(f.gStSvrVersion.isEmpty());
}

TEST_F(MaestroMenusTest, LinkedLibrariesListTheSuitesLibrariesWithFolderVersionAndDate)
{
    PantallaPrueba& f = iniciar();
    // Both sides are compared as canonical paths, so links or ".." in the variable make no
    // difference.
    const QString bin = QDir(QString::fromLocal8Bit(qgetenv("ORV_BIN_DIR"))).canonicalPath();
    // Remains -1 if the dialog does not open, which can then not equal the size of the list.
    int filas = -1;
    answers.answerDialog("DlgDependInfo", [&](QDialog& d) {
        auto& info = static_cast<dialogs::TDlgDependInfo&>(d);
        d.show();
        filas = info.cdsMain->recordCount();
        for (info.cdsMain->first(); !info.cdsMain->eof(); info.cdsMain->next()) {
            EXPECT_EQ(QDir(info.cdsMain->fieldByName("LIB_FILE")->asString()).canonicalPath(), bin);
            EXPECT_EQ(info.cdsMain->fieldByName("LIB_VERS")->asString(), "14.0.1");
            EXPECT_FALSE(info.cdsMain->fieldByName("LIB_FECH")->asString().isEmpty());
        }
        info.cdsMain->first();
        fotografiar(d, "issue18-librerias-vinculadas");
        return int(QDialog::Accepted);
    });
    f.MnuParametrosDependInfo->trigger();
    // Every library of the list is one this build makes, and all of them are found beside it.
    EXPECT_EQ(filas, dialogs::TDlgDependInfo::bibliotecasSuite().size());
}

TEST(DependInfo, NoReachableLibraryGivesAnEmptyGrid)
{
    dialogs::TDlgDependInfo info;
    // Names that cannot be found give no row at all, not a row with empty cells. The empty folder
    // in the result below is the sign of a library that was not found.
    info.MostrarInfoDependencias({"libNoExisteEnLaSuite.so", "QOpNoExiste.dll"});
    EXPECT_EQ(info.cdsMain->recordCount(), 0);
    EXPECT_TRUE(
        dialogs::TDlgDependInfo::getLibraryInfo("libNoExisteEnLaSuite.so").carpeta.isEmpty());
}

// ---- Company flags ----

TEST(Vexaflags, TheCodeConditionIsWellFormed)
{
    const QString base = dialogs::TDlgVexaflags::sentencia({});
    // The brackets matter once there are several codes. AND binds tighter than OR, so without them
    // the conditions of the base statement would apply to the first code alone.
    EXPECT_EQ(dialogs::TDlgVexaflags::sentencia({"A1"}), base + " AND (COD_VARI = 'A1')");
    EXPECT_EQ(dialogs::TDlgVexaflags::sentencia({"A1", "B2"}),
              base + " AND (COD_VARI = 'A1'  OR COD_VARI = 'B2')");
    // The quote inside O'K is doubled, so that it does not end the constant.
    EXPECT_EQ(dialogs::TDlgVexaflags::sentencia({"A1", "O'K", "C3"}),
              base + " AND (COD_VARI = 'A1'  OR COD_VARI = 'O''K'  OR COD_VARI = 'C3')");
}

TEST_F(MaestroMenusTest, FlagsOfTheProgramForTheCompanyItsCountryAndAll)
{
    const auto c = sql();
    c->exec("DELETE FROM GN_DVEXA", {});
    c->exec("DELETE FROM GN_VEXAF", {});
    // Gives the program two codes. C3 is left out on purpose, so that its row below belongs to no
    // code of this program.
    for (const char* v : {"A1", "B2"})
        c->exec(
            QStringLiteral("INSERT INTO GN_DVEXA (COD_PROG, COD_VARI) VALUES ('QBENIVES', '%1')")
                .arg(v),
            {});
    // Country 57 is set before the form starts. It tells the rows for this country from the one
    // for country 1.
    c->exec("UPDATE GN_EMPRE SET PAI_EMPR = 57 WHERE COD_EMPR = 2", {});
    // Code, company, country, value: the first five apply to company 2 (country 57).
    const char* filas[][4] = {{"A1", "2", "0", "empresa"},   {"A1", "0", "0", "todas"},
                              {"B2", "0", "57", "pais"},     {"B2", "2", "57", "ambos"},
                              {"B2", "0", "0", "general"},   {"A1", "1", "0", "otra empresa"},
                              {"B2", "0", "1", "otro pais"}, {"C3", "0", "0", "otro codigo"}};
    // The value also goes into the description, so %4 is used twice. Company and country are
    // numbers and stand without quotes.
    for (const auto& r : filas)
        c->exec(QStringLiteral("INSERT INTO GN_VEXAF (COD_VARI, DES_VARI, VAL_VARI, EMP_VARI, "
                               "PAI_VARI) VALUES ('%1', 'Descripción de %1 (%4)', '%4', %2, %3)")
                    .arg(r[0], r[1], r[2], r[3]),
                {});

    PantallaPrueba& f = iniciar();
    elegirEmpresa("2");
    EXPECT_EQ(TfrmFormaMaestro::variablesVexaflags(), (QStringList{"A1", "B2"}));
    ASSERT_TRUE(f.MnuIGnVexaf->isEnabled());
    QStringList valores;
    answers.answerDialog("DlgVexaflags", [&](QDialog& d) {
        auto& flags = static_cast<dialogs::TDlgVexaflags&>(d);
        d.show();
        EXPECT_EQ(flags.paisEmpresa(), 57);
        for (flags.QryGnVexaf->first(); !flags.QryGnVexaf->eof(); flags.QryGnVexaf->next()) {
            valores << flags.QryGnVexaf->fieldByName("VAL_VARI")->asString();
            // The field that the dialog adds must show the same text as the stored description.
            EXPECT_EQ(flags.QryGnVexaf->fieldByName("DtfDesVari")->asString(),
                      flags.QryGnVexaf->fieldByName("DES_VARI")->asString());
        }
        flags.QryGnVexaf->first();
        fotografiar(d, "issue18-vexaflags");
        return int(QDialog::Accepted);
    });
    f.MnuIGnVexaf->trigger();
    valores.sort();
    // Left out are the A1 row of company 1, the B2 row of country 1, and C3, which is not among
    // the program's codes.
    EXPECT_EQ(valores, (QStringList{"ambos", "empresa", "general", "pais", "todas"}));

    // One code: a statement the server runs; a company without its row counts as country 1.
    session::session().gSmCodEmpr = 77;
    dialogs::TDlgVexaflags uno(&f, {"B2"}, f.DCOMCnction);
    uno.mostrar();
    EXPECT_EQ(uno.paisEmpresa(), 1);
    QStringList deUno;
    for (uno.QryGnVexaf->first(); !uno.QryGnVexaf->eof(); uno.QryGnVexaf->next())
        deUno << uno.QryGnVexaf->fieldByName("VAL_VARI")->asString();
    deUno.sort();
    // With company 77 and country 1, B2 keeps the row for everyone and the one for country 1. The
    // two rows for country 57 drop out.
    EXPECT_EQ(deUno, (QStringList{"general", "otro pais"}));

    // The country goes back to 1 and both tables are emptied, since the company's row is used by
    // other tests.
    c->exec("UPDATE GN_EMPRE SET PAI_EMPR = 1 WHERE COD_EMPR = 2", {});
    c->exec("DELETE FROM GN_DVEXA", {});
    c->exec("DELETE FROM GN_VEXAF", {});
}

TEST_F(MaestroMenusTest, WithoutFlagCodesTheItemIsOffAndOpensNothing)
{
    const auto c = sql();
    // The codes are removed before the form starts, so that it finds none for its program.
    c->exec("DELETE FROM GN_DVEXA", {});
    PantallaPrueba& f = iniciar();
    EXPECT_FALSE(f.MnuIGnVexaf->isEnabled());
    EXPECT_EQ(f.MnuIGnVexaf->statusTip(), "El programa no tiene variables Vexaflags");
    // Triggering a disabled action has no effect in Qt, so this also holds when the item is
    // reached without the menu.
    f.MnuIGnVexaf->trigger(); // an unexpected dialog would fail the test
    EXPECT_TRUE(answers.shown().isEmpty());
}

// ---- Pictures ----

// A desktop icon theme that has pictures under the freedesktop names of the master form's
// resources: one red square for all of them, so that a theme picture is easy to tell.
class TemaDeEscritorio
{
public:
    TemaDeEscritorio()
    {
        // The folder has to match the "Directories" entry of index.theme, or the theme would not
        // find its pictures.
        const QString carpeta = m_dir.filePath("prueba/16x16/apps");
        QDir().mkpath(carpeta);
        QFile indice(m_dir.filePath("prueba/index.theme"));
        if (indice.open(QIODevice::WriteOnly))
            indice.write("[Icon Theme]\nName=prueba\nDirectories=16x16/apps\n\n"
                         "[16x16/apps]\nSize=16\nType=Fixed\n");
        QImage rojo(16, 16, QImage::Format_ARGB32);
        rojo.fill(Qt::red);
        for (const char* n :
             {"edit-copy", "edit-paste", "edit-cut", "mail-send", "document-print",
              "document-print-preview", "document-page-setup", "view-list-details",
              "office-chart-bar", "document-properties", "x-office-document",
              "x-office-spreadsheet", "server-database", "view-filter", "x-office-calendar",
              "document-edit", "system-search", "help-contents"})
            rojo.save(QDir(carpeta).filePath(QString::fromLatin1(n) + ".png"));
        // Path and name are application-wide settings, so the old ones are noted before they are
        // replaced and put back by the destructor.
        m_rutas = QIcon::themeSearchPaths();
        m_nombre = QIcon::themeName();
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName("prueba");
    }
    ~TemaDeEscritorio()
    {
        QIcon::setThemeSearchPaths(m_rutas);
        QIcon::setThemeName(m_nombre);
    }
    // Looks at two points, the middle and one near the corner. A drawing may well have red in its
    // middle, but the theme's square is red in both places.
    static bool esDelTema(const QIcon& icon)
    {
        const QImage img = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        return !img.isNull() && img.pixel(8, 8) == qRgb(255, 0, 0) &&
               img.pixel(1, 1) == qRgb(255, 0, 0);
    }

private:
    QTemporaryDir m_dir;
    QStringList m_rutas;
    QString m_nombre;
};

// Whatever icon theme the desktop has, the buttons and entries show this system's own pictures:
// a theme draws its own ideas under the same names (a dotted square for the mail).
TEST_F(MaestroMenusTest, EveryToolButtonAndMenuEntryShowsItsOwnDrawingUnderAnyDesktopTheme)
{
    TemaDeEscritorio tema;
    // If the theme were not in use, the checks below would pass without proving anything, so the
    // test stops here.
    ASSERT_TRUE(TemaDeEscritorio::esDelTema(QIcon::fromTheme("mail-send")))
        << "the fixture theme is not in use";
    PantallaPrueba& f = iniciar();
    f.show();
    for (QToolButton* b : f.PnlHerramientas->findChildren<QToolButton*>()) {
        // The navigator and the notes button draw their own pictures.
        if (!b->isVisible() || b->icon().isNull() || f.QNvgdrFrm->isAncestorOf(b) ||
            b == static_cast<QWidget*>(f.NotasOrvane))
            continue;
        EXPECT_FALSE(TemaDeEscritorio::esDelTema(b->icon())) << b->objectName().toStdString();
        // A picture of one colour is a blank square.
        const QImage img = b->icon().pixmap(24, 24).toImage();
        // Collects the different pixel values of the picture. A transparent background counts as
        // one of them, so more than three are asked for.
        QSet<QRgb> colores;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                colores.insert(img.pixel(x, y));
        EXPECT_GT(colores.size(), 3) << b->objectName().toStdString();
    }
    for (const char* r : {"COPIAR", "PEGAR", "CORTAR", "QBE", "LISTA", "PREVIEW", "CONFPRINT",
                          "PRINTER", "AYUDA", "CORREO", "REPORTE", "GRAFICA", "REPORTES", "WORD",
                          "EXCEL", "ACCESS", "EJECFILTRO", "FECHA", "NOTAS"}) {
        // The drawing is loaded straight from the resources by its name in small letters, and both
        // pictures are rendered at the same size before they are compared.
        const QIcon propio(
            QStringLiteral(":/forms/svg/%1.svg").arg(QString::fromLatin1(r).toLower()));
        EXPECT_EQ(forms::icono(r).pixmap(24, 24).toImage(), propio.pixmap(24, 24).toImage()) << r;
    }
    for (QAction* a : {f.MnuICopiar, f.Ayuda1, f.MnuICorreo}) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        EXPECT_FALSE(TemaDeEscritorio::esDelTema(a->icon())) << a->objectName().toStdString();
    }
    fotografiar(f, "issue18-forma-maestra");
    f.hide();
}

// ---- Calculator and the host's window ----

TEST_F(MaestroMenusTest, CalculatorFromTheSettingElseTheDesktopsElseAClearMessage)
{
    RaizTemporal raiz;
    // RaizTemporal puts back its own variable but not PATH, so the old value is kept for the last
    // line.
    const QByteArray path = qgetenv("PATH");
    QDir().mkpath(raiz.ruta("bin"));
    // The path is narrowed to one empty folder, so that a calculator installed on the machine
    // cannot be found.
    qputenv("PATH", raiz.ruta("bin").toUtf8());
    PantallaPrueba& f = iniciar();

    // No setting and no calculator on the path.
    try {
        f.zzz1Click();
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().startsWith("No se encontró una calculadora"))
            << e.message().toStdString();
    }
    // The desktop's calculator found on the path.
    QFile calc(raiz.ruta("bin/gnome-calculator"));
    ASSERT_TRUE(calc.open(QIODevice::WriteOnly));
    calc.write("#!/bin/sh\n");
    calc.close();
    // The file must be executable to count as a program on the path. Its contents do not matter
    // here, since it is looked up and not started.
    calc.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(TfrmFormaMaestro::programaCalculadora(), raiz.ruta("bin/gnome-calculator"));

    // The setting wins, and its program really starts.
    QFile propia(raiz.ruta("bin/mi calculadora.sh"));
    ASSERT_TRUE(propia.open(QIODevice::WriteOnly));
    propia.write("#!/bin/sh\necho iniciada > \"$1\"\n");
    propia.close();
    propia.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    platform::IniFile(raiz.ruta("Version/textos.ini"))
        .writeString("PROGRAMAS", "Calculadora",
                     "\"" + raiz.ruta("bin/mi calculadora.sh") + "\" " + raiz.ruta("marca"));
    f.zzz1Click();
    // The program runs on its own after the call returns, so the test waits up to five seconds for
    // the file it writes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(raiz.ruta("marca")); }, 5000));
    qputenv("PATH", path);
}

TEST_F(MaestroMenusTest, MostrarAdmonTareasBringsTheHostWindowBack)
{
    QWidget host;
    host.resize(300, 200);
    host.showMinimized();
    auto& app = platform::Application::instance();
    // The owner window is shared by the whole application. It is put back at the end, before the
    // local host window is destroyed and the pointer to it would become invalid.
    QWidget* anterior = app.ownerWindow();
    app.setOwnerWindow(&host);
    PantallaPrueba& f = iniciar();
    f.MostrarAdmonTareas();
    // The window must be shown again and no longer minimised; being visible alone would not prove
    // that, since a minimised window can count as visible in Qt.
    EXPECT_FALSE(host.isMinimized());
    EXPECT_TRUE(host.isVisible());
    app.setOwnerWindow(anterior);
}

} // namespace
