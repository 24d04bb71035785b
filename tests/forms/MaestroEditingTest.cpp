/*
 * Starts the master form on the demo database, drives it through its widgets, actions and event
 * hooks, and checks focus, grid and panel switching, key handling, record counts, error boxes,
 * modal disabling and closing. iniciar() creates and starts the form; conNiveles() also loads the
 * levels of company 2. The session's user has to be set before the form starts, and the replies to
 * expected boxes queued in answers before the action that opens them. The database is shared by
 * the whole suite, so several tests cancel their edits instead of sending them.
 */
#include "MaestroFixture.h"

#include "appserver/SqlBackend.h"
#include "controls/TOrvaneDBgrid.h"
#include "dialogs/TDlgVexaflags.h"
#include "platform/Application.h"
#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/MessageService.h"
#include "support/ui/ReasonAnswers.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <new>

using namespace orv;
using namespace orv::forms;
using namespace orv::forms::testing;
using controls::NavigateBtn;

namespace {

TEST_F(MaestroTest, TabMovesBetweenControlsOfTheRecordPanel)
{
    // Built by hand instead of through iniciar(), so that both editors are already in the record
    // panel when startUp() runs.
    pantalla = std::make_unique<PantallaPrueba>();
    PantallaPrueba& f = *pantalla;
    auto* lay = f.ScBFrm->widget()->layout();
    auto* nota = new QTextEdit(f.ScBFrm->widget());
    auto* nombre = new QLineEdit(f.ScBFrm->widget());
    lay->addWidget(nota);
    lay->addWidget(nombre);
    f.startUp();
    f.show();
    // Keyboard focus needs an active window; the wait below lets it settle before the first key is
    // sent.
    QApplication::setActiveWindow(&f);
    nota->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return nota->hasFocus(); }));
    // A multi-line box would take the Tab as text; the form moves on instead.
    QTest::keyClick(nota, Qt::Key_Tab);
    EXPECT_TRUE(nombre->hasFocus());
    // A Tab taken as text would leave a tab character here, so the focus check alone would not be
    // enough.
    EXPECT_TRUE(nota->toPlainText().isEmpty());
    QTest::keyClick(nombre, Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_TRUE(nota->hasFocus());
    f.hide();
}

// The record panel shows when the form opens; "Forma / Tabla" and a double click on the grid
// swap it with the grid, "Tabla" only toggles the panel.
TEST_F(MaestroTest, FormTableSwitchShowsTheGridOrTheRecordPanel)
{
    pantalla = std::make_unique<PantallaPrueba>();
    PantallaPrueba& f = *pantalla;
    f.startUp();
    f.show();
    auto* cuerpo = f.LayCuerpo;
    EXPECT_EQ(cuerpo->currentWidget(), f.ScBFrm);
    // Read while the record panel shows. The grid's policy must differ from this while the grid is
    // in front and return to it with the panel.
    const Qt::FocusPolicy antes = f.DBGFrm->focusPolicy();

    f.SpeedButton1->click();
    EXPECT_EQ(cuerpo->currentWidget(), f.DBGFrm);
    EXPECT_NE(f.DBGFrm->focusPolicy(), antes);
    // Calls the double-click hook directly with the grid as sender, so no cell position or mouse
    // event is involved.
    f.DBGFrm->onDblClick()(*f.DBGFrm);
    EXPECT_EQ(cuerpo->currentWidget(), f.ScBFrm);
    EXPECT_EQ(f.DBGFrm->focusPolicy(), antes);

    f.Tabla1->trigger();
    EXPECT_EQ(cuerpo->currentWidget(), f.DBGFrm);
    f.Tabla1->trigger();
    EXPECT_EQ(cuerpo->currentWidget(), f.ScBFrm);
}

// Checks the capitals twice: by typing into the cell's real editor, and by calling the key handler
// directly to see which keys it takes. The field's tag is the switch, 1 at first and 0 at the end,
// so the same key gives both results.
TEST_F(MaestroTest, GridTypesCapitalsInFieldsTaggedForIt)
{
    PantallaPrueba& f = iniciar();
    elegirEmpresa("2");
    f.DBQbe1->Qquery(QString());
    // Cell (0, 0) is edited below, so at least one row is needed.
    ASSERT_FALSE(f.niveles->isEmpty());
    f.niveles->fieldByName("NOM_GRAE")->setTag(1);
    f.DBGFrm->columns().add("NOM_GRAE");
    f.LayCuerpo->setCurrentWidget(f.DBGFrm);
    f.show();
    QApplication::setActiveWindow(&f);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    f.DBGFrm->setFocus();
    const QModelIndex celda = f.DBGFrm->model()->index(0, 0);
    f.DBGFrm->setCurrentIndex(celda);
    // The cell may already have opened its editor on becoming current; edit() is called just when
    // it has not.
    if (!qobject_cast<QLineEdit*>(QApplication::focusWidget()))
        f.DBGFrm->edit(celda);
    // The current cell shows its editor, which takes the keys.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));

    // Typed letters a-z reach the cell as capitals; digits and accented letters pass unchanged.
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // Typing replaces the old name, so the whole text can be compared: "gr1" gives "GR1", with the
    // digit unchanged.
    editor->selectAll();
    QTest::keyClicks(editor, "gr1");
    EXPECT_EQ(editor->text(), QStringLiteral("GR1"));
    auto handler = f.DBGFrm->onKeyPress();
    ASSERT_TRUE(handler);
    // The events are made by hand so that the handler's return value can be read: true means it
    // dealt with the key itself, false that the key goes on as typed.
    QKeyEvent minuscula(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent acento(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("á"));
    EXPECT_TRUE(handler(*f.DBGFrm, minuscula));
    EXPECT_FALSE(handler(*f.DBGFrm, acento));

    // Another field keeps what is typed.
    f.niveles->fieldByName("NOM_GRAE")->setTag(0);
    EXPECT_FALSE(handler(*f.DBGFrm, minuscula));
    // Drops the edit begun by typing, so "GR1" is not posted to the database the other tests use.
    f.niveles->cancel();
    f.hide();
}

// Checks the Down key first through the handler's return value and then as a real key press on the
// visible grid, where an accepted key on the last row could start a new record.
TEST_F(MaestroTest, NoInsertRightStopsTheGridAtTheLastRow)
{
    // The user must exist on the server and be the session's user before iniciar() runs, because
    // the form starts with that user's rights. A result of 0 means the command succeeded.
    ASSERT_EQ(
        appserver::commandUser(s_db->path(), "SININSE", "C", 1, "1,2", "SNSSSNNNN", "clave-demo"),
        0);
    session::session().gStCodUsua = "SININSE";
    PantallaPrueba& f = iniciar();
    elegirEmpresa("2");
    f.DBQbe1->Qquery(QString());
    const int filas = f.niveles->recordCount();
    // With a single row, first() would already be the last row and the "next row exists" case
    // could not be tried.
    ASSERT_GT(filas, 1);
    auto handler = f.DBGFrm->onKeyDown();
    QKeyEvent abajo(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);

    f.niveles->first();
    EXPECT_FALSE(handler(*f.DBGFrm, abajo)); // a next row exists: the key acts normally
    // The handler does not move the cursor itself; it just lets the key through, so the record
    // number is still 1.
    EXPECT_EQ(f.niveles->recNo(), 1);

    f.niveles->last();
    EXPECT_TRUE(handler(*f.DBGFrm, abajo)); // past the last row: the key is dropped
    EXPECT_EQ(f.niveles->recNo(), filas);
    // The grid must be the page in front to be visible and take the focus for the real key press.
    f.LayCuerpo->setCurrentWidget(f.DBGFrm);
    f.show();
    f.DBGFrm->setFocus();
    QTest::keyClick(f.DBGFrm, Qt::Key_Down);
    // Browse state and an unchanged count show that no blank row was begun; the empty list of
    // boxes shows that the key was dropped without a message.
    EXPECT_EQ(f.niveles->state(), data::DataSetState::Browse);
    EXPECT_EQ(f.niveles->recordCount(), filas);
    EXPECT_TRUE(answers.shown().isEmpty());
    f.hide();
}

// The record count in the status bar follows the rows shown, not only each opening: a posted
// row, a deleted one, and a query the server refused, which leaves no rows.
TEST_F(MaestroTest, TheRecordCountFollowsInsertsDeletesAndARefusedQuery)
{
    PantallaPrueba& f = conNiveles();
    f.niveles->setAutoApply(false); // the rows shown count, sent or not
    const int n = f.niveles->recordCount();
    EXPECT_EQ(f.Panel4->text(), QString::number(n));
    f.niveles->append();
    f.niveles->fieldByName("COD_EMPR")->setAsInteger(2);
    f.niveles->fieldByName("COD_NIVE")->setAsInteger(11);
    f.niveles->fieldByName("COD_GRAE")->setAsString("-1");
    f.niveles->fieldByName("NOM_GRAE")->setAsString("-1");
    f.niveles->fieldByName("ACT_USUA")->setAsString("ADMIN");
    f.niveles->fieldByName("ACT_HORA")->setAsDateTime(QDateTime::currentDateTime());
    f.niveles->fieldByName("ACT_ESTA")->setAsString("A");
    f.niveles->post();
    EXPECT_EQ(f.Panel4->text(), QString::number(n + 1));
    f.niveles->first();
    // The delete asks for confirmation and then for a reason. Both replies are queued beforehand,
    // for one use each, because deleteRecord() asks while it runs.
    answers.answer("Eliminar Registro ?", platform::IDOK, 1);
    testsupport::answerReason(answers, QStringLiteral("Prueba"), 1);
    f.niveles->deleteRecord();
    EXPECT_EQ(f.Panel4->text(), QString::number(n));
    // Cancelling undoes both pending changes: the added row goes and the deleted one returns, so
    // the count is n again.
    f.niveles->cancelUpdates();
    EXPECT_EQ(f.Panel4->text(), QString::number(n));
    // The column does not exist, so the server rejects the statement and the error reaches the
    // caller. The panel must then drop to 0 and not keep the count of the previous query.
    EXPECT_THROW(f.DBQbe1->Qquery(" and (NO_EXISTE = 1)"), Exception);
    EXPECT_EQ(f.Panel4->text(), QStringLiteral("0"));
}

// ListaBeforePost pairs a dataset with a callback. BeforePostMaestro runs the callback and stamps
// ACT_HORA for a dataset it finds there, and leaves one without an entry alone.
TEST_F(MaestroTest, BeforePostStampsTheServerTimeForListedDatasets)
{
    PantallaPrueba& f = iniciar();
    int llamadas = 0;
    f.ListaBeforePost.append({f.niveles, [&](data::Dataset&) { ++llamadas; }});
    // The stamp needs a record being edited to go into; cancel() discards it afterwards.
    f.niveles->append();
    f.BeforePostMaestro(*f.niveles);
    EXPECT_EQ(llamadas, 1);
    const QDateTime hora = f.niveles->fieldByName("ACT_HORA")->asDateTime();
    // Allows two minutes either way between the stamp and the local clock, so a slow run does not
    // fail.
    EXPECT_LE(qAbs(hora.secsTo(QDateTime::currentDateTime())), 120);
    f.niveles->cancel();

    f.grados->close();
    f.BeforePostMaestro(*f.grados); // no entry: nothing happens
    EXPECT_EQ(llamadas, 1);
}

TEST_F(MaestroTest, ErrorHandlerHandsTheCategoryToTheErrorLibrary)
{
    PantallaPrueba& f = iniciar();
    // Each error is held through its base class, so AppException has to find the category from the
    // object's real type. A plain Exception falls to "X" and a null pointer to "G".
    const std::pair<std::shared_ptr<std::exception>, const char*> casos[] = {
        {std::make_shared<EOutOfResources>("sin recursos"), "R"},
        {std::make_shared<EDatabaseError>("tabla bloqueada"), "D"},
        {std::make_shared<EConvertError>("'x' no es un entero"), "C"},
        {std::make_shared<Exception>("otra cosa"), "X"},
        {nullptr, "G"}};
    answers.answerAnyBox(platform::IDOK);
    for (const auto& [error, categoria] : casos) {
        SCOPED_TRACE(categoria);
        // Empties the record of shown boxes, so that the size check below counts this case's box
        // alone.
        answers.clear();
        f.AppException(error.get());
        ASSERT_EQ(answers.shown().size(), 1);
        EXPECT_TRUE(answers.shown().first().details.contains(
            QStringLiteral("Categoría: %1").arg(QLatin1String(categoria))))
            << answers.shown().first().details.toStdString();
        EXPECT_EQ(answers.shown().first().caption, f.windowTitle());
    }
    // Running out of memory is the exception to the rule: AppException throws it on to the caller
    // instead of showing a box.
    EOutOfMemory memoria("sin memoria");
    EXPECT_THROW(f.AppException(&memoria), EOutOfMemory);

    // An error escaping a user action reaches the library through the application's guard.
    answers.clear();
    // guard() catches what the action throws, passes it to the form's handler and returns false.
    EXPECT_FALSE(
        platform::Application::instance().guard([] { throw EConvertError("valor inválido"); }));
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_TRUE(answers.shown().first().text.startsWith(QStringLiteral("valor inválido")));

    // Once the form is gone the application has its previous handler again.
    pantalla.reset();
    EXPECT_FALSE(platform::Application::instance().errorHandler());
}

TEST_F(MaestroTest, ModalDialogsDisableTheFormsContents)
{
    session::session().gStCodUsua = "CONSULTA";
    PantallaPrueba& f = iniciar();
    ASSERT_FALSE(f.QNvgdrFrm->visibleButtons().contains(NavigateBtn::Insert));
    f.DBQbe1->setEnabled(false); // turned off by someone else: must stay off afterwards
    // The dialog is a child of the form, and in Qt disabling a widget disables its children too.
    // The form must therefore disable its contents and not itself, or the dialog would stop
    // responding.
    QDialog dialogo(&f);
    // Each flag starts with the value that fails its check, so the test cannot pass if the
    // answerer is not called.
    bool grilla = true, herramientas = true, dialogoActivo = false;
    // The answerer runs while the box counts as open, which is the moment to read the enabled
    // states. The previous one is kept and put back below, so the fixture's answers work again.
    const auto previo =
        platform::MessageService::setAnswerer([&](const platform::MessageRequest& r) {
            // Ends the inner box at once; without this test it would open another "Interior" box
            // from within itself, without end.
            if (r.text == QLatin1String("Interior"))
                return platform::IDOK;
            grilla = f.DBGFrm->isEnabled();
            herramientas = f.cmbEmpresa->isEnabled();
            dialogoActivo = dialogo.isEnabled();
            // A box inside the dialog: the contents stay disabled until the outer one ends.
            platform::MessageService::messageBox("Interior", "x");
            // If the end of the inner box enabled the grid too early, this would turn the flag
            // true and fail the check.
            grilla = grilla || f.DBGFrm->isEnabled();
            return platform::IDOK;
        });
    platform::MessageService::messageBox("Prueba", "x");
    platform::MessageService::setAnswerer(previo);
    EXPECT_FALSE(grilla);
    EXPECT_FALSE(herramientas);
    EXPECT_TRUE(dialogoActivo);
    EXPECT_TRUE(f.DBGFrm->isEnabled());
    EXPECT_TRUE(f.cmbEmpresa->isEnabled());
    EXPECT_FALSE(f.DBQbe1->isEnabled());
}

// Starts the form twice, without and with rows for its program, because the list of variables and
// the menu entry are settled at start-up.
TEST_F(MaestroTest, VexaflagsListFollowsTheProgram)
{
    {
        PantallaPrueba& f = iniciar();
        EXPECT_TRUE(TfrmFormaMaestro::variablesVexaflags().isEmpty());
        EXPECT_FALSE(f.MnuIGnVexaf->isEnabled());
    }
    pantalla.reset();
    auto backend = appserver::openBackend(s_db->path());
    auto c = backend->connect();
    // The spaces and small letters are deliberate: ' qbenives ' must match the program QBeNives
    // and ' var1 ' must be listed as VAR1. The OTRO row must be left out.
    c->exec("INSERT INTO GN_DVEXA (COD_PROG, COD_VARI) VALUES (' qbenives ', ' var1 ')", {});
    c->exec("INSERT INTO GN_DVEXA (COD_PROG, COD_VARI) VALUES ('OTRO', 'VAR2')", {});

    PantallaPrueba& f = iniciar();
    EXPECT_EQ(TfrmFormaMaestro::variablesVexaflags(), QStringList{"VAR1"});
    EXPECT_TRUE(f.MnuIGnVexaf->isEnabled());
    // The ad-hoc dataset is left clean for the next statement.
    EXPECT_FALSE(f.CdsTemporal->active());
    EXPECT_TRUE(f.CdsTemporal->commandText().trimmed().isEmpty());

    QStringList mostradas;
    // Reads the codes while the dialog exists and returns Accepted as its result.
    answers.answerDialog("DlgVexaflags", [&](QDialog& d) {
        mostradas = static_cast<dialogs::TDlgVexaflags&>(d).codigos();
        return int(QDialog::Accepted);
    });
    f.MnuIGnVexaf->trigger();
    EXPECT_EQ(mostradas, QStringList{"VAR1"});
}

TEST_F(MaestroTest, CloseAsksForTheColoursAndRecordsTheExit)
{
    QTemporaryDir raiz;
    // Sends the settings file to a temporary folder; the variable is removed below so that later
    // tests do not inherit it.
    qputenv("ORVANE_ROOT", raiz.path().toUtf8());
    const QString ini = raiz.path() + "/Version/textos.ini";
    PantallaPrueba& f = iniciar();
    f.show();

    TfrmFormaMaestro::coloresCambiados() = true;
    f.DBGFrm->EstablecerColores(false, 'A', QVariant(0x12AB34));
    answers.answer("Desea Guardar La Nueva Configuración de Colores de La Grilla", platform::mrYes,
                   1);
    f.close();
    EXPECT_EQ(answers.count("Desea Guardar La Nueva Configuración de Colores de La Grilla"), 1);
    platform::IniFile colores(ini);
    // The number is written as "$" and eight hexadecimal digits, so 0x12AB34 becomes $0012AB34.
    // Row B was not changed and is written by its colour name.
    EXPECT_EQ(colores.readString("GRILLA", "ColorFilaA"), QStringLiteral("$0012AB34"));
    EXPECT_EQ(colores.readString("GRILLA", "ColorFilaB"), QStringLiteral("clInfoBk"));
    // The flag is static and outlives the form, so it is cleared for the next test.
    TfrmFormaMaestro::coloresCambiados() = false;
    qunsetenv("ORVANE_ROOT");

    // The exit reached the server.
    auto backend = appserver::openBackend(s_db->path());
    auto c = backend->connect();
    const auto filas = c->queryAll(
        "SELECT COUNT(*) FROM orv_program_exit WHERE cod_usua = 'ADMIN' AND cod_prog = 'QBeNives'",
        {});
    // At least one and not exactly one: other tests closing the form may have recorded exits in
    // the same database.
    EXPECT_GE(filas.value(0, 0).toInt(), 1);
}

} // namespace
