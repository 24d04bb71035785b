// The report designer worked by mouse and keyboard: selecting, moving and resizing objects,
// the property panel, the field list, new bands, undo and redo, cancelling and keeping.

#include "reports/designer/TfrxDesigner.h"
#include "data/ClientDataSet.h"
#include "platform/MessageService.h"
#include "reports/MontoEscrito.h"
#include "reports/TfrxPreviewWindow.h"
#include "reports/TfrxReport.h"
#include "reports/designer/LienzoDiseno.h"
#include "reports/dynamic/PlantillaDinamica.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUndoStack>

#include <gtest/gtest.h>

namespace orv::reports::designer {
namespace {

using engine::ReportObject;

// Opens the designer on a report with a one-column layout and live data. The designer edits
// rpt.report directly, so the tests read the design itself and compare it with the bytes saved in
// original.
class Designer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::reportFailuresToGTest(answers);
        // COD_NIVE is the column that the layout prints; NOM_GRAE stays out of it so that a test
        // can add it by hand.
        datos.addField(QStringLiteral("COD_NIVE"), transport::FieldType::Integer);
        datos.addField(QStringLiteral("NOM_GRAE"), transport::FieldType::String, 40);
        datos.createDataSet();
        datos.appendRecord({1, QStringLiteral("Primero")});
        datos.appendRecord({2, QStringLiteral("Segundo")});
        dynamic::disenarPlantillaInicial(rpt.report);
        dynamic::disenoRapido(rpt.report, {{QStringLiteral("Nivel"), QStringLiteral("COD_NIVE")}});
        rpt.report.registerDataset(QStringLiteral("QryDatos"), &datos);
        // A second dataset for the report, with one row whose picture is null. It is registered
        // with the report but not handed to the designer as a source.
        empresa.addField(QStringLiteral("NOM_EMPR"), transport::FieldType::String, 80);
        empresa.addField(QStringLiteral("NIT_EMPR"), transport::FieldType::Float);
        empresa.addField(QStringLiteral("BMP_REPO"), transport::FieldType::Blob);
        empresa.createDataSet();
        empresa.appendRecord({QStringLiteral("Empresa"), 1.0, QVariant()});
        rpt.report.registerDataset(QStringLiteral("QryGnEmpre"), &empresa);
        // Each name that starts with gSt is answered with the name itself, so these variables have
        // a text to print; other names get an invalid value.
        rpt.report.setOnGetValue([](const QString& n) -> QVariant {
            return n.startsWith(QLatin1String("gSt")) ? QVariant(n) : QVariant();
        });
        // Taken once the layout is finished and before the designer exists. Moving it later would
        // let the designer's own changes into the reference that undo and cancel are measured
        // against.
        original = rpt.report.saveDesign();
        d = std::make_unique<TfrxDesigner>(rpt, QList<FuenteDisenador>{{"QryDatos", &datos}});
        d->show();
        // The tests send mouse events at canvas coordinates, so the window has to be on screen and
        // laid out first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
        // The single data memo, bound to COD_NIVE. The design owns it; this is a plain pointer to
        // it.
        memo = dato(0);
    }
    void TearDown() override
    {
        // Preview windows are top-level widgets of their own, so they are looked for here and
        // deleted while the report still exists. topLevelWidgets returns its list by value, so
        // deleting a window does not disturb the loop.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TfrxPreviewWindow*>(w))
                delete w;
        d.reset();
        // Checked after the designer is gone, so a message raised while it closes counts too.
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }
    // Gives the i-th object of the data band without passing ownership. The band must be in the
    // design, and at() throws if the index is past the last child.
    ReportObject* dato(size_t i) const
    {
        return rpt.report.design().find(QStringLiteral("MasterData1"))->children().at(i).get();
    }
    // Centre of the object in canvas pixels. It is worked out from the object's present position,
    // so it has to be asked for again after a move.
    QPoint centro(const ReportObject& o) const
    {
        return d->Lienzo->rectangulo(o).center().toPoint();
    }
    double n(const ReportObject& o, const char* p) const
    {
        return o.number(QString::fromLatin1(p));
    }
    // Types a value into the property panel: finds the row whose first column has the name and
    // sets the text of the second, which sets off the panel's own handling of an edited cell. It
    // returns right after that, without touching the table again. A name that is not in the panel
    // fails the test but does not stop it.
    void editarPropiedad(const QString& propiedad, const QString& valor)
    {
        for (int r = 0; r < d->TblPropiedades->rowCount(); ++r)
            if (d->TblPropiedades->item(r, 0)->text() == propiedad) {
                d->TblPropiedades->item(r, 1)->setText(valor);
                return;
            }
        ADD_FAILURE() << "no property " << propiedad.toStdString();
    }

    testsupport::MessageAnswerer answers;
    data::ClientDataSet datos, empresa;
    TfrxReport rpt;
    QByteArray original;
    // Declared after the report and the datasets, so it is destroyed before them even if TearDown
    // did not reset it.
    std::unique_ptr<TfrxDesigner> d;
    ReportObject* memo = nullptr;
};

TEST_F(Designer, TheMouseSelectsMovesAndResizesAndUndoPutsEverythingBack)
{
    const double left = n(*memo, "Left"), top = n(*memo, "Top"), width = n(*memo, "Width");
    // A plain click selects without adding an undo step, which is why the stack holds 1 after the
    // drag below.
    QTest::mouseClick(d->Lienzo, Qt::LeftButton, {}, centro(*memo));
    EXPECT_EQ(d->seleccion(), memo);

    // Drag the body: moved by the pointer's distance, one undo step.
    const QPoint desde = centro(*memo);
    QTest::mousePress(d->Lienzo, Qt::LeftButton, {}, desde);
    // One pixel of pointer movement is one unit of the design here, so 30 and 4 show up unchanged
    // in Left and Top.
    QTest::mouseMove(d->Lienzo, desde + QPoint(30, 4));
    QTest::mouseRelease(d->Lienzo, Qt::LeftButton, {}, desde + QPoint(30, 4));
    EXPECT_NEAR(n(*memo, "Left"), left + 30, 1e-6);
    EXPECT_NEAR(n(*memo, "Top"), top + 4, 1e-6);
    EXPECT_EQ(d->Pila->count(), 1);

    // Drag the handle at the bottom right: resized.
    const QPoint handle = d->Lienzo->rectangulo(*memo).bottomRight().toPoint();
    // The handle was located after the move, from the memo's new rectangle.
    QTest::mousePress(d->Lienzo, Qt::LeftButton, {}, handle);
    QTest::mouseMove(d->Lienzo, handle + QPoint(-20, 10));
    QTest::mouseRelease(d->Lienzo, Qt::LeftButton, {}, handle + QPoint(-20, 10));
    // The corner was rounded to a whole pixel before the drag, so the width may be off by up to
    // about one unit.
    EXPECT_NEAR(n(*memo, "Width"), width - 20, 1.01);
    EXPECT_EQ(d->Pila->count(), 2);

    // The first undo takes back the resize, the second the move.
    d->ActDeshacer->trigger();
    d->ActDeshacer->trigger();
    EXPECT_EQ(rpt.report.saveDesign(), original) << "undo leaves the design as it was read";
    // One redo brings back the move alone; the resize stays undone.
    d->ActRehacer->trigger();
    EXPECT_NEAR(n(*memo, "Left"), left + 30, 1e-6);

    // A click on a band's empty part selects the band; one outside the page, nothing.
    const ReportObject* banda = rpt.report.design().find(QStringLiteral("PageHeader1"));
    // Three pixels left and two up from the band's corner, to land inside the band and away from
    // the objects it holds.
    QTest::mouseClick(d->Lienzo, Qt::LeftButton, {},
                      d->Lienzo->rectangulo(*banda).bottomRight().toPoint() - QPoint(3, 2));
    EXPECT_EQ(d->seleccion(), banda);
    // Close to the canvas corner, in the margin around the drawn page.
    QTest::mouseClick(d->Lienzo, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(d->seleccion(), nullptr);
}

TEST_F(Designer, ArrowKeysMoveShiftResizesAndARunIsOneUndoStep)
{
    d->seleccionar(memo);
    // The keys are handled by the canvas, so it takes the focus as it would for a user.
    d->Lienzo->setFocus();
    const double left = n(*memo, "Left"), top = n(*memo, "Top"), h = n(*memo, "Height");
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(d->Lienzo, Qt::Key_Right);
    // A different arrow starts a new undo step, while the three presses of the right arrow were
    // joined into one.
    QTest::keyClick(d->Lienzo, Qt::Key_Down);
    EXPECT_NEAR(n(*memo, "Left"), left + 3, 1e-6);
    EXPECT_NEAR(n(*memo, "Top"), top + 1, 1e-6);
    // With Shift the same arrow changes Height and leaves Top alone. It is a separate step
    // although the key is the same as before.
    QTest::keyClick(d->Lienzo, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_NEAR(n(*memo, "Height"), h + 1, 1e-6);
    EXPECT_EQ(d->Pila->count(), 3) << "right ×3, down, and the resize";

    // Delete takes the memo out; undo brings it back in its place.
    QTest::keyClick(d->Lienzo, Qt::Key_Delete);
    EXPECT_EQ(rpt.report.design().find(memo->name()), nullptr);
    EXPECT_EQ(d->seleccion(), nullptr);
    d->ActDeshacer->trigger();
    // Undo puts back the very same object, not a copy, at its old index. Pointers such as memo
    // therefore stay valid across a delete and its undo.
    EXPECT_EQ(dato(0), memo);
    // Unwinds the remaining steps without relying on how many there are.
    while (d->Pila->canUndo())
        d->ActDeshacer->trigger();
    EXPECT_EQ(rpt.report.saveDesign(), original);
}

TEST_F(Designer, ThePropertyPanelEditsTheSelectionAndRefusesWhatCannotBe)
{
    d->seleccionar(memo);
    // An expression in brackets and plain text may share one memo; the panel must store the string
    // as typed.
    editarPropiedad("Text", "[QryDatos.\"NOM_GRAE\"] (grado)");
    EXPECT_EQ(memo->text("Text"), "[QryDatos.\"NOM_GRAE\"] (grado)");
    // The style is stored as a number, and 1 is the value that reads back as bold.
    editarPropiedad("Font.Style", "1");
    EXPECT_TRUE(engine::storedFont(*memo).bold());

    // A refused edit: the property, the text typed for it and the exact message it must raise.
    struct Caso
    {
        const char* propiedad;
        const char* valor;
        const char* mensaje;
    };
    // The title memo of the column, which sits in another band. Names must be unique in the whole
    // design and not just within one band.
    const QString nombreTitulo =
        rpt.report.design().find(QStringLiteral("Header1"))->children().back()->name();
    // One case for each kind of refusal: text where a number is needed, a number outside the range
    // (-4 for Left) and an empty name.
    for (const Caso& c : {Caso{"Width", "ancho", "\"ancho\" no es un valor válido para Width."},
                          Caso{"Left", "-4", "\"-4\" no es un valor válido para Left."},
                          Caso{"Name", "", "El nombre no puede quedar vacío."}}) {
        const QByteArray antes = rpt.report.saveDesign();
        // The answer must be in place before the edit, because the message comes up while the cell
        // is being changed.
        answers.answer(QString::fromUtf8(c.mensaje), platform::IDOK, 1);
        editarPropiedad(QString::fromLatin1(c.propiedad), QString::fromUtf8(c.valor));
        // Compares the whole design, so a refused value that altered some other property would be
        // noticed as well.
        EXPECT_EQ(rpt.report.saveDesign(), antes) << c.propiedad;
        // The panel shows the stored value again.
        for (int r = 0; r < d->TblPropiedades->rowCount(); ++r) {
            if (d->TblPropiedades->item(r, 0)->text() == QLatin1String(c.propiedad)) {
                EXPECT_EQ(d->TblPropiedades->item(r, 1)->text(),
                          memo->text(QString::fromLatin1(c.propiedad)));
            }
        }
    }
    answers.answer(QString::fromUtf8("Ya existe un objeto con el nombre %1.").arg(nombreTitulo),
                   platform::IDOK, 1);
    editarPropiedad("Name", nombreTitulo);
    EXPECT_NE(memo->name(), nombreTitulo);
    // A rule left unused would mean that an expected message did not appear.
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    // One undo reaches the Font.Style change only because the refused edits put nothing on the
    // stack.
    d->ActDeshacer->trigger(); // the bold style, with the memo's own font
    EXPECT_FALSE(engine::storedFont(*memo).bold());
}

TEST_F(Designer, FieldsAndBandsAreAddedAndThePreviewShowsTheDesignAsItStands)
{
    // A double click on a field of "Datos" puts it beside the band's last object.
    QTreeWidgetItem* raiz = d->LstCampos->topLevelItem(0);
    ASSERT_EQ(raiz->text(0), "QryDatos");
    ASSERT_EQ(raiz->childCount(), 2);
    QTreeWidgetItem* nom = raiz->child(1);
    // Raises the tree's signal directly, so the test does not depend on where the item is drawn.
    // The designer selects what it adds, and that is how the new memo is found.
    emit d->LstCampos->itemDoubleClicked(nom, 0);
    ReportObject* nuevo = d->seleccion();
    ASSERT_NE(nuevo, nullptr);
    EXPECT_EQ(nuevo->parent()->name(), "MasterData1");
    EXPECT_EQ(nuevo->text("Text"), "[QryDatos.\"NOM_GRAE\"]");
    // After the last object, inside the band (the one column fills it: at its right end).
    const ReportObject& datos1 = *nuevo->parent();
    // The existing memo already takes the whole width, so there is no room after it. The new one
    // is pushed back until its right edge meets the band's.
    EXPECT_NEAR(n(*nuevo, "Left") + n(*nuevo, "Width"), n(datos1, "Width"), 1e-6);

    // The action that adds a band carries the class name of that band as its object name.
    auto* resumen = d->findChild<QAction*>("TfrxReportSummary");
    ASSERT_NE(resumen, nullptr);
    resumen->trigger();
    ReportObject* banda = d->seleccion();
    ASSERT_NE(banda, nullptr);
    EXPECT_EQ(banda->className(), "TfrxReportSummary");
    // The new text goes into the selected summary band and becomes the selection, so the next line
    // writes into it.
    d->ActTexto->trigger();
    d->cambiarPropiedad("Text", "Fin del reporte");

    // A picture to look at: build/<preset>/screenshots/designer.png.
    const QString carpeta = QDir(qEnvironmentVariable("ORV_BIN_DIR")).filePath("../screenshots");
    // mkpath creates missing parent folders too, and succeeds if the folder is already there.
    QDir().mkpath(carpeta);
    d->seleccionar(nuevo);
    EXPECT_TRUE(d->grab().save(QDir(carpeta).filePath("designer.png")));

    d->ActVistaPrevia->trigger();
    // The preview opens as a top-level window, so it is found by its type among the application's
    // windows.
    TfrxPreviewWindow* p = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* pw = qobject_cast<TfrxPreviewWindow*>(w))
            p = pw;
    ASSERT_NE(p, nullptr);
    QStringList textos;
    for (const auto& prim : p->pages().pages.at(0).items)
        textos << prim.text;
    // The last text was added in this session and not yet saved, which shows that the preview uses
    // the design being edited.
    for (const char* t : {"Primero", "Segundo", "Fin del reporte"})
        EXPECT_TRUE(textos.contains(t)) << t;
    EXPECT_TRUE(p->pages().messages.isEmpty()) << p->pages().messages.join('\n').toStdString();

    // "Guardar" keeps it all.
    d->ActGuardar->trigger();
    EXPECT_EQ(d->result(), QDialog::Accepted);
    EXPECT_NE(rpt.report.design().find(banda->name()), nullptr);
}

TEST_F(Designer, ValorEscritoIsOfferedAmongTheSuitesFunctions)
{
    QTreeWidgetItem* funciones = d->LstCampos->topLevelItem(1);
    ASSERT_EQ(funciones->text(0), "Funciones Orvane");
    QTreeWidgetItem* valor = funciones->child(0);
    EXPECT_EQ(valor->text(0), "ValorEscrito");
    EXPECT_TRUE(
        valor->toolTip(0).contains(QString::fromUtf8("Convierte un valor numérico a Letras")));
    // Selecting the data band decides where the function's memo goes, so it is printed once per
    // row.
    d->seleccionar(rpt.report.design().find("MasterData1"));
    emit d->LstCampos->itemDoubleClicked(valor, 0);
    ReportObject* m = d->seleccion();
    ASSERT_NE(m, nullptr);
    // The call arrives with its argument filled in: COD_NIVE, the numeric column of the source.
    EXPECT_EQ(m->text("Text"), "[ValorEscrito(QryDatos.\"COD_NIVE\")]");
    const engine::PreparedReport pages = rpt.report.prepare();
    QStringList textos;
    for (const auto& prim : pages.pages.at(0).items)
        textos << prim.text;
    // The second row's level is 2. The result is trimmed before comparing because the printed text
    // carries no outer spaces.
    EXPECT_TRUE(textos.contains(ValorEscrito(2).trimmed())) << textos.join('|').toStdString();
    EXPECT_TRUE(pages.messages.isEmpty()) << pages.messages.join('\n').toStdString();
}

TEST_F(Designer, ASessionsChangesAreInTheSavedDesignWhenItIsReadAgain)
{
    // Move a memo with the mouse, change its font in the panel, undo and redo, save.
    const QPoint desde = centro(*memo);
    QTest::mousePress(d->Lienzo, Qt::LeftButton, {}, desde);
    QTest::mouseMove(d->Lienzo, desde + QPoint(0, 6));
    QTest::mouseRelease(d->Lienzo, Qt::LeftButton, {}, desde + QPoint(0, 6));
    // Read after the drag, so that the stored design is compared with what the mouse really
    // produced.
    const double top = n(*memo, "Top");
    editarPropiedad("Font.Name", "Courier New");
    editarPropiedad("Font.Height", "-16");
    d->ActDeshacer->trigger();
    // Each property edit is its own step: undo returns the height to -11, the value from the
    // layout, and leaves the new font name in place.
    EXPECT_EQ(memo->text("Font.Height"), "-11");
    d->ActRehacer->trigger();
    d->ActGuardar->trigger();
    ASSERT_EQ(d->result(), QDialog::Accepted);

    // A second, independent report, so nothing can be answered from the edited one's memory.
    engine::Report leido;
    leido.loadDesign(rpt.report.saveDesign());
    const ReportObject* m = leido.design().find(memo->name());
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(n(*m, "Top"), top, 1e-6);
    // Makes sure the comparison above was not between two zeros.
    EXPECT_GT(top, 0);
    EXPECT_EQ(engine::storedFont(*m).family(), "Courier New");
    // A negative height gives the size in pixels, so the -16 stored is read as 16.
    EXPECT_EQ(engine::storedFont(*m).pixelSize(), 16);
}

TEST_F(Designer, PicturesLinesFramesFillsAndBandsComeAndGo)
{
    d->seleccionar(memo);
    // Four side bits added together, 1 + 2 + 4 + 8, for a frame all round.
    editarPropiedad("Frame.Typ", "15");
    // 12632256 is 0xC0C0C0. Its three components are equal, so the order in which they are packed
    // does not matter to the colour checked below.
    editarPropiedad("Color", "12632256");
    // The value is accepted in whatever case it is typed and stored in its usual spelling.
    editarPropiedad("HAlign", "hacenter");
    EXPECT_EQ(memo->text("HAlign"), "haCenter");
    // For a property with fixed values the message also lists the ones it takes.
    answers.answer(QString::fromUtf8("\"medio\" no es un valor válido para HAlign (haLeft, "
                                     "haCenter, haRight, haBlock)."),
                   platform::IDOK, 1);
    editarPropiedad("HAlign", "medio");
    EXPECT_EQ(memo->text("HAlign"), "haCenter");

    d->ActLinea->trigger();
    EXPECT_EQ(d->seleccion()->className(), "TfrxLineView");
    // Adding the line moved the selection to it. The band is selected again so that the picture is
    // placed in the band.
    d->seleccionar(memo->parent());
    d->ActImagen->trigger();
    EXPECT_EQ(d->seleccion()->className(), "TfrxPictureView");
    EXPECT_EQ(d->seleccion()->parent(), memo->parent());

    const engine::PreparedReport pages = rpt.report.prepare();
    bool caja = false, linea = false;
    for (const auto& p : pages.pages.at(0).items) {
        // Frame and fill must be found on the same box; two separate boxes with one property each
        // would not do.
        if (p.kind == engine::PagePrimitive::Kind::Box && p.frameSides == 15 &&
            p.color == QColor(0xc0, 0xc0, 0xc0))
            caja = true;
        linea = linea || p.kind == engine::PagePrimitive::Kind::Line;
    }
    EXPECT_TRUE(caja) << "the memo is framed on four sides and filled with silver";
    EXPECT_TRUE(linea);

    // A band goes with the Delete key, and comes back with undo.
    ReportObject* pie = rpt.report.design().find("PageFooter1");
    d->seleccionar(pie);
    d->Lienzo->setFocus();
    QTest::keyClick(d->Lienzo, Qt::Key_Delete);
    EXPECT_EQ(rpt.report.design().find("PageFooter1"), nullptr);
    d->ActDeshacer->trigger();
    // As with a memo, the band that comes back is the same object as before.
    EXPECT_EQ(rpt.report.design().find("PageFooter1"), pie);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

TEST_F(Designer, AReportQueryIsAddedFromThePaletteAndWrittenInThePanel)
{
    d->ActConsulta->trigger();
    ReportObject* q = d->seleccion();
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->className(), "TTlFrxDataSet");
    // A query is not part of a printed page: it sits under a data page, which is added along with
    // it.
    EXPECT_EQ(q->parent()->className(), "TfrxDataPage");
    editarPropiedad("SQL.Text", "SELECT NOM_GRAE FROM BE_NIVES");
    EXPECT_EQ(q->text("SQL.Text"), "SELECT NOM_GRAE FROM BE_NIVES");
    // Lets pending events run before the field list is read, so that a refresh waiting in the
    // queue has taken place.
    QApplication::processEvents();
    QStringList nodos;
    for (int i = 0; i < d->LstCampos->topLevelItemCount(); ++i)
        nodos << d->LstCampos->topLevelItem(i)->text(0);
    // The list shows the query under its UserName, while find looks it up by its object name.
    EXPECT_TRUE(nodos.contains(q->text("UserName"))) << nodos.join('|').toStdString();
    // Stored with the design, and read back.
    engine::Report leido;
    leido.loadDesign(rpt.report.saveDesign());
    const ReportObject* l = leido.design().find(q->name());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text("SQL.Text"), "SELECT NOM_GRAE FROM BE_NIVES");
    // Undo takes the query and its data page out again.
    while (d->Pila->canUndo())
        d->ActDeshacer->trigger();
    EXPECT_EQ(rpt.report.saveDesign(), original);
}

TEST_F(Designer, CancellingAsksAndPutsTheOriginalDesignBack)
{
    d->seleccionar(memo);
    // A change is made first, so that there is something to discard when cancelling.
    d->eliminarSeleccion();
    const QString pregunta = QString::fromUtf8("Desea descartar los cambios realizados al diseño?");
    // The same question is answered twice, each rule once and in this order: the first cancel gets
    // "no" and the second "yes".
    answers.answer(pregunta, platform::IDNO, 1);
    answers.answer(pregunta, platform::IDYES, 1);
    d->ActCancelar->trigger();
    EXPECT_TRUE(d->isVisible()) << "\"no\" keeps the designer open";
    d->ActCancelar->trigger();
    EXPECT_FALSE(d->isVisible());
    // The edits were made on the caller's own report, so closing the window is not enough:
    // cancelling has to put the earlier design back into it.
    EXPECT_EQ(rpt.report.saveDesign(), original);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
}

} // namespace
} // namespace orv::reports::designer
