// A record's history and the levels as of a moment, read from the change log through the
// remote functions "HistoriaRegistro" and "NivelesALaFecha", as a client calls them: every kind
// of change the screens make, the labels and value texts of the audit log, the refusals of
// another company's rows and of a session without the query right, and the rows rebuilt at each
// moment of a scripted sequence compared with what the table held then; on SQLite and PostgreSQL.

#include "ServerFixture.h"

#include "appserver/ChangeLog.h"
#include "appserver/RecordHistory.h"
#include "appserver/SqlBackend.h"

#include <QDateTime>
#include <QThread>

namespace orv::appserver::test {
namespace {

using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldType;
using transport::MethodResult;
using transport::UpdateKind;

// Both provider names also serve as the fourth input of HistoriaRegistro, where they pick the
// labels: the same COD_GRAE shows as "Cód. Grado Escolaridad" under this one and as "Código" under
// kGrades.
const QString kLevels = QStringLiteral("DtsPBeNives");
// The helpers below send their row changes through this provider, so the labels of the grades are
// the ones most of the expected texts carry.
const QString kGrades = QStringLiteral("DtsPBeDNive");

// Builds the table, its labels and one logged change by hand and gives them straight to
// historyEntry, so no server or database takes part. The same change is rendered once for each
// date format.
TEST(RecordHistoryText, ValuesShowInTheirTypeAndTheSessionsDateFormat)
{
    // Sets only the name and the type; everything else in the ColumnDef keeps its default.
    const auto column = [](const char* name, FieldType type) {
        ColumnDef c;
        c.name = QString::fromLatin1(name);
        c.type = type;
        return c;
    };
    // COD is the key, and ACT_HORA stands for the audit columns that a history leaves out.
    const TableDef table{QStringLiteral("T"),
                         {column("ACT_HORA", FieldType::DateTime),
                          column("COD", FieldType::Integer), column("FEC", FieldType::Date),
                          column("HOR", FieldType::DateTime), column("VAL", FieldType::Float),
                          column("NOM", FieldType::String)},
                         {QStringLiteral("COD")}};
    // Only FEC and VAL have a label. HOR and NOM have none, so the expected texts below show them
    // under their column names.
    const AuditedTable audited{QStringLiteral("T"),
                               {{QStringLiteral("P"),
                                 {{QStringLiteral("FEC"), QStringLiteral("Fecha de ingreso")},
                                  {QStringLiteral("VAL"), QStringLiteral("Valor")}}}}};
    // A null pointer becomes a null QVariant, meaning no value on that side. Any other text is
    // given as the log keeps it: ISO dates and plain numbers, whatever the session's date format.
    const auto v = [](const char* c, const char* old, const char* now, FieldType t) {
        return LoggedValue{QString::fromLatin1(c), t,
                           old ? QVariant(QString::fromUtf8(old)) : QVariant(),
                           now ? QVariant(QString::fromUtf8(now)) : QVariant()};
    };
    // One edited row of operation 5, the number also given to historyEntry below. It has an audit
    // column that changed, a key that stayed at 7, a date, a moment at midnight that gains a time,
    // two floats and a text that loses its value.
    const LoggedRowChange edit{
        5,
        1,
        u'E',
        QStringLiteral(R"(["7"])"),
        {v("ACT_HORA", "2026-01-01T00:00:00.000", "2026-02-01T10:00:00.000", FieldType::DateTime),
         v("COD", "7", "7", FieldType::Integer),
         v("FEC", "2026-03-01", "2026-12-31", FieldType::Date),
         v("HOR", "2026-03-01T00:00:00.000", "2026-03-01T08:30:05.000", FieldType::DateTime),
         v("VAL", "1234567", "0.5", FieldType::Float),
         v("NOM", "Añejo", nullptr, FieldType::String)}};
    // Only the dates depend on the format: 2026-03-01 gives 01/03/2026 under dd/mm/yyyy and stays
    // as it is under yyyy-mm-dd. A DateTime at midnight shows no time, while 08:30:05 is appended
    // to its date. Floats get no thousands separator, and a missing value shows as empty text
    // after the arrow.
    const struct
    {
        const char* format;
        QStringList expected;
    } cases[] = {
        {"dd/mm/yyyy",
         {"Fecha de ingreso: 01/03/2026 → 31/12/2026", "HOR: 01/03/2026 → 01/03/2026 08:30:05",
          "Valor: 1234567 → 0.5", "NOM: Añejo → "}},
        {"yyyy-mm-dd",
         {"Fecha de ingreso: 2026-03-01 → 2026-12-31", "HOR: 2026-03-01 → 2026-03-01 08:30:05",
          "Valor: 1234567 → 0.5", "NOM: Añejo → "}},
    };
    for (const auto& c : cases) {
        // The braces hold the operation the row belongs to: number 5, kind A, user ADMIN, and
        // nothing reverted.
        const HistoryEntry e =
            historyEntry({5, QStringLiteral("A"), QStringLiteral("ADMIN"), {}, {}, 0, {}}, edit,
                         table, audited, QStringLiteral("P"), QString::fromLatin1(c.format));
        QStringList shown;
        for (const HistoryChange& h : e.changes)
            shown << h.label + QStringLiteral(": ") + h.before + QStringLiteral(" → ") + h.after;
        // The audit column and the unchanged key are left out.
        EXPECT_EQ(shown, c.expected) << c.format;
    }
}

// The text comes from the operation's letter, the row's letter and the reverted number. Under A
// the row's letter alone decides the name; under S, R, C and T it is added in parentheses. G and B
// are tested only with the row change their name already tells.
TEST(RecordHistoryText, OperationsAreNamedAsTheClerkKnowsThem)
{
    const struct
    {
        const char* op;
        char16_t row;
        // Zero except for R, whose text quotes it: 12 gives "Reversión de la operación 12 (alta)".
        qint64 reverts;
        const char* text;
    } cases[] = {
        {"A", u'I', 0, "Alta"},
        {"A", u'E', 0, "Modificación"},
        {"A", u'D', 0, "Borrado"},
        {"G", u'E', 0, "Actualización en grupo"},
        {"B", u'D', 0, "Borrado en grupo"},
        {"S", u'E', 0, "Sentencia SQL (modificación)"},
        {"R", u'I', 12, "Reversión de la operación 12 (alta)"},
        {"C", u'I', 0, "Copia entre empresas (alta)"},
        {"T", u'D', 0, "Traslado de estudios (borrado)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operationText(QString::fromLatin1(c.op), QChar(c.row), c.reverts),
                  QString::fromUtf8(c.text))
            << c.op;
}

// Makes changes through the server as ADMIN, so that they reach the change log, and reads the
// table over a connection of its own. What the remote functions answer is thus compared with the
// table itself and not with another answer of the server.
class RecordHistory : public ServerFixture
{
protected:
    void SetUp() override
    {
        // A skip in the base class only ends its own SetUp, so it has to be asked for here before
        // anything uses the server.
        ServerFixture::SetUp();
        if (IsSkipped())
            return;
        admin = login(QStringLiteral("ADMIN"));
        ASSERT_FALSE(admin.isEmpty());
    }

    // Opens a new connection at each call and goes past the server, so no session or right applies
    // to these reads.
    std::unique_ptr<SqlConnection> direct() { return openBackend(database)->connect(); }

    // Calls a remote function; answers its result values, or fails the test with its error.
    struct Answer
    {
        // Starts as 1, the result of a refused call, so an Answer that was never filled does not
        // pass for a success.
        int result = 1;
        QString error;
        QVariantList values;
    };
    Answer generic(const QByteArray& session, const QVariantList& input)
    {
        // The session is const here, so the call works on a copy and the caller's token stays as
        // it was.
        QByteArray t = session;
        const MethodResult r =
            server->call(t, QStringLiteral("Generic"), {QVariant(input), QVariant()});
        // The second argument comes back as a list with the error text first and the values after
        // it. With an empty list value(0) and mid(1) give an empty error and no values, without
        // reading past the end.
        const QVariantList out = r.args.value(1).toList();
        return {r.result.toInt(), out.value(0).toString(), out.mid(1)};
    }

    // Turns the eight values of row() into the seven of a grades delta by leaving out index 4,
    // CAS_CONT. The code therefore moves from index 6 to 5 and the name from 7 to 6, the positions
    // rename() writes to. It indexes without a check, so the record must exist.
    static QVariantList deltaValues(const QVariantList& g)
    {
        return {g[0], g[1], g[2], g[3], g[5], g[6], g[7]};
    }
    // Answers the record's values in the order of the SELECT, or an empty list unless exactly one
    // row has the key.
    QVariantList row(int company, int level, const QString& code)
    {
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, COD_NIVE, "
                           "COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E AND COD_NIVE = "
                           ":N AND COD_GRAE = :G"),
            {{QStringLiteral("E"), FieldType::SmallInt, company},
             {QStringLiteral("N"), FieldType::Integer, level},
             {QStringLiteral("G"), FieldType::String, code}});
        QVariantList out;
        for (int f = 0; p.rowCount() == 1 && f < p.fieldCount(); ++f)
            out << p.value(0, f);
        return out;
    }
    // The assertion ends only this helper when an apply is refused; the test that called it goes
    // on, and its later comparisons may fail as a consequence.
    void apply(const QList<DeltaRow>& rows, const QString& reason = {})
    {
        Delta d = testsupport::gradesDelta();
        d.rows = rows;
        d.reason = reason;
        ASSERT_EQ(server->applyUpdates(admin, kGrades, d, {}).errorCount, 0);
    }
    void insert(int company, int level, const QString& code, const QString& name)
    {
        apply({testsupport::gradeInsert(company, level, code, name)});
    }
    // Reads the record first, so the old values sent are the ones the table holds at that moment.
    // An empty newCode keeps the key; otherwise the row changes its code in the same update.
    void rename(int company, int level, const QString& code, const QString& name,
                const QString& newCode = {})
    {
        const QVariantList before = deltaValues(row(company, level, code));
        QVariantList after = before;
        after[6] = name;
        if (!newCode.isEmpty())
            after[5] = newCode;
        apply({{UpdateKind::Modify, before, after, {}}});
    }
    // The row has to be read before it is deleted, because the delta carries its old values.
    void remove(int company, int level, const QString& code, const QString& reason = {})
    {
        apply({{UpdateKind::Delete, deltaValues(row(company, level, code)), {}, {}}}, reason);
    }
    // Runs a group statement as the client sends it. The statement travels twice, as the text
    // itself and inside the description with its kind and table. The kind is D when the text
    // begins with a capital D and E for anything else, so a DELETE must be written in capitals
    // here.
    void group(const QString& sql, const QString& reason)
    {
        QByteArray t = admin;
        const QVariantList input{
            sql,
            QVariant(),
            QVariant(),
            QVariant(),
            QVariantList{sql.startsWith(u'D') ? QStringLiteral("D") : QStringLiteral("E"),
                         QStringLiteral("BE_NIVES"), sql},
            reason};
        const MethodResult r =
            server->call(t, QStringLiteral("EjecutarSQL"), {input, QVariant(), QString()});
        ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    }

    // "operation | user | reason | label: old → new; ..." of each entry, newest first.
    static QStringList describe(const QVariantList& entries)
    {
        // Of each entry, index 3 is the operation's text, 2 the user, 4 the reason and 6 the
        // changes. The number at 0 and the moment at 1 vary from run to run and are left out. An
        // empty reason leaves two blanks between its bars.
        QStringList out;
        for (const QVariant& v : entries) {
            const QVariantList e = v.toList();
            QStringList changes;
            for (const QVariant& c : e.value(6).toList()) {
                const QVariantList change = c.toList();
                changes << change.value(0).toString() + QStringLiteral(": ") +
                               change.value(1).toString() + QStringLiteral(" → ") +
                               change.value(2).toString();
            }
            out << QStringList{e.value(3).toString(), e.value(2).toString(), e.value(4).toString(),
                               changes.join(QStringLiteral("; "))}
                       .join(QStringLiteral(" | "));
        }
        return out;
    }

    // Every row of a company's levels table in canonical texts, ordered as the function orders
    // them.
    QStringList tableNow(int company)
    {
        // canonicalRows pairs values and columns by position, so the SELECT below has to name the
        // columns in the order of this definition.
        const TableDef& t = *findTable(QStringLiteral("BE_NIVES"));
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, COD_NIVE, "
                           "COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = :E ORDER BY "
                           "COD_NIVE, COD_GRAE"),
            {{QStringLiteral("E"), FieldType::SmallInt, company}});
        QList<QVariantList> rows;
        for (int r = 0; r < p.rowCount(); ++r) {
            QVariantList values;
            for (int f = 0; f < p.fieldCount(); ++f)
                values << p.value(r, f);
            rows << values;
        }
        return canonicalRows(t, rows);
    }
    // The table's rows and the function's rows both pass through here, so they compare by
    // canonical text even where an engine or the transport hands over a value in another type. The
    // mark for null keeps it apart from an empty text.
    static QStringList canonicalRows(const TableDef& t, const QList<QVariantList>& rows)
    {
        QStringList out;
        for (const QVariantList& r : rows) {
            QStringList texts;
            for (int i = 0; i < t.columns.size(); ++i) {
                const QVariant c = canonicalValue(r.value(i), t.columns[i].type);
                texts << (c.isNull() ? QStringLiteral("∅") : c.toString());
            }
            out << texts.join(u'|');
        }
        return out;
    }
    // The function answers two values: the column names and the list of rows. Only the number of
    // names is checked here; the values are then read by position.
    QStringList asOf(const QByteArray& session, int company, const QDateTime& moment)
    {
        const Answer a = generic(session, {QStringLiteral("NivelesALaFecha"), company, moment});
        EXPECT_EQ(a.result, 0) << a.error.toStdString();
        const QVariantList names = a.values.value(0).toList();
        const TableDef& t = *findTable(QStringLiteral("BE_NIVES"));
        EXPECT_EQ(names.size(), t.columns.size());
        QList<QVariantList> rows;
        for (const QVariant& r : a.values.value(1).toList())
            rows << r.toList();
        return canonicalRows(t, rows);
    }

    // A moment after every change so far and before every later one.
    QDateTime pause()
    {
        // The wait on each side keeps the moment at least 15 ms away from the changes around it.
        // Without it a change could fall in the same millisecond, and whether it belongs before or
        // after would be left to chance.
        QThread::msleep(15);
        const QDateTime t = QDateTime::currentDateTime();
        QThread::msleep(15);
        return t;
    }

    // The token of ADMIN's session, set in SetUp; every helper that changes data through the
    // server uses it.
    QByteArray admin;
};

TEST_P(RecordHistory, AGradesHistoryListsEveryChangeNewestFirst)
{
    // One second of slack, so an entry's moment stored with less precision than this clock does
    // not seem earlier than the start.
    const QDateTime start = QDateTime::currentDateTime().addSecs(-1);
    insert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"));
    rename(1, 2, QStringLiteral("09"), QStringLiteral("Noveno grado"));
    // A new code: the record's earlier changes stay under its old key.
    rename(1, 2, QStringLiteral("09"), QStringLiteral("Noveno grado"), QStringLiteral("9A"));
    // The test gives no values for the three parameters. The statement also meets grade 01, but
    // the history of 9A must show its own row alone, and the audit columns it sets must not
    // appear.
    group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado noveno', ACT_USUA = "
                         ":PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE "
                         "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE IN ('9A', '01')"),
          QStringLiteral("Unificar nombres"));
    remove(1, 2, QStringLiteral("9A"), QStringLiteral("Grado creado por error"));
    // Another grade's changes are not this one's.
    rename(1, 2, QStringLiteral("02"), QStringLiteral("Segundo grado"));

    // Asks by the last key, 9A, when the row no longer exists, so everything comes from the log.
    // The answer has to follow the change of code back to the entries made under 09.
    const Answer a = generic(admin, {QStringLiteral("HistoriaRegistro"), QStringLiteral("BE_NIVES"),
                                     QVariantList{1, 2, QStringLiteral("9A")}, kGrades});
    ASSERT_EQ(a.result, 0) << a.error.toStdString();
    // A deletion lists its old values with nothing after the arrow and an insertion the reverse,
    // while an edit lists only what changed. The two entries before the change of code are found
    // although they were logged under 09.
    EXPECT_EQ(describe(a.values),
              (QStringList{
                  "Borrado | ADMIN | Grado creado por error | Cód. Empresa: 1 → ; Cód. Nivel: 2 "
                  "→ ; Código: 9A → ; Nombre: Grado noveno → ",
                  "Actualización en grupo | ADMIN | Unificar nombres | Nombre: Noveno grado → "
                  "Grado noveno",
                  "Modificación | ADMIN |  | Código: 09 → 9A",
                  "Modificación | ADMIN |  | Nombre: Noveno → Noveno grado",
                  "Alta | ADMIN |  | Cód. Empresa:  → 1; Cód. Nivel:  → 2; Código:  → 09; Nombre: "
                  " → Noveno",
              }));
    // Starts at the largest number so the first entry passes. Strictly falling numbers prove both
    // the order, newest first, and that no operation is listed twice.
    qint64 previous = std::numeric_limits<qint64>::max();
    for (const QVariant& v : a.values) {
        const QVariantList e = v.toList();
        EXPECT_LT(e.value(0).toLongLong(), previous);
        previous = e.value(0).toLongLong();
        EXPECT_GE(e.value(1).toDateTime(), start);
        EXPECT_LE(e.value(1).toDateTime(), QDateTime::currentDateTime());
    }

    // The level's own labels through the levels' dataset; a record with no change has none.
    const Answer level =
        generic(admin, {QStringLiteral("HistoriaRegistro"), QStringLiteral("BE_NIVES"),
                        QVariantList{1, 2, QStringLiteral("9A")}, kLevels});
    ASSERT_EQ(level.result, 0);
    EXPECT_TRUE(describe(level.values).value(0).contains(u"Cód. Grado Escolaridad: 9A → "));
    const Answer untouched =
        generic(admin, {QStringLiteral("HistoriaRegistro"), QStringLiteral("BE_NIVES"),
                        QVariantList{1, 2, QStringLiteral("03")}, kGrades});
    // No change is a success with an empty list, not an error.
    ASSERT_EQ(untouched.result, 0);
    EXPECT_TRUE(untouched.values.isEmpty());
}

// Each refusal is set up to have one cause: SOLOUNO has all rights but only company 1, and NADA
// has both companies but no rights. The exact error text then tells which check refused the call.
TEST_P(RecordHistory, TheServerRefusesWhatTheSessionMayNotRead)
{
    ASSERT_EQ(commandUser(database, QStringLiteral("SOLOUNO"), QStringLiteral("C"), 1,
                          QStringLiteral("1"), QStringLiteral("SSSSSSSSS"), kDemoPassword),
              0);
    ASSERT_EQ(commandUser(database, QStringLiteral("NADA"), QStringLiteral("C"), 1,
                          QStringLiteral("1,2"), QStringLiteral("NNNNNNNNN"), kDemoPassword),
              0);
    // Gives company 2 a logged change, so the auditor's history at the end has something to show.
    insert(2, 2, QStringLiteral("09"), QStringLiteral("Noveno"));
    const QByteArray soloUno = login(QStringLiteral("SOLOUNO"));
    const QByteArray nada = login(QStringLiteral("NADA"));
    const QByteArray auditor = login(QStringLiteral("AUDITOR"));
    ASSERT_FALSE(soloUno.isEmpty());
    ASSERT_FALSE(nada.isEmpty());
    ASSERT_FALSE(auditor.isEmpty());
    // The inputs after the function's name; the cases put the name in front by joining the two
    // lists.
    const QVariantList ofCompany2{QStringLiteral("BE_NIVES"),
                                  QVariantList{2, 2, QStringLiteral("09")}, kGrades};
    const QDateTime now = QDateTime::currentDateTime();

    // The unknown table comes with three key values, as many as BE_NIVES needs, so it is the name
    // that gets refused. The short key gives two of the three.
    const struct
    {
        const char* what;
        QByteArray session;
        QVariantList input;
        const char* error; // nullptr: answered
    } cases[] = {
        {"another company's record", soloUno,
         QVariantList{QStringLiteral("HistoriaRegistro")} + ofCompany2,
         "El usuario SOLOUNO no tiene permiso para la empresa 2"},
        {"another company's levels",
         soloUno,
         {QStringLiteral("NivelesALaFecha"), 2, now},
         "El usuario SOLOUNO no tiene permiso para la empresa 2"},
        {"a company nobody has",
         admin,
         {QStringLiteral("NivelesALaFecha"), 7, now},
         "El usuario ADMIN no tiene permiso para la empresa 7"},
        {"no query right: history", nada,
         QVariantList{QStringLiteral("HistoriaRegistro")} + ofCompany2,
         "No tiene permiso para consultar registros"},
        {"no query right: as of",
         nada,
         {QStringLiteral("NivelesALaFecha"), 2, now},
         "No tiene permiso para consultar registros"},
        {"the log itself",
         admin,
         {QStringLiteral("HistoriaRegistro"), QStringLiteral("orv_change"), QVariantList{1, 1, 1}},
         "HistoriaRegistro: tabla desconocida orv_change"},
        {"a short key",
         admin,
         {QStringLiteral("HistoriaRegistro"), QStringLiteral("BE_NIVES"), QVariantList{1, 2}},
         "HistoriaRegistro: se esperaban 3 valores de la clave de BE_NIVES"},
        {"no moment",
         admin,
         {QStringLiteral("NivelesALaFecha"), 1, QStringLiteral("ayer")},
         "NivelesALaFecha: fecha y hora no válidas: ayer"},
        {"an auditor, his company", auditor,
         QVariantList{QStringLiteral("HistoriaRegistro")} + ofCompany2, nullptr},
        {"an auditor, his company as of",
         auditor,
         {QStringLiteral("NivelesALaFecha"), 2, now},
         nullptr},
    };
    for (const auto& c : cases) {
        const Answer a = generic(c.session, c.input);
        if (c.error) {
            EXPECT_EQ(a.result, 1) << c.what;
            EXPECT_EQ(a.error, QString::fromUtf8(c.error)) << c.what;
            // A refusal must carry no values along with its error.
            EXPECT_TRUE(a.values.isEmpty()) << c.what;
        } else {
            EXPECT_EQ(a.result, 0) << c.what << ": " << a.error.toStdString();
            EXPECT_FALSE(a.values.isEmpty()) << c.what;
        }
    }
}

// Takes a moment and the table's rows after each change, and asks for all the moments only at the
// end. The first one therefore needs every change of company 1 undone, and the last one none.
TEST_P(RecordHistory, TheLevelsAsOfEachMomentAreWhatTheTableHeldThen)
{
    // The demo rows were loaded before the log began: the first moment shows them as they are.
    QList<std::pair<QDateTime, QStringList>> moments;
    // Values in braces are evaluated from left to right, so the moment is taken before the table
    // is read; nothing changes the table in between.
    const auto snapshot = [&] { moments.push_back({pause(), tableNow(1)}); };
    snapshot();
    insert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"));
    snapshot();
    // The log has no insertion for this row, so its earlier name can come only from the old values
    // of this edit.
    rename(1, 2, QStringLiteral("01"), QStringLiteral("Primer grado")); // a demo row
    snapshot();
    group(QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado de primaria', ACT_USUA = "
                         ":PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE "
                         "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE IN ('01', '02', '09')"),
          QStringLiteral("Unificar"));
    snapshot();
    remove(1, 2, QStringLiteral("09"));
    snapshot();
    // The same key again: its first life must not come back with it.
    insert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno (otra vez)"));
    snapshot();
    // Undoing this has to bring the row back under 09, where the earlier changes of the same row
    // are then undone in turn.
    rename(1, 2, QStringLiteral("09"), QStringLiteral("Noveno (otra vez)"), QStringLiteral("9B"));
    snapshot();
    // Grade 02 was changed by the group update before, while 03 has no earlier entry. Both must
    // come back whole from what the deletion logged.
    group(QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE "
                         "IN ('02', '03')"),
          QString());
    snapshot();
    // A change of another company leaves this one's rows alone.
    insert(2, 2, QStringLiteral("77"), QStringLiteral("Otra empresa"));
    snapshot();

    for (int k = 0; k < moments.size(); ++k)
        EXPECT_EQ(asOf(admin, 1, moments[k].first), moments[k].second) << "moment " << k;
    // Before the log began the log cannot tell: the rows that had no change since stay.
    EXPECT_EQ(asOf(admin, 1, moments[0].first.addYears(-5)), moments[0].second);
    // Makes sure the sequence did change the table; otherwise an answer that ignored the moment
    // would pass too.
    EXPECT_NE(moments[0].second, moments.back().second);
    // A moment to come: nothing to undo, and the log's read stops at its newest operation.
    EXPECT_EQ(asOf(admin, 1, QDateTime::currentDateTime().addDays(1)), tableNow(1));
}

// Runs each RecordHistory test once per engine; the two text tests above need no engine and run
// once.
INSTANTIATE_TEST_SUITE_P(Engines, RecordHistory,
                         ::testing::Values(Engine::Sqlite, Engine::Postgres), engineName);

} // namespace
} // namespace orv::appserver::test
