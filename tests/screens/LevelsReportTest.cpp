// The levels report over a real embedded application server: a company with three levels and
// forty grades, on SQLite and PostgreSQL, prepared and exported to PDF.

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "reports/MontoEscrito.h"
#include "reports/TfrxReport.h"
#include "reports/engine/PdfExport.h"
#include "screens/TDtmBeNives.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "support/PdfTools.h"
#include "support/host/DemoDatabase.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

using orv::reports::engine::PagePrimitive;
using orv::reports::engine::PreparedReport;
using orv::screens::TDtmBeNives;
using orv::session::session;
using orv::testsupport::DemoBackend;

// A small logo: a blue square with a white bar, as PNG bytes in hex.
QByteArray logoHex()
{
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(30, 80, 160));
    QPainter p(&img);
    p.fillRect(10, 34, 100, 12, Qt::white);
    // The painter is ended before the image is saved, so all drawing has reached it.
    p.end();
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png.toHex();
}

// Runs once per backend. Members are destroyed in reverse order, so the data module goes before
// the connection it was bound to, and the connection before the database.
class LevelsReport : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // The order matters: rows first, then the session texts, the login, the company, and last the
    // datasets and the report that read through the connection. A skip or a fatal failure here
    // keeps the test body from running, but TearDown still runs.
    void SetUp() override
    {
        demo = std::make_unique<orv::testsupport::DemoDatabase>(GetParam());
        if (!demo->available())
            GTEST_SKIP() << "no PostgreSQL server (ORV_TEST_PG_URI)";
        ASSERT_TRUE(demo->isValid());
        // Company 1: levels 1, 2 and 7 with 14, 13 and 13 grades, and a logo.
        demo->exec("DELETE FROM BE_NIVES WHERE COD_EMPR = 1");
        // The two arrays pair up by index, and 14 + 13 + 13 gives the forty grades the first test
        // counts.
        const int levels[3] = {1, 2, 7}, grades[3] = {14, 13, 13};
        for (int l = 0; l < 3; ++l) {
            // The row with grade code '-1' stands for the level itself; the grades follow as
            // further rows of the same level.
            QStringList rows{
                QString("('ADMIN', CURRENT_TIMESTAMP, 'A', 1, %1, '-1', '-1')").arg(levels[l])};
            // Grade numbers are padded to two digits, so grade 3 of level 7 becomes 'G7-03',
            // 'Grado 03 del nivel 7'. Sorting the codes as text then agrees with their numeric
            // order.
            for (int g = 1; g <= grades[l]; ++g)
                rows << QString("('ADMIN', CURRENT_TIMESTAMP, 'A', 1, %1, 'G%1-%2', "
                                "'Grado %2 del nivel %1')")
                            .arg(levels[l])
                            .arg(g, 2, 10, QChar('0'));
            demo->exec("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                       "COD_GRAE, NOM_GRAE) VALUES " +
                       rows.join(", "));
        }
        // The backends write binary literals differently: X'...' for SQLite, a '\x...' string cast
        // to bytea for PostgreSQL. Both take the same hex digits.
        const QString blob = GetParam() == DemoBackend::Sqlite
                                 ? "X'" + QString::fromLatin1(logoHex()) + "'"
                                 : "'\\x" + QString::fromLatin1(logoHex()) + "'::bytea";
        demo->exec("UPDATE GN_EMPRE SET BMP_REPO = " + blob + " WHERE COD_EMPR = 1");

        auto& s = session();
        // The session is shared by the whole process, so what an earlier test left is cleared
        // first.
        s.clear();
        // The texts go by position. The last one splits at its semicolon into version 14.0.1 and
        // an empty date; the report footer is later expected to show V14.0.
        orv::session::storeLoadTexts(s, {"EMBEDDED", "", demo->path(), "ADMIN", demo->password(),
                                         demo->loadTexts("ADMIN").permisos, "", "14.0.1;"});
        s.gStNomProg = "QBeNives";
        s.gStIPLocal = "127.0.0.1";
        s.gStDateFormat = "dd/mm/yyyy";
        // Must come before the login request, which takes the user's type and company from the
        // parsed permissions.
        orv::session::applyPermissionText(s);
        cn.setServerName(orv::data::PDCOMConnection::kBridgeProgId);
        cn.setConnected(true);
        cn.Set_Appserver("EMBEDDED", demo->path());
        QVariantList response;
        QString error;
        // A result of 1 is taken as a refused login, with the reason in error.
        ASSERT_NE(cn.ProgramLogin(orv::session::buildLoginRequest(s), response, error), 1)
            << error.toStdString();
        s.gSmCodEmpr = 1;
        cn.AsignaEmpresa(1);
        dtm.bind(&cn, nullptr);
        // Selects just the '-1' rows, so the master dataset holds one record per level, three in
        // all.
        dtm.QryBeNives->setCommandText(
            "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1");
        dtm.QryBeNives->open();
        dtm.QryGnEmpre->paramByName("PSM_COD_EMPR")->setValue(1);
        dtm.QryGnEmpre->open();
        dtm.prepararReporte();
        // A fixed clock makes the printed date and time predictable: 24/12/2026 and 18:30:05.
        dtm.frxRptBeNives->report.setNow(QDateTime(QDate(2026, 12, 24), QTime(18, 30, 5)));
    }
    // Clears the shared session so that the user and password do not reach the next test.
    void TearDown() override { session().clear(); }

    std::unique_ptr<orv::testsupport::DemoDatabase> demo;
    orv::data::PDCOMConnection cn;
    TDtmBeNives dtm;
};

TEST_P(LevelsReport, PrintsEveryLevelWithItsGradesUnderTheHouseHeaderAndFooter)
{
    const PreparedReport r = dtm.frxRptBeNives->report.prepare();
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
    // Two pages or more are needed to show that the header and footer repeat.
    ASSERT_GE(r.pages.size(), 2u);
    const QString empresa = dtm.QryGnEmpre->fieldByName("NOM_EMPR")->asString();
    QStringList levels, grades;
    int logos = 0, shaded = 0;
    for (size_t i = 0; i < r.pages.size(); ++i) {
        QStringList t;
        for (const PagePrimitive& p : r.pages[i].items) {
            if (p.kind == PagePrimitive::Kind::Text)
                t << p.text;
            // The comparison adds 1 for an image and 0 for anything else; the next line counts
            // grey boxes the same way.
            logos += p.kind == PagePrimitive::Kind::Image;
            shaded += p.kind == PagePrimitive::Kind::Box && p.color == QColor(192, 192, 192);
        }
        const QString page = QString("Página: %1").arg(i + 1);
        // The list is searched for whole items, so each text must be printed as an item of its
        // own, with exactly this wording.
        for (const QString& expected :
             {empresa, QString("Beneficio Educacional - Niveles de Escolaridad"),
              QString("Definición Niveles de Escolaridad"), page, QString("Fecha: 24/12/2026"),
              QString("Hora: 18:30:05"), QString("Orvane: QBeNives"), QString("Usuario: ADMIN"),
              QString("Orvane by Mirabel V14.0"), QString("Tessaline")})
            EXPECT_TRUE(t.contains(expected)) << expected.toStdString() << " page " << i + 1;
        // Levels and grades are collected across pages in the order they were printed. The level
        // prefix is 22 characters long, hence mid(22).
        for (const QString& line : t) {
            if (line.startsWith("NIVEL DE ESCOLARIDAD: "))
                levels << line.mid(22);
            if (line.startsWith("G") && line.contains(" - "))
                grades << line;
        }
        EXPECT_TRUE(std::any_of(t.begin(), t.end(),
                                [](const QString& x) { return x.startsWith("NIT: "); }));
    }
    // The fixture writes just the codes 1, 2 and 7, so the names beside them have to be looked up
    // by the report.
    EXPECT_EQ(levels, (QStringList{"1. Preescolar", "2. Primaria", "7. Universitario"}));
    // Fatal on purpose: first() and last() below need a list that is not empty.
    ASSERT_EQ(grades.size(), 40);
    EXPECT_EQ(grades.first(), "G1-01 - Grado 01 del nivel 1");
    EXPECT_EQ(grades.last(), "G7-13 - Grado 13 del nivel 7");
    EXPECT_EQ(logos, int(r.pages.size()));
    // Fourteen grades have 7 odd lines and thirteen also have 7 (1, 3, ... 13), 21 in total. A
    // count running on over all forty would give 20, so this also proves that the shading restarts
    // at each level.
    EXPECT_EQ(shaded, 7 + 7 + 7); // odd lines of each level
}

// Preparing the report has to walk through all the levels, so the test parks the master on the
// second one and checks that it is back there afterwards. The detail must follow: 13 grades belong
// to level 2, while level 1 has 14.
TEST_P(LevelsReport, ExportsAPdfWithItsTitleAndLeavesTheLevelWhereItWas)
{
    dtm.QryBeNives->setRecNo(2);
    dtm.prepararReporte();
    const PreparedReport r = dtm.frxRptBeNives->report.prepare();
    EXPECT_EQ(dtm.QryBeNives->recNo(), 2);
    EXPECT_EQ(dtm.QryBeDnive->recordCount(), 13);
    // Setting this variable keeps the PDF at the given path for viewing; otherwise it goes to a
    // temporary directory that is removed when the test ends.
    const QString keep = qEnvironmentVariable("ORV_KEEP_REPORT_PDF");
    QTemporaryDir dir;
    const QString file = keep.isEmpty() ? dir.filePath("niveles.pdf") : keep;
    ASSERT_TRUE(orv::reports::engine::exportPdf(r, file, dtm.frxRptBeNives->pdf));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    // Counts page objects by the character after "/Page", so that the "/Type /Pages" tree node is
    // not counted as a page.
    EXPECT_EQ(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "),
              qsizetype(r.pages.size()));
    // The document's properties, as a viewer shows them.
    if (!orv::testsupport::havePdfInfo())
        return;
    const auto info = orv::testsupport::pdfInfo(file);
    EXPECT_EQ(info.value("Title"), QStringLiteral("Niveles de Escolaridad"));
    EXPECT_EQ(info.value("Subject"),
              QStringLiteral("Beneficio Educacional - Niveles de Escolaridad"));
    EXPECT_EQ(info.value("Author"), QStringLiteral("ADMIN"));
    EXPECT_EQ(info.value("Creator"), QStringLiteral("Orvane"));
}

// Amounts in words take the currency of the company row first, the settings file otherwise.
TEST_P(LevelsReport, AmountsInWordsTakeTheCurrencyOfTheCompanyRow)
{
    // Company 1 gets its own currency, while company 2 has the unit and the suffix set to NULL, so
    // the two calls below take different paths.
    demo->exec("UPDATE GN_EMPRE SET UNI_DADS = 'DOLARES', TER_MINA = 'USD', FOR_CTVO = 'U/100' "
               "WHERE COD_EMPR = 1");
    demo->exec("UPDATE GN_EMPRE SET UNI_DADS = NULL, TER_MINA = NULL WHERE COD_EMPR = 2");
    orv::data::PClientDataSet cds;
    // The dataset needs its connection and provider before convertir can read the company row
    // through it.
    cds.setRemoteServer(&cn);
    cds.setProviderName("DtsPTemporal");
    orv::reports::MontoEscrito monto;
    // 2.5 splits into DOS and 50 hundredths; DOLARES and USD come from the row just written.
    EXPECT_EQ(monto.convertir(2.5, 1, &cds).toStdString(),
              "DOS DOLARES CON 50/100 CENTAVOS  USD *****");
    // Null columns take the defaults.
    EXPECT_EQ(monto.convertir(2, 2, &cds).toStdString(), "DOS PESOS  MCTE *****");
    // Without a dataset the settings file is read; there is none, so the texts stay.
    EXPECT_EQ(monto.convertir(2).toStdString(), "DOS PESOS  MCTE *****");
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelsReport,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<DemoBackend>& info) {
                             // This text becomes part of the test's name, where letters and digits
                             // are allowed but blanks and dashes are not.
                             return info.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
