// main() for GoogleTest executables that need a QApplication (widgets, message boxes). Link the
// target orv_testsupport_qtmain and write no main of your own. Without a display the tests run
// offscreen: CTest's test discovery starts the executable without the tests' environment, and
// a Qt program with neither a display nor QT_QPA_PLATFORM aborts.
#include "platform/ToolkitTranslations.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the programs remember for the user (the folders of the file dialogs, the host's
    // window) goes to a settings folder of the run's own, never to the user's.
    QTemporaryDir settings;
    if (settings.isValid())
        qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication application(argc, argv);
    // The toolkit's own texts in Spanish, as the host loads them.
    orv::platform::installToolkitTranslations(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
