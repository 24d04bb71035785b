// The levels data module against a real embedded application server on a demo database.

#include "data/ClientDataSet.h"
#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "platform/Exceptions.h"
#include "screens/TDtmBeNives.h"
#include "session/SessionTexts.h"
#include "session/TParamSesion.h"
#include "support/host/DemoDatabase.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using orv::data::DataSetState;
using orv::screens::TDtmBeNives;
using orv::session::session;

// A connection logged in as ADMIN and the data module bound to it, company 1.
class DtmBeNives : public ::testing::Test
{
protected:
    // The order matters. The session is filled first because the login request is built from it,
    // the server is chosen before ProgramLogin, and the company is set before the data module is
    // bound. An ASSERT that fails here ends SetUp and the test body does not run, so a test never
    // starts on a half-made connection.
    void SetUp() override
    {
        ASSERT_TRUE(demo.isValid());
        auto& s = session();
        s.clear();
        orv::session::storeLoadTexts(s, {"EMBEDDED", "", demo.path(), "ADMIN", demo.password(),
                                         demo.loadTexts("ADMIN").permisos, "", "14.0.1;"});
        s.gStNomProg = "QBeNives";
        s.gStIPLocal = "127.0.0.1";
        orv::session::applyPermissionText(s);
        cn.setServerName(orv::data::PDCOMConnection::kBridgeProgId);
        cn.setConnected(true);
        cn.Set_Appserver("EMBEDDED", demo.path());
        QVariantList response;
        QString error;
        // A result of 1 is the only one treated as a refused login; any other value passes, and
        // the server's error text is printed on failure.
        ASSERT_NE(cn.ProgramLogin(orv::session::buildLoginRequest(s), response, error), 1)
            << error.toStdString();
        useCompany(1);
        dtm.bind(&cn, nullptr);
    }
    // session() hands out one shared object, so what a test leaves in it would reach the next test
    // in the same process.
    void TearDown() override { session().clear(); }

    // The company is held in three places that must agree: a number and a text in the session, and
    // the connection's own setting. Datasets already open are not reread here, so a test that
    // changes company closes and reopens the levels itself.
    void useCompany(int company)
    {
        session().gSmCodEmpr = qint16(company);
        session().gStEmprActual = QString::number(company);
        cn.AsignaEmpresa(company);
    }
    // Levels and grades share BE_NIVES, and a row whose COD_GRAE is '-1' is the level itself. The
    // extra text is appended as it stands, so it must start with a space and continue the WHERE or
    // add an ORDER BY. With " AND 1=0" the dataset opens with its columns but no rows. If the
    // levels are already open, the callers close them first.
    void openLevels(int company, const QString& extra = {})
    {
        dtm.QryBeNives->setCommandText(
            "SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = " +
            QString::number(company) + extra);
        dtm.QryBeNives->open();
    }
    // Rows of BE_NIVES on the server, read through a connection of its own.
    QList<QVariantList> serverRows(const QString& where)
    {
        // A fresh dataset asks the server again, so the tests compare what was really stored and
        // not the rows that dtm holds in memory.
        orv::data::ClientDataSet cds;
        cds.setRemoteServer(&cn);
        cds.setProviderName("DtsPTemporal");
        // The tests read these columns by position, so their order is part of the contract: index
        // 3 is NOM_GRAE and index 4 is ACT_ESTA.
        cds.setCommandText("SELECT COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE, ACT_ESTA, ACT_USUA "
                           "FROM BE_NIVES WHERE " +
                           where + " ORDER BY COD_GRAE");
        cds.open();
        QList<QVariantList> rows;
        for (cds.first(); !cds.eof(); cds.next()) {
            QVariantList r;
            for (int i = 0; i < cds.fieldCount(); ++i)
                r << cds.field(i)->value();
            rows << r;
        }
        return rows;
    }

    // Members are destroyed in reverse order, so dtm goes before the connection it is bound to,
    // and the connection goes before the database.
    orv::testsupport::DemoDatabase demo;
    orv::data::PDCOMConnection cn;
    TDtmBeNives dtm;
};

// No connection is bound here: the list of levels is filled by constructing the data module alone.
TEST(DtmBeNivesList, TheTwelveLevelsAsWritten)
{
    TDtmBeNives dtm;
    auto* cds = dtm.CdsNivEsco;
    ASSERT_EQ(cds->recordCount(), 12);
    EXPECT_EQ(cds->fieldByName("COD_NIVE")->displayWidth(), 5);
    EXPECT_EQ(cds->fieldByName("NOM_NIVE")->displayWidth(), 50);
    int i = 0;
    for (cds->first(); !cds->eof(); cds->next(), ++i) {
        // Codes start at 1 while the list of names starts at 0, so the row with code 6 must carry
        // the name at index 5.
        EXPECT_EQ(cds->fieldByName("COD_NIVE")->asInteger(), i + 1);
        EXPECT_EQ(cds->fieldByName("NOM_NIVE")->asString(), TDtmBeNives::nivelesEscolaridad()[i]);
    }
    EXPECT_EQ(TDtmBeNives::nivelesEscolaridad()[5], QString::fromUtf8("6. Téncico / Tecnológico"));
    EXPECT_EQ(TDtmBeNives::nivelesEscolaridad()[10],
              QString::fromUtf8("11. Apoyos Pedagógicos y Terapéuticos"));
}

// One table, two datasets: the same columns carry the labels of each view.
TEST(DtmBeNivesList, FieldLabelsPerDataset)
{
    TDtmBeNives dtm;
    // The columns are the field name, its label in QryBeNives and its label in QryBeDnive. A
    // nullptr means that the field is not looked up in the grades dataset.
    const std::tuple<const char*, const char*, const char*> labels[] = {
        {"ACT_ESTA", "Operación", "Operación"},
        {"CAS_CONT", "Secuencial WorkFlow", "Secuencial WorkFlow"},
        {"COD_NIVE", "Cód. Nivel Escolaridad", "Cód. Nivel"},
        {"COD_GRAE", "Cód. Grado Escolaridad", "Código"},
        {"NOM_GRAE", "Nombre Grado Escolaridad", "Nombre"},
        {"DtfNmbNive", "Nivel de Escolaridad", nullptr},
    };
    for (const auto& [field, niveles, grados] : labels) {
        EXPECT_EQ(dtm.QryBeNives->fieldByName(field)->displayLabel(), QString::fromUtf8(niveles));
        if (grados) {
            EXPECT_EQ(dtm.QryBeDnive->fieldByName(field)->displayLabel(),
                      QString::fromUtf8(grados));
        }
    }
    EXPECT_TRUE(dtm.QryBeNives->fieldByName("DtfNmbNive")->isLookup());
    EXPECT_EQ(dtm.QryBeNives->fieldByName("DtfNmbNive")->lookupDataSet(), dtm.CdsNivEsco);
}

TEST(DtmBeNivesList, ReportValues)
{
    TDtmBeNives dtm;
    auto& s = session();
    // This test has no fixture to reset the session, so it clears it both before and after use.
    s.clear();
    s.gStCodUsua = "ADMIN";
    s.gStNomProg = "QBeNives";
    s.gStDateFormat = "dd/mm/yyyy";
    s.gSmCodEmpr = 2;
    EXPECT_EQ(dtm.frxRptBeNivesGetValue("gStCodUsua"), QVariant("ADMIN"));
    EXPECT_EQ(dtm.frxRptBeNivesGetValue("gStNomProg"), QVariant("QBeNives"));
    EXPECT_EQ(dtm.frxRptBeNivesGetValue("gStDateFormat"), QVariant("dd/mm/yyyy"));
    // The report's name gStCodEmpr is answered from the numeric gSmCodEmpr and must stay an int.
    // The session member's own name is not one the report knows, so it gives an invalid QVariant.
    const QVariant empresa = dtm.frxRptBeNivesGetValue("gStCodEmpr");
    EXPECT_EQ(empresa.typeId(), QMetaType::Int);
    EXPECT_EQ(empresa.toInt(), 2);
    EXPECT_FALSE(dtm.frxRptBeNivesGetValue("gSmCodEmpr").isValid());
    s.clear();
}

// A new level gets the "-1" code and name whatever was typed, the company and the audit
// stamps; an edit marks it "M".
TEST_F(DtmBeNives, SavingALevelStampsIt)
{
    openLevels(1, " AND 1=0");
    auto* q = dtm.QryBeNives;
    q->append();
    q->fieldByName("COD_NIVE")->setAsInteger(9);
    q->fieldByName("COD_GRAE")->setAsString("X1");
    q->fieldByName("NOM_GRAE")->setAsString("typed");
    q->post();
    EXPECT_EQ(q->fieldByName("COD_GRAE")->asString(), "-1");
    EXPECT_EQ(q->fieldByName("NOM_GRAE")->asString(), "-1");
    EXPECT_EQ(q->fieldByName("ACT_ESTA")->asString(), "A");
    EXPECT_EQ(q->fieldByName("COD_EMPR")->asInteger(), 1);
    EXPECT_EQ(q->fieldByName("ACT_USUA")->asString(), "ADMIN");
    // The stamp may fall on either side of the clock read here, hence the absolute difference,
    // with five seconds allowed for a slow run.
    EXPECT_LE(qAbs(q->fieldByName("ACT_HORA")->asDateTime().secsTo(QDateTime::currentDateTime())),
              5);
    // The row is already on the server after post(), with no separate apply step. The typed "X1"
    // and "typed" have been replaced by "-1" there as well.
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 9"),
              (QList<QVariantList>{{1, 9, "-1", "-1", "A", "ADMIN"}}));

    q->edit();
    q->fieldByName("CAS_CONT")->setAsInteger(4);
    q->post();
    // value() returns a default instead of failing on a missing index, so if the row were absent
    // the comparison would fail without a crash. Index 4 is ACT_ESTA.
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 9").value(0).value(4), "M");
}

// The grades follow the selected level; a grade takes the level and company on insert; a level
// with grades cannot go, and can once its grades are gone.
TEST_F(DtmBeNives, GradesFollowTheLevelAndGuardTheDelete)
{
    openLevels(1, " AND 1=0");
    auto* q = dtm.QryBeNives;
    q->append();
    q->fieldByName("COD_NIVE")->setAsInteger(8);
    q->post();
    q->close();
    // Reading the saved level back makes it the current row, which opens the grades with its code
    // and company as parameters.
    openLevels(1, " AND COD_NIVE = 8");
    ASSERT_TRUE(dtm.QryBeDnive->active());
    EXPECT_EQ(dtm.QryBeDnive->paramByName("PIN_COD_NIVE")->value().toInt(), 8);
    EXPECT_EQ(dtm.QryBeDnive->paramByName("PSM_COD_EMPR")->value().toInt(), 1);

    auto* g = dtm.QryBeDnive;
    g->append();
    g->fieldByName("COD_GRAE")->setAsString("M1");
    g->fieldByName("NOM_GRAE")->setAsString("Maestría");
    g->post();
    // The test typed only the code and name of the grade; company 1, level 8, the "A" and the user
    // were filled in on the way to the server. The filter on '-1' leaves out the level's own row.
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 8 AND COD_GRAE <> '-1'"),
              (QList<QVariantList>{{1, 8, "M1", QString::fromUtf8("Maestría"), "A", "ADMIN"}}));

    try {
        q->deleteRecord();
        // FAIL() records the failure and returns from the test; it is not an exception that the
        // catch below could take for the expected refusal.
        FAIL() << "a level with grades was deleted";
    } catch (const orv::Exception& e) {
        EXPECT_EQ(e.message(), "El Nivel de Escolaridad tiene Grados Asociados...");
    }
    EXPECT_EQ(q->recordCount(), 1);
    // Two rows remain under level 8: the level's own "-1" row and the grade M1.
    EXPECT_EQ(serverRows("COD_EMPR = 1 AND COD_NIVE = 8").size(), 2);

    // The grade must go first. Once it is deleted, the same call on the level that was refused
    // above succeeds.
    g->deleteRecord();
    q->deleteRecord();
    EXPECT_TRUE(serverRows("COD_EMPR = 1 AND COD_NIVE = 8").isEmpty());
}

// Grades added right after a new level is saved belong to it, and a refresh of the grades
// still shows them: the list follows the level the new row became.
TEST_F(DtmBeNives, GradesOfANewLevelSurviveARefresh)
{
    openLevels(1, " AND 1=0");
    auto* q = dtm.QryBeNives;
    q->append();
    // The new row has no level code yet, so the grades are asked for level 0 until the post below
    // moves the parameter to 6.
    EXPECT_EQ(dtm.QryBeDnive->paramByName("PIN_COD_NIVE")->value().toInt(), 0);
    q->fieldByName("COD_NIVE")->setAsInteger(6);
    q->post();
    EXPECT_EQ(dtm.QryBeDnive->paramByName("PIN_COD_NIVE")->value().toInt(), 6);

    auto* g = dtm.QryBeDnive;
    g->append();
    g->fieldByName("COD_GRAE")->setAsString("T1");
    g->fieldByName("NOM_GRAE")->setAsString("Técnico uno");
    g->post();
    // The refresh reads the grades again with the current parameter. If that had stayed at 0, T1
    // would disappear from the list although it was saved under level 6.
    g->refresh();
    ASSERT_EQ(g->recordCount(), 1);
    EXPECT_EQ(g->fieldByName("COD_GRAE")->asString(), "T1");
    EXPECT_EQ(g->fieldByName("COD_NIVE")->asInteger(), 6);
}

// A grade being edited when the user moves to another level, or the levels are read again, is
// saved rather than dropped with the grades list; a refused save keeps the level and the edit.
TEST_F(DtmBeNives, AGradeBeingEditedIsSavedBeforeTheLevelChanges)
{
    // The ordering fixes which level comes first, so that first() and the reopening further down
    // return to the level remembered in nivel.
    openLevels(1, " ORDER BY COD_NIVE");
    auto* q = dtm.QryBeNives;
    auto* g = dtm.QryBeDnive;
    ASSERT_GE(q->recordCount(), 2);
    ASSERT_GE(g->recordCount(), 2);
    const qint64 nivel = q->fieldByName("COD_NIVE")->asInteger();
    const QString where = QStringLiteral("COD_EMPR = 1 AND COD_NIVE = %1 AND COD_GRAE = '%2'");

    g->first();
    const QString primero = g->fieldByName("COD_GRAE")->asString();
    g->edit();
    g->fieldByName("NOM_GRAE")->setAsString("Cambiado al pasar");
    // Nothing posts the grade explicitly: moving the levels cursor has to do it before the grades
    // of the next level replace the list.
    q->next();
    // This stops the test when the row is not found, because first() on an empty list is not
    // allowed.
    ASSERT_EQ(serverRows(where.arg(nivel).arg(primero)).size(), 1);
    EXPECT_EQ(serverRows(where.arg(nivel).arg(primero)).first().value(3), "Cambiado al pasar");

    q->first();
    g->first();
    g->edit();
    g->fieldByName("NOM_GRAE")->setAsString("Cambiado al releer");
    // Closing the levels is the second way to lose the grades list, and it must save the pending
    // edit as well.
    q->close();
    EXPECT_EQ(serverRows(where.arg(nivel).arg(primero)).first().value(3), "Cambiado al releer");

    // A grade code that the level already has: the save is refused and nothing moves.
    openLevels(1, " ORDER BY COD_NIVE");
    // With at least two grades in the level, the last code differs from the first, so giving it to
    // the first grade makes a duplicate key.
    g->last();
    const QString otro = g->fieldByName("COD_GRAE")->asString();
    g->first();
    g->edit();
    g->fieldByName("COD_GRAE")->setAsString(otro);
    // The refused post stops the move itself: the exception reaches the caller, the cursor stays
    // on nivel and the grade is still in edit with what was typed.
    EXPECT_THROW(q->next(), orv::Exception);
    EXPECT_EQ(q->fieldByName("COD_NIVE")->asInteger(), nivel);
    EXPECT_EQ(g->state(), orv::data::DataSetState::Edit);
    // Without this the edit would stay pending, and the next move or close of the levels would try
    // to post the duplicate again.
    g->cancel();
}

TEST_F(DtmBeNives, AGradeNeedsALevel)
{
    // True only when append() throws with exactly this message; an append that succeeds, or
    // another orv::Exception, gives false.
    auto refused = [&] {
        try {
            dtm.QryBeDnive->append();
            return false;
        } catch (const orv::Exception& e) {
            return e.message() ==
                   QString::fromUtf8("No ha seleccionado un Nivel de Escolaridad válido...");
        }
    };
    openLevels(1, " AND 1=0");
    ASSERT_TRUE(dtm.QryBeDnive->active());
    EXPECT_TRUE(refused()) << "levels empty";
    // The refusal must come before the dataset enters insert state, or a blank grade would be left
    // pending.
    EXPECT_NE(dtm.QryBeDnive->state(), DataSetState::Insert);
    dtm.QryBeNives->close();
    EXPECT_TRUE(refused()) << "levels closed";
}

// After a company change the grades list shows the grades of the same level code in the new
// company.
TEST_F(DtmBeNives, CompanyChangeKeepsTheLevelCode)
{
    openLevels(1);
    auto* q = dtm.QryBeNives;
    ASSERT_FALSE(q->isEmpty()) << "the demo has levels for company 1";
    // The code is taken before the change because the row it comes from is gone once the levels
    // are closed.
    const qint64 nivel = q->fieldByName("COD_NIVE")->asInteger();
    useCompany(2);
    q->close();
    openLevels(2, " AND COD_NIVE = " + QString::number(nivel));
    EXPECT_EQ(dtm.QryBeDnive->paramByName("PSM_COD_EMPR")->value().toInt(), 2);
    EXPECT_EQ(
        dtm.QryBeDnive->recordCount(),
        serverRows("COD_EMPR = 2 AND COD_GRAE <> '-1' AND COD_NIVE = " + QString::number(nivel))
            .size());
    // Equal counts could be a coincidence, so the rows are also checked to belong to company 2.
    for (dtm.QryBeDnive->first(); !dtm.QryBeDnive->eof(); dtm.QryBeDnive->next())
        EXPECT_EQ(dtm.QryBeDnive->fieldByName("COD_EMPR")->asInteger(), 2);
}

// ---------------------------------------------------------------------------------------------
// A duplicate key told in the clerk's words, on both engines

using orv::testsupport::DemoBackend;

// The two flags give four cases. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores; text is the exact message expected, in UTF-8.
struct DuplicateCase
{
    const char* name;
    bool grade;      // a grade of level 2 rather than the level itself
    bool fromServer; // another workstation saved it after this one read the rows
    const char* text;
};

class DuplicateKey : public ::testing::TestWithParam<std::tuple<DemoBackend, DuplicateCase>>
{
protected:
    void SetUp() override
    {
        demo = std::make_unique<orv::testsupport::DemoDatabase>(std::get<0>(GetParam()));
        // An engine that is not there skips the test, while one that is there but gives an
        // unusable database fails it on the next check.
        if (!demo->available())
            GTEST_SKIP() << "no PostgreSQL server (ORV_TEST_PG_URI)";
        ASSERT_TRUE(demo->isValid());
        // This removes level 2 together with its grades, and the insert puts back the level alone,
        // so the cases start with no G1 present.
        demo->exec("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2");
        demo->exec("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, "
                   "COD_GRAE, NOM_GRAE) VALUES ('ADMIN', CURRENT_TIMESTAMP, 'A', 1, 2, '-1', "
                   "'-1')");
        auto& s = session();
        s.clear();
        orv::session::storeLoadTexts(s, {"EMBEDDED", "", demo->path(), "ADMIN", demo->password(),
                                         demo->loadTexts("ADMIN").permisos, "", "14.0.1;"});
        s.gStNomProg = "QBeNives";
        s.gStIPLocal = "127.0.0.1";
        orv::session::applyPermissionText(s);
        cn.setServerName(orv::data::PDCOMConnection::kBridgeProgId);
        cn.setConnected(true);
        cn.Set_Appserver("EMBEDDED", demo->path());
        QVariantList response;
        QString error;
        ASSERT_NE(cn.ProgramLogin(orv::session::buildLoginRequest(s), response, error), 1)
            << error.toStdString();
        s.gSmCodEmpr = 1;
        s.gStEmprActual = "1";
        cn.AsignaEmpresa(1);
        dtm.bind(&cn, nullptr);
    }
    void TearDown() override
    {
        // The dialog is a static setting shared by the datasets, and the test's handler refers to
        // that test's local variables, so it must be removed before another test can call it.
        orv::data::PClientDataSet::setReconcileDialog({});
        session().clear();
    }

    std::unique_ptr<orv::testsupport::DemoDatabase> demo;
    orv::data::PDCOMConnection cn;
    TDtmBeNives dtm;
};

// The level's code and name, and the grade's code, are what tell the clerk which record is
// already there: the dataset's own key check and the server's refusal of a row that another
// workstation saved meanwhile say the same, with the key values only in the technical detail.
TEST_P(DuplicateKey, NamesTheLevelAndGrade)
{
    const DuplicateCase& c = std::get<1>(GetParam());
    const QString text = QString::fromUtf8(c.text);
    auto* levels = dtm.QryBeNives;
    levels->setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND COD_EMPR = 1 AND "
                           "COD_NIVE = 2");
    levels->open();
    ASSERT_EQ(levels->recordCount(), 1);
    // In the local case the first G1 is saved through the same dataset, so the second one meets a
    // row that the dataset already holds.
    if (c.grade && !c.fromServer) {
        dtm.QryBeDnive->append();
        dtm.QryBeDnive->fieldByName("COD_GRAE")->setAsString("G1");
        dtm.QryBeDnive->fieldByName("NOM_GRAE")->setAsString("Primero");
        dtm.QryBeDnive->post();
    }
    if (c.fromServer) {
        // Read before the other workstation's row exists, so the local check lets it through.
        if (!c.grade) {
            // For a level the existing row has to go and the list be read again as empty;
            // otherwise the dataset would know level 2 and refuse it without asking the server.
            demo->exec("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2");
            levels->close();
            levels->setCommandText("SELECT * FROM BE_NIVES WHERE (COD_GRAE ='-1') AND "
                                   "COD_EMPR = 1 AND 1=0");
            levels->open();
        }
        demo->exec(QStringLiteral("INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, "
                                  "COD_NIVE, COD_GRAE, NOM_GRAE) VALUES ('OTRO', "
                                  "CURRENT_TIMESTAMP, 'A', 1, 2, '%1', 'Otro puesto')")
                       .arg(c.grade ? "G1" : "-1"));
    }
    // The cast gives both branches one pointer type, so the steps below serve levels and grades
    // alike.
    auto* target = c.grade ? static_cast<orv::data::PClientDataSet*>(dtm.QryBeDnive) : levels;
    QString shown;
    // The handler stands in for the user: it keeps the message that would be shown and answers
    // Cancel.
    orv::data::PClientDataSet::setReconcileDialog([&](const orv::data::ReconcileRequest& r) {
        shown = r.message;
        return orv::data::ReconcileAction::Cancel;
    });
    target->append();
    if (c.grade) {
        target->fieldByName("COD_GRAE")->setAsString("G1");
        target->fieldByName("NOM_GRAE")->setAsString("Repetido");
    } else {
        target->fieldByName("COD_NIVE")->setAsInteger(2);
    }
    // A refusal from the server does not come out of post() as an exception; it arrives through
    // the reconcile handler, so the text is checked there and the test ends.
    if (c.fromServer) {
        target->post();
        EXPECT_EQ(shown, text);
        return;
    }
    try {
        target->post();
        FAIL() << "a duplicate key was posted";
    } catch (const orv::EDatabaseError& e) {
        EXPECT_EQ(e.message(), text);
        // The detail lists the key fields and then their values. For a level the last value is -1
        // although the test never typed it, so the stamping takes place before the key check.
        EXPECT_TRUE(e.details().contains(c.grade ? "COD_EMPR;COD_NIVE;COD_GRAE = 1;2;G1"
                                                 : "COD_EMPR;COD_NIVE;COD_GRAE = 1;2;-1"))
            << e.details().toStdString();
    }
    // The local check stops the row before it is sent, so the reconcile handler must not have been
    // called.
    EXPECT_TRUE(shown.isEmpty());
    target->cancel();
}

// Two engines by four cases give eight tests, with names such as Postgres_GradeOnTheServer.
INSTANTIATE_TEST_SUITE_P(
    Cases, DuplicateKey,
    ::testing::Combine(
        ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
        ::testing::Values(
            DuplicateCase{"Level", false, false, "Ya existe el nivel 2. Primaria en esta empresa"},
            DuplicateCase{"Grade", true, false, "Ya existe el grado G1 en el nivel 2. Primaria"},
            DuplicateCase{"LevelOnTheServer", false, true,
                          "Ya existe el nivel 2. Primaria en esta empresa"},
            DuplicateCase{"GradeOnTheServer", true, true,
                          "Ya existe el grado G1 en el nivel 2. Primaria"})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == DemoBackend::Sqlite ? "Sqlite_"
                                                                          : "Postgres_") +
               std::get<1>(info.param).name;
    });

} // namespace
