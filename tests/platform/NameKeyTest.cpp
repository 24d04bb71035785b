// The key that tells two names apart only when they differ in more than accents, case or
// blanks.

#include "platform/NameKey.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

using orv::platform::nameComparisonKey;

namespace {

struct KeyCase
{
    const char* a;
    const char* b;
    bool same;
};

class NameKeyTest : public ::testing::TestWithParam<KeyCase>
{};

} // namespace

TEST_P(NameKeyTest, MatchesOnlyWhatDiffersInAccentsCaseOrBlanks)
{
    const KeyCase& c = GetParam();
    const QString a = QString::fromUtf8(c.a);
    const QString b = QString::fromUtf8(c.b);
    EXPECT_EQ(nameComparisonKey(a) == nameComparisonKey(b), c.same)
        << c.a << " / " << c.b << " -> " << nameComparisonKey(a).toStdString() << " / "
        << nameComparisonKey(b).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Names, NameKeyTest,
    ::testing::Values(
        // Case, accents (precomposed and already decomposed), the tilde of ñ and the diaeresis.
        KeyCase{"Bachillerato", "bachillerato", true}, KeyCase{"Técnico", "Tecnico", true},
        KeyCase{"TÉCNICO", "técnico", true},
        KeyCase{"Te\xcc\x81"
                "cnico",
                "Técnico", true},
        KeyCase{"Año Básico", "ano basico", true}, KeyCase{"Pingüino", "PINGUINO", true},
        // Blanks: runs inside, at either end, tabs and no-break spaces.
        KeyCase{"Educación  Básica", "Educación Básica", true},
        KeyCase{"  Quinto ", "Quinto", true}, KeyCase{"Semestre\t1", "Semestre 1", true},
        KeyCase{"Semestre\xc2\xa0"
                "1",
                "semestre 1", true},
        // What still tells names apart: a blank that splits a word, other letters, digits and
        // punctuation are kept.
        KeyCase{"Pre jardín", "Prejardín", false}, KeyCase{"Primero", "Primera", false},
        KeyCase{"Semestre 1", "Semestre 2", false}, KeyCase{"Pre-jardín", "Pre jardín", false},
        KeyCase{"", " ", true}, KeyCase{"Grado 1", "", false}),
    [](const ::testing::TestParamInfo<KeyCase>& info) {
        return orv::testsupport::caseName(info.index,
                                          std::string(info.param.a) + " " + info.param.b);
    });
