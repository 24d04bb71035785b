// The number of a saved definition read back from its menu caption.

#include "reports/ToolsMenu.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {

namespace h = orv::reports::herramientas;

TEST(ToolsMenuCaption, TheNumberSurvivesTheAmpersandWhereverTheMenuPutsIt)
{
    EXPECT_EQ(h::captionDefinicion(12, "Niveles por empresa"), "&12 Niveles por empresa");
    // The ampersand marks the shortcut key and may stand before, inside or after the digits, so it
    // has to be dropped before the number is read: "1&2 Niveles" gives 12.
    const std::pair<const char*, int> cases[] = {{"&12 Niveles por empresa", 12},
                                                 {"1&2 Niveles por empresa", 12},
                                                 {"12& Niveles", 12},
                                                 {"&7", 7}};
    for (const auto& [caption, number] : cases)
        EXPECT_EQ(h::numeroDeCaption(QString::fromUtf8(caption)), number) << caption;
    // None of these has digits at the start once the ampersand is gone, and each must raise an
    // error instead of yielding 0.
    for (const char* bad : {"&Insertar", "", "& Nombre"})
        EXPECT_THROW(h::numeroDeCaption(QString::fromUtf8(bad)), orv::EConvertError) << bad;
}

TEST(ToolsMenuCaption, OnlyTheDynamicReportListIgnoresTheCaseOfTheProgram)
{
    // The checks look at the SQL text alone; no database is needed.
    EXPECT_TRUE(h::listaReportes().sql.contains("UPPER(FOR_DREP) = UPPER(:P_FOR_DREP)"));
    EXPECT_FALSE(h::listaGraficas().sql.contains("UPPER"));
    EXPECT_FALSE(h::listaWord().sql.contains("UPPER"));
}

} // namespace
