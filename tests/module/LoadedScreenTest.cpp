// The size exports on a loaded screen, and the load's answer when it cannot start.

#include "module/QBeNivesExports.h"
#include "platform/Exceptions.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;

// Opens the screen for each test on its own demo database. Members are destroyed in reverse order,
// so host goes before the answerer and the database. screen is only borrowed: host.close()
// destroys the widget, and the pointer must not be used after that.
class LoadedScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        // Set before the screen opens, so it also covers messages shown during the load.
        orv::testsupport::reportFailuresToGTest(answers);
        screen = host.open(demo.loadTexts("ADMIN"));
        ASSERT_NE(screen, nullptr);
    }
    DemoDatabase demo;
    MessageAnswerer answers;
    TestHost host;
    QWidget* screen = nullptr;
};

// The maximum size is 18 less than the height and 2 less than the width given. So 600 by 800 gives
// 582 and 798; CambiarAltura(500) changes the height to 482 and leaves the width at 798; the texts
// "700" and "900" give 682 and 898.
TEST_F(LoadedScreen, SizeCallsSetTheMaximumSize)
{
    // The height comes first, then the width.
    host.resize(600, 800);
    EXPECT_EQ(screen->maximumHeight(), 582);
    EXPECT_EQ(screen->maximumWidth(), 798);

    host.loader().resolveAs<CambiarAlturaFn>("CambiarAltura")(500);
    EXPECT_EQ(screen->maximumHeight(), 482);
    EXPECT_EQ(screen->maximumWidth(), 798);

    auto tamanoW = host.loader().resolveAs<CambiarTamanoWFn>("CambiarTamanoW");
    tamanoW("700", "900");
    EXPECT_EQ(screen->maximumHeight(), 682);
    EXPECT_EQ(screen->maximumWidth(), 898);
}

TEST_F(LoadedScreen, SizeTextThatIsNotANumberRaisesAndChangesNothing)
{
    host.resize(600, 800);
    auto tamanoW = host.loader().resolveAs<CambiarTamanoWFn>("CambiarTamanoW");
    // A bad height, a bad width ("8OO" has letters O, not zeros) and two empty texts: each pair
    // must raise and leave the size at 582 by 798.
    for (auto [h, w] : {std::pair{"alto", "800"}, std::pair{"600", "8OO"}, std::pair{"", ""}}) {
        try {
            tamanoW(h, w);
            ADD_FAILURE() << "accepted " << h << " x " << w;
        } catch (const orv::EConvertError& e) {
            // The message starts with the rejected text in quotes, so only its ending is the same
            // in all cases.
            EXPECT_TRUE(e.message().endsWith("' no es un número entero válido"))
                << e.message().toStdString();
        }
        EXPECT_EQ(screen->maximumHeight(), 582);
        EXPECT_EQ(screen->maximumWidth(), 798);
    }
}

TEST_F(LoadedScreen, UnloadDestroysTheScreen)
{
    // QPointer turns null when the widget is destroyed, whereas the plain pointer would be left
    // dangling with nothing to check.
    QPointer<QWidget> watched = screen;
    host.close();
    EXPECT_TRUE(watched.isNull());
}

// The start-up runs inside the load: when it fails the load raises the error for the host to
// show, the module shows nothing and keeps nothing, and the next load works.
class ModuleLoad : public ::testing::Test
{
protected:
    // No screen is opened here, unlike in LoadedScreen, because the load itself is what these
    // tests check.
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    DemoDatabase demo;
    MessageAnswerer answers;
    TestHost host;
};

struct FailedStartUp
{
    const char* name;
    // Damages one field of load texts that would otherwise work.
    void (*spoil)(orv::host::LoadTexts&);
    const char* raised; // beginning of the error's message
};

// ModuleLoad already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class ModuleLoadFails : public ModuleLoad, public ::testing::WithParamInterface<FailedStartUp>
{};

// A failed load is checked from three sides: the host has no screen, no message was shown, and no
// master form is left among the widgets. The same host must then load the screen with good texts.
TEST_P(ModuleLoadFails, RaisesShowsNothingAndTheNextLoadWorks)
{
    orv::host::LoadTexts texts = demo.loadTexts("ADMIN");
    GetParam().spoil(texts);
    try {
        host.open(texts);
        ADD_FAILURE() << "the load answered a screen";
    } catch (const orv::Exception& e) {
        EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(GetParam().raised)))
            << e.message().toStdString();
    }
    EXPECT_EQ(host.screen(), nullptr);
    EXPECT_TRUE(answers.shownTexts().isEmpty()) << answers.shownTexts().join('\n').toStdString();
    // allWidgets also lists hidden widgets and those without a parent, so a form built but never
    // shown would be found. inherits compares class names, so the module's class needn't be known
    // here.
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_FALSE(w->inherits("orv::forms::TfrmFormaMaestro")) << "a screen was left behind";
    host.close();

    // New texts are taken from demo, because those in texts were spoiled.
    QWidget* screen = host.open(demo.loadTexts("ADMIN"));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->objectName(), "FrmBeNives");
    host.close();
}

// The permission text starts with the company number, followed by the user type letter. "3X" has a
// number but a wrong letter, "7CSSSSSSSSS" names company 7, which the user isn't linked to, and an
// empty text fails as a number.
INSTANTIATE_TEST_SUITE_P(
    StartUp, ModuleLoadFails,
    ::testing::Values(
        FailedStartUp{"NoTypeLetter", [](orv::host::LoadTexts& t) { t.permisos = "3X"; },
                      "Tipo de Usuario Invalido"},
        FailedStartUp{"WrongPassword", [](orv::host::LoadTexts& t) { t.password = "otra"; },
                      "Error al iniciar sesión: "},
        FailedStartUp{"CompanyNotLinked",
                      [](orv::host::LoadTexts& t) { t.permisos = "7CSSSSSSSSS"; },
                      "Error al iniciar sesión: El usuario ADMIN no tiene permiso para la "
                      "empresa 7"},
        FailedStartUp{"EmptyPermissionText", [](orv::host::LoadTexts& t) { t.permisos.clear(); },
                      "'' no es un número entero válido"},
        FailedStartUp{"UnknownProtocol", [](orv::host::LoadTexts& t) { t.protocol = "IPX"; },
                      "PDCOM "}),
    [](const auto& info) { return std::string(info.param.name); });

// The suite's own convention loads the same screen from QString texts.
TEST_F(ModuleLoad, SuiteConventionLoadsTheScreen)
{
    orv::testsupport::reportFailuresToGTest(answers);
    // host.open is not used here: the library is loaded first, then its own entry points are
    // called directly.
    host.loader().load();
    auto load = host.loader().resolveAs<QOpLoadDllFn>("QOpLoadDll");
    auto unload = host.loader().resolveAs<QOpUnLoadDllFn>("QOpUnLoadDll");
    ASSERT_TRUE(load && unload);
    // The eight texts are passed by position, so the order of toArray must match the parameters of
    // QOpLoadDll.
    const auto t = demo.loadTexts("ADMIN").toArray();
    const WId id = load(host.window()->winId(), t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7]);
    // The call returns a window id, not a pointer. find turns it back into a widget, which works
    // only for widgets of this process, and gives null for an unknown id.
    QPointer<QWidget> screen = QWidget::find(id);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(screen->objectName(), "FrmBeNives");
    EXPECT_TRUE(screen->isVisible());
    // No id is passed, so the module itself must know which screen to destroy.
    unload();
    EXPECT_TRUE(screen.isNull());
}

TEST_F(ModuleLoad, BareMasterFormIsNotTheLevelsScreen)
{
    host.loader().load();
    auto create = host.loader().resolveAs<PFormCreateFn>("PFormCreate");
    ASSERT_NE(create, nullptr);
    // The caller owns the form. As a local it is deleted before the fixture's members, and so
    // before the host whose window it was given.
    std::unique_ptr<QWidget> form(create(host.window()->winId()));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->inherits("orv::forms::TfrmFormaMaestro"));
    EXPECT_FALSE(form->inherits("orv::screens::TFrmBeNives"));
    EXPECT_FALSE(form->isVisible());
}

} // namespace
