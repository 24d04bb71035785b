// The size exports on a loaded screen, and the load's answer when it cannot start.

#include "module/QBeNivesExports.h"
#include "platform/Exceptions.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"

#include <gtest/gtest.h>

namespace {

using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;

class LoadedScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        screen = host.open(demo.loadTexts("ADMIN"));
        ASSERT_NE(screen, nullptr);
    }
    DemoDatabase demo;
    MessageAnswerer answers;
    TestHost host;
    QWidget* screen = nullptr;
};

TEST_F(LoadedScreen, SizeCallsSetTheMaximumSize)
{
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
    for (auto [h, w] : {std::pair{"alto", "800"}, std::pair{"600", "8OO"}, std::pair{"", ""}}) {
        try {
            tamanoW(h, w);
            ADD_FAILURE() << "accepted " << h << " x " << w;
        } catch (const orv::EConvertError& e) {
            EXPECT_TRUE(e.message().endsWith("' is not a valid integer value"))
                << e.message().toStdString();
        }
        EXPECT_EQ(screen->maximumHeight(), 582);
        EXPECT_EQ(screen->maximumWidth(), 798);
    }
}

TEST_F(LoadedScreen, UnloadDestroysTheScreen)
{
    QPointer<QWidget> watched = screen;
    host.close();
    EXPECT_TRUE(watched.isNull());
}

} // namespace
