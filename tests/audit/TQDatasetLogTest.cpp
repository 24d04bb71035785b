// The dataset audit log against the application server on the demo database: what each entry
// of GN_LOGBO holds, and that a change whose entry cannot be written does not happen.
#include "audit/TQDatasetLog.h"

#include "data/PClientDataSet.h"
#include "data/PDCOMConnection.h"
#include "data/PQuery.h"
#include "platform/Exceptions.h"
#include "support/host/DemoDatabase.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Readable lists in the failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using namespace orv;
using namespace orv::data;
using orv::audit::TQDatasetLog;
using orv::testsupport::DemoBackend;
using orv::testsupport::DemoDatabase;

namespace {

// Leaves out the rows whose COD_GRAE is '-1' and sorts by grade code, so the cursor opens on grade
// 01, "Primero". Tests that edit without a locate() rely on that order.
const QString kGradosNivel2 = QStringLiteral(
    "SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE <> '-1' "
    "ORDER BY COD_GRAE");

// Runs each test once per database backend. Changes go through cn, logged in as ADMIN, while
// auditor reads the stored log back. An entry can be seen from two sides: enviadas() holds what
// the workstation component was about to post, and entradas() holds what the server kept. Their
// texts differ, so a test that compares an entry has to pick the right one.
class DatasetLog : public ::testing::TestWithParam<DemoBackend>
{
protected:
    // COMPUTERNAME is set before a test can create a log, because the expected entries end with
    // that workstation name. A backend that is not available skips the test before the database is
    // checked for validity.
    void SetUp() override
    {
        if (!demo.available())
            GTEST_SKIP() << "ORV_TEST_PG_URI no definida";
        ASSERT_TRUE(demo.isValid());
        qputenv("COMPUTERNAME", "ESTACION-7");
        cn.setObjectName("DCOMCnction");
        cn.setServerName(PDCOMConnection::kBridgeProgId);
        cn.setConnected(true);
        cn.Set_Appserver("EMBEDDED", demo.path());
        QVariantList response;
        QString error;
        // The workstation's name goes with the login: the server's entries name it.
        const QVariantList request = {QString(),  "ADMIN",     demo.password(), "C",         1,
                                      "QBeNives", "127.0.0.1", "EMBEDDED",      "ESTACION-7"};
        // A login result of 1 counts as failure here; the assert stops the setup, since no test
        // can work without the session.
        ASSERT_NE(cn.ProgramLogin(request, response, error), 1) << error.toStdString();
        // The log's reader: only an auditor reads GN_LOGBO.
        auditor.setServerName(PDCOMConnection::kBridgeProgId);
        auditor.setConnected(true);
        auditor.Set_Appserver("EMBEDDED", demo.path());
        // Same request with only the user name replaced, so the demo password has to serve both
        // users.
        QVariantList lectura = request;
        lectura[1] = "AUDITOR";
        ASSERT_NE(auditor.ProgramLogin(lectura, response, error), 1) << error.toStdString();
    }
    // The variable belongs to the whole process and would otherwise reach later tests. This also
    // runs after a skipped SetUp(), where unsetting a missing variable does no harm.
    void TearDown() override { qunsetenv("COMPUTERNAME"); }

    /// The grades of level 2 of company 1, as the levels screen reads them.
    std::unique_ptr<PClientDataSet> grados(const QString& mainTable = "BE_NIVES")
    {
        // The dataset is returned closed, so that a test can still add calculated fields or event
        // handlers before open().
        auto q = std::make_unique<PClientDataSet>();
        q->setObjectName("QryBeDnive");
        q->setRemoteServer(&cn);
        q->setProviderName("DtsPBeNives");
        q->setCommandText(kGradosNivel2);
        q->setPMainTable(mainTable);
        // The key the screen declares: an edit's entry names the record by it.
        q->addIndex("PK", "COD_EMPR;COD_NIVE;COD_GRAE", int(IndexOption::Primary));
        return q;
    }
    std::unique_ptr<TQDatasetLog> vigilar(Dataset* ds, const QString& usuario = "ADMIN")
    {
        // The log works on a dataset it does not own. Tests declare it after the dataset, so it is
        // destroyed first. An empty usuario is accepted here and only matters when a change is
        // attempted.
        auto log = std::make_unique<TQDatasetLog>();
        log->setDataSet(ds);
        log->setUsuario(usuario);
        // The entry the component writes, as it posts it to the server: the server stores its
        // own entry of each change instead, so the component's texts are read here.
        if (auto* buffer = log->findChild<ClientDataSet*>("CdsLogBo"))
            buffer->setBeforePost([this](Dataset& d) {
                QStringList cells;
                // Field 2 is skipped so that the seven cells line up with the seven columns
                // entradas() selects. The match is by position, so reordering the fields of
                // CdsLogBo breaks the expected texts.
                for (int i : {0, 1, 3, 4, 5, 6, 7})
                    cells << d.fields().at(i)->asString();
                m_enviadas << cells.join('|');
            });
        return log;
    }

    /// The entries the components sent, in the layout of entradas(), sorted.
    QStringList enviadas() const
    {
        // Sorts a copy. The list gathers the entries of every log made by vigilar() in the test,
        // not just those of one dataset.
        QStringList rows = m_enviadas;
        rows.sort();
        return rows;
    }

    /// GN_LOGBO's rows, every column as text, "|"-separated, sorted (no column orders them).
    QStringList entradas()
    {
        // A new dataset for each call, so that the rows are fetched again after each change
        // instead of coming from an earlier read.
        ClientDataSet q;
        q.setRemoteServer(&auditor);
        q.setProviderName("DtsPTemporal");
        q.setCommandText("SELECT LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, LOG_IPAD, LOG_MAQU, "
                         "COD_EMPL FROM GN_LOGBO");
        q.open();
        QStringList rows;
        for (q.first(); !q.eof(); q.next()) {
            QStringList cells;
            for (Field* f : q.fields())
                cells << f->asString();
            rows << cells.join('|');
        }
        rows.sort();
        return rows;
    }
    QString grado(const QString& code)
    {
        // Asks the database directly, bypassing the client datasets, to tell a stored change from
        // one that is only held locally. A missing row gives an empty string, which is how tests
        // confirm a delete.
        return demo.scalar("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 "
                           "AND COD_GRAE = '" +
                           code + "'");
    }
    static QString lineas(std::initializer_list<const char*> l)
    {
        // The last line gets its line break too: {"A", "B"} becomes "A\r\nB\r\n", so cola() can
        // follow directly with its separator.
        QString s;
        for (const char* x : l)
            s += QString::fromUtf8(x) + "\r\n";
        return s;
    }
    // The last three cells of an entry: addresses, workstation and COD_EMPL. The addresses come
    // from the component itself, so the tests do not depend on the network of the machine they run
    // on.
    QString cola() const { return "|" + TQDatasetLog::direccionesEquipo() + "|ESTACION-7|0"; }

    // Declared before the connections so that it is destroyed after them; both are opened on its
    // path.
    DemoDatabase demo{GetParam()};
    PDCOMConnection cn;
    PDCOMConnection auditor;
    QStringList m_enviadas;
};

// Only NOM_GRAE changes, yet the three key fields are listed with equal old and new values,
// because they identify the record. Other unchanged fields do not appear.
TEST_P(DatasetLog, EditListsTheChangesAndTheKeyFields)
{
    auto q = grados();
    q->open();
    auto log = vigilar(q.get());
    ASSERT_TRUE(q->locate("COD_GRAE", "03"));
    q->edit();
    q->fieldByName("NOM_GRAE")->setAsString("Tercero B");
    q->post();

    EXPECT_EQ(grado("03"), "Tercero B");
    EXPECT_EQ(log->tableName(), "BE_NIVES");
    EXPECT_EQ(log->fieldsPrimaryKey(), "COD_EMPR;COD_NIVE;COD_GRAE");
    EXPECT_TRUE(log->timerActive());
    EXPECT_EQ(enviadas(), QStringList{"E|ADMIN|BE_NIVES|" +
                                      lineas({"COD_EMPR: Anterior = 1, Actual = 1",
                                              "COD_NIVE: Anterior = 2, Actual = 2",
                                              "COD_GRAE: Anterior = 03, Actual = 03",
                                              "NOM_GRAE: Anterior = Tercero, Actual = Tercero B"}) +
                                      cola()});
    // The log keeps one entry of the change: the server's, in the server's words.
    const QStringList guardadas = entradas();
    ASSERT_EQ(guardadas.size(), 1);
    EXPECT_TRUE(guardadas[0].startsWith(QString::fromUtf8("E|ADMIN|BE_NIVES|")));
    // The server labels the field with a descriptive title instead of its column name, so its text
    // is checked in pieces and not against the component's.
    EXPECT_TRUE(guardadas[0].contains(
        QString::fromUtf8("Nombre Grado Escolaridad: Anterior = Tercero, Actual = Tercero B\r\n")));
    EXPECT_TRUE(guardadas[0].endsWith(cola()));
    // The entry's time is not among the columns of entradas(), so it is checked apart.
    EXPECT_FALSE(demo.scalar("SELECT LOG_FECH FROM GN_LOGBO").isEmpty());
}

TEST_P(DatasetLog, UnchangedEditWritesOnlyKeyAndReportedFields)
{
    auto q = grados();
    q->open();
    auto log = vigilar(q.get());
    // Given in lower case on purpose: NOM_GRAE must still be recognised, and is then listed
    // although its value stays the same.
    log->setFieldsToReportOnEdit("nom_grae");
    q->edit();
    q->post();

    // Without key fields or reported fields an unchanged edit still leaves an empty entry.
    ClientDataSet p;
    // This dataset has neither a declared key nor a main table; BE_NIVES can still be named
    // because it is in the command text.
    p.setRemoteServer(&cn);
    p.setProviderName("DtsPBeNives");
    p.setCommandText("SELECT NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2");
    p.open();
    auto sinClave = vigilar(&p);
    p.edit();
    p.post();

    // The list is in sorted order, not posting order. After "BE_NIVES|" the first entry goes on
    // with "C" and the empty one with "|", and "C" sorts first.
    EXPECT_EQ(enviadas(), (QStringList{"E|ADMIN|BE_NIVES|" +
                                           lineas({"COD_EMPR: Anterior = 1, Actual = 1",
                                                   "COD_NIVE: Anterior = 2, Actual = 2",
                                                   "COD_GRAE: Anterior = 01, Actual = 01",
                                                   "NOM_GRAE: Anterior = Primero, Actual = "
                                                   "Primero"}) +
                                           cola(),
                                       "E|ADMIN|BE_NIVES|" + cola()}));
}

TEST_P(DatasetLog, KeyIndexFieldsCountByContainment)
{
    // A plain client dataset: the table comes from its command text, the key from its index.
    ClientDataSet q;
    q.setRemoteServer(&cn);
    q.setProviderName("DtsPBeNives");
    q.setCommandText("SELECT COD_EMPR, COD_NIVE, COD_GRAE AS COD, NOM_GRAE FROM BE_NIVES "
                     "WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '01'");
    q.open();
    // The alias COD is not a key field, but its name occurs inside "COD_EMPR;COD_NIVE", so it is
    // reported as one. NOM_GRAE does not occur there and is left out.
    q.addIndex("pk", "COD_EMPR;COD_NIVE", int(IndexOption::Primary));
    auto log = vigilar(&q);
    q.edit();
    q.post();
    EXPECT_EQ(log->tableName(), "BE_NIVES");
    EXPECT_EQ(enviadas(), QStringList{"E|ADMIN|BE_NIVES|" +
                                      lineas({"COD_EMPR: Anterior = 1, Actual = 1",
                                              "COD_NIVE: Anterior = 2, Actual = 2",
                                              "COD: Anterior = 01, Actual = 01"}) +
                                      cola()});
}

TEST_P(DatasetLog, InsertIsNotLoggedAndItsDeleteListsEveryDataField)
{
    auto q = grados();
    // The calculated field and its handler are in place before open(), so the deleted record does
    // carry a value, "calc", that the entry must omit.
    q->addField("DtfCalculado", FieldType::String, 20, FieldKind::Calculated);
    q->setOnCalcFields([](Dataset& d) { d.fieldByName("DtfCalculado")->setAsString("calc"); });
    q->open();
    auto log = vigilar(q.get());
    q->append();
    q->fieldByName("COD_EMPR")->setAsInteger(1);
    q->fieldByName("COD_NIVE")->setAsInteger(2);
    q->fieldByName("COD_GRAE")->setAsString("09");
    q->fieldByName("NOM_GRAE")->setAsString("Nuevo");
    q->fieldByName("ACT_USUA")->setAsString("ADMIN");
    q->fieldByName("ACT_ESTA")->setAsString("A");
    q->fieldByName("ACT_HORA")->setAsDateTime(QDateTime(QDate(2026, 3, 1), QTime(8, 30)));
    q->post();
    EXPECT_EQ(grado("09"), "Nuevo");
    EXPECT_TRUE(enviadas().isEmpty()) << "an insert writes nothing";
    EXPECT_TRUE(entradas().isEmpty());

    ASSERT_TRUE(q->locate("COD_GRAE", "09"));
    // Read before the delete, while the record still exists, and taken as the field's own text so
    // that the expectation follows whatever date format the field uses.
    const QString hora = q->fieldByName("ACT_HORA")->asString();
    q->deleteRecord();
    EXPECT_EQ(grado("09"), "");
    EXPECT_EQ(entradas().size(), 1);
    const QStringList e = enviadas();
    ASSERT_EQ(e.size(), 1);
    // CAS_CONT was never filled in and is still listed, with nothing after the equals sign. The
    // closing "|" proves that no further field follows NOM_GRAE.
    EXPECT_TRUE(e[0].startsWith("D|ADMIN|BE_NIVES|ACT_USUA = ADMIN\r\nACT_HORA = " + hora +
                                "\r\n"
                                "ACT_ESTA = A\r\nCOD_EMPR = 1\r\nCAS_CONT = \r\nCOD_NIVE = 2\r\n"
                                "COD_GRAE = 09\r\nNOM_GRAE = Nuevo\r\n|"))
        << e[0].toStdString();
    EXPECT_FALSE(e[0].contains("DtfCalculado")) << "calculated fields are not described";
}

TEST_P(DatasetLog, RefusedEntryKeepsTheRecord)
{
    struct Caso
    {
        const char* nombre;
        QString mainTable, usuario, mensaje;
    };
    // Each case lacks one thing an entry needs. A main table of blanks counts as not assigned, and
    // does not fall back to the table in the command text.
    const Caso casos[] = {
        {"no user", "BE_NIVES", "",
         "No se ha asignado el campo usuario para las pistas de Auditoria"},
        {"blank main table", "  ", "ADMIN", "La consulta no tiene asignada la tabla principal"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        auto q = grados(c.mainTable);
        q->open();
        auto log = vigilar(q.get(), c.usuario);
        ASSERT_TRUE(q->locate("COD_GRAE", "02"));
        try {
            q->deleteRecord();
            ADD_FAILURE() << "the delete went through";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), c.mensaje);
        }
        // The refusal must hold on both sides: the dataset stays on record 02 and the database
        // keeps its row.
        EXPECT_EQ(q->fieldByName("COD_GRAE")->asString(), "02");
        EXPECT_EQ(grado("02"), "Segundo");
        q->edit();
        q->fieldByName("NOM_GRAE")->setAsString("Otro");
        EXPECT_THROW(q->post(), Exception);
        // The refused post leaves the edit pending; cancelling drops "Otro" before the dataset
        // goes away.
        q->cancel();
        EXPECT_EQ(grado("02"), "Segundo");
    }
    EXPECT_TRUE(entradas().isEmpty());
}

TEST_P(DatasetLog, DatasetOfAnotherClassCannotChange)
{
    // A dataset of a class the log cannot write for.
    Dataset tabla;
    // A purely local table with no server behind it. Its record is added before the log is
    // attached, so only the delete and the edit below meet the log.
    tabla.addField("COD_NIVE", FieldType::Integer);
    tabla.open();
    tabla.appendRecord({1});
    auto logTabla = vigilar(&tabla);
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) {
                tabla.deleteRecord();
            } else {
                tabla.edit();
                tabla.fieldByName("COD_NIVE")->setAsInteger(2);
                tabla.post();
            }
            ADD_FAILURE() << "the change went through";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(),
                      QString::fromUtf8("El componente Dataset no tiene programación"));
        }
        // A refused delete leaves the table browsing, but a refused edit may leave it editing, and
        // the checks below need the stored value back.
        if (tabla.state() != DataSetState::Browse)
            tabla.cancel();
    }
    EXPECT_EQ(tabla.recordCount(), 1);
    EXPECT_EQ(tabla.fieldByName("COD_NIVE")->asInteger(), 1);
}

TEST_P(DatasetLog, ChainsTheHandlersFoundAndForwardsOnlyWhenDisabled)
{
    auto q = grados();
    QStringList orden;
    // The handlers are assigned before vigilar() attaches the log, which has to find them in order
    // to chain them; the order list shows each running once per operation.
    q->setBeforeEdit([&](Dataset&) { orden << "edit"; });
    q->setBeforePost([&](Dataset& d) {
        orden << "post";
        d.fieldByName("ACT_ESTA")->setAsString("M");
    });
    q->setBeforeDelete([&](Dataset&) { orden << "delete"; });
    q->open();
    auto log = vigilar(q.get());
    ASSERT_TRUE(q->locate("COD_GRAE", "01"));
    q->edit();
    q->post();
    // The screen's own handler ran first: its stamp is part of the change described.
    const QStringList e = enviadas();
    ASSERT_EQ(e.size(), 1);
    EXPECT_TRUE(e[0].contains("ACT_ESTA: Anterior = A, Actual = M\r\n")) << e[0].toStdString();

    log->setEnabled(false);
    ASSERT_TRUE(q->locate("COD_GRAE", "02"));
    // No field is set here, but the chained handler still stamps ACT_ESTA with "M", so this post
    // carries a real change to the server.
    q->edit();
    q->post();
    q->deleteRecord();
    EXPECT_EQ(orden, (QStringList{"edit", "post", "edit", "post", "delete"}));
    EXPECT_EQ(enviadas().size(), 1) << "a disabled log writes nothing";
    // The server's trail does not depend on the workstation's log: every change has its entry.
    EXPECT_EQ(entradas().size(), 3);
    EXPECT_EQ(grado("02"), "");
}

TEST_P(DatasetLog, EntryTheServerCannotStoreStopsTheDelete)
{
    auto q = grados();
    q->open();
    auto log = vigilar(q.get());
    // The table disappears after the log is attached and before the delete, so the failure comes
    // when the change is stored, not from the log's own checks on user or table.
    demo.exec("DROP TABLE GN_LOGBO");
    ASSERT_TRUE(q->locate("COD_GRAE", "04"));
    EXPECT_THROW(q->deleteRecord(), Exception);
    EXPECT_EQ(grado("04"), "Cuarto");
    EXPECT_EQ(q->fieldByName("COD_GRAE")->asString(), "04");
}

TEST_P(DatasetLog, IdleTimerStopsAfterCloseTime)
{
    auto q = grados();
    q->open();
    auto log = vigilar(q.get());
    // Attaching the log does not start the timer; the first entry does.
    EXPECT_FALSE(log->timerActive());
    q->edit();
    q->post();
    EXPECT_TRUE(log->timerActive());
    // The check is called directly, so the test does not wait for the timer to fire.
    log->verificarInactividad();
    EXPECT_TRUE(log->timerActive()) << "less than a minute since the entry";
    // With a close time of zero, a wait of a few milliseconds is enough idle time for the next
    // check to stop the timer.
    log->setCloseTime(0);
    QTest::qWait(5);
    log->verificarInactividad();
    EXPECT_FALSE(log->timerActive());
}

TEST_P(DatasetLog, LocalQueryIsLoggedWithItsMainTable)
{
    PQuery q;
    q.setRemoteServer(&cn);
    q.setProviderName("DtsPBeNives");
    q.setCommandText(kGradosNivel2);
    q.open();
    auto log = vigilar(&q);
    ASSERT_TRUE(q.locate("COD_GRAE", "01"));
    try {
        q.deleteRecord();
        ADD_FAILURE() << "the delete went through";
    } catch (const Exception& e) {
        // No main table was set. For this dataset class the message carries a "QDataSetLog: "
        // prefix that the same refusal lacks for PClientDataSet.
        EXPECT_EQ(e.message(), "QDataSetLog: La consulta no tiene asignada la tabla principal");
    }
    // The surrounding spaces must be trimmed, as the table name checked below has none. The
    // refused delete left the record current, so it can be deleted again without a new locate().
    q.setPMainTable(" BE_NIVES ");
    const QDateTime antes = QDateTime::currentDateTime().addSecs(-1);
    q.deleteRecord();
    EXPECT_EQ(log->tableName(), "BE_NIVES");
    const QStringList e = enviadas();
    ASSERT_EQ(e.size(), 1);
    EXPECT_TRUE(e[0].startsWith("D|ADMIN|BE_NIVES|")) << e[0].toStdString();
    // The local query sends its delete when it applies; the server's entry comes with it.
    EXPECT_TRUE(entradas().isEmpty());
    q.applyUpdates(0);
    ASSERT_EQ(entradas().size(), 1);
    // left(19) keeps the date and time down to whole seconds, so a stored time can seem earlier
    // than the delete. Together with the second already taken off antes, two seconds are allowed:
    // for a delete at 10:00:05.7 the text reads 10:00:05 and the limit is 10:00:03.7.
    EXPECT_GE(
        QDateTime::fromString(demo.scalar("SELECT LOG_FECH FROM GN_LOGBO").left(19), Qt::ISODate),
        antes.addSecs(-1));
}

INSTANTIATE_TEST_SUITE_P(Backends, DatasetLog,
                         ::testing::Values(DemoBackend::Sqlite, DemoBackend::Postgres),
                         [](const ::testing::TestParamInfo<DemoBackend>& i) {
                             // The suffix names the backend in the test's name; the test framework
                             // accepts only letters, digits and underscores there.
                             return i.param == DemoBackend::Sqlite ? "SQLite" : "PostgreSQL";
                         });

} // namespace
