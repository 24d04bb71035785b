// The reason dialog and the user's setting it follows, and the preview window's summary.
#include "forms/PedirMotivo.h"
#include "forms/TFrmVistaPrevia.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/ReasonAnswers.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orv::forms::testing {
namespace {

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The ask-for-reasons setting lives outside the fixture, so it is switched on both before and
// after each test; otherwise the test that turns it off would leave it off for whatever runs next.
class ReasonDialog : public ::testing::Test
{
protected:
    void SetUp() override { setPreguntarMotivos(true); }
    void TearDown() override { setPreguntarMotivos(true); }
    testsupport::MessageAnswerer answers;
};

TEST_F(ReasonDialog, AsksAsTheCompanyAndTheUsersSettingSay)
{
    const struct
    {
        const char* name;
        bool required;
        bool userAsks;
        const char* typed;
        bool shown;
        // No value means the change must not go on, as with a required reason left blank; an empty
        // string means it goes on without a reason.
        std::optional<QString> answer;
    } cases[] = {
        {"required and given", true, true, "  Cierre del año  ", true, QString("Cierre del año")},
        {"required but blank", true, true, "   ", true, std::nullopt},
        {"required even when the user asks for none", true, false, "Traslado", true,
         QString("Traslado")},
        {"optional, left empty", false, true, "", true, QString()},
        {"optional and not wanted", false, false, "", false, QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setPreguntarMotivos(c.userAsks);
        // Each row counts its own dialogs, so the record of shown ones is emptied first; without
        // this the second row would find 2 instead of 1.
        answers.clear();
        testsupport::answerReason(answers, QString::fromUtf8(c.typed), 1);
        // The typed text comes back trimmed: "  Cierre del año  " gives "Cierre del año", and
        // three spaces count as nothing typed. The last row expects an answer with no dialog at
        // all, because neither the company nor the user asks for one.
        EXPECT_EQ(motivoDelCambio(nullptr, "del borrado en grupo", c.required), c.answer);
        EXPECT_EQ(answers.shown().size(), c.shown ? 1 : 0);
        answers.clear();
    }
}

TEST_F(ReasonDialog, AcceptWaitsForARequiredReasonAndTheUserMayStopBeingAsked)
{
    {
        TFrmMotivo required(nullptr, "del borrado del grado", true);
        QPushButton* ok = required.BtnsMotivo->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled());
        EXPECT_EQ(required.ChkNoPreguntar, nullptr) << "a required reason is always asked";
        // A lone space must leave OK disabled, so testing the raw text for emptiness would not be
        // enough to enable the button.
        required.EdtMotivo->setText(" ");
        EXPECT_FALSE(ok->isEnabled());
        required.EdtMotivo->setText("Grado duplicado");
        EXPECT_TRUE(ok->isEnabled());
        EXPECT_EQ(required.EdtMotivo->maxLength(), kLongitudMotivo);
    }
    answers.answerDialog(
        "FrmMotivo",
        [](QDialog& d) {
            // Fits only the dialog of an optional reason: in a required one this check box does
            // not exist and the lookup would give null.
            d.findChild<QCheckBox*>("ChkNoPreguntar")->setChecked(true);
            d.accept();
            return d.result();
        },
        1);
    EXPECT_EQ(pedirMotivo(nullptr, "del borrado del registro", false), QString());
    EXPECT_FALSE(preguntarMotivos()) << "remembered for the next change";
    // The box ticked above has switched the setting off, so this call answers with an empty reason
    // and opens nothing; the count below stays at the 1 dialog of pedirMotivo().
    EXPECT_EQ(motivoDelCambio(nullptr, "del borrado del registro", false), QString());
    EXPECT_EQ(answers.shown().size(), 1);
}

TEST(PreviewSummary, SaysWhatChangesAndWhatIsLeftOut)
{
    // Takes the number of preview rows apart from the total, since a preview may hold fewer rows
    // than the change touches.
    const auto vista = [](bool borrado, qint64 total, qint64 omitidos, int filas) {
        VistaPreviaGrupo v;
        v.borrado = borrado;
        v.total = total;
        v.omitidos = omitidos;
        for (int i = 0; i < filas; ++i)
            v.filas.append({QVariantList{i}, QVariantList{}});
        return v;
    };
    // The wording turns on three things: singular or plural for each count, whether records are
    // left out, and whether rows are fewer than the total. Left-out records are not taken off the
    // total: 5 with 1 omitted still reads 5. With 2500 records and 1000 rows the closing sentence
    // about the first 1000 appears.
    const struct
    {
        VistaPreviaGrupo v;
        const char* summary;
    } cases[] = {
        {vista(false, 1, 0, 1), "Se actualizará 1 registro."},
        {vista(true, 4, 0, 4), "Se borrarán 4 registros."},
        {vista(false, 5, 1, 5), "Se actualizarán 5 registros. 1 registro de otra empresa cumple "
                                "la condición y no se actualizará: no tiene permiso sobre esa "
                                "empresa."},
        {vista(true, 2500, 2, 1000),
         "Se borrarán 2500 registros. 2 registros de otras empresas cumplen la condición y no se "
         "borrarán: no tiene permiso sobre esas empresas. Se muestran los primeros 1000."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TFrmVistaPrevia::resumen(c.v), QString::fromUtf8(c.summary));
}

// Pictures of the windows for a person to look at (ORV_SCREENSHOT_DIR names their folder).
TEST(PreviewSummary, Screenshots)
{
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ORV_SCREENSHOT_DIR no definida";
    VistaPreviaGrupo v;
    v.borrado = true;
    v.total = 3;
    v.omitidos = 2;
    v.columnas = {"COD_EMPR", "COD_NIVE", "COD_GRAE", "NOM_GRAE", "ACT_USUA"};
    for (const auto& [grado, nombre] :
         {std::pair{"01", "Primero"}, std::pair{"02", "Segundo"}, std::pair{"03", "Tercero"}})
        v.filas.append({QVariantList{1, 2, grado, QString::fromUtf8(nombre), "ADMIN"}, {}});
    const QMap<QString, QString> etiquetas{{"COD_EMPR", QString::fromUtf8("Cód. Empresa")},
                                           {"COD_NIVE", "Nivel"},
                                           {"COD_GRAE", QString::fromUtf8("Código")},
                                           {"NOM_GRAE", "Nombre"}};
    // Columns without a label fall back to their own name, as ACT_USUA does here. The function
    // holds a reference to the map, so the map has to outlive the dialog.
    TFrmVistaPrevia dlg(nullptr, v, [&](const QString& c) { return etiquetas.value(c, c); });
    dlg.resize(dlg.width(), 300);
    // The folder must already exist: saving does not create it, and the failed save fails the
    // test.
    EXPECT_TRUE(dlg.grab().save(dir + "/vista-previa-borrado.png"));
}

} // namespace
} // namespace orv::forms::testing
