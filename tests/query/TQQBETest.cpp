// The query dialog driven by object names under the message-box answerer: closing checks,
// the Enter rule, saved queries, date masks, ordering and the criteria grid's helpers.
#include "query/TQQBE.h"

#include "platform/FormatSettings.h"
#include "platform/IniFile.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace orv;
using namespace orv::query;
using testsupport::MessageAnswerer;

namespace {

// Answers are registered and counted by these exact texts, so they have to match the dialog's
// wording to the letter, including the space before the question mark.
const QString kTodos = QStringLiteral("Consulta Todos los Registros ?");
const QString kRestringido = QStringLiteral("Query Restringido a Filtrar Siempre");

// What the query button keeps between runs, and the dialog's parameters over it.
struct Estado
{
    // The dialog works on these variables through the parameters in dialogo: a test sets them
    // before ejecutar() and reads the outcome from them afterwards.
    bool contr = false, emple = false;
    TQbeFiltrosAdicionales filtros;
    QString indicador;
    // The order here is the row order of the criteria grid: row 0 takes a number, row 1 a text and
    // row 2 a date. The tests address rows by these positions, so new fields go at the end. The
    // fourth member, left empty, is the remembered criterion.
    TArCamposList campos{{"COD_NIVE", "Nivel", "I", {}},
                         {"NOM_GRAE", "Nombre del grado", "S", {}},
                         {"FEC_INGR", "Fecha de ingreso", "D", {}}};
    QString consulta;
    // Declared last because it binds to the members above, which must exist first. Setting e.contr
    // or e.campos later is therefore seen by the dialog, while a copied Estado would still point
    // into the one it came from.
    TQbeDialogo dialogo{.boBiEmple = false,
                        .boNmContr = false,
                        .permiteFiltro = true,
                        .stTabla = "BE_NIVES",
                        .filtroAdicionalContr = contr,
                        .filtroAdicionalEmple = emple,
                        .filtros = filtros,
                        .stValorIndicador = indicador,
                        .campos = campos,
                        .cantCampos = 3,
                        .abrirConWhere = false,
                        .consulta = consulta,
                        .restingir = false,
                        .pregTodo = false,
                        .formatoFecha = "dd/mm/yyyy"};
};

// Gives each test its own root folder, an owner widget and an answerer for the boxes. A test
// prepares an Estado, registers the boxes it expects, and hands ejecutar() a function that works
// the dialog.
class TQQBETest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(raiz.isValid());
        anterior = qgetenv("ORVANE_ROOT");
        // Saved queries land under this temporary folder, so a test starts with none and leaves
        // none behind.
        qputenv("ORVANE_ROOT", raiz.path().toUtf8());
        // The date masks and the picked dates the tests expect are spelled in this format.
        platform::setShortDateFormat("dd/mm/yyyy");
        testsupport::reportFailuresToGTest(answers);
        owner.setObjectName("FrmPrueba");
    }
    void TearDown() override
    {
        // The variable belongs to the whole process, so it is put back before the other test cases
        // run.
        qputenv("ORVANE_ROOT", anterior);
        // A box that no test registered fails the case here, even if every check in its body
        // passed.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    // Runs one dialog; `trabajo` works it as the user would.
    bool ejecutar(Estado& e, const std::function<void(TQQBE&)>& trabajo)
    {
        // The handler is registered before the dialog is run, because FboGn_LlamarQBE() returns
        // only when the dialog is done. The last argument expects one dialog, so every ejecutar()
        // registers its own handler.
        answers.answerDialog(
            "QQBE",
            [&](QDialog& d) {
                d.show();
                // An ASSERT inside trabajo leaves only that function; the handler still goes on to
                // return the dialog's result. The cast relies on the name QQBE belonging to a
                // TQQBE.
                trabajo(static_cast<TQQBE&>(d));
                // Hands back whatever the clicks have set, so a test decides between accepting and
                // cancelling by the button it presses.
                return d.result();
            },
            1);
        TQQBE dlg(&owner);
        return dlg.FboGn_LlamarQBE(e.dialogo);
    }
    template <typename T> static T* hijo(QWidget& d, const char* nombre)
    {
        T* w = d.findChild<T*>(QString::fromLatin1(nombre));
        // Prints the object name, since a null pointer alone would not tell which widget was
        // missing or renamed.
        EXPECT_NE(w, nullptr) << nombre;
        return w;
    }
    static QTableWidget* grid(QWidget& d) { return hijo<QTableWidget>(d, "StringGrid1"); }
    static void escribir(QWidget& d, int fila, const QString& texto)
    {
        // Column 1 holds the criterion. The text goes straight into the existing item without
        // opening a cell editor; the Enter test covers the typed way.
        grid(d)->item(fila, 1)->setText(texto);
    }
    static void clic(QWidget& d, const char* nombre)
    {
        QTest::mouseClick(hijo<QPushButton>(d, nombre), Qt::LeftButton);
    }
    // The last folder equals the class of owner, QWidget, and not its object name FrmPrueba.
    // Changing the type of owner would need a change here.
    QString carpeta() const { return raiz.path() + "/Consultas/QWidget"; }

    QTemporaryDir raiz;
    QByteArray anterior;
    MessageAnswerer answers;
    QWidget owner;
};

// Under restingir the first accept has only a mask and a status box, so it is refused. The second
// has a 3 in the number row and goes through.
TEST_F(TQQBETest, RestrictedQueryNeedsACriterionBesidesDateMasks)
{
    Estado e;
    e.dialogo.restingir = true;
    // One answer for one refusal: the count is checked again at the end to show that the second
    // accept raised no further box.
    answers.answer(kRestringido, platform::IDOK, 1);
    const bool aceptado = ejecutar(e, [&](TQQBE& d) {
        // The date row shows its mask; status boxes do not count as criteria either.
        EXPECT_EQ(grid(d)->item(2, 1)->text(), QStringLiteral("dd/mm/yyyy"));
        hijo<QCheckBox>(d, "CBIndActiA")->setChecked(true);
        clic(d, "SpdBttnAceptar");
        EXPECT_EQ(answers.count(kRestringido), 1);
        EXPECT_NE(d.result(), QDialog::Accepted);
        // Cleared again so that the 3 typed next is the only thing that can make the query
        // acceptable.
        hijo<QCheckBox>(d, "CBIndActiA")->setChecked(false);
        escribir(d, 0, "3");
        clic(d, "SpdBttnAceptar");
    });
    EXPECT_TRUE(aceptado);
    EXPECT_EQ(answers.count(kRestringido), 1);
    EXPECT_EQ(answers.count(kTodos), 0);
    // A number is compared without quotes, and the clause opens with " and " because abrirConWhere
    // is false and it is meant to follow an existing condition.
    EXPECT_EQ(e.consulta, QStringLiteral(" and (COD_NIVE=3)"));
    // Accepting also stores the criterion in its field, which is where the next dialog takes it
    // from.
    EXPECT_EQ(e.campos[0].lStValoCampo, QStringLiteral("3"));
}

// A word in a number row is refused before anything reaches the database: the clerk is told
// in Spanish which field wants a number, the dialog stays open on that row, and once the row
// holds a number the query goes.
TEST_F(TQQBETest, AWordInANumberRowIsRefusedBeforeTheQueryRuns)
{
    Estado e;
    const QString aviso = QStringLiteral(
        "El campo \"Nivel\" es numérico y 'primaria' no es un número ni una condición válida. "
        "Escriba un número (por ejemplo 2) o una condición como > 2, IN (1,2) o IS NULL.");
    answers.answer(aviso, platform::IDOK, 1);
    const bool aceptado = ejecutar(e, [&](TQQBE& d) {
        // Row 1 gets a valid criterion and the current cell, so the later check for row 0 proves
        // that the refusal moved the cell to the faulty row.
        escribir(d, 1, "gar%");
        escribir(d, 0, "primaria");
        grid(d)->setCurrentCell(1, 1);
        clic(d, "SpdBttnAceptar");
        EXPECT_EQ(answers.count(aviso), 1);
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(grid(d)->currentRow(), 0);
        EXPECT_EQ(grid(d)->item(0, 1)->text(), QStringLiteral("primaria")); // kept to correct
        escribir(d, 0, "2");
        clic(d, "SpdBttnAceptar");
    });
    EXPECT_TRUE(aceptado);
    // The untouched date mask adds no condition. The text row becomes a comparison that ignores
    // case, and conditions follow the order of the rows.
    EXPECT_EQ(e.consulta, QStringLiteral(" and (COD_NIVE=2) and (UPPER(NOM_GRAE) like "
                                         "UPPER('gar%'))"));
}

// Enter and the accept buttons treat an empty criteria grid differently. With just the status box
// P checked, Enter asks whether to fetch everything although pregTodo is false, while SpeedButton1
// accepts at once.
TEST_F(TQQBETest, EnterStillAsksWithOnlyExtraFiltersWhileTheButtonsDoNot)
{
    Estado e;
    answers.answer(kTodos, platform::IDNO, 1);
    const bool aceptado = ejecutar(e, [&](TQQBE& d) {
        hijo<QCheckBox>(d, "CBIndActiP")->setChecked(true);
        QTest::keyClick(grid(d), Qt::Key_Return);
        EXPECT_EQ(answers.count(kTodos), 1); // answered No: the dialog stays
        EXPECT_NE(d.result(), QDialog::Accepted);
        clic(d, "SpeedButton1"); // the accept button of the second tab disarms the question
    });
    EXPECT_TRUE(aceptado);
    EXPECT_EQ(answers.count(kTodos), 1);
    // The status goes back by itself in the indicator and leaves no trace in the SQL, which stays
    // empty.
    EXPECT_EQ(e.indicador, QStringLiteral("P"));
    EXPECT_EQ(e.consulta, QString());
}

// Return pressed inside an open editor has to commit the typed text before the query is built;
// otherwise the grid would count as empty and the question would come up.
TEST_F(TQQBETest, EnterInACellEditorKeepsTheTypedCriterion)
{
    Estado e;
    e.dialogo.abrirConWhere = true;
    const bool aceptado = ejecutar(e, [&](TQQBE& d) {
        QTableWidget* g = grid(d);
        g->setFocus();
        g->setCurrentCell(1, 1);
        g->editItem(g->item(1, 1));
        // The open editor is a child of the grid's viewport, so it can be found only after
        // editItem() has created it.
        auto* editor = g->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, "gar%");
        QTest::keyClick(editor, Qt::Key_Return);
    });
    EXPECT_TRUE(aceptado);
    EXPECT_EQ(answers.count(kTodos), 0);
    // With abrirConWhere the clause starts with where, followed by two spaces, in place of " and
    // ".
    EXPECT_EQ(e.consulta, QStringLiteral(" where  (UPPER(NOM_GRAE) like UPPER('gar%'))"));
}

// Two runs of the dialog share one folder: the first saves two queries and cancels, the second
// finds, loads, renames and deletes them.
TEST_F(TQQBETest, SavedQueryRoundTrip)
{
    Estado e;
    // Save: criteria and an ordering item; then cancel the dialog.
    EXPECT_FALSE(ejecutar(e, [&](TQQBE& d) {
        escribir(d, 0, "3");
        // An ini value has to stay on one line, so the line break is expected to be saved as a
        // single space: "jard\r\n%" becomes "jard %".
        escribir(d, 1, "jard\r\n%");
        grid(d)->setCurrentCell(1, 1);
        // The direction is chosen before the item is added, which is why the new item already
        // reads DESC.
        hijo<QRadioButton>(d, "RdGrpOrdenDesc")->click();
        clic(d, "SpdBtnCriterio");
        // Each press saves the current grid under the next free-standing name, giving SQL001 and
        // SQL002 with the same content.
        clic(d, "SpdBttnNueva");
        clic(d, "SpdBttnNueva");
        EXPECT_EQ(hijo<QListWidget>(d, "LstVwConsulta")->count(), 2);
        clic(d, "SpdBttnCancelar");
    }));
    // The files are written when the query is saved, so cancelling the dialog does not take them
    // away.
    EXPECT_TRUE(QFile::exists(carpeta() + "/SQL001.qqb"));
    {
        const platform::IniFile ini(carpeta() + "/SQL001.qqb");
        // Every row gets a key, including the date row that holds just its mask, and ordering
        // items are numbered from 0 in a section of their own.
        EXPECT_EQ(ini.readSection("SQL"), (QStringList{"COD_NIVE", "NOM_GRAE", "FEC_INGR"}));
        EXPECT_EQ(ini.readString("SQL", "NOM_GRAE"), QStringLiteral("jard %"));
        EXPECT_EQ(ini.readString("SQL", "FEC_INGR"), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(ini.readString("ORDER", "0"), QStringLiteral("NOM_GRAE - DESC"));
    }

    // Reopen, load, rename (onto a taken name: refused), delete.
    answers.answerMatching(QRegularExpression("^Ya existe una consulta"), platform::IDOK, 1);
    EXPECT_TRUE(ejecutar(e, [&](TQQBE& d) {
        auto* lista = hijo<QListWidget>(d, "LstVwConsulta");
        ASSERT_EQ(lista->count(), 2);
        EXPECT_EQ(lista->item(0)->text(), QStringLiteral("SQL001"));
        // Row 0 is emptied so that the 3 found after loading can have come only from the file.
        escribir(d, 0, "");
        clic(d, "SpdBttnSiguiente"); // nothing focused yet: the first query
        EXPECT_EQ(grid(d)->item(0, 1)->text(), QStringLiteral("3"));
        EXPECT_EQ(grid(d)->item(1, 1)->text(), QStringLiteral("jard %"));
        EXPECT_EQ(hijo<QListWidget>(d, "ListBoxO")->item(0)->text(),
                  QStringLiteral("NOM_GRAE - DESC"));

        // Setting the item's text stands for the user's edit in the list. SQL002 is taken, so the
        // old name comes back after the message; the next rename is free and is trimmed to "Nivel
        // tres".
        lista->item(0)->setText("SQL002");
        EXPECT_EQ(lista->item(0)->text(), QStringLiteral("SQL001"));
        lista->item(0)->setText("  Nivel tres ");
        EXPECT_EQ(lista->item(0)->text(), QStringLiteral("Nivel tres"));

        // Row 1 is SQL002. Once it is deleted, the list holds "Nivel tres" alone.
        lista->setCurrentRow(1);
        clic(d, "SpdBttnBorraConsulta");
        EXPECT_EQ(lista->count(), 1);
        // The next new query does not take the name of one still there.
        clic(d, "SpdBttnNueva");
        // The name is SQL002 even though SQL001 has also been free since the rename.
        EXPECT_EQ(lista->item(1)->text(), QStringLiteral("SQL002"));
        clic(d, "SpdBttnAceptar");
    }));
    EXPECT_EQ(answers.count(QStringLiteral("Ya existe una consulta con el nombre \"SQL002\".")), 1);
    // Renaming moves the file rather than copying it: SQL001.qqb is gone, and the SQL002.qqb found
    // here is the one saved last.
    EXPECT_EQ(QDir(carpeta()).entryList(QDir::Files),
              (QStringList{"Nivel tres.qqb", "SQL002.qqb"}));
    // The list shows "NOM_GRAE - DESC", but in the SQL the dash is dropped and the ordering
    // follows the last condition.
    EXPECT_EQ(e.consulta, QStringLiteral(" and (COD_NIVE=3) and (UPPER(NOM_GRAE) like "
                                         "UPPER('jard %')) order by NOM_GRAE DESC"));
}

TEST_F(TQQBETest, LoadingRewritesAnotherDateMaskAndLeavesAbsentRowsEmpty)
{
    // The file has to be in place before the dialog opens, because the list of saved queries is
    // expected to show it from the start.
    QDir().mkpath(carpeta());
    QFile f(carpeta() + "/Vieja.qqb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The date row carries a mask in another order and the other two rows have no key, so one load
    // covers both the rewriting and the emptying.
    f.write("[SQL]\r\nFEC_INGR=mm/dd/yyyy\r\n[ORDER]\r\n0=COD_NIVE - ASC\r\n");
    f.close();
    Estado e;
    ejecutar(e, [&](TQQBE& d) {
        // Filled beforehand so that the empty text checked below shows that loading cleared it.
        escribir(d, 1, "algo");
        QListWidget* lista = hijo<QListWidget>(d, "LstVwConsulta");
        ASSERT_EQ(lista->count(), 1);
        lista->setCurrentRow(0);
        // Selecting a row from code does not emit itemClicked, so the signal is sent by hand to
        // trigger the load.
        emit lista->itemClicked(lista->item(0));
        EXPECT_EQ(grid(d)->item(2, 1)->text(), QStringLiteral("dd/mm/yyyy"));
        EXPECT_EQ(grid(d)->item(1, 1)->text(), QString()); // absent from the file
        clic(d, "SpdBttnCancelar");
    });
    // Loading also corrects the mask inside the file, and this holds although the dialog was
    // cancelled.
    EXPECT_EQ(platform::IniFile(carpeta() + "/Vieja.qqb").readString("SQL", "FEC_INGR"),
              QStringLiteral("dd/mm/yyyy"));
}

TEST_F(TQQBETest, OrderingItemsMoveFlipAndGo)
{
    Estado e;
    ejecutar(e, [&](TQQBE& d) {
        auto* orden = hijo<QListWidget>(d, "ListBoxO");
        // Reads the list afresh at each call, top to bottom, so the same lambda serves before and
        // after every move.
        auto items = [&] {
            QStringList l;
            for (int i = 0; i < orden->count(); ++i)
                l << orden->item(i)->text();
            return l;
        };
        for (int fila : {0, 1, 2, 0}) { // the last one is there already
            grid(d)->setCurrentCell(fila, 1);
            clic(d, "SpdBtnCriterio");
        }
        EXPECT_EQ(items(), (QStringList{"COD_NIVE - ASC", "NOM_GRAE - ASC", "FEC_INGR - ASC"}));
        // FEC_INGR starts at position 2, two presses bring it to 0, and the third finds it at the
        // top and changes nothing.
        orden->setCurrentRow(2);
        clic(d, "SpbArriba");
        clic(d, "SpbArriba");
        clic(d, "SpbArriba"); // at the top: nothing
        EXPECT_EQ(items(), (QStringList{"FEC_INGR - ASC", "COD_NIVE - ASC", "NOM_GRAE - ASC"}));
        hijo<QRadioButton>(d, "RdGrpOrdenDesc")->click(); // flips the selected item
        // The selection travels with the moved item. FEC_INGR goes from 0 to 1 and is still
        // selected, so the delete that follows removes it and not its neighbour.
        clic(d, "SpbAbajo");
        EXPECT_EQ(items(), (QStringList{"COD_NIVE - ASC", "FEC_INGR - DESC", "NOM_GRAE - ASC"}));
        clic(d, "SpdBttnBorrado");
        EXPECT_EQ(items(), (QStringList{"COD_NIVE - ASC", "NOM_GRAE - ASC"}));
        escribir(d, 0, "1");
        clic(d, "SpdBttnAceptar");
    });
    // Ordering items are joined by a comma without a space, in the order of the list.
    EXPECT_EQ(e.consulta, QStringLiteral(" and (COD_NIVE=1) order by COD_NIVE ASC,NOM_GRAE ASC"));
}

// Every title of the criteria grid shows whole ("TIPO" came out as "TIPC"), at any font.
TEST_F(TQQBETest, EveryColumnOfTheCriteriaGridIsAsWideAsItsTitle)
{
    // Three sizes, because a column width fixed in pixels could fit the titles at 8 points and cut
    // them at 14.
    for (int puntos : {8, 11, 14}) {
        SCOPED_TRACE(puntos);
        QFont fuente = QApplication::font();
        const QFont antes = fuente;
        fuente.setPointSize(puntos);
        // The application font is set before the dialog is built so that its widgets start with
        // it, and it is put back after each size to keep later tests unaffected.
        QApplication::setFont(fuente);
        Estado e;
        ejecutar(e, [&](TQQBE& d) {
            QTableWidget* g = grid(d);
            // Lets pending layout and style events run, since the widths are measured on the
            // laid-out grid.
            QApplication::processEvents();
            for (int c = 0; c < g->columnCount(); ++c)
                EXPECT_GE(g->columnWidth(c), g->horizontalHeader()->sectionSizeHint(c))
                    << g->horizontalHeaderItem(c)->text().toStdString();
            // The type column, the one that tells how to write the criterion, shows whole
            // without scrolling.
            EXPECT_LE(g->columnViewportPosition(2) + g->columnWidth(2), g->viewport()->width());
            d.reject();
        });
        QApplication::setFont(antes);
    }
}

// The contrast ratio of two colours, as the accessibility guidelines reckon it.
double contraste(const QColor& a, const QColor& b)
{
    // Luminance from 0, black, to 1, white. Each channel is made linear before weighting, with the
    // straight branch used for very dark values.
    auto luz = [](const QColor& c) {
        auto canal = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * canal(c.redF()) + 0.7152 * canal(c.greenF()) + 0.0722 * canal(c.blueF());
    };
    // The lighter colour goes on top whatever the order of the arguments, so the result is at
    // least 1. White against black gives 1.05 / 0.05 = 21.
    const double la = luz(a), lb = luz(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The criteria are written on the info colour; under a dark desktop palette the palette's own
// text colour is white, and white on the light info colour could not be read.
TEST_F(TQQBETest, TheCriteriaReadOnTheirBackgroundUnderALightAndADarkPalette)
{
    const QPalette antes = QApplication::palette();
    QPalette oscura = antes;
    for (auto [rol, color] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                              std::pair{QPalette::WindowText, QColor(Qt::white)},
                              std::pair{QPalette::Base, QColor(0x2A, 0x2A, 0x2A)},
                              std::pair{QPalette::Text, QColor(Qt::white)},
                              std::pair{QPalette::Button, QColor(0x35, 0x35, 0x35)},
                              std::pair{QPalette::ButtonText, QColor(Qt::white)},
                              std::pair{QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC)},
                              std::pair{QPalette::ToolTipText, QColor(Qt::black)}})
        oscura.setColor(rol, color);
    QPalette oscuraEntera = oscura;
    // In this third palette the info colour is dark as well. Text fixed to black would pass on the
    // light info colour but reach only about 1.3 here, so the text has to follow the palette.
    oscuraEntera.setColor(QPalette::ToolTipBase, QColor(0x20, 0x20, 0x20));
    oscuraEntera.setColor(QPalette::ToolTipText, QColor(0xEE, 0xEE, 0xEE));
    for (const auto& [nombre, paleta] : {std::pair{"clara", antes}, std::pair{"oscura", oscura},
                                         std::pair{"oscuraEntera", oscuraEntera}}) {
        SCOPED_TRACE(nombre);
        // Set before the dialog exists, so its grids take their colours from the palette under
        // test.
        QApplication::setPalette(paleta);
        Estado e;
        ejecutar(e, [&](TQQBE& d) {
            for (const char* g : {"StringGrid1", "SGAdicContr", "SGAdicEmple"}) {
                const QPalette p = hijo<QTableWidget>(d, g)->palette();
                // White text on the light info colour of the second palette would give about 1.02,
                // far below the 4.5 asked for; black on it gives more than 20.
                EXPECT_GE(contraste(p.color(QPalette::Text), p.color(QPalette::Base)), 4.5) << g;
            }
            d.reject();
        });
    }
    QApplication::setPalette(antes);
}

// Follows one cell at a time through the helpers that write into the grid, each check building on
// the text left by the previous step, so the order of the steps matters.
TEST_F(TQQBETest, GridHelpersWriteTheExpression)
{
    Estado e;
    e.campos[1].lStValoCampo = "anterior";
    e.contr = true;
    e.filtros.FCodCcos = "> 3";
    ejecutar(e, [&](TQQBE& d) {
        QTableWidget* g = grid(d);
        EXPECT_EQ(g->item(1, 1)->text(), QStringLiteral("anterior")); // remembered criterion
        // The extra filters come back into their grid.
        EXPECT_TRUE(hijo<QCheckBox>(d, "CBAdicContr")->isChecked());
        EXPECT_EQ(hijo<QTableWidget>(d, "SGAdicContr")->item(1, 1)->text(), QStringLiteral("> 3"));
        EXPECT_EQ(hijo<QTableWidget>(d, "SGAdicContr")->item(1, 0)->text(),
                  QStringLiteral("Centro de Costo"));

        g->setCurrentCell(0, 1);
        auto* combo = hijo<QComboBox>(d, "QsCmbCodigo1");
        combo->setCurrentIndex(9);
        // Changing the index from code does not emit activated, which stands for the user's
        // choice, so it is sent separately.
        emit combo->activated(9);
        EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("between    and"));
        g->setFocus();
        hijo<QAction>(d, "xyANDxz1")->trigger();
        // The action appends " and " to what the cell holds; the double click then adds the field
        // name of the row, here COD_NIVE.
        EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("between    and and "));
        emit g->cellDoubleClicked(0, 1);
        EXPECT_EQ(g->item(0, 1)->text(), QStringLiteral("between    and and COD_NIVE"));

        // A picked date replaces the mask, or follows an operator in apostrophes.
        g->setCurrentCell(2, 1);
        // The chosen day is handed over directly, without opening a calendar. The cell holds
        // nothing but its mask, so the date takes its place without apostrophes.
        d.fechaElegida(QDate(2020, 2, 1));
        EXPECT_EQ(g->item(2, 1)->text(), QStringLiteral("01/02/2020"));
        g->item(2, 1)->setText(">");
        // The format picked here applies to the next date: the same 1 February now comes out as
        // 2020-02-01.
        hijo<QAction>(d, "MnuFormato_yyyy-mm-dd")->trigger();
        d.fechaElegida(QDate(2020, 2, 1));
        EXPECT_EQ(g->item(2, 1)->text(), QStringLiteral("> '2020-02-01'"));

        hijo<QLineEdit>(d, "Edit1")->setText("ingreso");
        EXPECT_EQ(g->currentRow(), 2);

        clic(d, "SpdBttnLimpiar");
        // Clearing leaves the date row with its mask, spelled as at the start although the date
        // format was switched above.
        EXPECT_EQ(d.expresiones(), (QStringList{"", "", "dd/mm/yyyy"}));
        EXPECT_FALSE(hijo<QCheckBox>(d, "CBAdicContr")->isChecked());
        EXPECT_EQ(hijo<QTableWidget>(d, "SGAdicContr")->item(1, 1)->text(), QString());
        clic(d, "SpdBttnCancelar");
    });
    // Cancelling hands nothing back.
    EXPECT_TRUE(e.contr);
    EXPECT_EQ(e.filtros.FCodCcos, QStringLiteral("> 3"));
}

TEST_F(TQQBETest, ExtraFiltersGoBackToTheButton)
{
    Estado e;
    e.campos << TArCampos{"COD_EMPL", "Empleado", "I", {}};
    EXPECT_TRUE(ejecutar(e, [&](TQQBE& d) {
        EXPECT_TRUE(hijo<QTabWidget>(d, "PageControl1")->isTabVisible(1));
        hijo<QCheckBox>(d, "CBAdicEmple")->setChecked(true);
        // Row 4 of the employee grid feeds FSexEmpl.
        hijo<QTableWidget>(d, "SGAdicEmple")->item(4, 1)->setText("F");
        hijo<QCheckBox>(d, "CBAdicContr")->setChecked(true); // checked, but no value: off
        // B is checked before A and the result is still "AB", so the indicator has a fixed order
        // and does not follow the clicks.
        hijo<QCheckBox>(d, "CBIndActiB")->setChecked(true);
        hijo<QCheckBox>(d, "CBIndActiA")->setChecked(true);
        clic(d, "SpeedButton1");
    }));
    EXPECT_TRUE(e.emple);
    // A checked box counts only together with a value in its grid, so contr stays off.
    EXPECT_FALSE(e.contr);
    EXPECT_EQ(e.filtros.FSexEmpl, QStringLiteral("F"));
    EXPECT_EQ(e.indicador, QStringLiteral("AB"));
    // The criteria grid is empty, but SpeedButton1 does not ask about fetching every record.
    EXPECT_EQ(answers.count(kTodos), 0);
}

// Both tabs saved as pictures for a look, when a folder is named.
TEST_F(TQQBETest, Screenshots)
{
    // Without this variable the case is skipped, so a normal run writes no pictures.
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR no definida";
    Estado e;
    e.campos << TArCampos{"COD_EMPL", "Empleado", "I", {}};
    ejecutar(e, [&](TQQBE& d) {
        escribir(d, 0, "3");
        grid(d)->setCurrentCell(0, 1);
        clic(d, "SpdBtnCriterio");
        // Saved so that the picture shows a filled list; the file goes to the temporary root, not
        // to the picture folder.
        clic(d, "SpdBttnNueva");
        QDir().mkpath(dir);
        EXPECT_TRUE(d.grab().save(QDir(dir).filePath("qbe-general.png")));
        hijo<QTabWidget>(d, "PageControl1")->setCurrentIndex(1);
        hijo<QCheckBox>(d, "CBAdicContr")->setChecked(true);
        EXPECT_TRUE(d.grab().save(QDir(dir).filePath("qbe-consultas.png")));
        clic(d, "SpdBttnCancelar");
    });
}

} // namespace
