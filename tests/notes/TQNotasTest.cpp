// The notes button: its picture follows the notes of the form or of the current record.
#include "NotesFixture.h"

#include "data/PClientDataSet.h"
#include "platform/Exceptions.h"

#include "data/ClientDataSet.h"
#include "notes/TFrmNotas.h"
#include "notes/TQNotas.h"

#include <QDialog>

namespace orv::notes::testing {
namespace {

using data::FieldType;

// Puts a TQNotas beside an in-memory data set of three levels, 7, 8 and one with a null key. The
// notes come from the demo database, so moving in the data set makes the button query the server.
// The button starts without field or data set; each test decides whether it serves a record or the
// form.
class NotasButton : public NotesTest
{
protected:
    void SetUp() override
    {
        NotesTest::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it must be
        // checked here before conexion is used.
        if (IsSkipped() || HasFatalFailure())
            return;
        niveles.setObjectName("QryBeNives");
        niveles.addField("COD_NIVE", FieldType::Integer)
            ->setDisplayLabel(QString::fromUtf8("Cód. Nivel Escolaridad"));
        niveles.addField("NOM_NIVE", FieldType::String, 40);
        niveles.createDataSet();
        niveles.appendRecord({7, "Universitario"});
        niveles.appendRecord({8, "Postgrado"});
        niveles.appendRecord({QVariant(), "Sin nivel"});
        niveles.first();
        boton.setServidor(conexion.get());
        boton.setUsuario("ADMIN");
        boton.setForma("FrmBeNives");
        boton.setTituloForma("Niveles Educativos");
    }
    data::ClientDataSet niveles;
    TQNotas boton;
};

TEST_P(NotasButton, ThePictureFollowsTheNotesOfTheCurrentRecord)
{
    nota("FrmBeNives", 1, "ADMIN", "U", "COD_NIVE", "7");
    nota("FrmBeNives", 2, "ADMIN", "U"); // form-level: never a record's
    int scrollsPantalla = 0;
    // Set before the button is attached, so the button finds a handler in place that it has to
    // keep calling.
    niveles.setAfterScroll([&](data::Dataset&) { ++scrollsPantalla; });
    boton.setCampo("COD_NIVE");
    boton.setDataSet(&niveles);
    EXPECT_EQ(TQNotas::imagen(false), ":/notes/NOTAS");
    // Level 7 is current and has a note, but attaching alone does not look it up; the first scroll
    // does.
    EXPECT_FALSE(boton.conNotas());

    niveles.next(); // 8: no notes
    EXPECT_FALSE(boton.conNotas());
    niveles.prior(); // 7: one
    EXPECT_TRUE(boton.conNotas());
    niveles.last(); // null key: the picture stays
    EXPECT_TRUE(boton.conNotas());
    EXPECT_EQ(scrollsPantalla, 3) << "the data set's own handler still runs first";

    // After a post on level 8 with a note written meanwhile.
    nota("FrmBeNives", 3, "DIRECTOR", "G", "COD_NIVE", "8");
    niveles.first();
    niveles.next();
    EXPECT_TRUE(boton.conNotas());
    nota("FrmBeNives", 4, "DIRECTOR", "U", "COD_NIVE", "9");
    niveles.edit();
    niveles.fieldByName("COD_NIVE")->setValue(9);
    niveles.post();
    // The post itself triggers the check, without a scroll. The record goes from 8, lit by a
    // generic note, to 9, whose only note is hidden from ADMIN.
    EXPECT_FALSE(boton.conNotas()) << "a personal note of another user does not light it";

    // A button that leaves the data set no longer checks it; the data set's own handler runs on.
    boton.setDataSet(nullptr);
    nota("FrmBeNives", 5, "ADMIN", "U", "COD_NIVE", "8");
    niveles.first();
    niveles.next();
    // Three scrolls at first, two before the edit and two after detaching make seven; the edit and
    // post add none.
    EXPECT_EQ(scrollsPantalla, 7);
    EXPECT_FALSE(boton.conNotas());
}

// With no field set, only notes without a field count. The record's note is ignored, and another
// user's generic note is enough.
TEST_P(NotasButton, AFormLevelButtonAsksForTheFormOnly)
{
    EXPECT_FALSE(boton.ExistenNotas());
    nota("FrmBeNives", 1, "ADMIN", "U", "COD_NIVE", "7");
    EXPECT_FALSE(boton.ExistenNotas()) << "a record's note is not the form's";
    nota("FrmBeNives", 2, "DIRECTOR", "G");
    EXPECT_TRUE(boton.ExistenNotas());
}

// The click must hand the form the title, field label and current key. Saving a note there lights
// the picture without any scroll.
TEST_P(NotasButton, AClickOpensTheNotesOfThePlaceAndSetsThePicture)
{
    boton.setCampo("COD_NIVE");
    boton.setDataSet(&niveles);
    answers.answerDialog(
        "FrmNotas",
        [&](QDialog& d) {
            auto& f = static_cast<TFrmNotas&>(d);
            EXPECT_EQ(f.windowTitle(),
                      QString::fromUtf8("Niveles Educativos-Cód. Nivel Escolaridad-7"));
            f.QryGnNotas->insert();
            // This can be posted with nothing typed because the topic defaults to the key, 7.
            f.QryGnNotas->post();
            return int(QDialog::Accepted);
        },
        1);
    boton.Click();
    EXPECT_TRUE(boton.conNotas());
    EXPECT_EQ(count("SELECT COUNT(*) FROM GN_NOTAS WHERE CAM_NOTA = 'COD_NIVE' AND "
                    "CON_CAMP = '7' AND TEM_NOTA = '7'"),
              1);
}

// A field without a data set gives no key to look up, so the click must throw instead of opening
// the form.
TEST_P(NotasButton, ARecordButtonWithoutDataSetRefusesTheClick)
{
    boton.setCampo("COD_NIVE");
    try {
        boton.Click();
        FAIL() << "opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), "La propiedad DataSet no ha sido asiganda.");
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, NotasButton,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         backendName);

} // namespace
} // namespace orv::notes::testing
