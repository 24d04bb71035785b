/*
 * Checks what a client session may do to the tables that programs share: the audit log GN_LOGBO
 * and the saved reports GN_DREPO. The fixture opens sessions with different rights on one server,
 * and two builders shape the change logs those sessions send. The tests push them through
 * applyUpdates, or send SQL text through execute and call, then read the tables back to see what
 * was really stored. A refusal shows in one of three ways, and the tests tell them apart: an
 * exception for the whole request, an errorCount for single rows, or a result of 1 from call. Two
 * further tests cover the session identity that the database sees and the size limit on report
 * designs. The suite runs once on SQLite and once on PostgreSQL.
 */
#include "ServerFixture.h"

#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

using namespace orv::appserver;
using namespace orv::appserver::test;
using orv::EInvalidOperation;
using orv::Exception;
using orv::transport::DataPacket;
using orv::transport::Delta;
using orv::transport::DeltaRow;
using orv::transport::FieldType;
using orv::transport::MethodResult;
using orv::transport::UpdateKind;

namespace {

class SharedTablesTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        // A skip in the base SetUp returns only from that function, so it has to be tested here
        // before anything uses the database.
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        // NINGUNO is created with all nine rights set to N, which makes it the session to use
        // where a refusal must come from missing rights.
        ASSERT_EQ(commandUser(database, QStringLiteral("NINGUNO"), QStringLiteral("C"), 1,
                              QStringLiteral("1"), QStringLiteral("NNNNNNNNN"), kDemoPassword),
                  0);
        admin = login(QStringLiteral("ADMIN"));
        consulta = login(QStringLiteral("CONSULTA"));
        ninguno = login(QStringLiteral("NINGUNO"));
        ASSERT_FALSE(ninguno.isEmpty());
        auditor = login(QStringLiteral("AUDITOR"));
        ASSERT_FALSE(auditor.isEmpty());
    }

    // Runs as ADMIN through the server, so it shows what a session is given and not the raw table.
    DataPacket read(const char* sql)
    {
        return server->getRecords(admin, QStringLiteral("DtsPTemporal"), QString::fromUtf8(sql),
                                  {});
    }
    // The audit log, as its readers (the auditors) see it.
    qint64 logEntries()
    {
        return server
            ->getRecords(auditor, QStringLiteral("DtsPTemporal"),
                         QStringLiteral("SELECT * FROM GN_LOGBO"), {})
            .rowCount();
    }

    QByteArray admin, consulta, ninguno, auditor;
};

// Values are matched to fields by position: five of them with the signer, but only three (kind,
// table, text) when withSigner is false, because LOG_USUA and LOG_FECH are then left out of the
// fields.
Delta logDelta(const QVariantList& values, bool withSigner = true)
{
    Delta d;
    d.tableName = QStringLiteral("GN_LOGBO");
    d.fields = {{QStringLiteral("LOG_TIPO"), FieldType::String, 1},
                {QStringLiteral("LOG_TABL"), FieldType::String, 30},
                {QStringLiteral("LOG_REGI"), FieldType::Memo}};
    if (withSigner)
        d.fields += {{QStringLiteral("LOG_USUA"), FieldType::String, 8},
                     {QStringLiteral("LOG_FECH"), FieldType::DateTime}};
    d.rows = {{UpdateKind::Insert, {}, values, {}}};
    return d;
}

Delta reportDelta(UpdateKind kind, const QString& program, int number)
{
    Delta d;
    d.tableName = QStringLiteral("GN_DREPO");
    // The order matters to the design test, which reaches NOM_DREP by index 5 and appends REP_PLAN
    // after it as index 6.
    d.fields = {{QStringLiteral("ACT_USUA"), FieldType::String, 8},
                {QStringLiteral("ACT_HORA"), FieldType::DateTime},
                {QStringLiteral("ACT_ESTA"), FieldType::String, 1},
                {QStringLiteral("FOR_DREP"), FieldType::String, 20, true, true},
                {QStringLiteral("RMT_DREP"), FieldType::Integer, 0, true, true},
                {QStringLiteral("NOM_DREP"), FieldType::String, 50}};
    const QVariantList row{QStringLiteral("ADMIN"),
                           QDateTime(QDate(2024, 1, 1), QTime(8, 0)),
                           QStringLiteral("A"),
                           program,
                           number,
                           QStringLiteral("Listado")};
    // An insert carries the row as its new values, anything else as its old values with no new
    // ones, so this builder serves inserts and deletes but not modifications.
    d.rows = {kind == UpdateKind::Insert ? DeltaRow{kind, {}, row, {}}
                                         : DeltaRow{kind, row, {}, {}}};
    return d;
}

} // namespace

TEST_P(SharedTablesTest, ClientAuditEntriesAreTakenButOnlyTheServersOwnAreStored)
{
    // Signed as ADMIN in the year 2000 by CONSULTA: taken (the workstation's log writes one
    // before each change) and not stored; the server writes the entry of the change itself.
    const Delta forged =
        logDelta({QStringLiteral("D"), QStringLiteral("BE_NIVES"), QStringLiteral("borrado"),
                  QStringLiteral("ADMIN"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))});
    EXPECT_EQ(server->applyUpdates(consulta, QStringLiteral("DtsPTemporal"), forged, {}).errorCount,
              0);
    // The errorCount of 0 above tells the client its entry was accepted, so only this count shows
    // that nothing was stored.
    EXPECT_EQ(logEntries(), 0);
    // An entry that describes no change the server logs is refused, as is any change of one.
    const struct
    {
        const char* what;
        Delta delta;
    } refused[] = {
        {"kind M",
         logDelta({QStringLiteral("M"), QStringLiteral("BE_NIVES"), QStringLiteral("x")}, false)},
        {"table not audited",
         logDelta({QStringLiteral("E"), QStringLiteral("GN_USUAR"), QStringLiteral("x")}, false)},
        {"no table", logDelta({QStringLiteral("E"), QString(), QStringLiteral("x")}, false)},
        {"delete",
         [&] {
             // Turns the accepted insert into a delete of the same entry: its new values become
             // the old ones. The right-hand side is built before the assignment, so reading
             // d.rows[0] there is fine.
             Delta d = forged;
             d.rows[0] = {UpdateKind::Delete, d.rows[0].newValues, {}, {}};
             return d;
         }()},
    };
    for (const auto& c : refused)
        EXPECT_THROW(server->applyUpdates(ninguno, QStringLiteral("DtsPTemporal"), c.delta, {}),
                     EInvalidOperation)
            << c.what;
    EXPECT_EQ(logEntries(), 0);

    // A change the server logs: its entry is the one the log keeps.
    std::unique_ptr<SqlConnection> own = openBackend(database)->connect();
    // The delete has to carry a real row as its old values, so one is read first on a connection
    // of the test's own, outside the server.
    const DataPacket grade = own->queryAll(
        QStringLiteral("SELECT * FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE <> '-1' "
                       "ORDER BY COD_NIVE, COD_GRAE"),
        {});
    ASSERT_GT(grade.rowCount(), 0);
    Delta del = gradesDelta();
    QVariantList old;
    // Looked up by name because SELECT * returns the table's own column order, while the delta
    // needs its values in the order of its fields.
    for (const char* column :
         {"ACT_USUA", "ACT_HORA", "ACT_ESTA", "COD_EMPR", "COD_NIVE", "COD_GRAE", "NOM_GRAE"})
        old << grade.value(0, grade.indexOf(QString::fromLatin1(column)));
    del.rows = {{UpdateKind::Delete, old, {}, {}}};
    ASSERT_EQ(server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), del, {}).errorCount, 0);
    // The log goes from 0 to 1 here, and that single entry is what the attempts below must leave
    // in place.
    EXPECT_EQ(logEntries(), 1);

    // No client text writes the log, through the server's methods or on the connection itself.
    for (const char* sql : {"INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA) VALUES ('D', 'ADMIN')",
                            "UPDATE GN_LOGBO SET LOG_USUA = 'ADMIN'", "DELETE FROM GN_LOGBO"}) {
        SCOPED_TRACE(sql);
        EXPECT_THROW(
            server->execute(admin, QStringLiteral("DtsPTemporal"), QString::fromUtf8(sql), {}),
            EInvalidOperation);
        // The same text again without the server's methods in between: the client scope on the
        // connection has to stop it by itself. Any Exception will do here, since the refusal need
        // not be the server's own.
        std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
        ClientStatementScope client(*c, {1, 2});
        EXPECT_THROW(c->exec(QString::fromUtf8(sql), {}), Exception);
    }
    // call takes the token by reference and may write to it, as a login does, so it gets a copy
    // and admin stays usable.
    QByteArray t = admin;
    const MethodResult r = server->call(
        t, QStringLiteral("EjecutarSQL"),
        {QVariantList{QStringLiteral("DELETE GN_LOGBO WHERE 1 = 1")}, QVariant(), QString()});
    // This method reports a refusal as result 1 and does not throw, so the log is counted again to
    // prove that nothing was deleted.
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(logEntries(), 1);
}

TEST_P(SharedTablesTest, SavedReportsChangeOnlyWithThePrintRightAndForTheSessionsProgram)
{
    const QString program = QStringLiteral("QBeNives");
    // Reports 1 and 2 go in through different providers, which shows that both accept a change
    // from a session with the right.
    ASSERT_EQ(server
                  ->applyUpdates(admin, QStringLiteral("DtsPDRepo"),
                                 reportDelta(UpdateKind::Insert, program, 1), {})
                  .errorCount,
              0);
    ASSERT_EQ(server
                  ->applyUpdates(admin, QStringLiteral("DtsPTemporal"),
                                 reportDelta(UpdateKind::Insert, program, 2), {})
                  .errorCount,
              0);
    const auto reports = [&] { return read("SELECT * FROM GN_DREPO").rowCount(); };

    // Without the print right (no dynamic reports on the screen) nothing changes.
    for (const char* provider : {"DtsPDRepo", "DtsPTemporal"})
        EXPECT_EQ(server
                      ->applyUpdates(ninguno, QString::fromLatin1(provider),
                                     reportDelta(UpdateKind::Delete, program, 1), {})
                      .errorCount,
                  1)
            << provider;
    EXPECT_THROW(server->execute(ninguno, QStringLiteral("DtsPTemporal"),
                                 QStringLiteral("DELETE FROM GN_DREPO"), {}),
                 EInvalidOperation);
    // Even ADMIN, whose change logs were accepted above, may not change this table with SQL text.
    EXPECT_THROW(server->execute(admin, QStringLiteral("DtsPDRepo"),
                                 QStringLiteral("DELETE FROM GN_DREPO WHERE RMT_DREP = 1"), {}),
                 EInvalidOperation);
    EXPECT_EQ(reports(), 2);

    // Another program's definitions are out of reach of this program's session.
    EXPECT_THROW(server->applyUpdates(admin, QStringLiteral("DtsPDRepo"),
                                      reportDelta(UpdateKind::Insert, QStringLiteral("QBeOtro"), 3),
                                      {}),
                 EInvalidOperation);
    EXPECT_EQ(reports(), 2);

    // With the print right, the program's delete dialog may remove any user's report of it.
    EXPECT_EQ(server
                  ->applyUpdates(consulta, QStringLiteral("DtsPDRepo"),
                                 reportDelta(UpdateKind::Delete, program, 1), {})
                  .errorCount,
              0);
    EXPECT_EQ(reports(), 1);
}

// The database itself knows whose session a client's text runs for, and a connection that has
// served one session runs the next one's text (or a text run for nobody) without it.
TEST_P(SharedTablesTest, AClientStatementKnowsWhoseSessionItRunsFor)
{
    ASSERT_EQ(commandUser(database, QStringLiteral("AUDITA"), QStringLiteral("A"), 1,
                          QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
              0);
    // Hides the fixture's member of the same name: in this test auditor is AUDITA's session.
    const QByteArray auditor = login(QStringLiteral("AUDITA"));
    ASSERT_FALSE(auditor.isEmpty());
    // PostgreSQL keeps the identity in settings, SQLite answers through functions; both texts
    // return the same two columns. The second argument of current_setting makes an absent setting
    // NULL instead of an error.
    const QString whose =
        GetParam() == Engine::Postgres
            ? QStringLiteral("SELECT current_setting('orv.usuario', true) AS U, "
                             "current_setting('orv.auditor', true) = 'on' AS A")
            : QStringLiteral("SELECT orv_session_user() AS U, orv_session_auditor() = 1 AS A");
    // Folds both answers into one string, such as "ADMIN|-" for a plain user or "AUDITA|A" for an
    // auditor.
    const auto ask = [&](const QByteArray& token) {
        const DataPacket p = server->getRecords(token, QStringLiteral("DtsPTemporal"), whose, {});
        return p.value(0, 0).toString() + u'|' + (p.value(0, 1).toBool() ? u'A' : u'-');
    };
    for (int round = 0; round < 2; ++round) { // the second round runs on connections reused
        // The auditor is asked between two users who are not auditors, so a flag left behind on a
        // reused connection would show in the next answer.
        EXPECT_EQ(ask(admin), QStringLiteral("ADMIN|-"));
        EXPECT_EQ(ask(auditor), QStringLiteral("AUDITA|A"));
        EXPECT_EQ(ask(consulta), QStringLiteral("CONSULTA|-"));
    }

    std::unique_ptr<SqlConnection> c = openBackend(database)->connect();
    {
        // The apostrophe checks that a user name reaches the database intact and does not break
        // the statement that sets it.
        ClientStatementScope client(*c, {1}, {QStringLiteral("O'HARA"), true});
        const DataPacket p = c->queryAll(whose, {});
        EXPECT_EQ(p.value(0, 0).toString(), QStringLiteral("O'HARA"));
        EXPECT_TRUE(p.value(0, 1).toBool());
    }
    {
        // Same connection, but no user given: the name and the auditor flag of the scope that just
        // ended must both be gone.
        ClientStatementScope nobody(*c, {1});
        const DataPacket p = c->queryAll(whose, {});
        EXPECT_TRUE(p.value(0, 0).toString().isEmpty());
        EXPECT_FALSE(p.value(0, 1).toBool());
    }
}

// A design above the server's limit is refused whole, with both sizes in the message; one at
// the limit is stored, and a change that leaves a stored design alone is no new design.
TEST_P(SharedTablesTest, ADesignAboveTheServersLimitIsRefusedWholeWithItsSize)
{
    const qint64 limit = server->config().maxDesignBytes;
    // The sizes in the expected message below are written out for a limit of 4 MB, so another
    // default has to fail here first.
    ASSERT_EQ(limit, 4 * 1024 * 1024);
    // Adds the design as the last field and the last new value of row 0. It works on a copy of the
    // delta and suits inserts only, since a delete from reportDelta has no new values to extend.
    const auto withDesign = [](Delta d, const QByteArray& design) {
        d.fields.append({QStringLiteral("REP_PLAN"), FieldType::Blob});
        d.rows[0].newValues.append(design);
        return d;
    };
    const QString program = QStringLiteral("QBeNives");
    const auto stored = [&] {
        // LENGTH gives the size of the stored design in bytes without fetching the design itself.
        return read("SELECT RMT_DREP, LENGTH(REP_PLAN) FROM GN_DREPO ORDER BY RMT_DREP");
    };

    Delta big = withDesign(reportDelta(UpdateKind::Insert, program, 1), QByteArray(limit + 1, 'x'));
    // A second row that would fit goes nowhere either: the change log is refused as a whole.
    big.rows.append(withDesign(reportDelta(UpdateKind::Insert, program, 2), "<TfrxReport/>").rows);
    for (const char* provider : {"DtsPDRepo", "DtsPTemporal"}) {
        try {
            server->applyUpdates(admin, QString::fromLatin1(provider), big, {});
            ADD_FAILURE() << provider << " stored a design above the limit";
        } catch (const EInvalidOperation& e) {
            // The design is 4194305 bytes, one over the limit. Rounded to the nearest tenth it
            // would read 4,0 MB, the same as the limit, so the message is expected to round up to
            // 4,1.
            EXPECT_EQ(e.message(),
                      QString::fromUtf8("El diseño guardado en REP_PLAN ocupa 4,1 MB; el servidor "
                                        "admite diseños de hasta 4,0 MB."));
        }
    }
    EXPECT_EQ(stored().rowCount(), 0);

    const Delta atLimit =
        withDesign(reportDelta(UpdateKind::Insert, program, 1), QByteArray(limit, 'x'));
    ASSERT_EQ(server->applyUpdates(admin, QStringLiteral("DtsPDRepo"), atLimit, {}).errorCount, 0);

    // Renaming the report sends its design along unchanged: accepted. Growing it: refused.
    Delta rename = atLimit;
    // The full design of 4194304 bytes stands in both the old and the new values; only the name is
    // flagged as changed.
    rename.rows[0] = {UpdateKind::Modify, atLimit.rows[0].newValues, atLimit.rows[0].newValues, {}};
    rename.rows[0].newValues[5] = QStringLiteral("Otro nombre");
    // One flag for each of the seven fields, so that index 5 refers to NOM_DREP here as it does in
    // the values.
    rename.rows[0].changed = QList<bool>(rename.fields.size(), false);
    rename.rows[0].changed[5] = true;
    EXPECT_EQ(server->applyUpdates(admin, QStringLiteral("DtsPDRepo"), rename, {}).errorCount, 0);
    Delta grow = rename;
    // The rename has already been stored, so the old values must carry the new name to describe
    // the row as it is now.
    grow.rows[0].oldValues[5] = QStringLiteral("Otro nombre");
    // 4194304 + 204800 = 4399104 bytes, now flagged as changed: having a design stored already
    // gives no exemption from the limit.
    grow.rows[0].newValues[6] = QByteArray(limit + 200 * 1024, 'y');
    grow.rows[0].changed[5] = false;
    grow.rows[0].changed[6] = true;
    EXPECT_THROW(server->applyUpdates(admin, QStringLiteral("DtsPDRepo"), grow, {}),
                 EInvalidOperation);

    const DataPacket now = stored();
    ASSERT_EQ(now.rowCount(), 1);
    // The refused change left the design at its former size, and the earlier rename is still in
    // place.
    EXPECT_EQ(now.value(0, 1).toLongLong(), limit);
    EXPECT_EQ(read("SELECT NOM_DREP FROM GN_DREPO").value(0, 0).toString(), "Otro nombre");
}

// The parameter is the engine, which GetParam also gives to the test whose SQL differs between the
// two.
INSTANTIATE_TEST_SUITE_P(Engines, SharedTablesTest,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);
