// The audit trail and the data rules as the server keeps them, through the gRPC API over
// loopback on both engines: a second user of company 1 sends, with a session of his own, the
// raw requests a client program could send (change logs with audit columns and log entries of
// its own making, log reads, group statements), and the server's tables are read back with
// the server's own connection.
#include "LoopbackDaemonFixture.h"

#include "appserver/Commands.h"
#include "appserver/Server.h"
#include "appserver/SqlBackend.h"
#include "appserver/grpc/AppServerService.h"
#include "db/GradesDelta.h"
#include "db/TempPgDatabase.h"
#include "db/TempSqliteDatabase.h"
#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <gtest/gtest.h>

#include <grpcpp/security/credentials.h>
#include <grpcpp/server_builder.h>

#include <memory>
#include <optional>

using namespace orv;
using namespace orv::transport;

namespace {

using Engine = testsupport::LoopbackEngine;

// The workstation name each session of this suite logs in with. The last test repeats it as
// literal text in its SQL, so the two must change together.
const QString kMachine = QStringLiteral("PUESTO-9");

// What the server's entries write for a time: the session's date format and the time.
QString stamp(const QDateTime& t)
{
    // Whole seconds only: two times within the same second give the same text, which is why the
    // first test lists the time line of an edit conditionally.
    return t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
}

// Builds the text of an entry: every line ends in CR LF, the last one included, so {"a", "b"}
// gives "a\r\nb\r\n".
QString lines(const QStringList& l)
{
    return l.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Pairs requests sent through the API with reads on `own`, which bypass it, so what a test checks
// is the stored data and not an answer already filtered by the rules under test.
class AuditTrailGrpc : public testsupport::LoopbackDaemonTest
{
protected:
    void SetUp() override
    {
        // UNO and NADA are opposites, all "S" against all "N", while AUD1 has "S" in two places
        // only. The tests also log in as ADMIN and AUDITOR, which are not created here.
        start({{"UNO", "C", 1, "SSSSSSSSS"},
               {"NADA", "C", 1, "NNNNNNNNN"},
               {"AUD1", "A", 1, "NNNSSNNNN"}});
    }

    // A session of a user over gRPC, with the workstation's name in its login.
    std::unique_ptr<AppServerApi> session(const QString& user)
    {
        // The qualified name is needed: this one-argument version hides the base class's
        // session(), so an unqualified call with three arguments would not compile. Every session
        // opens on company 1.
        return LoopbackDaemonTest::session(user, 1, kMachine);
    }

    DataPacket read(const QString& sql) { return own->queryAll(sql, {}); }
    // Takes the first cell of the first row, so the statement must select a single number.
    qint64 count(const QString& sql) { return read(sql).value(0, 0).toLongLong(); }
    // Counts the whole log, whatever the user or company; tests compare it before and after a
    // request to show that nothing was logged.
    qint64 entries() { return count(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO")); }

    // The BE_NIVES row in the layout of gradesDelta(), as the server holds it.
    QVariantList row(int level, const QString& grade)
    {
        // The column order is a contract with gradesDelta() and forged(): position 0 is the user,
        // 1 the time, 2 the state and 6 the name. The company is fixed at 1.
        const DataPacket p = own->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
                           "NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = :N AND "
                           "COD_GRAE = :G"),
            {{QStringLiteral("N"), FieldType::Integer, level},
             {QStringLiteral("G"), FieldType::String, grade}});
        QVariantList values;
        // The row count is part of the loop condition, so the list stays empty unless exactly one
        // row matched. Tests rely on that to tell that a row is gone.
        for (int i = 0; p.rowCount() == 1 && i < p.fieldCount(); ++i)
            values << p.value(0, i);
        return values;
    }

    // The three arguments are the list of statements and two places the server fills in:
    // afterwards args[1] holds the number of rows changed and args[2] the refusal text. A result
    // of 0 means it ran, 1 that it was refused.
    MethodResult group(AppServerApi& api, const QString& method, const QString& sql)
    {
        return api.call(method, {QVariant(QVariantList{sql}), QVariant(), QString()});
    }
};

Delta oneRow(DeltaRow r)
{
    // Only the table and field layout of gradesDelta() is kept; its rows are replaced by the given
    // one, whose values must therefore follow that layout.
    Delta d = testsupport::gradesDelta();
    d.rows = {std::move(r)};
    return d;
}

// A row as a client would send it, stamped by someone else long ago.
QVariantList forged(int level, const QString& grade, const QString& name)
{
    // The user and the 2001 date are chosen to be recognisable: had the server stored them, the
    // comparisons with "UNO" and with the start time of the test would fail. The company is always
    // 1.
    return {QStringLiteral("ADMIN"),
            QDateTime(QDate(2001, 1, 1), QTime(0, 0)),
            QStringLiteral("A"),
            1,
            level,
            grade,
            name};
}

// Follows one level and one grade through insert, rename and delete. Both live in BE_NIVES, the
// level as the row whose grade is "-1", but each is sent through its own provider. The order
// matters, since every step works on what the previous one stored.
TEST_P(AuditTrailGrpc, EveryAppliedChangeLeavesTheServersEntryWhateverTheClientSends)
{
    auto uno = session(QStringLiteral("UNO"));
    // One second of slack, so that a time stored without its fraction of a second does not seem
    // earlier than the start of the test.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);

    // A level and a grade inserted as ADMIN in 2001: stored as UNO's, now, added. No entry.
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeNives"),
                                oneRow({UpdateKind::Insert, {}, forged(11, "-1", "-1"), {}}), {})
                  .errorCount,
              0);
    // Kept for later: it is also the old copy that both renames below send.
    const QVariantList sentGrade = forged(11, QStringLiteral("Z1"), QStringLiteral("Uno"));
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeDNive"),
                                oneRow({UpdateKind::Insert, {}, sentGrade, {}}), {})
                  .errorCount,
              0);
    const QVariantList inserted = row(11, QStringLiteral("Z1"));
    // Stops the test before the indexes below are used, as row() returns an empty list when the
    // grade was not stored.
    ASSERT_EQ(inserted.size(), 7);
    EXPECT_EQ(inserted[0].toString(), QStringLiteral("UNO"));
    EXPECT_GE(inserted[1].toDateTime(), before);
    EXPECT_EQ(inserted[2].toString(), QStringLiteral("A"));
    const QVariantList level = row(11, QStringLiteral("-1"));
    EXPECT_EQ(level.value(0).toString(), QStringLiteral("UNO"));
    EXPECT_EQ(entries(), 0);
    // The level cannot go while its grade is there, as the screen refuses it.
    const ApplyResult refused =
        uno->applyUpdates(QStringLiteral("DtsPBeNives"),
                          oneRow({UpdateKind::Delete, forged(11, "-1", "-1"), {}, {}}), {});
    ASSERT_EQ(refused.errorCount, 1);
    EXPECT_EQ(refused.errors[0].message,
              QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados... (Nivel 11 de la "
                             "empresa 1)"));
    // Compares the whole row, time included, so a refused delete may not even restamp the level.
    EXPECT_EQ(row(11, QStringLiteral("-1")), level);
    EXPECT_EQ(entries(), 0);

    // Renamed from the client's own copy (its stamps are not the stored ones, and match
    // nothing): applied, marked "M", with its "E" entry.
    QVariantList renamed = sentGrade;
    // Only the name differs from the sent copy; the user, time and state remain the forged ones,
    // although the first request flags those positions too.
    renamed[6] = QStringLiteral("Uno B");
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeDNive"),
                                oneRow({UpdateKind::Modify,
                                        sentGrade,
                                        renamed,
                                        {true, true, true, false, false, false, true}}),
                                {})
                  .errorCount,
              0);
    // Read back because the server chose the time of the change, and the expected texts of the
    // edit and of the grade's delete both need it.
    const QVariantList modified = row(11, QStringLiteral("Z1"));
    EXPECT_EQ(modified[2].toString(), QStringLiteral("M"));
    EXPECT_EQ(modified[6].toString(), QStringLiteral("Uno B"));
    // A stale copy still meets the conflict and leaves no entry.
    EXPECT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeDNive"),
                                oneRow({UpdateKind::Modify,
                                        sentGrade,
                                        renamed,
                                        {false, false, false, false, false, false, true}}),
                                {})
                  .errorCount,
              1);
    // Still the single entry of the rename. The second request carries "Uno" as the old name while
    // the table already holds "Uno B", hence the conflict.
    EXPECT_EQ(entries(), 1);

    // Both deleted through raw change logs: a "D" entry each.
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeDNive"),
                                oneRow({UpdateKind::Delete, renamed, {}, {}}), {})
                  .errorCount,
              0);
    // The same delete that was refused earlier; it passes now only because the grade was deleted
    // just before.
    ASSERT_EQ(uno->applyUpdates(QStringLiteral("DtsPBeNives"),
                                oneRow({UpdateKind::Delete, forged(11, "-1", "-1"), {}, {}}), {})
                  .errorCount,
              0);
    EXPECT_TRUE(row(11, QStringLiteral("-1")).isEmpty());

    // No order is requested, so the checks below must not depend on which entry comes first.
    const DataPacket log = read(QStringLiteral(
        "SELECT LOG_TIPO, LOG_USUA, LOG_FECH, LOG_TABL, LOG_REGI, LOG_IPAD, LOG_MAQU, COD_EMPL, "
        "COD_EMPR FROM GN_LOGBO"));
    // One rename and two deletes; the inserts, the refused delete and the conflict add nothing.
    // The loop below also needs this count to index the rows.
    ASSERT_EQ(log.rowCount(), 3);
    // The time is listed when it changed in the seconds an entry shows.
    QStringList editLines;
    if (stamp(inserted[1].toDateTime()) != stamp(modified[1].toDateTime()))
        editLines << QStringLiteral("Hora: Anterior = %1, Actual = %2")
                         .arg(stamp(inserted[1].toDateTime()), stamp(modified[1].toDateTime()));
    // An edit lists the key columns even when they did not change (company 1 to 1, level 11 to
    // 11), but not the user, who was UNO before and after.
    const QString edit =
        lines(editLines + QStringList{QStringLiteral("Operación: Anterior = A, Actual = M"),
                                      QStringLiteral("Cód. Empresa: Anterior = 1, Actual = 1"),
                                      QStringLiteral("Cód. Nivel: Anterior = 11, Actual = 11"),
                                      QStringLiteral("Código: Anterior = Z1, Actual = Z1"),
                                      QStringLiteral("Nombre: Anterior = Uno, Actual = Uno B")});
    // A delete lists the row as it was stored: user UNO, state M and the server's time, not the
    // ADMIN and 2001 that the client sent in its copy. A column without a value keeps its caption
    // with nothing after the equals sign.
    const QString gradeGone =
        lines({QStringLiteral("Usuario = UNO"),
               QStringLiteral("Hora = ") + stamp(modified[1].toDateTime()),
               QStringLiteral("Operación = M"), QStringLiteral("Cód. Empresa = 1"),
               QStringLiteral("Secuencial WorkFlow = "), QStringLiteral("Cód. Nivel = 11"),
               QStringLiteral("Código = Z1"), QStringLiteral("Nombre = Uno B")});
    // The same table as the grade's entry but with longer captions, since this delete went through
    // the levels' provider. The state is still A because the level was never modified.
    const QString levelGone = lines(
        {QStringLiteral("Usuario = UNO"),
         QStringLiteral("Hora = ") + stamp(level.value(1).toDateTime()),
         QStringLiteral("Operación = A"), QStringLiteral("Cód. Empresa = 1"),
         QStringLiteral("Secuencial WorkFlow = "), QStringLiteral("Cód. Nivel Escolaridad = 11"),
         QStringLiteral("Cód. Grado Escolaridad = -1"),
         QStringLiteral("Nombre Grado Escolaridad = -1")});
    QStringList kinds, texts;
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        kinds << log.value(r, 0).toString();
        texts << log.value(r, 4).toString();
        EXPECT_EQ(log.value(r, 1).toString(), QStringLiteral("UNO"));
        EXPECT_GE(log.value(r, 2).toDateTime(), before);
        EXPECT_LE(log.value(r, 2).toDateTime(), QDateTime::currentDateTime());
        EXPECT_EQ(log.value(r, 3).toString(), QStringLiteral("BE_NIVES"));
        EXPECT_EQ(log.value(r, 5).toString(), QStringLiteral("127.0.0.1"));
        EXPECT_EQ(log.value(r, 6).toString(), kMachine);
        // A null would also convert to 0.0, so this accepts either a stored zero or no value.
        EXPECT_EQ(log.value(r, 7).toDouble(), 0.0);
        EXPECT_EQ(log.value(r, 8).toInt(), 1);
    }
    // Sorted because the rows come in no fixed order; that makes the comparison "D, D, E" stable.
    kinds.sort();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("D"), QStringLiteral("D"), QStringLiteral("E")}));
    // Each full text must match exactly one entry, so a missing, repeated or slightly different
    // text fails, wherever the entry stands in the result.
    for (const QString& text : {edit, gradeGone, levelGone})
        EXPECT_EQ(texts.count(text), 1) << text.toStdString() << "\nin\n"
                                        << texts.join(QStringLiteral("--\n")).toStdString();
}

// Sends log entries first as change logs and then as plain SQL. The user has no rights at all, and
// still one kind of change log is accepted, though never stored.
TEST_P(AuditTrailGrpc, TheLogTakesNoEntryOfTheClientsMaking)
{
    auto nada = session(QStringLiteral("NADA"));
    // Builds a change log aimed at the log table itself, with `rows` identical rows. Only the
    // table named in the entry and its type vary between cases.
    const auto logDelta = [](UpdateKind kind, int rows, const QString& table, const QString& type) {
        Delta d;
        d.tableName = QStringLiteral("GN_LOGBO");
        d.fields = {{QStringLiteral("LOG_TIPO"), FieldType::String, 1},
                    {QStringLiteral("LOG_USUA"), FieldType::String, 8},
                    {QStringLiteral("LOG_FECH"), FieldType::DateTime},
                    {QStringLiteral("LOG_TABL"), FieldType::String, 100},
                    {QStringLiteral("LOG_REGI"), FieldType::Memo}};
        // The values follow the order of the fields above, and pose as an entry of ADMIN from
        // 2001.
        const QVariantList v{type, QStringLiteral("ADMIN"),
                             QDateTime(QDate(2001, 1, 1), QTime(0, 0)), table,
                             QStringLiteral("Nombre = inventado\r\n")};
        // An insert carries only new values. The other kinds carry the same values as old and new,
        // so the delete has new values as well.
        for (int i = 0; i < rows; ++i)
            d.rows.push_back(kind == UpdateKind::Insert ? DeltaRow{kind, {}, v, {}}
                                                        : DeltaRow{kind, v, v, {}});
        return d;
    };
    const struct
    {
        const char* what;
        Delta delta;
        bool taken; // accepted (and not stored) rather than refused
    } cases[] = {
        {"20,000 entries of a free table", logDelta(UpdateKind::Insert, 20000, "INVENTADA", "D"),
         false},
        {"an entry of no table", logDelta(UpdateKind::Insert, 1, QString(), "E"), false},
        {"an entry of another kind", logDelta(UpdateKind::Insert, 1, "BE_NIVES", "X"), false},
        {"an entry's change", logDelta(UpdateKind::Modify, 1, "BE_NIVES", "E"), false},
        {"an entry's delete", logDelta(UpdateKind::Delete, 1, "BE_NIVES", "D"), false},
        {"the workstation's entry of a change", logDelta(UpdateKind::Insert, 1, "BE_NIVES", "D"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.taken) {
            // No error is reported to the client, so only the count after the case shows that the
            // entry was dropped.
            EXPECT_EQ(nada->applyUpdates(QStringLiteral("DtsPTemporal"), c.delta, {}).errorCount,
                      0);
        } else {
            // A refusal arrives here as an exception, not as an error count in the result. The
            // failure line after the call is reached only when nothing was thrown.
            try {
                nada->applyUpdates(QStringLiteral("DtsPTemporal"), c.delta, {});
                ADD_FAILURE() << "taken";
            } catch (const Exception& e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("pistas de Auditoría")))
                    << e.message().toStdString();
            }
        }
        // Checked after every case, so that the trace names the one that left an entry.
        EXPECT_EQ(entries(), 0);
    }
    for (const char* sql : {"INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA) VALUES ('D', 'ADMIN')",
                            "UPDATE GN_LOGBO SET LOG_USUA = 'ADMIN'", "DELETE FROM GN_LOGBO"}) {
        SCOPED_TRACE(sql);
        // The throw is the real check for the UPDATE and the DELETE: on an empty log neither would
        // alter the number of entries.
        EXPECT_THROW(nada->execute(QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {}),
                     Exception);
    }
    EXPECT_EQ(entries(), 0);
}

// Runs raw SQL through execute(): statements that assign an audit column, or that would leave
// grades without their level, are refused; the others run and are logged.
TEST_P(AuditTrailGrpc, AClientStatementNeitherStampsNorEscapesTheTrail)
{
    auto uno = session(QStringLiteral("UNO"));
    const QString stamps = QStringLiteral(
        "Las columnas de auditoría de la tabla BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA) las "
        "escribe el servidor; una sentencia no puede asignarlas");
    // The order counts: deleting the level's row is refused only while level 4 has grades, so the
    // statement that deletes them comes last. The first four try to assign audit columns in
    // different ways: by name, by position without a column list, in lower case, and with comments
    // placed around the column name.
    const struct
    {
        const char* sql;
        QString refusal; // empty: runs and leaves its entry
        // The type expected in the log entry; left empty and unused for the refused statements.
        const char* kind;
    } cases[] = {
        {"INSERT INTO BE_NIVES (ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, COD_NIVE, COD_GRAE, "
         "NOM_GRAE) VALUES ('ADMIN', '2001-01-01', 'A', 1, 12, '-1', '-1')",
         stamps, ""},
        {"INSERT INTO BE_NIVES VALUES ('ADMIN', '2001-01-01', 'A', 1, NULL, 12, '-1', '-1')",
         stamps, ""},
        {"UPDATE BE_NIVES SET NOM_GRAE = 'x', act_usua = 'ADMIN' WHERE COD_EMPR = 1", stamps, ""},
        {"UPDATE BE_NIVES SET NOM_GRAE = 'x', /* , */ ACT_HORA -- y\n = '2001-01-01'", stamps, ""},
        {"DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 4 AND COD_GRAE = '-1'",
         QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados... No se borró ningún "
                        "registro: Nivel 4 de la empresa 1 conserva sus grados."),
         ""},
        {"UPDATE BE_NIVES SET NOM_GRAE = 'Revisado' WHERE COD_EMPR = 1 AND COD_NIVE = 4 AND "
         "COD_GRAE <> '-1'",
         QString(), "E"},
        {"DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 4 AND COD_GRAE <> '-1'", QString(),
         "D"},
    };
    const QString levels =
        QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_GRAE = '-1'");
    // The number of level rows of company 1. The accepted statements exclude grade "-1", so it
    // must be the same at the end.
    const qint64 before = count(levels);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const qint64 logged = entries();
        if (!c.refusal.isEmpty()) {
            try {
                uno->execute(QStringLiteral("DtsPBeNives"), QString::fromUtf8(c.sql), {});
                ADD_FAILURE() << "ran";
            } catch (const Exception& e) {
                EXPECT_EQ(e.message(), c.refusal);
            }
            // A refused statement must not leave an entry either.
            EXPECT_EQ(entries(), logged);
            continue;
        }
        // At least one row must be affected; a statement that matched nothing would prove little
        // about the trail.
        EXPECT_GT(uno->execute(QStringLiteral("DtsPBeNives"), QString::fromUtf8(c.sql), {}), 0);
        // Newest first, so row 0 is the entry of the statement just run.
        const DataPacket e = read(QStringLiteral(
            "SELECT LOG_TIPO, LOG_USUA, LOG_REGI, COD_EMPR FROM GN_LOGBO ORDER BY LOG_FECH DESC"));
        ASSERT_EQ(e.rowCount(), logged + 1);
        EXPECT_EQ(e.value(0, 0).toString(), QString::fromLatin1(c.kind));
        EXPECT_EQ(e.value(0, 1).toString(), QStringLiteral("UNO"));
        // For a statement the entry holds its exact text, not the list of columns that a change
        // log's entry holds.
        EXPECT_EQ(e.value(0, 2).toString(), QString::fromUtf8(c.sql));
        EXPECT_EQ(e.value(0, 3).toInt(), 1);
    }
    EXPECT_EQ(count(levels), before);
    // The date is part of the condition because rows of ADMIN with a later time are not a failure;
    // only the forged 2001 stamp is.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE ACT_USUA = 'ADMIN' AND "
                                   "ACT_HORA < '2002-01-01'")),
              0);
}

TEST_P(AuditTrailGrpc, OnlyAuditorsReadTheLogAndOnlyTheEntriesOfTheirCompanies)
{
    // Entries of company 1, of company 2 and of no company, written by the server.
    for (const char* company : {"1", "2", "NULL"})
        own->exec(
            QStringLiteral("INSERT INTO GN_LOGBO (LOG_TIPO, LOG_USUA, LOG_TABL, LOG_REGI, "
                           "COD_EMPL, COD_EMPR) VALUES ('D', 'ADMIN', 'BE_NIVES', 'x', 0, %1)")
                .arg(QLatin1String(company)),
            {});
    // An empty `seen` means the read ran but showed no rows, unlike "rehusada". The MAX query
    // gives "-" for UNO because an aggregate over no visible rows still returns one row, holding
    // null. The UNION and the "OR 1 = 1" check that the filter does not depend on how the
    // statement is written.
    const struct
    {
        const char* user;
        const char* sql;
        // The companies of the entries the statement shows ("-" for none); "rehusada" when the
        // read itself is refused (a user without the query right reads nothing at all).
        const char* seen;
    } cases[] = {
        {"UNO", "SELECT COD_EMPR FROM GN_LOGBO", ""},
        {"NADA", "SELECT COD_EMPR FROM GN_LOGBO WHERE COD_EMPR = 2 OR 1 = 1", "rehusada"},
        {"ADMIN", "SELECT COD_EMPR FROM GN_LOGBO", ""},
        {"UNO", "SELECT (SELECT MAX(COD_EMPR) FROM GN_LOGBO) AS COD_EMPR", "-"},
        {"AUD1", "SELECT COD_EMPR FROM GN_LOGBO", "-,1"},
        {"AUD1", "SELECT COD_EMPR FROM GN_LOGBO WHERE COD_EMPR = 2", ""},
        {"AUD1",
         "SELECT COD_EMPR FROM BE_NIVES WHERE 1 = 0 UNION ALL SELECT COD_EMPR FROM GN_LOGBO",
         "-,1"},
        {"AUDITOR", "SELECT COD_EMPR FROM GN_LOGBO", "-,1,2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + ": " + c.sql);
        auto api = session(QString::fromLatin1(c.user));
        QStringList seen;
        try {
            const DataPacket p =
                api->getRecords(QStringLiteral("DtsPTemporal"), QString::fromLatin1(c.sql), {});
            // A null company becomes "-", which sorts before the digits; all three entries
            // therefore read "-,1,2".
            for (qsizetype r = 0; r < p.rowCount(); ++r)
                seen << (p.value(r, 0).isNull() ? QStringLiteral("-") : p.value(r, 0).toString());
            seen.sort();
        } catch (const EInvalidOperation&) {
            // Only this exception type counts as a refusal. Any other would leave the loop and
            // fail the test.
            seen = QStringList{QStringLiteral("rehusada")};
        }
        EXPECT_EQ(seen.join(u','), QString::fromLatin1(c.seen));
    }
    // The table behind the log is out of a client's reach on either engine.
    auto aud1 = session(QStringLiteral("AUD1"));
    // "main" is the default schema of SQLite and "public" that of PostgreSQL, so both are tried on
    // both engines. Either an exception or a result without company 2 is accepted.
    for (const char* sql :
         {"SELECT COD_EMPR FROM main.GN_LOGBO", "SELECT COD_EMPR FROM public.gn_logbo"}) {
        SCOPED_TRACE(sql);
        try {
            const DataPacket p =
                aud1->getRecords(QStringLiteral("DtsPTemporal"), QString::fromLatin1(sql), {});
            for (qsizetype r = 0; r < p.rowCount(); ++r)
                EXPECT_NE(p.value(r, 0).toInt(), 2);
        } catch (const Exception&) {
            // refused outright: as good
        }
    }
}

// Sends group statements through the counting and the executing functions, and checks after each
// one that level 4 still has all its rows and that the log grew only for those that ran.
TEST_P(AuditTrailGrpc, GroupStatementsKeepLevelsWithTheirGradesAndTheirMarkers)
{
    auto uno = session(QStringLiteral("UNO"));
    // Counts the level's own "-1" row together with its grades.
    const auto rowsOf = [&](int level) {
        return count(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                    "COD_NIVE = %1")
                         .arg(level));
    };
    const qint64 level2 = rowsOf(2), level4 = rowsOf(4);
    // More than one row means the level's row plus at least one grade; without a grade the
    // refusals below would not apply.
    ASSERT_GT(level2, 1);
    ASSERT_GT(level4, 1);
    const QString levelWithGrades = QStringLiteral(
        "El Nivel de Escolaridad tiene Grados Asociados... No se borró ningún registro: Nivel 2 "
        "de la empresa 1 conserva sus grados.");
    // The delete of level 2 stands last because the refusals before it need that level and its
    // grades in place. The expected counts come from the same data: level 4 without its "-1" row
    // gives level4 - 1, while level 2 goes whole.
    const struct
    {
        const char* sql;
        QString refusal; // empty: runs
        qint64 changed;
    } cases[] = {
        {" DELETE \r\nBE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '-1'\r\n",
         levelWithGrades, 0},
        {" DELETE \r\nBE_NIVES WHERE (COD_GRAE ='-1') AND COD_NIVE IN (2, 4)\r\n",
         QStringLiteral("El Nivel de Escolaridad tiene Grados Asociados... No se borró ningún "
                        "registro: Nivel 2 de la empresa 1, Nivel 4 de la empresa 1 conservan "
                        "sus grados."),
         0},
        {"Update BE_NIVES set  COD_NIVE = 7, ACT_USUA = :PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, "
         "ACT_ESTA = :PST_ACT_ESTA WHERE (COD_GRAE ='-1') AND COD_NIVE = 4",
         QStringLiteral("Una actualización en grupo no puede cambiar la columna clave COD_NIVE "
                        "de la tabla BE_NIVES"),
         0},
        {"UPDATE BE_NIVES SET NOM_GRAE = 'x', \"COD_GRAE\" = '-1' WHERE COD_NIVE = 4",
         QStringLiteral("Una actualización en grupo no puede cambiar la columna clave COD_GRAE "
                        "de la tabla BE_NIVES"),
         0},
        {"Update BE_NIVES set  NOM_GRAE = 'Sin grados', ACT_USUA = :PST_COD_USUA, ACT_HORA = "
         ":PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE (COD_GRAE ='-1') AND COD_NIVE = 4",
         QStringLiteral("Una actualización en grupo no puede cambiar NOM_GRAE de la tabla "
                        "BE_NIVES en las filas donde COD_GRAE es -1: marca los Niveles de "
                        "Escolaridad"),
         0},
        // What the rules leave: the grades' names, and a level deleted with its grades.
        {"UPDATE BE_NIVES SET NOM_GRAE = 'Revisado' WHERE COD_GRAE <> '-1' AND COD_NIVE = 4",
         QString(), level4 - 1},
        {" DELETE \r\nBE_NIVES WHERE COD_NIVE = 2\r\n", QString(), level2},
    };
    qint64 logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        const QString sql = QString::fromLatin1(c.sql);
        // Counted before it is executed, since an accepted delete would leave no rows to count.
        const MethodResult counted = group(*uno, QStringLiteral("ContarSQL"), sql);
        const MethodResult r = group(*uno, QStringLiteral("EjecutarSQL"), sql);
        if (!c.refusal.isEmpty()) {
            EXPECT_EQ(r.result.toInt(), 1);
            EXPECT_EQ(r.args.value(2).toString(), c.refusal);
            // A change of a key column is refused already by the count. For the other refusals
            // only the answer of the execution is compared.
            if (c.refusal.contains(QStringLiteral("columna clave"))) {
                EXPECT_EQ(counted.args.value(2).toString(), c.refusal) << "refused when counted";
            }
        } else {
            EXPECT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
            EXPECT_EQ(r.args.value(1).toLongLong(), c.changed);
            ++logged;
        }
        // Holds after the accepted update too, which changes names but neither adds nor removes
        // rows.
        EXPECT_EQ(rowsOf(4), level4) << "level 4 keeps its rows";
        // Each accepted statement adds exactly one entry although it was also counted, so counting
        // is not logged.
        EXPECT_EQ(entries(), logged) << "a refused statement leaves no entry";
    }
    EXPECT_EQ(rowsOf(2), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BE_NIVES WHERE COD_EMPR = 1 AND "
                                   "COD_GRAE = '-1' AND NOM_GRAE <> '-1'")),
              0);
    // The entries are the server's, tied to the company of their rows.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_USUA = 'UNO' AND "
                                   "COD_EMPR = 1 AND LOG_TABL = 'BE_NIVES' AND LOG_MAQU IS NULL")),
              2);
}

// The employees' studies through the wire: a client that calls the remote functions itself
// gets no more than the screen would. The demo has three studies on grade S1 of level 7 of
// company 1 and three on level 2 of company 2.
TEST_P(AuditTrailGrpc, StudiesAreCountedAndMovedOnlyAsTheRightsAndCompaniesAllow)
{
    auto uno = session(QStringLiteral("UNO"));
    auto nada = session(QStringLiteral("NADA"));
    // Reduces an answer to its error text: an empty string stands for success, otherwise it is the
    // first value the function returned.
    const auto generic = [](AppServerApi& api, const QVariantList& input) {
        const MethodResult r = api.call(QStringLiteral("Generic"), {input, QVariant()});
        const QVariantList v = r.args.value(1).toList();
        return r.result.toInt() == 0 ? QString() : v.value(0).toString();
    };
    // The function's name, then the origin (company 1, level 7, grade S1) and the destination
    // (company 1, level 7, grade S2).
    const QVariantList move{QStringLiteral("TrasladarEstudios"),
                            1,
                            7,
                            QStringLiteral("S1"),
                            1,
                            7,
                            QStringLiteral("S2")};
    EXPECT_EQ(generic(*nada, {QStringLiteral("EstudiosPorNivel")}),
              QStringLiteral("No tiene permiso para consultar registros"));
    // Without the query right the move is refused with the same message as the read, before
    // anything about the move itself is reported.
    EXPECT_EQ(generic(*nada, move), QStringLiteral("No tiene permiso para consultar registros"));
    EXPECT_EQ(generic(*uno, {QStringLiteral("EstudiosPorNivel"), 2}),
              QStringLiteral("El usuario UNO no tiene permiso para la empresa 2"));
    EXPECT_EQ(generic(*uno, {QStringLiteral("TrasladarEstudios"), 2, 2, QStringLiteral("02"), 2, 2,
                             QStringLiteral("01")}),
              QStringLiteral("El usuario UNO no tiene permiso para la empresa 2"));
    // A plain delete of the used grade is refused with the reason.
    const ApplyResult plain = uno->applyUpdates(
        QStringLiteral("DtsPBeDNive"),
        oneRow({UpdateKind::Delete, row(7, QStringLiteral("S1")), {}, {}}), QByteArray());
    ASSERT_EQ(plain.errorCount, 1);
    EXPECT_TRUE(
        plain.errors[0].message.startsWith(QStringLiteral("No se puede borrar: 3 estudios")));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BI_ESTUD WHERE COD_GRAE = 'S1'")), 3);
    EXPECT_EQ(entries(), 0);

    EXPECT_EQ(generic(*uno, move), QString());
    // The three studies of S1 and one that S2 already had.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM BI_ESTUD WHERE COD_EMPR = 1 AND "
                                   "COD_NIVE = 7 AND COD_GRAE = 'S2'")),
              4);
    // The move also removes the grade it has emptied.
    EXPECT_TRUE(row(7, QStringLiteral("S1")).isEmpty());
    // The entries name the user and his workstation, as those of his other changes.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM GN_LOGBO WHERE LOG_USUA = 'UNO' AND "
                                   "LOG_MAQU = 'PUESTO-9' AND COD_EMPR = 1")),
              4);
    // However many entries it leaves, the move is recorded as a single operation.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM orv_change_op WHERE op_kind = 'T' AND "
                                   "machine = 'PUESTO-9'")),
              1);
}

// Runs every test above once per engine. The function supplies the last part of the test's name,
// "Sqlite" or "Postgres", in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Engines, AuditTrailGrpc,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         [](const ::testing::TestParamInfo<Engine>& i) {
                             return i.param == Engine::Sqlite ? "Sqlite" : "Postgres";
                         });

} // namespace
