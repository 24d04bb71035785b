/*
 * Checks the SQL text and bound parameters that turn a client's delta into updates, deletes and
 * inserts, without opening a database. Each test first lays the delta's fields out against the
 * BE_NIVES schema, then hands that layout and one row to a statement builder. The layout decides
 * which fields have a column and which form the key; the row supplies old and new values by the
 * same field positions. Parameter names carry those positions: N for a new value, K for an old key
 * value and O for another old value.
 */
#include "appserver/ResolverStatements.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

using namespace orv::appserver;
using orv::transport::DeltaRow;
using orv::transport::FieldDesc;
using orv::transport::FieldType;
using orv::transport::UpdateKind;

namespace {

// The grades dataset as the client sends it, with a lookup field the table does not have.
QList<FieldDesc> gradeFields(bool keyFlags)
{
    // The last member is the key flag, switched by the argument so tests can cover deltas with and
    // without flagged keys. The lower-case name is deliberate input for the schema spelling check.
    return {{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, keyFlags},
            {QStringLiteral("COD_NIVE"), FieldType::Integer, 0, true, keyFlags},
            {QStringLiteral("cod_grae"), FieldType::String, 16, true, keyFlags},
            {QStringLiteral("NOM_GRAE"), FieldType::String, 128},
            {QStringLiteral("CAS_CONT"), FieldType::Integer},
            {QStringLiteral("DtfNmbNive"), FieldType::String, 128}};
}

const TableDef& beNives()
{
    return *findTable(QStringLiteral("BE_NIVES"));
}

// The layout keeps one slot per delta field, six here, with a null pointer for the lookup.
// Dropping that slot instead would shift later positions, and values in the row would be paired
// with the wrong columns.
TEST(ResolverStatementsTest, LayoutTakesSchemaNamesAndSkipsUnknownFields)
{
    const DeltaLayout l = layoutDelta(beNives(), gradeFields(false));
    ASSERT_EQ(l.columns.size(), 6);
    EXPECT_EQ(l.columns[2]->name, QStringLiteral("COD_GRAE")); // the schema's spelling
    EXPECT_EQ(l.columns[5], nullptr);                          // lookup: never in SQL
    EXPECT_EQ(l.keyFields, (QList<int>{0, 1, 2}));             // primary key when unflagged
}

// Index 2 is the grade code. Keyed by company and level alone, an update or delete could hit
// several grades of the same level, so the layout must fail before a statement is built.
TEST(ResolverStatementsTest, LayoutRefusesADeltaWithoutItsKey)
{
    QList<FieldDesc> fields = gradeFields(false);
    fields.removeAt(2);
    EXPECT_THROW(layoutDelta(beNives(), fields), orv::EDatabaseError);
}

// Old values of changed fields join the key in the WHERE, so the update finds no row if someone
// else has altered those fields since they were read.
TEST(ResolverStatementsTest, UpdateMatchesOldKeyAndOldValuesOfChangedFields)
{
    const DeltaLayout l = layoutDelta(beNives(), gradeFields(true));
    DeltaRow row;
    row.kind = UpdateKind::Modify;
    row.oldValues = {
        1, 2, QStringLiteral("01"), QStringLiteral("Primero"), QVariant(), QStringLiteral("x")};
    row.newValues = {
        1, 2, QStringLiteral("01"), QStringLiteral("Primer grado"), 7, QStringLiteral("y")};
    row.changed = {false, false, false, true, true, true};
    const BoundStatement s = updateStatement(l, row, Dialect::Sqlite);
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE BE_NIVES SET NOM_GRAE = :N3, CAS_CONT = :N4 WHERE "
                                    "COD_EMPR = :K0 AND COD_NIVE = :K1 AND COD_GRAE = :K2 AND "
                                    "NOM_GRAE = :O3 AND CAS_CONT IS NULL"));
    // Six parameters in the order they appear in the text: N3, N4, K0, K1, K2, O3. The old
    // CAS_CONT is null and becomes IS NULL, since comparing with = would not match a null; it
    // therefore binds nothing.
    ASSERT_EQ(s.params.size(), 6);
    EXPECT_EQ(s.params[0].value, QVariant(QStringLiteral("Primer grado")));
    EXPECT_EQ(s.params[5].name, QStringLiteral("O3"));
    EXPECT_EQ(s.params[5].value, QVariant(QStringLiteral("Primero")));

    // An empty text tells the caller there is nothing to run, as the lookup has no column to set.
    row.changed = {false, false, false, false, false, true}; // only the lookup changed
    EXPECT_TRUE(updateStatement(l, row, Dialect::Sqlite).sql.isEmpty());
}

// The new code 1A goes to N2 and the old 01 to K2, so the row is still found under the key it has
// in the table. The layout has six fields but the row gives three values; the absent ones count as
// unchanged. The key column is matched once, with no extra O2 condition.
TEST(ResolverStatementsTest, UpdateOfTheKeyFindsTheRowByItsOldKey)
{
    const DeltaLayout l = layoutDelta(beNives(), gradeFields(true));
    DeltaRow row;
    row.oldValues = {1, 2, QStringLiteral("01")};
    row.newValues = {1, 2, QStringLiteral("1A")};
    row.changed = {}; // no flags: changes come from comparing the values
    const BoundStatement s = updateStatement(l, row, Dialect::Postgres);
    EXPECT_EQ(s.sql, QStringLiteral("UPDATE BE_NIVES SET COD_GRAE = :N2 WHERE COD_EMPR = :K0 AND "
                                    "COD_NIVE = :K1 AND COD_GRAE = :K2"));
    EXPECT_EQ(s.params.back().value, QVariant(QStringLiteral("01")));
}

// A delete has no changed fields to narrow the check, so every old value with a column takes part:
// a row edited by someone else since it was read is not removed. The lookup is left out here too.
TEST(ResolverStatementsTest, DeleteMatchesEveryColumnThatWasRead)
{
    const DeltaLayout l = layoutDelta(beNives(), gradeFields(true));
    DeltaRow row;
    row.kind = UpdateKind::Delete;
    row.oldValues = {
        1, 2, QStringLiteral("01"), QStringLiteral("Primero"), QVariant(), QStringLiteral("x")};
    const BoundStatement s = deleteStatement(l, row, Dialect::Sqlite);
    EXPECT_EQ(s.sql, QStringLiteral("DELETE FROM BE_NIVES WHERE COD_EMPR = :K0 AND COD_NIVE = :K1 "
                                    "AND COD_GRAE = :K2 AND NOM_GRAE = :O3 AND CAS_CONT IS NULL"));
}

// An equality on dates would miss rows that did not change if it depended on how they are stored.
// SQLite converts both sides to a day number, so differently written texts of one instant match.
// Postgres keeps microseconds while QDateTime carries milliseconds, so the column is cut first:
// 08:00:00.123456 compares as 08:00:00.123.
TEST(ResolverStatementsTest, DatesCompareAsInstantsToTheMillisecond)
{
    const QList<FieldDesc> fields{{QStringLiteral("COD_EMPR"), FieldType::SmallInt, 0, true, true},
                                  {QStringLiteral("COD_NIVE"), FieldType::Integer, 0, true, true},
                                  {QStringLiteral("COD_GRAE"), FieldType::String, 16, true, true},
                                  {QStringLiteral("ACT_HORA"), FieldType::DateTime}};
    const DeltaLayout l = layoutDelta(beNives(), fields);
    DeltaRow row;
    row.kind = UpdateKind::Delete;
    row.oldValues = {1, 2, QStringLiteral("01"), QDateTime(QDate(2020, 1, 1), QTime(8, 0))};
    EXPECT_TRUE(deleteStatement(l, row, Dialect::Sqlite)
                    .sql.endsWith(QStringLiteral("julianday(ACT_HORA) = julianday(:O3)")));
    EXPECT_TRUE(deleteStatement(l, row, Dialect::Postgres)
                    .sql.endsWith(QStringLiteral("date_trunc('milliseconds', ACT_HORA) = :O3")));
}

// CAS_CONT is null in the row and is left out of the column list, because an explicit NULL would
// override a default of the table. The lookup is skipped for lack of a column.
TEST(ResolverStatementsTest, InsertLeavesNullsToTheDefaults)
{
    const DeltaLayout l = layoutDelta(beNives(), gradeFields(true));
    DeltaRow row;
    row.kind = UpdateKind::Insert;
    row.newValues = {
        1, 2, QStringLiteral("01"), QStringLiteral("Primero"), QVariant(), QStringLiteral("x")};
    const BoundStatement s = insertStatement(l, row);
    EXPECT_EQ(s.sql, QStringLiteral("INSERT INTO BE_NIVES (COD_EMPR, COD_NIVE, COD_GRAE, NOM_GRAE) "
                                    "VALUES (:N0, :N1, :N2, :N3)"));
    EXPECT_EQ(s.params[0].type, FieldType::SmallInt); // typed by the schema
}

} // namespace
