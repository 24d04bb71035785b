/*
 * Checks how a library asked for by its Windows name is found, loaded and queried on a Unix
 * system. The name is turned into candidate file names, which are looked for in the executable's
 * folder and in folders registered at run time. The resulting Library gives out functions by name
 * and keeps an error text when something fails. Registered folders outlive the call that adds
 * them, so the tests that add one take it out again before their checks can end the test.
 */
#include "platform/LibraryLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using orv::platform::Library;
using orv::platform::LibraryLoader;

namespace {

using ProbeFn = int (*)();

// The probes are built beside the test: libOrvPlatformProbe.so in the executable's folder
// (answers 42), and OrvBareProbe.so, without the "lib" prefix, in its "probe_extra" subfolder
// (answers 7), which is only found once registered.
QString binDir()
{
    return QStringLiteral(ORV_TEST_BIN_DIR);
}

TEST(LibraryLoader, TriesTheUnixNamesOfAWindowsName)
{
    // The ".dll" ending is dropped whatever its case, and a name without an ending gets the same
    // pair. The prefixed name comes first, so it wins when both files exist.
    EXPECT_EQ(LibraryLoader::candidateFileNames("QOpError.dll"),
              QStringList({"libQOpError.so", "QOpError.so"}));
    EXPECT_EQ(LibraryLoader::candidateFileNames("QOpParams.DLL"),
              QStringList({"libQOpParams.so", "QOpParams.so"}));
    EXPECT_EQ(LibraryLoader::candidateFileNames("QOpNota"),
              QStringList({"libQOpNota.so", "QOpNota.so"}));
    // Another ending, or a full path to a .so, is taken as it stands and gives a single candidate.
    // A bare ".dll" leaves no name at all, hence no candidates.
    EXPECT_EQ(LibraryLoader::candidateFileNames("QBeNives.qmod"), QStringList({"QBeNives.qmod"}));
    EXPECT_EQ(LibraryLoader::candidateFileNames("/opt/x/libA.so"), QStringList({"/opt/x/libA.so"}));
    EXPECT_TRUE(LibraryLoader::candidateFileNames(".dll").isEmpty());
}

TEST(LibraryLoader, LoadsFromTheExecutableFolderByWindowsName)
{
    const Library lib = LibraryLoader::load("OrvPlatformProbe.dll");
    ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
    EXPECT_EQ(QFileInfo(lib.fileName()).fileName(), "libOrvPlatformProbe.so");
    EXPECT_EQ(lib.requestedName(), "OrvPlatformProbe.dll");
    const auto probe = lib.resolveAs<ProbeFn>("ProbeAnswer");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe(), 42);
}

TEST(LibraryLoader, FindsRegisteredFoldersAndTheBareName)
{
    const QString extra = binDir() + "/probe_extra";
    ASSERT_TRUE(QFile::exists(extra + "/OrvBareProbe.so"));
    // Makes sure the folder is not registered, since the first load has to fail for the second one
    // to prove anything.
    LibraryLoader::removeSearchFolder(extra);
    Library missing = LibraryLoader::load("OrvBareProbe.dll");
    EXPECT_FALSE(missing.isLoaded());
    // The error lists the file names tried, in the order they were tried.
    EXPECT_TRUE(missing.errorString().contains("libOrvBareProbe.so, OrvBareProbe.so"))
        << missing.errorString().toStdString();
    EXPECT_EQ(missing.resolve("ProbeAnswer"), nullptr);

    LibraryLoader::addSearchFolder(extra);
    LibraryLoader::addSearchFolder(extra + "/"); // the same folder: not listed twice
    EXPECT_EQ(LibraryLoader::searchFolders().count(QDir::cleanPath(extra)), 1);
    const Library lib = LibraryLoader::load("OrvBareProbe.dll");
    // The folder is needed only while loading; taking it out here leaves the loaded library
    // usable, as the call below shows.
    LibraryLoader::removeSearchFolder(extra);
    ASSERT_TRUE(lib.isLoaded()) << lib.errorString().toStdString();
    EXPECT_EQ(lib.fileName(), QDir::cleanPath(extra) + "/OrvBareProbe.so");
    EXPECT_EQ(lib.resolveAs<ProbeFn>("ProbeAnswer")(), 7);
}

TEST(LibraryLoader, ExplainsMissingSymbolsAndBrokenFiles)
{
    Library lib = LibraryLoader::load("OrvPlatformProbe.dll");
    ASSERT_TRUE(lib.isLoaded());
    EXPECT_EQ(lib.resolve("NoSuchFunction"), nullptr);
    // A failed lookup leaves its reason in errorString(), and the next successful one clears it,
    // so the text describes the latest lookup.
    EXPECT_TRUE(lib.errorString().contains("NoSuchFunction")) << lib.errorString().toStdString();
    EXPECT_NE(lib.resolve("ProbeAnswer"), nullptr);
    EXPECT_TRUE(lib.errorString().isEmpty());

    // Copies share the handle; unloading one leaves the other working.
    Library copy = lib;
    lib.unload();
    EXPECT_FALSE(lib.isLoaded());
    ASSERT_TRUE(copy.isLoaded());
    EXPECT_EQ(copy.resolveAs<ProbeFn>("ProbeAnswer")(), 42);

    // A file with the right name that is not a library: its loader error is reported.
    QTemporaryDir dir;
    QFile broken(dir.filePath("libOrvBroken.so"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not an ELF file");
    broken.close();
    LibraryLoader::addSearchFolder(dir.path());
    const Library bad = LibraryLoader::load("OrvBroken.dll");
    // Unregistered before the checks because the temporary folder is deleted when the test ends.
    LibraryLoader::removeSearchFolder(dir.path());
    EXPECT_FALSE(bad.isLoaded());
    EXPECT_TRUE(bad.errorString().startsWith("No se pudo cargar la biblioteca OrvBroken.dll"))
        << bad.errorString().toStdString();
}

} // namespace
