// The error display library, loaded by its Windows name as the forms load it.

#include "platform/Exceptions.h"
#include "platform/LibraryLoader.h"
#include "suite/QOpError.h"
#include "support/host/TestHost.h"
#include "support/ui/MessageAnswerer.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using orv::testsupport::MessageAnswerer;

class ErrorLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        orv::platform::LibraryLoader::addSearchFolder(orv::testsupport::TestHost::binDir());
        lib = orv::platform::LibraryLoader::load("QOpError.dll");
        ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
        show = lib.resolveAs<PGnMostrarErrorFn>("PGnMostrarError");
        ASSERT_NE(show, nullptr);
    }
    orv::platform::Library lib;
    PGnMostrarErrorFn show = nullptr;
};

TEST_F(ErrorLibrary, ShowsMessageCategoryAndClass)
{
    struct Case
    {
        QString category;
        std::unique_ptr<std::exception> error;
        QString expected;
    };
    Case cases[] = {
        {"D",
         std::make_unique<orv::EDatabaseError>("El Nivel de Escolaridad tiene Grados Asociados..."),
         "El Nivel de Escolaridad tiene Grados Asociados...\n\nCategoría: D (base de datos)\n"
         "Clase: EDatabaseError"},
        {"C", std::make_unique<orv::EConvertError>("'x' is not a valid integer value"),
         "'x' is not a valid integer value\n\nCategoría: C (conversión)\nClase: EConvertError"},
        {"R", std::make_unique<orv::EOutOfResources>("Sin recursos"),
         "Sin recursos\n\nCategoría: R (recursos)\nClase: EOutOfResources"},
        {"X", std::make_unique<std::runtime_error>("falla"),
         "falla\n\nCategoría: X (otro)\nClase: std::runtime_error"},
        {"G", nullptr, "Error sin descripción.\n\nCategoría: G (ninguno)"},
    };
    for (Case& c : cases) {
        MessageAnswerer answers;
        answers.answerAnyBox(orv::platform::IDOK);
        show(0, "Niveles Educativos", c.category, c.error.get(), 0);
        ASSERT_EQ(answers.shown().size(), 1) << c.category.toStdString();
        const auto& box = answers.shown().first();
        EXPECT_EQ(box.text, c.expected);
        EXPECT_EQ(box.caption, "Niveles Educativos");
        EXPECT_EQ(box.flags & orv::platform::MB_ICONMASK, orv::platform::MB_ICONERROR);
    }
}

} // namespace
