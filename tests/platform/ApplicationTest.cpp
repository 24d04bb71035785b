/*
 * Exercises the application singleton's error, hint, modal and terminate hooks, the scripted
 * answering of message boxes and dialogs, the wait cursor, and the opening of documents on the
 * desktop. The Application tests share one instance, so whatever a test installs there outlives
 * its body unless it is cleared. A MessageAnswerer takes effect when it is constructed and hands
 * back to the previous one when its scope ends; while it lives, MessageService calls return at
 * once with a scripted or default answer and are recorded. The Shell tests use recorder objects in
 * the same scoped way, so that a request to the desktop can be inspected.
 */
#include "platform/Application.h"
#include "platform/CursorGuard.h"
#include "platform/Exceptions.h"
#include "platform/MessageService.h"
#include "platform/Shell.h"
#include "support/ui/DesktopRecorder.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orv::platform;
using orv::testsupport::MessageAnswerer;
using Kind = orv::platform::MessageRequest::Kind;

namespace {

// Each test starts with no handlers and a known title, and leaves the application so.
class ApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.setTitle("Niveles Educativos");
        app.setErrorHandler({});
        app.setHintHandler({});
    }
    void TearDown() override
    {
        // Handlers installed by the tests capture locals of the test body by reference. Those
        // locals are gone by now, so the handlers must not stay in the singleton.
        app.setErrorHandler({});
        app.setHintHandler({});
        // Catches a begin without its matching end, which would otherwise upset the levels
        // expected by later tests.
        EXPECT_EQ(app.modalLevel(), 0);
    }
    Application& app = Application::instance();
};

struct Thrown
{
    // Also becomes the suffix of the generated test name, so it must be unique in the table and
    // hold only letters, digits and underscores.
    const char* name;
    std::function<void()> thrower;
    // When false, the class and message of the row are not compared, because no handler call
    // supplies them.
    bool reachesHandler;
    const char* className; // of the exception the handler sees; "" for a null pointer
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Thrown.
// Without it a failing row would be printed as raw bytes.
void PrintTo(const Thrown& t, std::ostream* os)
{
    *os << t.name;
}

class GuardRouting : public ApplicationTest, public ::testing::WithParamInterface<Thrown>
{};

TEST_P(GuardRouting, SendsEscapingExceptionsToTheErrorHandler)
{
    MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    int calls = 0;
    // Starts as a value no row expects. With "" a handler that was never called would look the
    // same as one called with a null pointer.
    std::string seenClass = "?";
    std::string seenMessage;
    app.setErrorHandler([&](const std::exception* e) {
        ++calls;
        // The cast gives null both for a null pointer and for a standard exception outside the orv
        // hierarchy; the else branch tells the two apart.
        if (const auto* oe = dynamic_cast<const orv::Exception*>(e)) {
            seenClass = oe->className();
            seenMessage = oe->message().toStdString();
        } else {
            seenClass = e ? "std" : "";
            seenMessage = e ? e->what() : "";
        }
    });
    // The result is false for every row, including the aborts that the handler never hears of: the
    // return value says whether the action completed, not whether an error was reported.
    EXPECT_FALSE(app.guard(GetParam().thrower));
    EXPECT_EQ(calls, GetParam().reachesHandler ? 1 : 0);
    if (GetParam().reachesHandler) {
        EXPECT_EQ(seenClass, GetParam().className);
        EXPECT_EQ(seenMessage, GetParam().message);
    }
    EXPECT_TRUE(answers.shown().isEmpty()); // the handler decides what to show
}

// The last row throws an int, which has no std::exception to point to: the handler gets null,
// seenClass becomes "" and seenMessage "". The two EAbort rows expect no call at all, with or
// without a text.
INSTANTIATE_TEST_SUITE_P(
    Table, GuardRouting,
    ::testing::Values(
        Thrown{"EAbort", [] { orv::Abort(); }, false, "", ""},
        Thrown{"EAbortWithText", [] { throw orv::EAbort("callado"); }, false, "", ""},
        Thrown{"EDatabaseError",
               [] { throw orv::EDatabaseError("El Nivel de Escolaridad tiene Grados Asociados"); },
               true, "EDatabaseError", "El Nivel de Escolaridad tiene Grados Asociados"},
        Thrown{"EConvertError", [] { throw orv::EConvertError("'x' no es una fecha válida"); },
               true, "EConvertError", "'x' no es una fecha válida"},
        Thrown{"StdException", [] { throw std::runtime_error("falla"); }, true, "std", "falla"},
        Thrown{"NotAnException", [] { throw 42; }, true, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ApplicationTest, GuardWithoutHandlerShowsTheMessageInABox)
{
    MessageAnswerer answers;
    answers.answer("No hay conexión", IDOK);
    EXPECT_TRUE(app.guard([] {}));
    EXPECT_FALSE(app.guard([] { throw orv::EDatabaseError("No hay conexión"); }));
    EXPECT_FALSE(app.guard([] { orv::Abort(); })); // still silent
    // Three guarded calls give one box: the first succeeds and the abort shows nothing. This is an
    // ASSERT because the next lines index the list.
    ASSERT_EQ(answers.shown().size(), 1);
    EXPECT_EQ(answers.shown()[0].kind, Kind::MessageBox);
    EXPECT_EQ(answers.shown()[0].caption, "Niveles Educativos");
    // The flags hold buttons and icon together; the mask keeps just the icon bits for the
    // comparison.
    EXPECT_EQ(answers.shown()[0].flags & MB_ICONMASK, MB_ICONERROR);

    // A thrown int carries no text, so the box falls back to this fixed message.
    answers.answer("Error desconocido", IDOK);
    EXPECT_FALSE(app.guard([] { throw 1; }));
    EXPECT_EQ(answers.shownTexts().last(), "Error desconocido");
    EXPECT_TRUE(answers.unexpected().isEmpty());
}

TEST_F(ApplicationTest, HandlersChainAndAFailingHandlerFallsBackToABox)
{
    MessageAnswerer answers;
    answers.answer("el manejador falló", IDOK);
    QStringList log;
    app.setErrorHandler([&](const std::exception* e) { log << QString("host:") + e->what(); });
    // A component remembers the handler it finds, installs its own and calls the old one.
    const Application::ErrorHandler previous = app.errorHandler();
    // The old handler is copied before the new one replaces it. Asking errorHandler() from inside
    // this lambda would return the lambda itself and recurse without end.
    app.setErrorHandler([&, previous](const std::exception* e) {
        log << QString("form:") + e->what();
        previous(e);
    });
    app.guard([] { throw orv::Exception("x"); });
    EXPECT_EQ(log, QStringList({"form:x", "host:x"}));

    app.setErrorHandler(
        [](const std::exception*) { throw std::runtime_error("el manejador falló"); });
    // The box shows the text of the handler's own exception, not the "y" that started it, and
    // guard still lets nothing escape.
    app.guard([] { throw orv::Exception("y"); });
    EXPECT_EQ(answers.shownTexts(), QStringList({"el manejador falló"}));

    QStringList hints;
    app.showHint("sin manejador"); // nothing happens
    app.setHintHandler([&](const QString& h) { hints << h; });
    app.showHint("Agregar registro");
    EXPECT_EQ(hints, QStringList({"Agregar registro"}));
}

TEST_F(ApplicationTest, EveryBoxAndDialogIsBracketedByModalNotifications)
{
    MessageAnswerer answers;
    QStringList events;
    // Both callbacks read the level after it has changed: begin sees 1 for the first box, and end
    // sees 0 once it is gone.
    const int id = app.subscribeModal([&] { events << QString("begin%1").arg(app.modalLevel()); },
                                      [&] { events << QString("end%1").arg(app.modalLevel()); });
    answers.answer("¿Desea continuar?", IDYES);
    answers.answerDialog("DlgPrueba", [&](QDialog& d) {
        events << QString("dialog%1").arg(app.modalLevel());
        // A box from inside the dialog nests.
        MessageService::messageBox("¿Desea continuar?", {}, MB_YESNO);
        d.accept();
        return d.result();
    });

    EXPECT_EQ(MessageService::messageBox("¿Desea continuar?", {}, MB_YESNO), IDYES);
    QDialog dialog;
    dialog.setObjectName("DlgPrueba");
    EXPECT_EQ(MessageService::execModal(dialog), QDialog::Accepted);
    // The first box gives begin1, end0. The dialog gives begin1 and dialog1; its inner box raises
    // the level to 2 and returns it to 1 (begin2, end1); closing the dialog gives end0.
    EXPECT_EQ(events,
              QStringList({"begin1", "end0", "begin1", "dialog1", "begin2", "end1", "end0"}));

    // An answer that throws still ends the modal state.
    answers.answerDialog("DlgFalla", [](QDialog&) -> int { throw orv::EAbort(); });
    QDialog failing;
    failing.setObjectName("DlgFalla");
    // The exception passes through execModal to the caller, so the level has to be lowered during
    // unwinding.
    EXPECT_THROW(MessageService::execModal(failing), orv::EAbort);
    EXPECT_EQ(app.modalLevel(), 0);

    // The callbacks write to the local events list, so they must be removed before the test
    // returns.
    app.unsubscribeModal(id);
    events.clear();
    MessageService::showMessage("Listo");
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(ApplicationTest, TerminateRequestIsSignalledToTheHost)
{
    int signalled = 0;
    // A direct connection runs the lambda inside terminate(), so the count can be checked without
    // running an event loop.
    QObject::connect(
        &app, &Application::terminateRequested, &app, [&] { ++signalled; }, Qt::DirectConnection);
    app.terminate();
    EXPECT_TRUE(app.terminated());
    EXPECT_EQ(signalled, 1);
}

class AnswererTest : public ApplicationTest
{};

TEST_F(AnswererTest, AnswersByTextPatternAndDialogName)
{
    MessageAnswerer answers;
    // The limit of 1 uses up the first rule, and later boxes with the same text fall to the
    // second, which has no limit: three calls give NO, YES, YES.
    answers.answer("¿Borrar?", IDNO, 1).answer("¿Borrar?", IDYES); // first NO, then YES
    answers.answerMatching(QRegularExpression("^Se actualizaron \\d+ registros$"), IDOK);
    // Dialogs are matched by object name, not by title. The callback works on the live dialog,
    // which must have a QLineEdit child named EdtValor.
    answers.answerDialog("FrmQbe", [](QDialog& d) {
        d.findChild<QLineEdit*>("EdtValor")->setText("PRIMARIA");
        d.accept();
        return int(QDialog::Accepted);
    });

    EXPECT_EQ(MessageService::messageBox("¿Borrar?", {}, MB_YESNO), IDNO);
    EXPECT_EQ(MessageService::messageBox("¿Borrar?", {}, MB_YESNO), IDYES);
    EXPECT_EQ(MessageService::messageBox("¿Borrar?", {}, MB_YESNO), IDYES);
    // The rule is written with IDOK, but messageDlg returns its own result codes, so the answer
    // comes back as mrOk.
    EXPECT_EQ(
        MessageService::messageDlg("Se actualizaron 12 registros", MsgDlgType::Information, mbOK),
        mrOk);

    QDialog qbe;
    qbe.setObjectName("FrmQbe");
    qbe.setWindowTitle("Consulta");
    auto* edit = new QLineEdit(&qbe);
    edit->setObjectName("EdtValor");
    EXPECT_EQ(MessageService::execModal(qbe), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "PRIMARIA");
    EXPECT_EQ(qbe.result(), QDialog::Accepted);

    EXPECT_EQ(answers.count("¿Borrar?"), 3);
    // Three "¿Borrar?" boxes, one messageDlg and one dialog, recorded in the order shown; the
    // indexes below rely on that order.
    ASSERT_EQ(answers.shown().size(), 5);
    // messageDlg takes its caption from the dialog type, not from the application title.
    EXPECT_EQ(answers.shown()[3].caption, "Información");
    EXPECT_EQ(answers.shown()[4].kind, Kind::Dialog);
    // A dialog has no message text, so its window title is recorded in that place.
    EXPECT_EQ(answers.shown()[4].text, "Consulta");
    EXPECT_TRUE(answers.unexpected().isEmpty());
    EXPECT_TRUE(answers.unusedRules().isEmpty());
}

TEST_F(AnswererTest, UnscriptedBoxesAreRecordedAndGetTheSafeAnswer)
{
    MessageAnswerer answers;
    QStringList reported;
    answers.setFailureReporter([&](const QString& what) { reported << what; });
    // Never matched in this test, so that unusedRules() has something to report at the end.
    answers.answer("Otra cosa", IDYES, 2);

    struct Case
    {
        int flags;
        int expected;
    };
    // The expected default is Cancel where the box has it, else No or Abort, and OK when that is
    // the sole button. The icon flag is added to each case to show that it does not disturb the
    // reading of the buttons.
    for (const Case c : {Case{MB_OK, IDOK},
                         {MB_OKCANCEL, IDCANCEL},
                         {MB_YESNO, IDNO},
                         {MB_YESNOCANCEL, IDCANCEL},
                         {MB_RETRYCANCEL, IDCANCEL},
                         {MB_ABORTRETRYIGNORE, IDABORT}})
        EXPECT_EQ(MessageService::messageBox("¿Seguro?", "T", c.flags | MB_ICONQUESTION),
                  c.expected)
            << c.flags;
    EXPECT_EQ(MessageService::messageDlg("¿Guardar?", MsgDlgType::Confirmation, mbYesNoCancel),
              mrCancel);
    EXPECT_EQ(MessageService::messageDlg("¿Guardar?", MsgDlgType::Confirmation, mbYesNo), mrNo);
    QDialog dialog;
    dialog.setObjectName("DlgSinGuion");
    EXPECT_EQ(MessageService::execModal(dialog), QDialog::Rejected);

    // Six message boxes, two messageDlg calls and one dialog make 9.
    EXPECT_EQ(answers.unexpected().size(), 9);
    // The reporter gets each unexpected entry once, with the same text and in the same order.
    EXPECT_EQ(reported, answers.unexpected());
    EXPECT_TRUE(answers.unexpected().last().contains("DlgSinGuion"));
    EXPECT_EQ(answers.unusedRules(), QStringList({"text \"Otra cosa\""}));
    EXPECT_FALSE(answers.shown()[0].scripted);

    // A rule added after boxes were shown applies from then on; the next box counts as scripted
    // and the total stays at 9.
    answers.answerAnyBox(IDYES);
    EXPECT_EQ(MessageService::messageBox("Cualquiera", {}, MB_YESNO), IDYES);
    EXPECT_EQ(answers.unexpected().size(), 9);
}

TEST_F(AnswererTest, NestedAnswerersRestoreTheOuterOne)
{
    MessageAnswerer outer;
    outer.answerAnyBox(IDYES);
    {
        // Lives just for this block: its end makes the outer answerer current again, and the box
        // shown here does not appear in the outer one's list.
        MessageAnswerer inner;
        inner.answerAnyBox(IDNO);
        EXPECT_EQ(MessageService::messageBox("x", {}, MB_YESNO), IDNO);
    }
    EXPECT_EQ(MessageService::messageBox("x", {}, MB_YESNO), IDYES);
    EXPECT_EQ(outer.shown().size(), 1);
}

// Without an answerer the real box is shown; a timer clicks it as a user would.
TEST_F(ApplicationTest, RealBoxesHaveSpanishButtonsAndMapTheClick)
{
    // An answerer left active would reply before a real box exists, and nothing below would be
    // tested.
    ASSERT_FALSE(MessageService::answerer());
    struct Case
    {
        int flags;
        const char* click;
        int expected;
    };
    for (const Case c : {Case{MB_YESNO | MB_ICONQUESTION, "&No", IDNO},
                         {MB_YESNOCANCEL, "&Sí", IDYES},
                         {MB_OKCANCEL | MB_ICONWARNING, "Cancelar", IDCANCEL},
                         {MB_OK, "Aceptar", IDOK}}) {
        QString caption;
        QStringList buttons;
        // Must be queued before messageBox is called, since that call blocks until the box closes;
        // the timer fires inside the box's own event loop. Capturing locals by reference works
        // because the call returns before they go out of scope.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            caption = box->windowTitle();
            // Stays null when no button has the wanted text. The box is then rejected so that
            // messageBox returns and the test does not hang.
            QAbstractButton* target = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                // Button texts are compared with their "&" shortcut mark, so "&No" and "No"
                // differ.
                if (b->text() == QString::fromUtf8(c.click))
                    target = b;
            }
            if (target)
                target->click();
            else
                box->reject();
        });
        EXPECT_EQ(MessageService::messageBox("¿Continuar?", {}, c.flags), c.expected)
            << buttons.join(',').toStdString();
        // The empty caption passed above is replaced by the application title set in SetUp.
        EXPECT_EQ(caption, "Niveles Educativos");
    }
}

TEST(CursorGuard, RestoresTheCursorOnEveryPath)
{
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    try {
        CursorGuard busy;
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        {
            CursorGuard nested;
            // Qt keeps override cursors on a stack, so releasing early removes just the nested
            // entry.
            nested.release();
            EXPECT_NE(QGuiApplication::overrideCursor(), nullptr); // the outer guard holds
        }
        // Leaves by exception so that unwinding, not an explicit release, has to restore the
        // cursor.
        throw orv::EDatabaseError("falla");
    } catch (const orv::EDatabaseError&) {
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(Shell, RefusesWhatCannotBeOpened)
{
    QString error;
    // A path of blanks counts as empty, yet still gives an error text.
    EXPECT_FALSE(openDocument("  ", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(openDocument("/no/existe/carta.doc", &error));
    EXPECT_TRUE(error.contains("/no/existe/carta.doc")) << error.toStdString();
    // One folder deep but two steps up, so the path climbs above the folder it starts in and is
    // refused for that reason.
    EXPECT_FALSE(openDocument(R"(c:\Orvane\..\..\etc\passwd)", &error));
    EXPECT_TRUE(error.contains("fuera de la carpeta")) << error.toStdString();
}

// A path read from the database may be anything another user wrote there: only an existing,
// plain local file goes to the desktop; addresses, programs, desktop entries (also behind a
// link), folders and missing files are refused with the path in the message.
TEST(Shell, OpensOnlyExistingPlainLocalFiles)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, bool executable) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        // An ASSERT macro cannot be used here: it returns void, and this lambda returns a QString.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("contenido");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    };
    const QString acta = write("acta de grado.pdf", false);
    // The execute permission alone marks this as a program; its name ends in .pdf like the
    // document's.
    const QString programa = write("programa.pdf", true);
    // Not executable, so its refusal has to come from its being a .desktop file.
    const QString lanzador = write("lanzador.desktop", false);
    // Both links have harmless .pdf names, so they are refused only if the check follows them to
    // their target.
    const QString enlaceAlPrograma = dir.filePath("enlace.pdf");
    const QString enlaceAlLanzador = dir.filePath("otro enlace.pdf");
    ASSERT_TRUE(QFile::link(programa, enlaceAlPrograma));
    ASSERT_TRUE(QFile::link(lanzador, enlaceAlLanzador));
    QDir(dir.path()).mkdir("carpeta");

    struct Case
    {
        const char* name;
        QString path;
        bool opens;
    };
    // "AFileAddress" names the same existing document as the first row and is still refused,
    // because a path is expected and not an address. Blanks around a path are dropped, while a
    // path of blanks alone is refused.
    const Case cases[] = {
        {"APlainFile", acta, true},
        {"APlainFileWithBlanksAround", "  " + acta + " ", true},
        {"ANetworkAddress", "smb://servidor/recurso/acta.pdf", false},
        {"ADesktopEntryOnAShare", "smb://servidor/recurso/x.desktop", false},
        {"AWebAddress", "https://example.org/acta.pdf", false},
        {"AFileAddress", "file://" + acta, false},
        {"AWindowsShare", R"(\\servidor\recurso\acta.pdf)", false},
        {"AMissingFile", dir.filePath("no existe.pdf"), false},
        {"AFolder", dir.filePath("carpeta"), false},
        {"AnExecutable", programa, false},
        {"ADesktopEntry", lanzador, false},
        {"ALinkToAnExecutable", enlaceAlPrograma, false},
        {"ALinkToADesktopEntry", enlaceAlLanzador, false},
        {"OutOfTheInstallation", R"(c:\Orvane\..\..\etc\passwd)", false},
        {"Nothing", "   ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so that a document opened by an earlier one cannot be
        // counted here.
        orv::testsupport::DesktopRecorder desktop;
        QString error;
        EXPECT_EQ(openLocalFile(c.path, &error), c.opens) << error.toStdString();
        if (c.opens) {
            // Both rows that open lead to acta, so the recorded address must be that of the
            // trimmed path.
            EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(acta)});
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty());
            // The message quotes the trimmed path, and the wording is the same for each reason of
            // refusal.
            EXPECT_EQ(error, notALocalFileText(c.path.trimmed()));
            EXPECT_TRUE(error.startsWith("Solo se pueden abrir archivos locales existentes: "));
        }
    }
}

// A workstation whose desktop has no program for a file's type, or an address's scheme, is
// said so (with the file's place) instead of the opener starting and doing nothing; with a
// program, the document goes to the desktop.
TEST(Shell, SaysSoWhenTheDesktopHasNoProgramForTheDocument)
{
    QTemporaryDir dir;
    const QString libro = dir.filePath("niveles.xlsx");
    // Has no extension, so the message cannot name a file type and says "este archivo" instead.
    const QString nota = dir.filePath("nota");
    for (const QString& f : {libro, nota}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK");
    }
    // Each row takes a different wording: a file with an extension, one without, a web page, and
    // another scheme. The smb address is acceptable to openDocument, though openLocalFile refuses
    // such addresses.
    const struct
    {
        QString target;
        QString refusal;
    } casos[] = {
        {libro, "No hay ningún programa instalado para abrir los archivos .xlsx. El archivo está "
                "en " +
                    libro},
        {nota,
         "No hay ningún programa instalado para abrir este archivo. El archivo está en " + nota},
        {"https://orvane.example/ayuda", "No hay ningún navegador instalado para abrir la página."},
        {"smb://servidor/orvane/Ayudas/QBeNives.rtf",
         "No hay ningún programa instalado para abrir las direcciones smb:."},
    };
    {
        // Makes the desktop appear to have no programs until the block ends; the second loop needs
        // it gone.
        orv::testsupport::DesktopPrograms bare(false);
        for (const auto& c : casos) {
            QString error;
            EXPECT_FALSE(openDocument(c.target, &error)) << c.target.toStdString();
            EXPECT_EQ(error, c.refusal);
        }
    }
    orv::testsupport::DesktopRecorder desktop;
    for (const auto& c : casos) {
        QString error;
        EXPECT_TRUE(openDocument(c.target, &error)) << error.toStdString();
    }
    // The same four targets now go through, which shows that the refusals above came from the lack
    // of a program and not from the targets.
    EXPECT_EQ(desktop.opened.size(), 4);
}

} // namespace
