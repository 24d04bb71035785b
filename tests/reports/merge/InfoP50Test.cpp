// The progress form: counters, the gauge's colours, the stop button and the details panel.

#include "dialogs/TFrmInfoP50.h"

#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orv::dialogs {
namespace {

TEST(InfoP50, CountsItemsAndTurnsFromGreenThroughYellowToRedThenBlue)
{
    TFrmInfoP50 f;
    // The second argument asks for a reset of the counters and of the stop flag; later tests show
    // what stays without it.
    f.Inicializar(4, true);
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(f.LblNumItem->text(), QStringLiteral("0 de 4"));
    EXPECT_EQ(f.colorBarra(), QColor(0, 255, 0));
    // While a process runs only the stop button can be used; Finalizar swaps the two.
    EXPECT_FALSE(f.BtnSalir->isEnabled());
    EXPECT_TRUE(f.BtnDetener->isEnabled());
    EXPECT_EQ(f.LblUltimoTiempo->text(), QStringLiteral("00m:00s:00ms"));
    EXPECT_EQ(f.LblTiempo->text(), QStringLiteral("0h:00m:00s"));

    QList<QColor> colores;
    for (int i = 0; i < 4; ++i) {
        f.NombreItemActual(QStringLiteral("Generando Registros..."));
        f.MensajeDelProceso(QStringLiteral("Combinación con Word"));
        // Finishing the item, not naming it, advances the count and the gauge, so the colour is
        // taken after this call.
        f.ItemActualTerminado();
        colores << f.colorBarra();
    }
    EXPECT_EQ(f.LblNumItem->text(), QStringLiteral("4 de 4"));
    EXPECT_EQ(f.PrgGauge->value(), 4);
    EXPECT_EQ(f.LblMensaje->text(), QStringLiteral("Combinación con Word"));
    // Half of 4 is 2, so a step is 127.5: red grows over the first half, green shrinks after.
    EXPECT_EQ(colores, (QList<QColor>{QColor(127, 255, 0), QColor(255, 255, 0), QColor(255, 127, 0),
                                      QColor(255, 0, 0)}));

    // The blue of a finished process replaces whatever colour the last item left.
    f.Finalizar();
    EXPECT_EQ(f.LblItemActual->text(), QStringLiteral("PROCESO TERMINADO"));
    EXPECT_EQ(f.colorBarra(), QColor(0, 0, 255));
    EXPECT_TRUE(f.BtnSalir->isEnabled());
    EXPECT_FALSE(f.BtnDetener->isEnabled());
    f.BtnSalir->click();
    EXPECT_FALSE(f.isVisible());
}

TEST(InfoP50, OneItemOrNoneNeverDividesByZero)
{
    TFrmInfoP50 f;
    // Half of one item leaves no whole step for the green to yellow part, yet the single item must
    // still end in red.
    f.Inicializar(1, true);
    f.NombreItemActual(QStringLiteral("único"));
    f.ItemActualTerminado();
    EXPECT_EQ(f.colorBarra(), QColor(255, 0, 0));
    // With nothing to process the form goes straight from start to finish, with no call for an
    // item in between.
    f.Inicializar(0, true);
    EXPECT_EQ(f.LblNumItem->text(), QStringLiteral("0 de 0"));
    f.Finalizar();
}

TEST(InfoP50, StopClearsTheContinueFlagAndFreezesTheProcessMessage)
{
    TFrmInfoP50 f;
    f.Inicializar(10, true);
    f.NombreItemActual(QStringLiteral("x"));
    // click() does nothing on a disabled button, so this works only because Inicializar has
    // enabled it.
    f.BtnDetener->click();
    EXPECT_FALSE(f.FContinuarProceso);
    EXPECT_EQ(f.LblItemActual->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    // After a stop, messages from the work that is still winding down must not cover the notice.
    f.MensajeDelProceso(QStringLiteral("otra cosa"));
    EXPECT_EQ(f.LblMensaje->text(), QStringLiteral("DETENIENDO EL PROCESO..."));
    // A new process with reset starts over.
    f.Inicializar(3, true);
    EXPECT_TRUE(f.FContinuarProceso);
    f.MensajeDelProceso(QStringLiteral("nuevo"));
    EXPECT_EQ(f.LblMensaje->text(), QStringLiteral("nuevo"));
}

TEST(InfoP50, ErrorsAreCountedWithTheItemAndTheDetailsToggle)
{
    TFrmInfoP50 f;
    f.Inicializar(2, true);
    // The label joins number and name with three spaces, and the next error is prefixed with that
    // same text.
    f.EmpleadoActual(1020304050, QStringLiteral("ANA PÉREZ"));
    EXPECT_EQ(f.LblItemActual->text(), QStringLiteral("1020304050   ANA PÉREZ"));
    f.UltimoError(QStringLiteral("sin contrato"));
    EXPECT_EQ(f.LblUltimoError->text(), QStringLiteral("1020304050   ANA PÉREZ: sin contrato"));
    // An empty text clears the last error without counting as one, so the number stays at 1.
    f.UltimoError({});
    EXPECT_TRUE(f.LblUltimoError->text().isEmpty());
    EXPECT_EQ(f.numeroErrores(), 1);
    EXPECT_EQ(f.LblNumErrores->text(), QStringLiteral("1"));
    // Without reset the counters of the earlier run stay.
    f.Inicializar(5, false);
    EXPECT_EQ(f.numeroErrores(), 1);

    // The height is taken while the panel is hidden. The form must already be shown, because
    // isVisible is false for a child of a hidden window.
    const int alto = f.height();
    f.BtnDetalles->click();
    EXPECT_TRUE(f.GrbEstadisticas->isVisible());
    EXPECT_GT(f.height(), alto);
    f.BtnDetalles->click();
    EXPECT_FALSE(f.GrbEstadisticas->isVisible());
}

TEST(InfoP50, TimeTexts)
{
    EXPECT_EQ(TFrmInfoP50::textoDuracionItem(0), QStringLiteral("00m:00s:00ms"));
    // 61005 ms are 1 minute, 1 second and 5 ms. Milliseconds are padded to two digits only, so 5
    // reads 05 while 754 keeps its three.
    EXPECT_EQ(TFrmInfoP50::textoDuracionItem(61'005), QStringLiteral("01m:01s:05ms"));
    EXPECT_EQ(TFrmInfoP50::textoDuracionItem(754), QStringLiteral("00m:00s:754ms"));
    // 3723000 ms are 3723 seconds: 3600 for the hour, 120 for two minutes and 3 left over. The
    // hour is not padded.
    EXPECT_EQ(TFrmInfoP50::textoTranscurrido(3'723'000), QStringLiteral("1h:02m:03s"));
    EXPECT_EQ(TFrmInfoP50::textoTranscurrido(0), QStringLiteral("0h:00m:00s"));
}

} // namespace
} // namespace orv::dialogs
