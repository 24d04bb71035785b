// The levels screen driven end to end: the built module loaded through QOpLoadDllW by the test
// host against an embedded demo database, controls found by object name, every change read
// back from the server through a connection of its own.

#include "appserver/Server.h"
#include "appserver/grpc/AppServerService.h"
#include "controls/DBLookupComboBox.h"
#include "controls/TOrvaneDBgrid.h"
#include "controls/TQNavegador.h"
#include "controls/TQsCmbCodigo.h"
#include "data/PClientDataSet.h"
#include "host/HostLogin.h"
#include "host/HostWindow.h"
#include "platform/Application.h"
#include "platform/FormatSettings.h"
#include "platform/MessageService.h"
#include "query/TQsDBQbe.h"
#include "screens/TDtmBeNives.h"
#include "screens/TFrmBeNives.h"
#include "session/TParamSesion.h"
#include "support/db/FileSizeLimit.h"
#include "support/db/TempPgDatabase.h"
#include "support/host/DemoDatabase.h"
#include "support/host/TestHost.h"
#include "support/ui/GTestAnswerer.h"
#include "support/ui/MessageAnswerer.h"
#include "support/ui/QbeAnswers.h"
#include "support/ui/ReasonAnswers.h"
#include "transport/AppServerApi.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QStackedLayout>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <grpcpp/grpcpp.h>

#include <gtest/gtest.h>

namespace {

using orv::controls::NavigateBtn;
using orv::controls::TQNavegador;
using orv::data::DataSetState;
using orv::screens::TFrmBeNives;
using orv::testsupport::DemoDatabase;
using orv::testsupport::MessageAnswerer;
using orv::testsupport::TestHost;
namespace mb = orv::platform;

const QString kTieneGrados = QString::fromUtf8("El Nivel de Escolaridad tiene Grados Asociados...");
const QString kSinNivel = QString::fromUtf8("No ha seleccionado un Nivel de Escolaridad válido...");

class LevelsScreen : public ::testing::TestWithParam<orv::testsupport::DemoBackend>
{
protected:
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        orv::testsupport::reportFailuresToGTest(answers);
    }
    void TearDown() override
    {
        host.close();
        EXPECT_TRUE(answers.unexpected().isEmpty())
            << answers.unexpected().join('\n').toStdString();
    }

    void openAs(const QString& user, const QString& filter = {})
    {
        QWidget* screen = host.open(demo.loadTexts(user, filter));
        form = qobject_cast<TFrmBeNives*>(screen);
        ASSERT_NE(form, nullptr);
        host.resize(host.centralArea()->height(), host.centralArea()->width());
        QApplication::processEvents();
    }
    template <typename T = QWidget> T* find(const char* name)
    {
        T* w = host.find<T>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    orv::data::PClientDataSet* levels() { return form->DtmBeNives()->QryBeNives; }
    orv::data::PClientDataSet* grades() { return form->DtmBeNives()->QryBeDnive; }

    void chooseCompany(const QString& code)
    {
        auto* cmb = find<orv::controls::TQsCmbCodigo>("cmbEmpresa");
        const int i = cmb->indexOfCodigo(code);
        ASSERT_GE(i, 0) << "company " << code.toStdString() << " not in the selector";
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
        QApplication::processEvents();
    }
    void press(const char* navigator, NavigateBtn b)
    {
        QToolButton* button = find<TQNavegador>(navigator)->button(b);
        ASSERT_TRUE(button->isVisible() && button->isEnabled())
            << navigator << " button " << int(b) << " not available";
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    bool visible(const char* navigator, NavigateBtn b)
    {
        return find<TQNavegador>(navigator)->visibleButtons().contains(b);
    }
    void chooseLevel(int code)
    {
        auto* cmb = find<orv::controls::DBLookupComboBox>("DBLkpCmbNomNive");
        ASSERT_TRUE(cmb->isEnabled());
        const int i = cmb->findText(orv::screens::TDtmBeNives::nivelesEscolaridad()[code - 1]);
        ASSERT_GE(i, 0);
        cmb->setCurrentIndex(i);
        emit cmb->activated(i);
    }
    // Runs the query button and accepts the dialog cleared of criteria, confirming the
    // question that follows: every level of the company.
    void queryAll()
    {
        answers.answerDialog(
            "QQBE",
            [](QDialog& d) {
                // Criteria of an earlier run come back; "Limpiar" clears them.
                if (auto* limpiar = d.findChild<QPushButton*>("SpdBttnLimpiar"))
                    limpiar->click();
                d.accept();
                return d.result();
            },
            1);
        answers.answer("Consulta Todos los Registros ?", mb::IDYES, 1);
        QTest::mouseClick(find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
        QApplication::processEvents();
    }
    void screenshot(const QString& name)
    {
        const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QDir().mkpath(dir);
        host.window()->grab().save(QDir(dir).filePath(name + ".png"));
    }

    // BE_NIVES rows on the server as "empresa|nivel|grado|nombre|estado|usuario", read through
    // a second connection logged in on its own.
    QStringList serverRows(const QString& where)
    {
        return serverQuery("SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_ESTA, ACT_USUA "
                           "FROM BE_NIVES WHERE " +
                           where + " ORDER BY COD_EMPR, COD_NIVE, COD_GRAE");
    }
    QStringList serverQuery(const QString& sql)
    {
        auto api = orv::transport::connect("EMBEDDED", demo.path());
        const QVariantList request = {QString(), "ADMIN",    demo.password(), "C",
                                      1,         "QBeNives", "127.0.0.1",     "EMBEDDED"};
        const auto login = api->call("ProgramLogin", {request, QVariant(), QString()});
        EXPECT_NE(login.result.toInt(), 1) << login.args.value(2).toString().toStdString();
        const orv::transport::DataPacket p = api->getRecords("DtsPTemporal", sql, {});
        QStringList rows;
        for (qsizetype r = 0; r < p.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < p.fieldCount(); ++c)
                cells << p.value(r, c).toString();
            rows << cells.join('|');
        }
        return rows;
    }

    // Some installations list a company "0" (no company) for their users; the demo has none.
    void addCompanyZeroFor(const QString& user)
    {
        demo.exec("INSERT INTO GN_EMPRE (COD_EMPR, INI_EMPR, NOM_EMPR) "
                  "VALUES (0, 'NINGUNA', 'SIN EMPRESA')");
        demo.exec("INSERT INTO GN_UEMPR (COD_USUA, COD_EMPR) VALUES ('" + user + "', 0)");
    }

    DemoDatabase demo{GetParam()};
    MessageAnswerer answers;
    TestHost host;
    TFrmBeNives* form = nullptr;
};

TEST_P(LevelsScreen, OpensEmptyWithTheRecordPanel)
{
    openAs("ADMIN");
    EXPECT_EQ(form->windowTitle(), QString::fromUtf8("GESTIÓN Y ADMÓN. DE REC. HUMANOS - "
                                                     "Beneficio Educacional - Niveles Educativos"));
    EXPECT_EQ(orv::session::session().gStNomProg, "QBeNives");
    EXPECT_TRUE(levels()->active());
    EXPECT_TRUE(levels()->isEmpty()) << "the screen lists nothing until asked";
    auto* grid = find<orv::controls::TOrvaneDBgrid>("DBGFrm");
    ASSERT_EQ(grid->columns().count(), 1);
    EXPECT_EQ(grid->columns().at(0).fieldName(), "DtfNmbNive");
    EXPECT_EQ(grid->columns().at(0).width(), 350);
    EXPECT_EQ(find<QGroupBox>("GrbNivel")->title(), " Nivel de Escolaridad ");
    EXPECT_EQ(find<QGroupBox>("GrbGrados")->title(), " Grados de Escolaridad ");
    EXPECT_TRUE(find<QToolButton>("QNotas1")->isEnabled());
    EXPECT_EQ(find<QToolButton>("QNotas1")->toolTip(), "Notas Niveles Educativos");
    auto* grades = find<orv::controls::TOrvaneDBgrid>("OrvaneDBgrid1");
    ASSERT_EQ(grades->columns().count(), 3);
    EXPECT_EQ(grades->columns().at(1).width(), 409);
    EXPECT_EQ(grades->columns().at(2).fieldName(), "DtfNumEmpl"); // the employees' studies
    EXPECT_EQ(find<orv::query::TQsDBQbe>("DBQbe1")->tag(), 1);
    // The print controls follow the print right, which ADMIN has; the preview button opens the
    // report's preview window, captioned with the application's title.
    for (const char* name : {"spbReporte", "spbPreview"})
        EXPECT_TRUE(find<QToolButton>(name)->isEnabled()) << name;
    EXPECT_TRUE(form->MnuIImprimir->isEnabled());
    find<QToolButton>("spbPreview")->click();
    QWidget* preview = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "frxPreviewForm" && w->isVisible())
            preview = w;
    ASSERT_TRUE(preview) << "no preview window";
    EXPECT_FALSE(preview->windowTitle().isEmpty());
    EXPECT_EQ(preview->findChild<QLabel*>("LblPagina")->text(), "de 1");
    preview->close();
    screenshot("levels-empty");

    // Unloading closes the screen, which records the program's exit on the server.
    host.close();
    EXPECT_EQ(demo.scalar("SELECT COUNT(*) FROM orv_program_exit WHERE cod_usua = 'ADMIN' "
                          "AND cod_prog = 'QBeNives'"),
              "1");
}

TEST_P(LevelsScreen, CompanyZeroRemovesInsertAndARealCompanyBringsItBack)
{
    addCompanyZeroFor("ADMIN");
    openAs("ADMIN");
    ASSERT_TRUE(visible("QNvgdrFrm", NavigateBtn::Insert));
    chooseCompany("0");
    EXPECT_FALSE(visible("QNvgdrFrm", NavigateBtn::Insert));
    EXPECT_EQ(orv::session::session().gSmCodEmpr, 0);
    chooseCompany("0");
    chooseCompany("2");
    EXPECT_TRUE(visible("QNvgdrFrm", NavigateBtn::Insert));
    EXPECT_EQ(orv::session::session().gSmCodEmpr, 2);
    EXPECT_EQ(grades()->paramByName("PSM_COD_EMPR")->value().toInt(), 2);
    // The report's company header follows the company.
    auto* empresa = form->DtmBeNives()->QryGnEmpre;
    ASSERT_TRUE(empresa->active());
    EXPECT_EQ(empresa->fieldByName("NOM_EMPR")->asString(), "ORVANE INDUSTRIAL LTDA.");
}

// With an initial filter that matches no row, a new level is appended with the filter's value
// and stays open for the user; posting it puts it on the server.
TEST_P(LevelsScreen, InitialFilterWithoutRowsAppendsTheLevel)
{
    ASSERT_TRUE(serverRows("COD_EMPR = 1 AND COD_NIVE = 11").isEmpty());
    openAs("ADMIN", "--filter \"AND COD_NIVE = 11\"");
    EXPECT_EQ(orv::session::session().gStFiltroInicial, "AND COD_NIVE = 11");
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    EXPECT_EQ(levels()->fieldByName("COD_NIVE")->asInteger(), 11);
    EXPECT_TRUE(levels()->commandText().contains("COD_EMPR = 1"));
    // While the level is new, its chooser is open and the grades are closed.
    EXPECT_TRUE(find<orv::controls::DBLookupComboBox>("DBLkpCmbNomNive")->isEnabled());
    EXPECT_FALSE(find<QGroupBox>("GrbGrados")->isEnabled());
    screenshot("levels-initial-filter");
    press("QNvgdrFrm", NavigateBtn::Post);
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 11"), QStringList{"1|11|-1|-1|A|ADMIN"});
}

TEST_P(LevelsScreen, AddALevelAndItsGradesThenTheDeleteIsRefused)
{
    openAs("ADMIN");
    ASSERT_TRUE(serverRows("COD_EMPR = 1 AND COD_NIVE = 12").isEmpty());
    press("QNvgdrFrm", NavigateBtn::Insert);
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    auto* column =
        find<orv::controls::TOrvaneDBgrid>("DBGFrm")->columns().byFieldName("DtfNmbNive");
    EXPECT_FALSE(column->readOnly());
    EXPECT_EQ(column->color(), orv::controls::colors::InfoBk);
    EXPECT_FALSE(find<QGroupBox>("GrbGrados")->isEnabled());
    chooseLevel(12);
    press("QNvgdrFrm", NavigateBtn::Post);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_TRUE(column->readOnly());
    EXPECT_EQ(column->fontColor(), orv::controls::colors::Gray);
    EXPECT_FALSE(orv::controls::isFixedColumnColor(column->color()))
        << "a fixed column colour would hide the row colours";
    EXPECT_FALSE(find<orv::controls::DBLookupComboBox>("DBLkpCmbNomNive")->isEnabled());
    EXPECT_TRUE(find<QGroupBox>("GrbGrados")->isEnabled());
    EXPECT_EQ(levels()->fieldByName("DtfNmbNive")->asString(), "12. No Escolarizado");

    for (auto [code, name] : {std::pair{"NE1", "Hogar"}, std::pair{"NE2", "Comunitario"}}) {
        press("QNavegador1", NavigateBtn::Insert);
        ASSERT_EQ(grades()->state(), DataSetState::Insert);
        grades()->fieldByName("COD_GRAE")->setAsString(code);
        grades()->fieldByName("NOM_GRAE")->setAsString(name);
        press("QNavegador1", NavigateBtn::Post);
    }
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 12"),
              (QStringList{"1|12|-1|-1|A|ADMIN", "1|12|NE1|Hogar|A|ADMIN",
                           "1|12|NE2|Comunitario|A|ADMIN"}));
    screenshot("levels-with-grades");

    answers.answer("Eliminar Registro ?", mb::IDOK);
    answers.answerMatching(QRegularExpression("^" + QRegularExpression::escape(kTieneGrados)),
                           mb::IDOK, 1);
    press("QNvgdrFrm", NavigateBtn::Delete);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(levels()->recordCount(), 1);
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 12").size(), 3);

    // Without its grades the level can go. Deleting a grade asks what deleting a level asks.
    answers.answerAnyBox(mb::IDOK);
    orv::testsupport::answerReason(answers, QString()); // optional in company 1
    while (!grades()->isEmpty())
        press("QNavegador1", NavigateBtn::Delete);
    press("QNvgdrFrm", NavigateBtn::Delete);
    EXPECT_TRUE(serverRows("COD_EMPR = 1 AND COD_NIVE = 12").isEmpty());
    QSet<QString> cajas;
    for (const auto& shown : answers.shown())
        if (shown.text.contains(QLatin1String("liminar")))
            cajas.insert(
                QStringLiteral("%1|%2|%3").arg(shown.text, shown.caption).arg(shown.flags));
    EXPECT_EQ(cajas.size(), 1) << QStringList(cajas.values()).join('\n').toStdString();
    EXPECT_GE(answers.count("Eliminar Registro ?"), 4) << "two grades and twice the level";
}

// The database takes no writes: PostgreSQL made read-only by its administrator (who also ends
// the server's sessions on it), SQLite on a full disk. The grade the user posts is refused with
// the database's reason, stays in the grid to be sent, and lands once with the next post after
// the database takes writes again.
TEST_P(LevelsScreen, AGradeTheDatabaseCannotTakeStaysAndLandsOnceWithTheNextPost)
{
    openAs("ADMIN");
    queryAll();
    ASSERT_FALSE(levels()->isEmpty());
    const QString level = levels()->fieldByName("COD_NIVE")->asString();
    // The query left the grid in front; the grades are on the record panel.
    QTest::mouseClick(find<QToolButton>("SpeedButton1"), Qt::LeftButton);
    const orv::testsupport::TempPgDatabase* pg = demo.postgres();
    const auto readOnly = [&](bool on) {
        pg->exec(QStringLiteral("BEGIN READ WRITE; ALTER DATABASE %1 %2; COMMIT")
                     .arg(pg->name(), on ? QStringLiteral("SET default_transaction_read_only = on")
                                         : QStringLiteral("RESET default_transaction_read_only")));
    };
    const auto addGrade = [&](const char* code, const char* name) {
        press("QNavegador1", NavigateBtn::Insert);
        grades()->fieldByName("COD_GRAE")->setAsString(code);
        grades()->fieldByName("NOM_GRAE")->setAsString(name);
        press("QNavegador1", NavigateBtn::Post);
    };
    const QString where = QStringLiteral("COD_EMPR = 1 AND COD_GRAE LIKE 'SL%'");
    ASSERT_TRUE(serverRows(where).isEmpty());

    auto full = pg ? nullptr : std::make_unique<orv::testsupport::FileSizeLimit>(1);
    if (pg) {
        readOnly(true);
        pg->endSessions(QStringLiteral("orvane-appserver"));
    }
    answers.answerMatching(
        QRegularExpression(
            QRegularExpression::escape(
                pg ? QString::fromUtf8("La base de datos está en modo de solo lectura")
                   : QString::fromUtf8("La base de datos está llena")) +
            ".*no se aplicó ningún cambio"),
        mb::IDOK, 1);
    addGrade("SL1", "Sin lugar");
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(grades()->state(), DataSetState::Browse);
    EXPECT_EQ(grades()->changeCount(), 1);
    EXPECT_EQ(grades()->fieldByName("COD_GRAE")->asString(), "SL1");

    if (pg)
        readOnly(false);
    full.reset();
    screenshot("grade-kept-while-the-database-took-no-writes");
    EXPECT_TRUE(serverRows(where).isEmpty());
    addGrade("SL2", "Con lugar");
    EXPECT_EQ(grades()->changeCount(), 0);
    EXPECT_EQ(serverRows(where), (QStringList{"1|" + level + "|SL1|Sin lugar|A|ADMIN",
                                              "1|" + level + "|SL2|Con lugar|A|ADMIN"}));
}

TEST_P(LevelsScreen, AGradeWithoutALevelIsRefused)
{
    openAs("ADMIN");
    ASSERT_TRUE(levels()->isEmpty());
    answers.answerMatching(QRegularExpression("^" + QRegularExpression::escape(kSinNivel)),
                           mb::IDOK, 1);
    press("QNavegador1", NavigateBtn::Insert);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_NE(grades()->state(), DataSetState::Insert);
}

// A new level left before its level is chosen, by Cancel or by moving to another level: the
// hidden grid's cell editor writes nothing and no message appears.
TEST_P(LevelsScreen, LeavingANewLevelBeforeChoosingItIsSilent)
{
    openAs("ADMIN");
    queryAll();
    ASSERT_EQ(levels()->recordCount(), 4);
    const QStringList before = serverRows("COD_EMPR = 1");
    press("QNvgdrFrm", NavigateBtn::Insert);
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    press("QNvgdrFrm", NavigateBtn::Cancel);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(levels()->recordCount(), 4);

    press("QNvgdrFrm", NavigateBtn::Insert);
    ASSERT_EQ(levels()->state(), DataSetState::Insert);
    press("QNvgdrFrm", NavigateBtn::First);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(levels()->recordCount(), 4);
    press("QNvgdrFrm", NavigateBtn::Next);
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    EXPECT_EQ(serverRows("COD_EMPR = 1"), before);
}

// A user without companies is told so; the screen stays without its first query, and neither
// the query button nor its menu entry can read the levels of any company.
TEST_P(LevelsScreen, AUserWithoutCompaniesReadsNoLevels)
{
    demo.exec("DELETE FROM GN_UEMPR WHERE COD_USUA = 'DIRECTOR'");
    answers.answer(QString::fromUtf8("El Usuario \"DIRECTOR\" no tiene permisos para la(s) "
                                     "empresa(s) del sistema."),
                   mb::IDOK);
    openAs("DIRECTOR");
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_FALSE(levels()->active());
    EXPECT_EQ(find<orv::controls::TQsCmbCodigo>("cmbEmpresa")->count(), 0);
    auto* qbe = find<orv::query::TQsDBQbe>("DBQbe1");
    EXPECT_FALSE(qbe->isEnabled());
    EXPECT_FALSE(qbe->toolTip().isEmpty());
    EXPECT_FALSE(form->QBE1->isEnabled());
    for (const char* name : {"TBtnFiltro", "SpFiltroFecha"})
        EXPECT_FALSE(find<QToolButton>(name)->isEnabled()) << name;
    for (const char* navigator : {"QNvgdrFrm", "QNavegador1"})
        for (int b = 0; b < orv::controls::NavigateBtnCount; ++b)
            EXPECT_FALSE(find<TQNavegador>(navigator)->button(NavigateBtn(b))->isEnabled())
                << navigator << " button " << b << " is on without a dataset";
    // Even when asked directly, the query button opens nothing without a company condition.
    orv::platform::Application::instance().guard([&] { qbe->Qquery(QString()); });
    EXPECT_FALSE(levels()->active());
    form->QBE1->trigger();
    QApplication::processEvents();
    EXPECT_FALSE(levels()->active());
    screenshot("levels-without-companies");
}

// A user without the edit right sees the rows but typing into them changes nothing.
TEST_P(LevelsScreen, WithoutEditRightTypingChangesNothing)
{
    const QStringList before = serverRows("COD_EMPR = 1");
    openAs("CONSULTA");
    EXPECT_FALSE(visible("QNvgdrFrm", NavigateBtn::Edit));
    EXPECT_FALSE(visible("QNvgdrFrm", NavigateBtn::Insert));
    EXPECT_FALSE(visible("QNvgdrFrm", NavigateBtn::Delete));
    EXPECT_FALSE(visible("QNavegador1", NavigateBtn::Insert));
    queryAll();
    ASSERT_FALSE(levels()->isEmpty());
    EXPECT_EQ(levels()->fieldByName("DtfNmbEmpresa")->asString(), "ORVDEMO");
    // Type into the levels grid as it shows in the table view.
    auto* grid = find<orv::controls::TOrvaneDBgrid>("DBGFrm");
    form->LayCuerpo->setCurrentWidget(grid);
    QApplication::processEvents();
    ASSERT_TRUE(grid->isVisible());
    screenshot("levels-grid-consulta");
    grid->setFocus();
    QTest::keyClicks(grid, "XYZ");
    QTest::keyClick(grid, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(levels()->state(), DataSetState::Browse);
    form->LayCuerpo->setCurrentWidget(form->ScBFrm);
    auto* gradesGrid = find<orv::controls::TOrvaneDBgrid>("OrvaneDBgrid1");
    QTest::keyClicks(gradesGrid, "XYZ");
    EXPECT_NE(grades()->state(), DataSetState::Edit);
    screenshot("levels-consulta");
    EXPECT_EQ(serverRows("COD_EMPR = 1"), before);
}

// The same screen through the daemon's protocol: the application server on the demo database
// served over gRPC on a loopback port, the module connecting with "DCOM".
// Finding records as a clerk does: a QBE query for one level, saved from the dialog, run again
// from the filter bar's saved-query menu, then the audit-date filter with an inclusive last day.
TEST_P(LevelsScreen, FindsALevelByQueryAgainFromTheFilterBarAndByAuditDate)
{
    openAs("ADMIN");
    const QStringList niveles = serverQuery(
        "SELECT COD_NIVE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1' ORDER BY COD_NIVE");
    ASSERT_GE(niveles.size(), 2);
    const QString nivel = niveles.at(1);
    auto nivelesVistos = [&] {
        QStringList vistos;
        for (levels()->first(); !levels()->eof(); levels()->next())
            vistos << levels()->fieldByName("COD_NIVE")->asString() + "/" +
                          levels()->fieldByName("COD_EMPR")->asString();
        return vistos;
    };

    answers.answerDialog(
        "QQBE",
        [&](QDialog& d) {
            auto* grid = d.findChild<QTableWidget*>("StringGrid1");
            EXPECT_NE(grid, nullptr);
            if (!grid)
                return d.result();
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 3)->text() == "COD_NIVE")
                    grid->item(r, 1)->setText(nivel);
            QTest::mouseClick(d.findChild<QPushButton*>("SpdBttnNueva"), Qt::LeftButton);
            QTest::mouseClick(d.findChild<QPushButton*>("SpdBttnAceptar"), Qt::LeftButton);
            return d.result();
        },
        1);
    QTest::mouseClick(find<orv::query::TQsDBQbe>("DBQbe1"), Qt::LeftButton);
    EXPECT_EQ(nivelesVistos(), QStringList{nivel + "/1"});
    const QString archivo =
        QDir(qEnvironmentVariable("ORVANE_ROOT")).filePath("Consultas/TFrmBeNives/SQL001.qqb");
    ASSERT_TRUE(QFile::exists(archivo)) << archivo.toStdString();

    // Back to every level, then the saved query from the filter bar's menu.
    queryAll();
    ASSERT_EQ(levels()->recordCount(), niveles.size());
    // The saved-query button answers through its menu: it must be on for a user who may query.
    EXPECT_TRUE(find<QToolButton>("TBtnFiltro")->isEnabled())
        << find<QToolButton>("TBtnFiltro")->toolTip().toStdString();
    auto* menu = find<QMenu>("PpFiltro");
    emit menu->aboutToShow(); // what pressing TBtnFiltro does before the menu shows
    QAction* guardada = menu->findChild<QAction*>("PpFiltro_SQL001");
    ASSERT_NE(guardada, nullptr);
    guardada->trigger();
    EXPECT_EQ(nivelesVistos(), QStringList{nivel + "/1"});
    EXPECT_TRUE(levels()->commandText().contains("COD_NIVE=" + nivel))
        << levels()->commandText().toStdString();

    // Audit dates: the level last changed on 15 January 2020 (in the afternoon) is found with
    // a range that ends that day; the others, changed today, are not.
    demo.exec("UPDATE BE_NIVES SET ACT_HORA = '2020-01-15 16:30:00' WHERE COD_EMPR = 1 AND "
              "COD_NIVE = " +
              nivel);
    QTest::mouseClick(find<QToolButton>("SpFiltroFecha"), Qt::LeftButton);
    ASSERT_TRUE(find<QFrame>("PnlFecFilt")->isVisible());
    auto* inicial = find<QLineEdit>("EdtFecIfil");
    auto* final_ = find<QLineEdit>("EdtFecFfil");
    EXPECT_EQ(inicial->text(), orv::platform::formatDate(QDate::currentDate()));
    inicial->setText(orv::platform::formatDate(QDate(2020, 1, 1)));
    final_->setText(orv::platform::formatDate(QDate(2020, 1, 15)));
    QTest::mouseClick(find<QToolButton>("SpFecFiltr"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(nivelesVistos(), QStringList{nivel + "/1"});
    EXPECT_FALSE(find<QFrame>("PnlFecFilt")->isVisible());

    // A reversed range is refused and leaves the panel open.
    answers.answerMatching(QRegularExpression("^Fechas de Auditoria inconsistentes: La fecha "
                                              "inicial no puede ser mayor a la final"),
                           mb::IDOK, 1);
    QTest::mouseClick(find<QToolButton>("SpFiltroFecha"), Qt::LeftButton);
    inicial->setText(orv::platform::formatDate(QDate(2020, 1, 16)));
    final_->setText(orv::platform::formatDate(QDate(2020, 1, 15)));
    QTest::mouseClick(find<QToolButton>("SpFecFiltr"), Qt::LeftButton);
    // So is a date that does not exist.
    answers.answerMatching(QRegularExpression("^Formato de Fecha no válido"), mb::IDOK, 1);
    inicial->setText(orv::platform::formatDate(QDate(2020, 1, 1)));
    final_->setText(QStringLiteral("31/02/2020"));
    QTest::mouseClick(find<QToolButton>("SpFecFiltr"), Qt::LeftButton);
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_TRUE(find<QFrame>("PnlFecFilt")->isVisible());
    EXPECT_EQ(nivelesVistos(), QStringList{nivel + "/1"});

    // Leaving a box that holds no date takes the focus back to it. The refusal above left the
    // focus in the final date, which the user corrects first.
    QApplication::setActiveWindow(host.window());
    EXPECT_EQ(QApplication::focusWidget(), final_);
    final_->setText(orv::platform::formatDate(QDate(2020, 1, 15)));
    inicial->setFocus();
    inicial->setText(QStringLiteral("99/99/2020"));
    answers.answerMatching(QRegularExpression("^Formato de Fecha no Válido"), mb::IDOK, 1);
    final_->setFocus();
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(QApplication::focusWidget(), inicial);
    screenshot("filtro-fecha");
}

TEST_P(LevelsScreen, ThroughTheDaemon)
{
    auto server = orv::appserver::Server::open({.database = demo.path(), .workerThreads = 2});
    orv::appserver::AppServerService service(server, 2, false);
    int port = 0;
    grpc::ServerBuilder builder;
    builder.AddListeningPort("127.0.0.1:0", grpc::InsecureServerCredentials(), &port);
    ASSERT_TRUE(service.start(builder));
    ASSERT_NE(port, 0);
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);

    const orv::host::HostSession s =
        orv::host::hostLogin("DCOM", address, "ADMIN", demo.password());
    orv::host::LoadTexts t = demo.loadTexts("ADMIN");
    t.protocol = "DCOM";
    t.server = address;
    t.permisos = s.permisos;
    form = qobject_cast<TFrmBeNives*>(host.open(t));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->InfoBde->text().contains("Protocolo: DCOM"));

    queryAll();
    EXPECT_EQ(levels()->recordCount(), 4);
    press("QNvgdrFrm", NavigateBtn::Insert);
    chooseLevel(9);
    press("QNvgdrFrm", NavigateBtn::Post);
    // The query left the grid in front; the grades are on the record panel.
    QTest::mouseClick(find<QToolButton>("SpeedButton1"), Qt::LeftButton);
    press("QNavegador1", NavigateBtn::Insert);
    grades()->fieldByName("COD_GRAE")->setAsString("P1");
    grades()->fieldByName("NOM_GRAE")->setAsString("Piloto privado");
    press("QNavegador1", NavigateBtn::Post);
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 9"),
              (QStringList{"1|9|-1|-1|A|ADMIN", "1|9|P1|Piloto privado|A|ADMIN"}));
    host.close();
    service.shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
}

// The daemon goes away under a working screen and comes back without its sessions (a restart
// of a daemon that kept them in memory; on PostgreSQL, sessions that expired meanwhile). The
// clerk hears of it once, in Spanish and without the server's address, however many actions
// meet it; a level saved meanwhile stays pending; once the daemon is back the screen logs in again
// by itself, the next query sends the pending level first and the work goes on.
TEST_P(LevelsScreen, ADaemonThatGoesAwayIsToldOnceAndTheScreenGoesOnWhenItIsBack)
{
    std::shared_ptr<orv::appserver::Server> server;
    std::unique_ptr<orv::appserver::AppServerService> service;
    int port = 0;
    auto startDaemon = [&] {
        server = orv::appserver::Server::open({.database = demo.path(), .workerThreads = 2});
        service = std::make_unique<orv::appserver::AppServerService>(server, 2, false);
        grpc::ServerBuilder builder;
        builder.AddListeningPort(QStringLiteral("127.0.0.1:%1").arg(port).toStdString(),
                                 grpc::InsecureServerCredentials(), &port);
        ASSERT_TRUE(service->start(builder));
    };
    auto stopDaemon = [&] {
        service->shutdown(std::chrono::system_clock::now());
        service.reset();
        server.reset();
    };
    startDaemon();
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    const orv::host::HostSession s =
        orv::host::hostLogin("DCOM", address, "ADMIN", demo.password());
    orv::host::LoadTexts t = demo.loadTexts("ADMIN");
    t.protocol = "DCOM";
    t.server = address;
    t.permisos = s.permisos;
    form = qobject_cast<TFrmBeNives*>(host.open(t));
    ASSERT_NE(form, nullptr);
    queryAll();
    ASSERT_EQ(levels()->recordCount(), 4);

    stopDaemon();
    const QRegularExpression lost(
        QRegularExpression::escape(orv::transport::kServerUnreachableText) + "$");
    answers.answerMatching(lost, mb::IDOK);
    press("QNvgdrFrm", NavigateBtn::Insert);
    chooseLevel(9);
    press("QNvgdrFrm", NavigateBtn::Post);
    EXPECT_EQ(levels()->changeCount(), 1);
    // A query would drop the pending level with the rows: it tries to send it first, and with
    // the server still away it leaves the rows as they are.
    queryAll();
    EXPECT_TRUE(levels()->active());
    const QStringList shown = answers.shownTexts().filter(lost);
    ASSERT_EQ(shown.size(), 1) << answers.shownTexts().join('\n').toStdString();
    for (const QString& text : shown)
        EXPECT_FALSE(text.contains(QString::number(port))) << text.toStdString();
    EXPECT_EQ(levels()->changeCount(), 1);

    startDaemon();
    if (demo.backend() == orv::testsupport::DemoBackend::Postgres)
        demo.exec("DELETE FROM orv_session");
    answers.clear();
    queryAll();
    EXPECT_TRUE(answers.shownTexts().filter(lost).isEmpty())
        << answers.shownTexts().join('\n').toStdString();
    EXPECT_EQ(levels()->changeCount(), 0);
    EXPECT_EQ(levels()->recordCount(), 5);
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 9"), QStringList{"1|9|-1|-1|A|ADMIN"});
    host.close();
    stopDaemon();
}

// The host asks for the screen while the application server is down: the load fails inside
// its call, the host shows the connection's message, embeds nothing and stays usable; once the
// server is up the same menu entry opens the screen.
TEST(HostAfterAFailedLoad, ShowsTheErrorStaysUsableAndLoadsAgain)
{
    DemoDatabase demo;
    ASSERT_TRUE(demo.isValid());
    MessageAnswerer answers;
    orv::testsupport::reportFailuresToGTest(answers);
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QString address = QStringLiteral("127.0.0.1:%1").arg(port);
    orv::host::HostSession session =
        orv::host::hostLogin("EMBEDDED", demo.path(), "ADMIN", demo.password());
    session.protocol = "DCOM";
    session.server = address;
    orv::host::HostWindow window(session, demo.password(), TestHost::binDir());
    window.show();
    const QString title = window.windowTitle();
    auto* entry = window.findChild<QAction*>("MnuIQBeNives");
    ASSERT_NE(entry, nullptr);

    answers.answerMatching(QRegularExpression("^PDCOM DCOMCnction\\. Non successful connection"),
                           mb::IDOK, 1);
    entry->trigger();
    QApplication::processEvents();
    EXPECT_TRUE(answers.unusedRules().isEmpty()) << answers.unusedRules().join('\n').toStdString();
    EXPECT_EQ(window.module(), nullptr);
    EXPECT_TRUE(window.centralArea()->findChildren<QWidget*>().isEmpty());
    EXPECT_EQ(window.windowTitle(), title);
    for (QWidget* w : QApplication::allWidgets())
        EXPECT_FALSE(w->inherits("orv::forms::TfrmFormaMaestro")) << "a screen was left behind";

    auto server = orv::appserver::Server::open({.database = demo.path(), .workerThreads = 2});
    orv::appserver::AppServerService service(server, 2, false);
    grpc::ServerBuilder builder;
    builder.AddListeningPort(address.toStdString(), grpc::InsecureServerCredentials());
    ASSERT_TRUE(service.start(builder));
    entry->trigger();
    QApplication::processEvents();
    ASSERT_NE(window.module(), nullptr);
    auto* form = qobject_cast<TFrmBeNives*>(window.module()->screen());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->parentWidget(), window.centralArea());
    orv::testsupport::answerQueryAll(answers);
    QTest::mouseClick(form->findChild<orv::query::TQsDBQbe*>("DBQbe1"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(form->DtmBeNives()->QryBeNives->recordCount(), 4);
    window.closeModule();
    EXPECT_TRUE(answers.unexpected().isEmpty()) << answers.unexpected().join('\n').toStdString();
    service.shutdown(std::chrono::system_clock::now() + std::chrono::seconds(5));
}

INSTANTIATE_TEST_SUITE_P(Backends, LevelsScreen,
                         ::testing::Values(orv::testsupport::DemoBackend::Sqlite,
                                           orv::testsupport::DemoBackend::Postgres),
                         [](const auto& info) {
                             return info.param == orv::testsupport::DemoBackend::Sqlite
                                        ? std::string("Sqlite")
                                        : std::string("Postgres");
                         });

} // namespace

int main(int argc, char** argv)
{
    // Widget tests run without a display (test discovery starts the program bare).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // What the module remembers for the user (the folders of its file dialogs) goes to a
    // settings folder of the run's own, never to the user's.
    QTemporaryDir settings;
    if (settings.isValid())
        qputenv("XDG_CONFIG_HOME", settings.path().toUtf8());
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
