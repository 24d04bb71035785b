// The audit trail end to end: the built module loaded through its exports on the demo database
// (SQLite and PostgreSQL), a grade edited and deleted through the grades navigator, the group
// update offering a level nothing to change, levels deleted as a group both ways (and a group
// delete refused that would leave grades without their level), and BE_NIVES and GN_LOGBO read
// back straight from the database.

#include "controls/TQNavegador.h"
#include "data/PClientDataSet.h"
#include "host/HostLogin.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/ReasonAnswers.h"
#include "update/TFrmGnUpdate.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

// GoogleTest finds this by argument-dependent lookup, so it must stay in the global namespace,
// where QString lives. Failures then print readable text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

using orv::controls::NavigateBtn;
using orv::controls::TQNavegador;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoBackend;
namespace mb = orv::platform;

class AuditTrail : public ::testing::TestWithParam<DemoBackend>
{
protected:
    void SetUp() override
    {
        // A skip leaves SetUp, but GoogleTest still calls TearDown, which then runs with no form
        // open.
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
        // Set before the form opens; the log checks at the end look for this name in LOG_MAQU.
        qputenv("COMPUTERNAME", "PUESTO-12");
        form = qobject_cast<TFrmBeNives*>(host.open(demo.loadTexts("ADMIN")));
        ASSERT_NE(form, nullptr);
        QApplication::processEvents();
    }
    // The query hook is set through a free function and outlives the fixture, so it is reset here
    // or a later test would inherit it. A message that no rule answered fails the test even when
    // its assertions passed.
    void TearDown() override
    {
        orv::query::setFboGn_LlamarQBE({});
        host.close();
        qunsetenv("COMPUTERNAME");
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() { return form->DtmBeNives()->QryBeDnive; }
    void press(const char* navigator, NavigateBtn b)
    {
        QToolButton* button = host.find<TQNavegador>(navigator)->button(b);
        ASSERT_TRUE(button->isVisible() && button->isEnabled()) << navigator << int(b);
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void trigger(const char* item)
    {
        auto* a = host.find<QAction>(QString::fromLatin1(item));
        ASSERT_NE(a, nullptr) << item;
        ASSERT_TRUE(a->isVisible() && a->isEnabled()) << item;
        a->trigger();
        QApplication::processEvents();
    }
    /// Runs the query button with a condition of the query dialog.
    void query(const QString& criteria)
    {
        orv::query::setFboGn_LlamarQBE([criteria](QWidget*, orv::query::TQbeDialogo& d) {
            d.consulta = criteria;
            return true;
        });
        QTest::mouseClick(host.find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
        // The query shows the grid; the grades are edited in the record panel.
        QTest::mouseClick(host.find<QToolButton>("SpeedButton1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    /// Answers the group update dialog with "No", keeping the fields it offered.
    void updateDialog(QStringList& offered, const QString& shot = {})
    {
        answers.answerDialog(
            "FrmGnUpdate",
            [this, &offered, shot](QDialog& d) {
                auto& f = static_cast<orv::update::TFrmGnUpdate&>(d);
                for (int r = 0; r < f.StrngGrdUpdate->rowCount(); ++r)
                    offered << f.StrngGrdUpdate->item(r, 1)->text();
                if (!shot.isEmpty())
                    screenshot(d, shot);
                QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
                return d.result();
            },
            1);
    }
    void screenshot(QWidget& w, const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        w.grab().save(QDir(dir).filePath(name + ".png"));
    }
    orv::testsupport::DemoDatabase demo{GetParam()};
    orv::testsupport::MessageAnswerer answers;
    orv::testsupport::TestHost host;
    TFrmBeNives* form = nullptr;
};

TEST_P(AuditTrail, EveryChangeOfGradesAndLevelsLeavesItsEntry)
{
    query(QString());
    ASSERT_TRUE(levels()->locate("COD_NIVE", 2));
    QApplication::processEvents();
    ASSERT_EQ(grades()->recordCount(), 5);

    // A grade renamed through its navigator.
    ASSERT_TRUE(grades()->locate("COD_GRAE", "03"));
    press("QNavegador1", NavigateBtn::Edit);
    grades()->fieldByName("NOM_GRAE")->setAsString("Tercero A");
    press("QNavegador1", NavigateBtn::Post);
    // A grade deleted.
    ASSERT_TRUE(grades()->locate("COD_GRAE", "05"));
    answers.answer(QString::fromUtf8("Eliminar Registro ?"), mb::IDOK, 1);
    orv::testsupport::answerReason(answers, QStringLiteral("Grado duplicado"), 1);
    press("QNavegador1", NavigateBtn::Delete);
    EXPECT_EQ(demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                          "AND COD_GRAE = '03'"),
              "Tercero A");
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                          "AND COD_GRAE = '05'"),
              "0");

    // Two levels without grades, changed and removed as a group.
    for (int level : {5, 6, 9, 10})
        demo.exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                                 "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('ADMIN', "
                                 "'2026-01-01 08:00:00', 'A', 1, %1, '-1', '-1')")
                      .arg(level));
    // A level is its key and its "-1" marker: the group update offers none of them, either way.
    query(" AND COD_NIVE IN (5, 6)");
    ASSERT_EQ(levels()->recordCount(), 2);
    for (const char* item : {"MnuIActualizaLogGeneral", "MnuIActualizaLogRegistro"}) {
        SCOPED_TRACE(item);
        QStringList offered;
        updateDialog(offered, item == QLatin1String("MnuIActualizaLogGeneral")
                                  ? QStringLiteral("group-update-dialog")
                                  : QString());
        trigger(item);
        EXPECT_TRUE(offered.isEmpty()) << offered.join(',').toStdString();
    }
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1' "
                          "AND NOM_GRAE <> '-1'"),
              "0");

    // A group delete that would leave grades without their level is refused whole.
    query(" AND COD_NIVE IN (2, 5)");
    answers.answer(QString::fromUtf8("Error al borrar los Registros seleccionados: \rEl Nivel de "
                                     "Escolaridad tiene Grados Asociados... No se borró ningún "
                                     "registro: Nivel 2 de la empresa 1 conserva sus grados."),
                   mb::IDOK, 1);
    trigger("MnuIBorradoLogGeneral");
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE IN "
                          "(2, 5) AND COD_GRAE = '-1'"),
              "2");

    query(" AND COD_NIVE IN (5, 6)");
    orv::testsupport::answerPreview(answers, true);
    orv::testsupport::answerReason(answers, QString(), 1);
    trigger("MnuIBorradoLogGeneral");
    query(" AND COD_NIVE IN (9, 10)");
    answers.answer(QString::fromUtf8("Realmente Desea Borrar Toda La Selección ?\r\rSe borrarán "
                                     "2 registros."),
                   mb::IDOK, 1);
    orv::testsupport::answerReason(answers, QString(), 1);
    trigger("MnuIBorradoLogRegistro");
    EXPECT_TRUE(levels()->isEmpty());
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE IN "
                          "(5, 6, 9, 10)"),
              "0");
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1"), "19")
        << "nothing else went";
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();

    // The log: kind, user, table, whether the workstation is named, and what each entry says.
    const QString entries = demo.scalar(
        "SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_USUA = 'ADMIN' AND LOG_TABL = 'BE_NIVES' AND "
        "LOG_FECH IS NOT NULL");
    EXPECT_EQ(entries, "5") << "one entry per change";
    const auto count = [&](const QString& where) {
        return demo.scalar("SELECT COUNT(*) FROM GN_LOGBO WHERE " + where);
    };
    // Record entries carry the workstation and the company; the general one (the statement)
    // only the company its rows were in.
    EXPECT_EQ(count("LOG_MAQU = 'PUESTO-12' AND LOG_IPAD IS NOT NULL AND COD_EMPL = 0 AND "
                    "COD_EMPR = 1"),
              "4");
    EXPECT_EQ(count("LOG_MAQU IS NULL AND LOG_TIPO = 'D' AND COD_EMPR = 1 AND LOG_REGI LIKE "
                    "' DELETE %BE_NIVES WHERE%COD_NIVE IN (5, 6)%'"),
              "1");
    // Entries name fields by their labels; an edit lists the key fields with the change.
    EXPECT_EQ(count(QString::fromUtf8(
                  "LOG_TIPO = 'E' AND LOG_REGI LIKE '%Cód. Empresa: Anterior = 1, Actual = "
                  "1%Código: Anterior = 03, Actual = 03%Nombre: Anterior = Tercero, Actual = "
                  "Tercero A%'")),
              "1");
    EXPECT_EQ(count(QString::fromUtf8(
                  "LOG_TIPO = 'D' AND LOG_REGI LIKE '%Código = 05%Nombre = Quinto%'")),
              "1");
    EXPECT_EQ(count(QString::fromUtf8("LOG_TIPO = 'D' AND LOG_MAQU = 'PUESTO-12' AND LOG_REGI "
                                      "LIKE '%Cód. Grado Escolaridad = -1%'")),
              "2");
}

// The generator makes the backend part of the test name, as in
// Backends/AuditTrail.EveryChangeOfGradesAndLevelsLeavesItsEntry/Sqlite. GoogleTest requires these
// suffixes to be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(Backends, AuditTrail,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<DemoBackend>& i) {
                             return i.param == DemoBackend::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
