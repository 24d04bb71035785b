// The wait form: its elapsed-time and rows-done texts, its clock from the moment it shows, and
// its stop button.

#include "dialogs/TFrmEspera.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using orv::dialogs::TFrmEspera;

TEST(WaitForm, ElapsedTimeIsHoursMinutesAndSeconds)
{
    EXPECT_EQ(TFrmEspera::textoTiempo(0), QStringLiteral("0h:00m:00s"));
    EXPECT_EQ(TFrmEspera::textoTiempo(65), QStringLiteral("0h:01m:05s"));
    // 7199 seconds, one short of two hours, so both the minutes and the seconds are at their
    // highest value.
    EXPECT_EQ(TFrmEspera::textoTiempo(3600 + 59 * 60 + 59), QStringLiteral("1h:59m:59s"));
    // Hours run on past 24 instead of turning into days.
    EXPECT_EQ(TFrmEspera::textoTiempo(26 * 3600), QStringLiteral("26h:00m:00s"));
    EXPECT_EQ(TFrmEspera::textoAvance(1250, 100000), QStringLiteral("1.250 de 100.000 registros"));
    // With a total of 0 the text gives only the rows done and leaves out the "de" part.
    EXPECT_EQ(TFrmEspera::textoAvance(20, 0), QStringLiteral("20 registros"));
}

TEST(WaitForm, ShowsZeroBeforeTheFirstTickThenCounts)
{
    TFrmEspera espera;
    espera.setMensaje(QStringLiteral("Exportando MS Access, espere por favor."));
    espera.mostrar();
    EXPECT_EQ(espera.windowTitle(), QStringLiteral("Procesando"));
    EXPECT_EQ(espera.LblTiempo->text(), QStringLiteral("0h:00m:00s"));
    EXPECT_EQ(espera.Label1->text(), QStringLiteral("Exportando MS Access, espere por favor."));
    EXPECT_EQ(espera.PgrBar->maximum(), 0) << "marquee";
    EXPECT_TRUE(espera.isVisible());
    // The stop button stays hidden unless setDetenible(true) is called before the form shows.
    EXPECT_FALSE(espera.BtnDetener->isVisible());
    // The label changes by the form's own clock, so the test lets events run for up to three
    // seconds until the first second appears.
    QTRY_COMPARE_WITH_TIMEOUT(espera.LblTiempo->text(), QStringLiteral("0h:00m:01s"), 3000);
}

TEST(WaitForm, TheStopButtonIsRememberedAndTheFormCannotBeClosedAway)
{
    TFrmEspera espera;
    espera.setDetenible(true);
    espera.mostrar();
    espera.setAvance(40, 100);
    EXPECT_EQ(espera.LblAvance->text(), QStringLiteral("40 de 100 registros"));
    EXPECT_FALSE(espera.stopRequested());
    // Neither a close request nor Escape may hide the form while the work goes on.
    espera.close();
    QTest::keyClick(&espera, Qt::Key_Escape);
    EXPECT_TRUE(espera.isVisible());
    // The click is remembered in stopRequested() and disables the button, so a stop can be asked
    // for only once.
    QTest::mouseClick(espera.BtnDetener, Qt::LeftButton);
    EXPECT_TRUE(espera.stopRequested());
    EXPECT_FALSE(espera.BtnDetener->isEnabled());
}

} // namespace
