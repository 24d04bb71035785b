// The error display library, loaded by its Windows name as the forms load it.

#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "suite/QOpError.h"
#include "support/host/TestHost.h"
#include "support/ui/MessageAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using orv::testsupport::MessageAnswerer;

// Loads the library for each test and resolves the entry point that the tests call through show.
// The fixture holds lib as well, so the library stays at hand for as long as the function pointer
// is used.
class ErrorLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Must come before load, which is given a bare file name and needs the folder to look in.
        orv::platform::LibraryLoader::addSearchFolder(orv::testsupport::TestHost::binDir());
        lib = orv::platform::LibraryLoader::load("QOpError.dll");
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        show = lib.resolveAs<PGnMostrarErrorFn>("PGnMostrarError");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls a null
        // pointer.
        ASSERT_NE(show, nullptr);
    }
    orv::platform::Library lib;
    PGnMostrarErrorFn show = nullptr;
};

// Each case raises one error and checks the box it produces: the text holds the plain message,
// while category, class and technical detail go to the details.
TEST_F(ErrorLibrary, ShowsTheMessageAndKeepsCategoryAndClassInTheDetails)
{
    struct Case
    {
        QString category;
        // Null means that no error was given. Case G covers it: the box shows a fixed text, and
        // the expected details have a category but no class.
        std::unique_ptr<std::exception> error;
        QString text;
        QString details;
    };
    // Category X uses std::runtime_error to show that exceptions from outside the suite are named
    // by class too. In the last case the second constructor argument is the technical text; it may
    // appear only in the details, under its own heading.
    Case cases[] = {
        {"D",
         std::make_unique<orv::EDatabaseError>("El Nivel de Escolaridad tiene Grados Asociados..."),
         "El Nivel de Escolaridad tiene Grados Asociados...",
         "Categoría: D (base de datos)\nClase: EDatabaseError"},
        {"C", std::make_unique<orv::EConvertError>("'x' no es un número entero válido"),
         "'x' no es un número entero válido", "Categoría: C (conversión)\nClase: EConvertError"},
        {"R", std::make_unique<orv::EOutOfResources>("Sin recursos"), "Sin recursos",
         "Categoría: R (recursos)\nClase: EOutOfResources"},
        {"X", std::make_unique<std::runtime_error>("falla"), "falla",
         "Categoría: X (otro)\nClase: std::runtime_error"},
        {"G", nullptr, "Error sin descripción.", "Categoría: G (ninguno)"},
        // The technical side of an error waits behind the details, never in the text.
        {"D",
         std::make_unique<orv::EDatabaseError>(
             "Ya existe un registro con la misma clave.",
             "duplicate key value violates unique constraint \"be_nives_pkey\""),
         "Ya existe un registro con la misma clave.",
         "Clase: EDatabaseError\n\nYa existe un registro con la misma clave.\n\nDetalle técnico:\n"
         "duplicate key value violates unique constraint \"be_nives_pkey\""},
    };
    for (Case& c : cases) {
        // A new answerer for each case, so shown() holds just the box of that case.
        MessageAnswerer answers;
        answers.answerAnyBox(orv::platform::IDOK);
        // The error is only lent to the library; the case's unique_ptr still owns it.
        show(0, "Niveles Educativos", c.category, c.error.get(), 0);
        ASSERT_EQ(answers.shown().size(), 1) << c.category.toStdString();
        const auto& box = answers.shown().first();
        EXPECT_EQ(box.text, c.text);
        // Compared with contains, because the details also carry other lines, such as the
        // program's name.
        EXPECT_TRUE(box.details.contains(c.details)) << box.details.toStdString();
        EXPECT_EQ(box.caption, "Niveles Educativos");
        // The flags also hold the buttons, so the mask leaves only the icon to compare.
        EXPECT_EQ(box.flags & orv::platform::MB_ICONMASK, orv::platform::MB_ICONERROR);
    }
}

// Shows three errors with ORVANE_ROOT pointing to a temporary folder, then checks the details of
// the first box and the log file that all three wrote.
TEST_F(ErrorLibrary, KeepsDetailsToCopyAndLogsEveryErrorWithoutPasswords)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    // The variable belongs to the whole process, so its value is kept and put back for the tests
    // that follow.
    const QByteArray previousRoot = qgetenv("ORVANE_ROOT");
    qputenv("ORVANE_ROOT", root.path().toUtf8());
    MessageAnswerer answers;
    answers.answerAnyBox(orv::platform::IDOK);
    // This message has a password inside a URL and a line break. The log must mask the first and
    // fold the second into " | ".
    const orv::EDatabaseError first(
        "No se pudo abrir postgresql://orv:s3cr3t@db:5432/orvane\nIntente de nuevo");
    show(0, "Niveles Educativos", "D", &first, 0);
    const std::runtime_error second("conexión rechazada: password=otra-clave host=db");
    show(0, "Niveles Educativos", "X", &second, 0);
    const orv::ETransportError third("No se puede conectar con el servidor de aplicaciones.",
                                     "Servidor de aplicaciones: 10.0.0.5:7201\nrefused", false);
    show(0, "Niveles Educativos", "X", &third, 0);
    // Restored before the assertions, since a fatal one would leave the test at once and skip this
    // line.
    qputenv("ORVANE_ROOT", previousRoot);

    ASSERT_EQ(answers.shown().size(), 3);
    const QString details = answers.shown().first().details;
    EXPECT_TRUE(details.contains("Programa: Niveles Educativos")) << details.toStdString();
    EXPECT_TRUE(details.contains("Categoría: D (base de datos)"));
    EXPECT_TRUE(details.contains("Clase: EDatabaseError"));
    EXPECT_TRUE(details.contains("postgresql://orv:****@db:5432/orvane"));

    QFile log(root.filePath("Logs/QOpError.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the error log was not written";
    // The piece after the last line break is empty and would otherwise count as a fourth line.
    const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << "one line per error, line breaks of the message folded";
    // Tabs separate the columns: program, category and class, with the message last.
    EXPECT_TRUE(lines[0].contains("\tNiveles Educativos\tD\tEDatabaseError\t"));
    EXPECT_TRUE(lines[0].endsWith("postgresql://orv:****@db:5432/orvane | Intente de nuevo"));
    EXPECT_TRUE(lines[1].contains("password=****"));
    // The log keeps the technical detail too, on the same line.
    EXPECT_TRUE(lines[2].endsWith("No se puede conectar con el servidor de aplicaciones. | "
                                  "Detalle técnico: Servidor de aplicaciones: 10.0.0.5:7201 | "
                                  "refused"))
        << lines[2].toStdString();
    // Both passwords are looked for in every line, whichever error they came from.
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains("s3cr3t"));
        EXPECT_FALSE(line.contains("otra-clave"));
    }
    // Neither the group nor other users may have read permission on the log.
    EXPECT_EQ(log.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST_F(ErrorLibrary, SecretsInTheMessageAreMaskedInTheDetails)
{
    // Pairs of a message and how it must read in the details. A masked value runs up to the next
    // space, so "pwd=x;user=y" becomes "pwd=****" and the full stop after "abc" goes too, while a
    // quoted value such as 'a b' is taken whole. A URL is changed only if it has a password after
    // the user.
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"postgresql://u:p@h/db", "postgresql://u:****@h/db"},
        {"postgresql://u@h/db", "postgresql://u@h/db"},
        {"http://h/x?a=b", "http://h/x?a=b"},
        {"PASSWORD = 'a b' resto", "PASSWORD = **** resto"},
        {"Contraseña: abc.", "Contraseña: ****"},
        {"pwd=x;user=y", "pwd=****"},
        {"El Nivel de Escolaridad tiene Grados Asociados...",
         "El Nivel de Escolaridad tiene Grados Asociados..."},
        // "clave" as a key, not a password: the words after it stay.
        {"Violación de clave: ya existe un registro con COD_EMPR = 1",
         "Violación de clave: ya existe un registro con COD_EMPR = 1"},
        {"Error de clave: valor repetido", "Error de clave: valor repetido"},
        {"usuario ADMIN clave: abc123", "usuario ADMIN clave: ****"},
        {"Clave=abc resto", "Clave=**** resto"},
    };
    for (const auto& c : cases) {
        MessageAnswerer answers;
        answers.answerAnyBox(orv::platform::IDOK);
        const std::runtime_error error(c.in);
        show(0, "Niveles Educativos", "X", &error, 0);
        ASSERT_EQ(answers.shown().size(), 1);
        // The message is expected as the last line of the details, which works because none of
        // these messages has a line break. fromUtf8 is needed for the accents in the literals.
        EXPECT_EQ(answers.shown().first().details.section('\n', -1), QString::fromUtf8(c.out))
            << c.in;
        EXPECT_EQ(answers.shown().first().text.section('\n', 0, 0), QString::fromUtf8(c.in))
            << "the box itself shows the message as it came";
    }
}

// Not a check: the real error box, with its details shown, saved for a person to look at.
TEST_F(ErrorLibrary, Screenshot)
{
    // The test runs only when this variable names a folder for the picture.
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR no definida";
    QDir().mkpath(dir);
    const QByteArray previousRoot = qgetenv("ORVANE_ROOT");
    QTemporaryDir root;
    qputenv("ORVANE_ROOT", root.path().toUtf8());
    // The timer is set before show, because show blocks until the box closes. The lambda then runs
    // inside the box's own event loop.
    QTimer::singleShot(200, [dir] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // The button is found by its role, as its text depends on the language.
        for (QAbstractButton* b : box->buttons())
            if (box->buttonRole(b) == QMessageBox::ActionRole)
                b->click(); // "Show Details..."
        // Lets the box grow to fit the details before the picture is taken.
        QApplication::processEvents();
        box->grab().save(QDir(dir).filePath("error-detalles.png"));
        // Ends the modal loop, so that show returns and the test can finish.
        box->done(QMessageBox::Ok);
    });
    const orv::EDatabaseError e("El Nivel de Escolaridad tiene Grados Asociados...");
    show(0, "Niveles Educativos", "D", &e, 0);
    qputenv("ORVANE_ROOT", previousRoot);
}

} // namespace
