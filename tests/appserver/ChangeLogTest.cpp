// The structured change log: every audited change the server makes (record applies, group
// updates and deletes, a client's statements) leaves one operation and its rows' columns, old and
// new, written in the change's own transaction; a row the server refuses leaves none; no client
// reads or writes the log.

#include "ServerFixture.h"

#include "appserver/ChangeLog.h"
#include "appserver/SqlBackend.h"
#include "platform/Exceptions.h"

#include <QDateTime>

namespace orv::appserver::test {
namespace {

using transport::ApplyResult;
using transport::DataPacket;
using transport::Delta;
using transport::DeltaRow;
using transport::FieldType;
using transport::MethodResult;
using transport::UpdateKind;

// Each case runs both ways: canonicalValue() must give the listed text, and valueFromCanonical()
// must turn that text back into an equal value, so what the log keeps can be written back without
// loss.
TEST(ChangeLogValues, CanonicalTextsReadBackTheSameValue)
{
    // The values are picked where a text form could lose something: 1 shifted left by 40 bits is
    // 1099511627776, beyond 32 bits; 250 milliseconds must end in .250; the bytes 00 ff become
    // AP8= in base64, with the size 2 given because the first byte is a zero; the double and
    // trailing spaces of the string must survive.
    const struct
    {
        QVariant value;
        FieldType type;
        const char* text; // nullptr: null
    } cases[] = {
        {QVariant(12), FieldType::SmallInt, "12"},
        {QVariant(-3), FieldType::Integer, "-3"},
        {QVariant(qint64(1) << 40), FieldType::LargeInt, "1099511627776"},
        {QVariant(1234567.0), FieldType::Float, "1234567"},
        {QVariant(0.1), FieldType::Float, "0.1"},
        {QVariant(QDate(2026, 3, 1)), FieldType::Date, "2026-03-01"},
        {QVariant(QDateTime(QDate(2026, 3, 1), QTime(8, 30, 5, 250))), FieldType::DateTime,
         "2026-03-01T08:30:05.250"},
        {QVariant(QTime(23, 59, 59)), FieldType::Time, "23:59:59.000"},
        {QVariant(true), FieldType::Boolean, "1"},
        {QVariant(QByteArray("\x00\xff", 2)), FieldType::Blob, "AP8="},
        {QVariant(QStringLiteral("Educación  Básica ")), FieldType::String, "Educación  Básica "},
        {QVariant(QString()), FieldType::String, ""},
        {QVariant(), FieldType::Integer, nullptr},
    };
    for (const auto& c : cases) {
        const QVariant text = canonicalValue(c.value, c.type);
        // A null has no text to read back, so such a case ends with the check that the result is
        // null too.
        if (!c.text) {
            EXPECT_TRUE(text.isNull()) << int(c.type);
            continue;
        }
        EXPECT_EQ(text.toString(), QString::fromUtf8(c.text)) << int(c.type);
        EXPECT_EQ(valueFromCanonical(text, c.type), c.value) << c.text;
    }
    const TableDef* levels = findTable(QStringLiteral("BE_NIVES"));
    ASSERT_NE(levels, nullptr);
    // The key text is a JSON array holding only the key columns, each as a string: of these eight
    // values it takes company 1, level 2 and grade 0"1, and the quote inside the grade comes out
    // escaped.
    EXPECT_EQ(rowKeyText(*levels, {QStringLiteral("ADMIN"), QDateTime(), QStringLiteral("A"), 1, 0,
                                   2, QStringLiteral("0\"1"), QStringLiteral("Primero")}),
              QStringLiteral(R"(["1","2","0\"1"])"));
}

// The tests change data through the server with the admin session and read the log straight from
// the database, which the server would not let a client do.
class ChangeLog : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // A skip in the base SetUp() returns from that function alone, so without this check the
        // login would still run on a fixture that was not set up.
        if (IsSkipped())
            return;
        admin = login(QStringLiteral("ADMIN"));
        ASSERT_FALSE(admin.isEmpty());
    }

    // Each call opens a connection of its own that closes at the end of the caller's expression,
    // so a query sees what the server has committed and not what one of its transactions still
    // holds.
    std::unique_ptr<SqlConnection> direct() { return openBackend(database)->connect(); }

    // The operations after `after`, oldest first: op_id, kind, user, company, reason, rows.
    struct Op
    {
        qint64 id;
        QString kind, user, reason;
        QVariant company;
        // Counts distinct seq values, not logged columns: an insert that logs six columns of one
        // row is 1 here.
        int rows;
    };
    // The bound is exclusive. Tests take it from lastOp() just before a change, which keeps
    // operations already in the log out of the result.
    QList<Op> operationsAfter(qint64 after)
    {
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT o.op_id, o.op_kind, o.cod_usua, o.cod_empr, o.reason, "
                           "(SELECT COUNT(DISTINCT seq) FROM orv_change c WHERE c.op_id = o.op_id) "
                           "FROM orv_change_op o WHERE o.op_id > :A ORDER BY o.op_id"),
            {{QStringLiteral("A"), FieldType::LargeInt, after}});
        QList<Op> out;
        // The braces fill Op in the order of its members, where reason comes before company, so
        // column 4 is read before column 3.
        for (int r = 0; r < p.rowCount(); ++r)
            out.push_back({p.value(r, 0).toLongLong(), p.value(r, 1).toString(),
                           p.value(r, 2).toString(), p.value(r, 4).toString(), p.value(r, 3),
                           p.value(r, 5).toInt()});
        return out;
    }
    qint64 lastOp()
    {
        // COALESCE turns the null maximum of an empty log into 0, which is below the ids
        // operationsAfter() is asked for.
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT COALESCE(MAX(op_id), 0) FROM orv_change_op"), {});
        return p.value(0, 0).toLongLong();
    }
    // "kind col old→new" of every column an operation logged, in its rows' order.
    QStringList columnsOf(qint64 op)
    {
        // Ordering by seq and then by column name fixes the order of the lines, so tests can
        // compare whole lists.
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT seq, kind, col, old_value, new_value, row_key FROM orv_change "
                           "WHERE op_id = :O ORDER BY seq, col"),
            {{QStringLiteral("O"), FieldType::LargeInt, op}});
        QStringList out;
        for (int r = 0; r < p.rowCount(); ++r) {
            const auto v = [&](int f) {
                // A null shows as ∅ so that it can't be mistaken for an empty text.
                return p.value(r, f).isNull() ? QStringLiteral("∅") : p.value(r, f).toString();
            };
            const QString col = v(2);
            if (col == u"ACT_HORA")
                continue; // the server's clock
            out << QStringLiteral("%1 %2 %3 %4→%5").arg(v(0), v(1), col, v(3), v(4));
        }
        return out;
    }
    // The grade as the database has it, every column of BE_NIVES.
    QVariantList grade(int level, const QString& code)
    {
        const DataPacket p = direct()->queryAll(
            QStringLiteral("SELECT ACT_USUA, ACT_HORA, ACT_ESTA, COD_EMPR, CAS_CONT, COD_NIVE, "
                           "COD_GRAE, NOM_GRAE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = :N "
                           "AND COD_GRAE = :G"),
            {{QStringLiteral("N"), FieldType::Integer, level},
             {QStringLiteral("G"), FieldType::String, code}});
        QVariantList row;
        // The row is filled only when exactly one was found; otherwise the list stays empty, which
        // is what callers check before they index into it.
        for (int f = 0; p.rowCount() == 1 && f < p.fieldCount(); ++f)
            row << p.value(0, f);
        return row;
    }
    // gradesDelta()'s row for a grade read with grade().
    static QVariantList deltaValues(const QVariantList& g)
    {
        // Leaves out g[4], CAS_CONT, which the delta doesn't carry. The columns after it move down
        // by one, so the name is at 7 in a row from grade() and at 6 in a delta row.
        return {g[0], g[1], g[2], g[3], g[5], g[6], g[7]};
    }
    ApplyResult apply(const QList<DeltaRow>& rows, const QString& reason = {})
    {
        // gradesDelta() supplies the fields, so the values of each row must be in the order
        // deltaValues() gives them.
        Delta d = gradesDelta();
        d.rows = rows;
        d.reason = reason;
        return server->applyUpdates(admin, QStringLiteral("DtsPBeDNive"), d, {});
    }
    MethodResult group(const QString& sql, const QString& reason)
    {
        // The call gets a copy of the token, so the fixture's own stays as it was for the next
        // call.
        QByteArray t = admin;
        // The inner list describes the statement: D if the SQL starts with a D, E otherwise, then
        // the table and the SQL once more.
        const QVariantList input{
            sql,
            QVariant(),
            QVariant(),
            QVariant(),
            QVariantList{sql.startsWith(u'D') ? QStringLiteral("D") : QStringLiteral("E"),
                         QStringLiteral("BE_NIVES"), sql},
            reason};
        return server->call(t, QStringLiteral("EjecutarSQL"), {input, QVariant(), QString()});
    }

    QByteArray admin;
};

// One grade is inserted, renamed and deleted in three separate calls, so the log must show three
// operations of one row each, all with the same key.
TEST_P(ChangeLog, AppliesLogTheirRowsOneOperationEach)
{
    const qint64 start = lastOp();
    ASSERT_EQ(
        apply({testsupport::gradeInsert(1, 2, QStringLiteral("09"), QStringLiteral("Noveno"))})
            .errorCount,
        0);
    const QVariantList added = grade(2, QStringLiteral("09"));
    ASSERT_FALSE(added.isEmpty());
    QVariantList renamed = deltaValues(added);
    renamed[6] = QStringLiteral("Noveno grado");
    ASSERT_EQ(apply({{UpdateKind::Modify, deltaValues(added), renamed, {}}}).errorCount, 0);
    // The rename also changed columns the test didn't set, such as ACT_ESTA, so the row is read
    // again to give the delete old values that match the database.
    const QVariantList now = grade(2, QStringLiteral("09"));
    ASSERT_EQ(apply({{UpdateKind::Delete, deltaValues(now), {}, {}}},
                    QStringLiteral("Grado creado por error"))
                  .errorCount,
              0);

    const QList<Op> ops = operationsAfter(start);
    ASSERT_EQ(ops.size(), 3);
    for (const Op& op : ops) {
        EXPECT_EQ(op.kind, u"A");
        EXPECT_EQ(op.user, u"ADMIN");
        EXPECT_EQ(op.company.toInt(), 1);
        EXPECT_EQ(op.rows, 1);
    }
    EXPECT_LT(ops[0].id, ops[1].id);
    EXPECT_TRUE(ops[0].reason.isEmpty());
    EXPECT_EQ(ops[2].reason, u"Grado creado por error");

    // An insert logs its columns from null to their value. CAS_CONT wasn't in the delta and has no
    // line.
    EXPECT_EQ(columnsOf(ops[0].id),
              (QStringList{"1 I ACT_ESTA ∅→A", "1 I ACT_USUA ∅→ADMIN", "1 I COD_EMPR ∅→1",
                           "1 I COD_GRAE ∅→09", "1 I COD_NIVE ∅→2", "1 I NOM_GRAE ∅→Noveno"}));
    // An edit logs what changed plus the key, which is why 1→1, 09→09 and 2→2 appear though they
    // are equal. ACT_USUA was ADMIN before and after, so it isn't listed.
    EXPECT_EQ(columnsOf(ops[1].id),
              (QStringList{"1 E ACT_ESTA A→M", "1 E COD_EMPR 1→1", "1 E COD_GRAE 09→09",
                           "1 E COD_NIVE 2→2", "1 E NOM_GRAE Noveno→Noveno grado"}));
    EXPECT_EQ(
        columnsOf(ops[2].id),
        (QStringList{"1 D ACT_ESTA M→∅", "1 D ACT_USUA ADMIN→∅", "1 D COD_EMPR 1→∅",
                     "1 D COD_GRAE 09→∅", "1 D COD_NIVE 2→∅", "1 D NOM_GRAE Noveno grado→∅"}));
    // DISTINCT over all three operations must leave a single key, which shows that the insert, the
    // edit and the delete name the row by the same text.
    const DataPacket key = direct()->queryAll(
        QStringLiteral("SELECT DISTINCT row_key FROM orv_change WHERE op_id > :A"),
        {{QStringLiteral("A"), FieldType::LargeInt, start}});
    ASSERT_EQ(key.rowCount(), 1);
    EXPECT_EQ(key.value(0, 0).toString(), QStringLiteral(R"(["1","2","09"])"));
}

TEST_P(ChangeLog, ARefusedRowLeavesNothingInTheLog)
{
    const QVariantList first = grade(2, QStringLiteral("01"));
    const QVariantList second = grade(2, QStringLiteral("02"));
    ASSERT_FALSE(first.isEmpty());
    ASSERT_FALSE(second.isEmpty());
    // The old name in this row is not the one in the database, so the server takes the row as
    // changed by someone else and refuses it.
    QVariantList stale = deltaValues(first);
    stale[6] = QStringLiteral("Nombre que otro ya cambió");
    QVariantList wanted = stale;
    wanted[6] = QStringLiteral("Primer grado");
    QVariantList renamed = deltaValues(second);
    renamed[6] = QStringLiteral("Segundo grado");
    const qint64 start = lastOp();
    // One call carries a row that is refused and one that goes through, so the log must keep the
    // second without a trace of the first.
    const ApplyResult r = apply({{UpdateKind::Modify, stale, wanted, {}},
                                 {UpdateKind::Modify, deltaValues(second), renamed, {}}});
    EXPECT_EQ(r.errorCount, 1);
    const QList<Op> ops = operationsAfter(start);
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].rows, 1);
    // The surviving row has number 1 although it was second in the delta: a refused row takes no
    // number.
    EXPECT_EQ(columnsOf(ops[0].id).filter(QStringLiteral("NOM_GRAE")),
              QStringList{"1 E NOM_GRAE Segundo→Segundo grado"});

    // Nothing went through: no operation at all.
    const qint64 before = lastOp();
    EXPECT_EQ(apply({{UpdateKind::Modify, stale, wanted, {}}}).errorCount, 1);
    // An unchanged maximum shows that not even an operation without rows was left behind.
    EXPECT_EQ(lastOp(), before);
}

TEST_P(ChangeLog, GroupStatementsLogEveryRowTheyChanged)
{
    const qint64 start = lastOp();
    MethodResult r = group(
        QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = 'Grado de primaria', ACT_USUA = "
                       ":PST_COD_USUA, ACT_HORA = :PDT_ACT_HORA, ACT_ESTA = :PST_ACT_ESTA WHERE "
                       "COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE IN ('01', '02')"),
        QStringLiteral("Unificar nombres"));
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();
    // The second argument comes back with the number of rows the statement changed, which must
    // agree with the rows the log counts below.
    EXPECT_EQ(r.args[1].toLongLong(), 2);
    r = group(QStringLiteral(
                  "DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '03'"),
              QString());
    ASSERT_EQ(r.result.toInt(), 0) << r.args.value(2).toString().toStdString();

    const QList<Op> ops = operationsAfter(start);
    ASSERT_EQ(ops.size(), 2);
    EXPECT_EQ(ops[0].kind, u"G");
    EXPECT_EQ(ops[0].reason, u"Unificar nombres");
    EXPECT_EQ(ops[0].rows, 2);
    EXPECT_EQ(ops[0].company.toInt(), 1);
    // Both rows belong to one operation and are told apart by their seq, 1 and 2, each with its
    // own old name.
    EXPECT_EQ(columnsOf(ops[0].id).filter(QStringLiteral("NOM_GRAE")),
              (QStringList{"1 E NOM_GRAE Primero→Grado de primaria",
                           "2 E NOM_GRAE Segundo→Grado de primaria"}));
    // A group delete has its own kind, B, where a group update has G.
    EXPECT_EQ(ops[1].kind, u"B");
    EXPECT_EQ(ops[1].rows, 1);
    EXPECT_EQ(columnsOf(ops[1].id).filter(QStringLiteral("NOM_GRAE")),
              QStringList{"1 D NOM_GRAE Tercero→∅"});

    // A refused group statement logs nothing.
    const qint64 before = lastOp();
    r = group(QStringLiteral(
                  "DELETE FROM BE_NIVES WHERE COD_EMPR = 1 AND COD_NIVE = 2 AND COD_GRAE = '-1'"),
              QString());
    // Result 1 is the refusal here, where a statement that went through gives 0.
    EXPECT_EQ(r.result.toInt(), 1);
    EXPECT_EQ(lastOp(), before);
}

TEST_P(ChangeLog, AClientStatementIsLoggedByTheRowsItChanged)
{
    const qint64 start = lastOp();
    // A key changed by the statement: the row under its old key is gone, the new one is added.
    EXPECT_EQ(
        server->execute(admin, QStringLiteral("DtsPBeDNive"),
                        QStringLiteral("UPDATE BE_NIVES SET COD_GRAE = '0A' WHERE COD_EMPR = 1 "
                                       "AND COD_NIVE = 2 AND COD_GRAE = '01'"),
                        {}),
        1);
    const QList<Op> ops = operationsAfter(start);
    ASSERT_EQ(ops.size(), 1);
    EXPECT_EQ(ops[0].kind, u"S");
    EXPECT_EQ(ops[0].rows, 2);
    const QStringList cols = columnsOf(ops[0].id);
    EXPECT_TRUE(cols.contains(QStringLiteral("1 D COD_GRAE 01→∅")))
        << cols.join('\n').toStdString();
    EXPECT_TRUE(cols.contains(QStringLiteral("2 I COD_GRAE ∅→0A")))
        << cols.join('\n').toStdString();
}

TEST_P(ChangeLog, NoClientReadsOrWritesTheLog)
{
    // Puts at least one operation in the log, so that the check at the end has something to find.
    apply({testsupport::gradeInsert(1, 2, QStringLiteral("10"), QStringLiteral("Décimo"))});
    for (const char* table : {"orv_change", "orv_change_op"}) {
        EXPECT_THROW(server->getRecords(admin, QStringLiteral("DtsPTemporal"),
                                        QStringLiteral("SELECT * FROM %1").arg(table), {}),
                     Exception)
            << table;
        EXPECT_THROW(server->execute(admin, QStringLiteral("DtsPTemporal"),
                                     QStringLiteral("DELETE FROM %1").arg(table), {}),
                     Exception)
            << table;
    }
    // The log still has its operations after the refused DELETE statements.
    EXPECT_GT(lastOp(), 0);
}

// Runs each TEST_P above once per engine, so both must log the same texts for the same changes.
INSTANTIATE_TEST_SUITE_P(Engines, ChangeLog, ::testing::Values(Engine::Sqlite, Engine::Postgres),
                         engineName);

} // namespace
} // namespace orv::appserver::test
