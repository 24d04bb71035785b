/*
 * Checks the translation of Windows paths under c:\Orvane into paths under a root folder, which
 * comes from ORVANE_ROOT or else from the home folder. A table covers the mapping itself, and
 * separate tests cover paths that climb out of the root and the ways the root is chosen. The root
 * is looked up anew after the variable changes, so a RootVariable must be alive before the
 * function under test is called.
 */
#include "platform/OrvanePath.h"
#include "platform/Exceptions.h"
#include "support/CaseName.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using orv::platform::isOrvanePath;
using orv::platform::mapOrvanePath;
using orv::platform::orvaneRoot;

namespace {

// Sets (or unsets) ORVANE_ROOT for one test and puts the old value back.
class RootVariable
{
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may stop being valid once the environment changes. A null value unsets the variable, while
    // "" sets it to empty.
    explicit RootVariable(const char* value)
    {
        if (const char* old = std::getenv("ORVANE_ROOT"))
            m_old = old;
        if (value)
            setenv("ORVANE_ROOT", value, 1);
        else
            unsetenv("ORVANE_ROOT");
    }
    ~RootVariable()
    {
        // A variable that did not exist before is removed again rather than left behind empty.
        if (m_old)
            setenv("ORVANE_ROOT", m_old->c_str(), 1);
        else
            unsetenv("ORVANE_ROOT");
    }

private:
    // No value means the variable was unset, which differs from being set to an empty string.
    std::optional<std::string> m_old;
};

struct MapCase
{
    const char* input;
    const char* expected; // relative to the root "/srv/orv"
};

// GoogleTest finds this by argument-dependent lookup and shows the input path in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const MapCase& c, std::ostream* os)
{
    *os << '"' << c.input << '"';
}

class MapOrvanePath : public ::testing::TestWithParam<MapCase>
{};

TEST_P(MapOrvanePath, MapsUnderTheRoot)
{
    RootVariable root("/srv/orv");
    EXPECT_EQ(mapOrvanePath(QString::fromUtf8(GetParam().input)).toStdString(),
              GetParam().expected);
}

// Drive and folder match in either case and with either slash, but the folder name must match
// whole, so OrvaneX is left alone. Repeated separators and "." vanish and ".." is resolved:
// a\b\..\c.txt becomes a/c.txt.
INSTANTIATE_TEST_SUITE_P(
    Table, MapOrvanePath,
    ::testing::Values(
        MapCase{R"(c:\Orvane\Version\textos.ini)", "/srv/orv/Version/textos.ini"},
        MapCase{R"(C:\ORVANE\Version\help.ini)", "/srv/orv/Version/help.ini"},
        MapCase{"c:/orvane/Consultas/q1.qbe", "/srv/orv/Consultas/q1.qbe"},
        MapCase{R"(c:\Orvane\Consultas\)", "/srv/orv/Consultas/"}, // a folder stays a folder
        MapCase{R"(c:\Orvane)", "/srv/orv"}, MapCase{R"(c:\Orvane\)", "/srv/orv/"},
        MapCase{R"(c:\\Orvane\\Version\.\textos.ini)", "/srv/orv/Version/textos.ini"},
        MapCase{R"(c:\Orvane\a\b\..\c.txt)", "/srv/orv/a/c.txt"},
        MapCase{R"(c:\Orvane\Mis Documentos\Año 2024.xls)", "/srv/orv/Mis Documentos/Año 2024.xls"},
        // Not an Orvane path: unchanged.
        MapCase{R"(c:\OrvaneX\a.txt)", R"(c:\OrvaneX\a.txt)"},
        MapCase{R"(d:\Orvane\a.txt)", R"(d:\Orvane\a.txt)"},
        MapCase{R"(Version\textos.ini)", R"(Version\textos.ini)"},
        MapCase{"/tmp/x.ini", "/tmp/x.ini"}, MapCase{"", ""}),
    [](const auto& info) { return orv::testsupport::caseName(info.index, info.param.input); });

TEST(OrvanePath, RefusesPathsThatLeaveTheRoot)
{
    RootVariable root("/srv/orv");
    for (const char* p :
         {R"(c:\Orvane\..\etc\passwd)", R"(c:\Orvane\Consultas\..\..\x.qbe)", "c:/orvane/.."}) {
        EXPECT_THROW(mapOrvanePath(QString::fromUtf8(p)), orv::EInOutError) << p;
        // Such a path still counts as an Orvane path; the mapping refuses it with an exception
        // instead of returning it unchanged like a foreign path.
        EXPECT_TRUE(isOrvanePath(QString::fromUtf8(p))) << p;
    }
}

TEST(OrvanePath, RootComesFromTheEnvironmentOrTheHomeFolder)
{
    {
        RootVariable root(nullptr);
        EXPECT_EQ(orvaneRoot(), QDir::homePath() + "/Orvane");
    }
    {
        // An empty variable counts as unset.
        RootVariable root("");
        EXPECT_EQ(orvaneRoot(), QDir::homePath() + "/Orvane");
    }
    {
        // Trailing slashes are cut, so joining the rest of a path gives no doubled separator.
        RootVariable root("/srv/orv//");
        EXPECT_EQ(orvaneRoot(), "/srv/orv");
        EXPECT_EQ(mapOrvanePath(R"(c:\Orvane\x)"), "/srv/orv/x");
    }
    {
        RootVariable root("relativo/orv");
        EXPECT_EQ(orvaneRoot(), QDir::current().absoluteFilePath("relativo/orv"));
    }
}

} // namespace
