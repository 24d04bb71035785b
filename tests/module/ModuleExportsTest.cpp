// The module's exports, reached the way a host reaches them: dlopen of the built .qmod.

#include "module/QBeNivesExports.h"
#include "platform/Exceptions.h"
#include "support/host/TestHost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// Opens the built module with dlopen and calls its exports directly, without a host load, to check
// the entry points that must work with no screen. Each test gets its own temporary installation
// root, published through ORVANE_ROOT, and its own library handle. Function pointers obtained
// through sym() are valid only until TearDown closes that handle.
class ModuleLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The root is set before dlopen so that code run while the library loads already sees the
        // temporary directory.
        qputenv("ORVANE_ROOT", root.path().toUtf8());
        const QByteArray path = QFile::encodeName(orv::testsupport::TestHost::defaultModulePath());
        handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
    }
    // GoogleTest runs TearDown even when SetUp failed, so the handle may still be null here.
    void TearDown() override
    {
        if (handle)
            dlclose(handle);
        qunsetenv("ORVANE_ROOT");
    }
    // dlsym answers null for an unknown name and the result is cast unchecked, so a misspelt name
    // crashes at the call.
    template <typename F> F sym(const char* name)
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }

    QTemporaryDir root;
    void* handle = nullptr;
};

TEST_F(ModuleLibrary, ExportsEveryEntryPointUnmangled)
{
    // Looking up the plain names succeeds only if the functions are exported with C linkage.
    for (const char* name :
         {"QOpLoadDll", "QOpLoadDllW", "QOpUnLoadDll", "PFormCreate", "getServerGuidNet",
          "getServerNameNet", "getServerPublicT", "getServerGuidNetW", "getServerNameNetW",
          "getServerPublicTW", "CambiarAltura", "CambiarTamano", "CambiarTamanoW"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

// The identity calls need no load: both conventions answer the same constant texts, and the
// W forms store the pointer through their argument and return it.
TEST_F(ModuleLibrary, IdentityWithoutLoad)
{
    struct Case
    {
        const char* suite;
        const char* wide;
        QString expected;
    };
    const Case cases[] = {
        {"getServerGuidNet", "getServerGuidNetW", "{608D8653-DA61-43FE-98A4-C28273CA04FC}"},
        {"getServerNameNet", "getServerNameNetW", "QBeNivesBD.QBeNives"},
        {"getServerPublicT", "getServerPublicTW", "B77A5C561934E089"},
    };
    for (const Case& c : cases) {
        // The starting text shows that the call replaces the argument rather than appending to it
        // or leaving it alone.
        QString out = "previous";
        sym<GetServerTextFn>(c.suite)(out);
        EXPECT_EQ(out, c.expected) << c.suite;

        const char16_t* stored = nullptr;
        const char16_t* returned = sym<GetServerTextWFn>(c.wide)(&stored);
        ASSERT_NE(returned, nullptr) << c.wide;
        EXPECT_EQ(stored, returned) << c.wide;
        EXPECT_EQ(QString::fromUtf16(returned), c.expected) << c.wide;
        // A null argument is allowed: the text is only returned.
        EXPECT_EQ(sym<GetServerTextWFn>(c.wide)(nullptr), returned) << c.wide;
    }
}

// The file is created after SetUp has opened the library, so a token read during dlopen would miss
// it.
TEST_F(ModuleLibrary, PublicKeyTokenComesFromTheSettingsFile)
{
    ASSERT_TRUE(QDir(root.path()).mkpath("Version"));
    QFile f(root.filePath("Version/textos.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Servidor]\r\nPublicKeyToken=31BF3856AD364E35\r\n");
    // Closing flushes the text to disk before the module reads it.
    f.close();
    QString out;
    sym<GetServerTextFn>("getServerPublicT")(out);
    EXPECT_EQ(out, "31BF3856AD364E35");
}

TEST_F(ModuleLibrary, SizeCallsWithoutAScreenDoNothing)
{
    // With no screen to resize or unload, these calls must return quietly, since an exception here
    // would reach a host that had loaded nothing.
    EXPECT_NO_THROW(sym<CambiarTamanoFn>("CambiarTamano")(600, 800));
    EXPECT_NO_THROW(sym<CambiarAlturaFn>("CambiarAltura")(600));
    EXPECT_NO_THROW(sym<QOpUnLoadDllFn>("QOpUnLoadDll")());
}

} // namespace
