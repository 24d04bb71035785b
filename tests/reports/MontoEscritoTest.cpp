// Amounts in words.

#include "reports/MontoEscrito.h"
#include "platform/Exceptions.h"
#include "reports/TfrxReport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using orv::reports::MontoEscrito;

// The entries go by position. The second, third and fourth reappear in the expected texts as
// currency, cents and closing word, while PESO appears in none of them, since even 1 reads UN
// PESOS.
MontoEscrito::Textos porDefecto()
{
    return {"PESO", "PESOS", "CENTAVOS", "MCTE", "$U"};
}

// Every conversion reloads the texts; with no company row and no settings file they stay as
// set, so the tests run against an empty installation folder.
class Monto : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The variable belongs to the whole process, so its earlier value is kept here and put
        // back in TearDown for the tests that run afterwards.
        saved = qgetenv("ORVANE_ROOT");
        qputenv("ORVANE_ROOT", root.path().toUtf8());
        // These words are what a conversion falls back on for each text the settings file does not
        // give.
        monto.setTextos(porDefecto());
    }
    void TearDown() override { qputenv("ORVANE_ROOT", saved); }
    // Opening with WriteOnly truncates, so a second call in the same test replaces the whole
    // settings file and keeps no key of the first. The file is flushed when f goes out of scope,
    // before the next conversion reads it.
    void escribirTextos(const QByteArray& contenido)
    {
        QDir(root.path()).mkpath("Version");
        QFile f(root.path() + "/Version/textos.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(contenido);
    }

    QTemporaryDir root;
    QByteArray saved;
    MontoEscrito monto;
};

// One row of the table below. The name becomes part of the test's name, so it must be unique and
// hold only letters and digits.
struct Example
{
    const char* name;
    double number;
    const char* text;
};

// Joining the fixture with the parameter interface gives each row its own empty installation
// folder and its own converter.
class MontoExamples : public Monto, public ::testing::WithParamInterface<Example>
{};

TEST_P(MontoExamples, SpellAsTheSystemDoes)
{
    // The comparison is exact, double spaces included.
    EXPECT_EQ(monto.convertir(GetParam().number).toStdString(), GetParam().text);
}

// Zero is the only row without the closing stars and with a single space before MCTE. DE appears
// only when nothing follows the millions: 2000000 gives DOS MILLONES DE PESOS, but 2000500 gives
// DOS MILLONES QUINIENTOS PESOS. One thousand is UN MIL, yet 1e9 is MIL MILLONES. Without whole
// units the number is left out, so 0.5 starts at PESOS. 0.125 is exact in binary, a true tie of
// 12.5 cents, and goes to the even 12.
INSTANTIATE_TEST_SUITE_P(
    Examples, MontoExamples,
    ::testing::Values(
        Example{"Zero", 0, "CERO PESOS MCTE"}, Example{"One", 1, "UN PESOS  MCTE *****"},
        Example{"TwentyOne", 21, "VEINTIUN PESOS  MCTE *****"},
        Example{"Hundred", 100, "CIEN PESOS  MCTE *****"},
        Example{"HundredOne", 101, "CIENTO  UN PESOS  MCTE *****"},
        Example{"Thousand", 1000, "UN MIL PESOS  MCTE *****"},
        Example{"Million", 1000000, "UN MILLON DE PESOS  MCTE *****"},
        Example{"MillionOne", 1000001, "UN MILLON UN PESOS  MCTE *****"},
        Example{"TwoMillion", 2000000, "DOS MILLONES DE PESOS  MCTE *****"},
        Example{"NineDigits", 123456789,
                "CIENTO  VEINTITRES MILLONES CUATROCIENTOS CINCUENTA Y SEIS MIL SETECIENTOS "
                "OCHENTA Y NUEVE PESOS  MCTE *****"},
        Example{"WithCents", 123.45,
                "CIENTO  VEINTITRES PESOS CON CUARENTA Y CINCO CENTAVOS  MCTE *****"},
        Example{"OnlyCents", 0.5, "PESOS CON CINCUENTA CENTAVOS  MCTE *****"},
        Example{"Negative", -3.75, "MENOS TRES PESOS CON SETENTA Y CINCO CENTAVOS  MCTE *****"},
        // Edge cases.
        Example{"Sixteen", 16, "DIECISEIS PESOS  MCTE *****"},
        Example{"Seventeen", 17, "DIECISIETE PESOS  MCTE *****"},
        Example{"HundredFifteen", 115, "CIENTO  QUINCE PESOS  MCTE *****"},
        Example{"Ten", 10, "DIEZ PESOS  MCTE *****"},
        Example{"Twenty", 20, "VEINTE PESOS  MCTE *****"},
        Example{"MillionAndAHalf", 1500000, "UN MILLON QUINIENTOS MIL PESOS  MCTE *****"},
        Example{"TwoMillionFiveHundred", 2000500, "DOS MILLONES QUINIENTOS PESOS  MCTE *****"},
        Example{"HundredMillion", 100000000, "CIEN MILLONES DE PESOS  MCTE *****"},
        Example{"HalfCentToEven", 0.125, "PESOS CON DOCE CENTAVOS  MCTE *****"},
        // Ten digits and more, in correct Spanish.
        Example{"ThousandMillion", 1e9, "MIL MILLONES DE PESOS  MCTE *****"},
        Example{"TwoThousandFiveHundredMillion", 2500000000.0,
                "DOS MIL QUINIENTOS MILLONES DE PESOS  MCTE *****"},
        Example{"ThousandMillionAndFive", 1000000005, "MIL MILLONES CINCO PESOS  MCTE *****"},
        Example{"Billion", 1e12, "UN BILLON DE PESOS  MCTE *****"},
        Example{"Billions", 3000021000000.0,
                "TRES BILLONES VEINTIUN MILLONES DE PESOS  MCTE *****"},
        Example{"Largest", 999999999999999.0,
                "NOVECIENTOS NOVENTA Y NUEVE BILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS "
                "NOVENTA Y NUEVE MILLONES NOVECIENTOS NOVENTA Y NUEVE MIL NOVECIENTOS NOVENTA Y "
                "NUEVE PESOS  MCTE *****"}),
    [](const ::testing::TestParamInfo<Example>& info) { return std::string(info.param.name); });

TEST_F(Monto, AmountsBeyondFifteenDigitsAreRefusedWithAClearMessage)
{
    try {
        // The limit lies right after the largest row of the table: 999999999999999 is still
        // spelled, and one more is refused.
        monto.convertir(1e15);
        FAIL() << "no error";
    } catch (const orv::EConvertError& e) {
        EXPECT_TRUE(e.message().contains("demasiado grande")) << e.message().toStdString();
    }
    // The limit holds for the size of the amount, so large negative ones are refused as well.
    EXPECT_THROW(monto.convertir(-1e16), orv::EConvertError);
}

TEST_F(Monto, WithoutCompanyRowOrSettingsFileTheWordsStayEmptyAndTheNumberIsStillSpelled)
{
    // This converter never receives setTextos, unlike the one of the fixture. The separators stay
    // although the words between them are empty: one space, two and one make the four before the
    // stars.
    MontoEscrito vacio;
    EXPECT_EQ(vacio.convertir(21).toStdString(), "VEINTIUN    *****");
}

TEST_F(Monto, TheSettingsFileGivesTheCurrencyAndTheCentsFormat)
{
    // The file has no key for the cents word, so CENTAVOS still comes from the texts set in SetUp.
    // In the format, U gives way to the cents as a number: 2.5 has 50 cents and yields 50/100.
    escribirTextos("[MONTO0]\r\nunidades=DOLARES\r\nterminal=USD\r\nformato_centavo=U/100\r\n");
    EXPECT_EQ(monto.convertir(2.5).toStdString(), "DOS DOLARES CON 50/100 CENTAVOS  USD *****");
    // The format stays as written for the next conversion.
    EXPECT_EQ(monto.convertir(1.05).toStdString(), "UN DOLARES CON 5/100 CENTAVOS  USD *****");
    // The new file drops unidades and terminal, and PESOS and MCTE return: words read from an
    // earlier file do not outlive it.
    escribirTextos("[MONTO0]\r\nformato_centavo=ctvs\r\n");
    EXPECT_EQ(monto.convertir(0.07).toStdString(), "PESOS CON 7CENTAVOS  MCTE *****");
}

} // namespace

namespace {

// The fixture's converter takes no part here; the report reaches the conversion through the
// expression in its memo. Only the temporary installation folder is shared.
TEST_F(Monto, ReportsSpellAmountsThroughValorEscrito)
{
    orv::reports::TfrxReport rpt;
    auto* page = rpt.report.design().add("TfrxReportPage", "Page1");
    auto* title = page->add("TfrxReportTitle", "ReportTitle1");
    title->setNumber("Height", 40);
    auto* memo = title->add("TfrxMemoView", "Monto");
    memo->setNumber("Width", 700);
    memo->setNumber("Height", 20);
    memo->setText("Text", "[ValorEscrito(1500000)]");
    // The settings must be on disk before prepare, because the memo's expression is evaluated
    // there.
    escribirTextos("[MONTO0]\r\n");
    const auto r = rpt.report.prepare();
    // A failed expression would be reported in the messages, so they are checked before the first
    // page is indexed.
    ASSERT_TRUE(r.messages.isEmpty()) << r.messages.join("\n").toStdString();
    QStringList texts;
    for (const auto& p : r.pages[0].items)
        if (p.kind == orv::reports::engine::PagePrimitive::Kind::Text)
            texts << p.text;
    EXPECT_EQ(texts, QStringList{"UN MILLON QUINIENTOS MIL PESOS  MCTE *****"});
}

} // namespace
