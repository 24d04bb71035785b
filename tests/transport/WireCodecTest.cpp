/*
 * Checks that packets, change logs, apply results and single variants leave the wire encoding as
 * they entered it, and that malformed messages raise EConvertError. The round trips encode a value
 * into an rpc message, decode it and compare; those for the full packet and the variants also go
 * through serialised bytes. Streamed rows need a fixed order: decodePacket builds the packet from
 * the first chunk, then appendChunk adds the later ones. The last tests use no wire: they pin down
 * how coerceValue converts input to a field's type, and that a refused row or packet leaves a
 * DataPacket unchanged.
 */
#include "transport/WireCodec.h"
#include "platform/Exceptions.h"
#include "transport/DataPacket.h"
#include "transport/Unassigned.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QPoint>
#include <QTime>

using namespace orv;
using namespace orv::transport;

namespace {

// Builds three rows: ordinary and extreme values, then nulls in every column, then zeros and empty
// values. Column order matters, because the round-trip test reads DT as column 10 and BL as column
// 14. A new field is best added after A, and it needs a value in the first and third rows.
DataPacket everyType()
{
    DataPacket p({{"S", FieldType::String, 20},
                  {"W", FieldType::WideString},
                  {"SI", FieldType::SmallInt},
                  {"I", FieldType::Integer, 0, true, true},
                  {"L", FieldType::LargeInt},
                  {"F", FieldType::Float},
                  {"C", FieldType::Currency},
                  {"B", FieldType::BCD},
                  {"D", FieldType::Date},
                  {"T", FieldType::Time},
                  {"DT", FieldType::DateTime},
                  {"BO", FieldType::Boolean},
                  {"M", FieldType::Memo},
                  {"WM", FieldType::WideMemo},
                  {"BL", FieldType::Blob},
                  {"A", FieldType::AutoInc, 0, false, false, true}});
    // Values are matched to fields by position. -32768 and 2147483647 are the limits of 16 and 32
    // bits, and -9000000000000 needs 64. The euro sign takes three bytes in UTF-8; the clef in WM
    // lies outside the basic plane, so it is two QChars in memory and four bytes in UTF-8. The
    // blob gives its length, 3, because without it QByteArray would stop at the leading zero byte
    // and be empty.
    p.appendRow({QStringLiteral("Tercero"), QStringLiteral("año ñandú €"), -32768, 2147483647,
                 Q_INT64_C(-9000000000000), 0.1, 12.34, -5.5, QDate(1900, 1, 1),
                 QTime(23, 59, 59, 999), QDateTime(QDate(2026, 3, 28), QTime(2, 30)), true,
                 QString(5000, QLatin1Char('m')), QStringLiteral("𝄞"), QByteArray("\0\xff\x01", 3),
                 7});
    // Sized from fieldCount() because appendRow raises EListError when the number of values
    // differs from the number of fields.
    QVariantList nulls;
    for (int i = 0; i < p.fieldCount(); ++i)
        nulls.append(QVariant());
    p.appendRow(nulls);
    p.appendRow({QString(), QString(), 0, 0, 0, 0.0, 0.0, 0.0, QDate(2020, 2, 29), QTime(0, 0),
                 QDateTime(QDate(1970, 1, 1), QTime(0, 0)), false, QString(), QString(),
                 QByteArray(), 0});
    return p;
}

TEST(WirePacket, EveryTypeAndNullSurvivesTheRoundTrip)
{
    const DataPacket p = everyType();
    rpc::Packet wire;
    encodePacket(p, 0, p.rowCount(), true, &wire);
    rpc::Packet parsed;
    // Parsing the serialised bytes, instead of decoding the message in memory, also catches text
    // or numbers that protobuf cannot carry. ASSERT stops here, since decoding a half-parsed
    // message would only add noise.
    ASSERT_TRUE(parsed.ParseFromString(wire.SerializeAsString()));
    const DataPacket back = decodePacket(parsed);
    EXPECT_EQ(back, p);
    EXPECT_EQ(back.fields(), p.fields());
    for (int f = 0; f < p.fieldCount(); ++f) {
        // Row 1 is the row of nulls. The null flag is asked for directly, so a null that came back
        // as 0 or as empty text is reported with its column number.
        EXPECT_TRUE(back.column(f).isNull(1)) << f;
        EXPECT_EQ(back.value(0, f), p.value(0, f)) << f;
    }
    // Compared with literals and not with p: if appendRow had altered the value, p and back would
    // hold the same wrong one and still be equal.
    EXPECT_EQ(back.value(0, 10).toDateTime(), QDateTime(QDate(2026, 3, 28), QTime(2, 30)));
    EXPECT_EQ(back.value(0, 14).toByteArray(), QByteArray("\0\xff\x01", 3));
}

// Streamed chunks: any cut of the rows, joined again, gives the packet back.
TEST(WirePacket, ChunksJoinToTheWholePacket)
{
    // Every seventh number is null, so the pattern of nulls falls differently in each chunk. With
    // chunks of 333, the second begins at row 333, and 333 % 7 is 4, so its first null is its
    // fourth row (336).
    DataPacket p({{"N", FieldType::Integer}, {"T", FieldType::String}});
    for (int i = 0; i < 1000; ++i)
        p.appendRow({i % 7 == 0 ? QVariant() : QVariant(i), QStringLiteral("fila %1").arg(i)});
    // The sizes cover the edges: 1 gives a thousand chunks, 7 leaves a last chunk of 6 rows (142 *
    // 7 = 994), 333 leaves one of a single row, and 1000 sends everything at once, so appendChunk
    // is not called.
    for (qsizetype size : {qsizetype(1), qsizetype(7), qsizetype(333), qsizetype(1000)}) {
        DataPacket joined;
        bool first = true;
        for (qsizetype begin = 0; begin < p.rowCount(); begin += size) {
            rpc::Packet chunk;
            // std::min shortens the last chunk to the rows that remain. Only the first chunk is
            // encoded with true, and it is the only one given to decodePacket; the others rely on
            // the fields already in joined.
            encodePacket(p, begin, std::min(size, p.rowCount() - begin), first, &chunk);
            if (first)
                joined = decodePacket(chunk);
            else
                appendChunk(joined, chunk);
            first = false;
        }
        EXPECT_EQ(joined, p) << "chunk of " << size;
    }
}

// A result without rows must still tell the receiver its columns, including the size 128 of
// NOM_GRAE.
TEST(WirePacket, EmptyPacketKeepsItsFields)
{
    const DataPacket p({{"COD_NIVE", FieldType::Integer}, {"NOM_GRAE", FieldType::String, 128}});
    rpc::Packet wire;
    encodePacket(p, 0, 0, true, &wire);
    const DataPacket back = decodePacket(wire);
    EXPECT_EQ(back.rowCount(), 0);
    EXPECT_EQ(back.fields(), p.fields());
}

// Each bad message is a copy of one good packet, a single row holding "abc", with one thing
// altered, so a refusal can have only that cause. The two built from nothing, without columns,
// check that the row count is refused even when there is no column data to measure it against.
TEST(WirePacket, MalformedMessagesAreRefused)
{
    DataPacket p({{"T", FieldType::String}});
    p.appendRow({QStringLiteral("abc")});
    rpc::Packet good;
    encodePacket(p, 0, 1, true, &good);

    rpc::Packet shortArena = good;
    // The row's text needs three bytes and the arena now has two, so reading it would run past the
    // end.
    shortArena.mutable_columns(0)->set_arena("ab");
    rpc::Packet badType = good;
    badType.mutable_fields(0)->set_type(200);
    rpc::Packet moreRows = good;
    // The column still describes one row, so a second one would be read from data that is not
    // there.
    moreRows.set_row_count(2);
    rpc::Packet missingColumn = good;
    missingColumn.clear_columns();
    // A count that the message does not hold is refused before anything is allocated for it
    // (a 22-byte packet claiming 1.4e12 rows once made the client ask for terabytes).
    rpc::Packet hugeCount = good;
    hugeCount.set_row_count(qint64(1) << 40);
    rpc::Packet noFieldsManyRows;
    noFieldsManyRows.set_row_count(qint64(1) << 40);
    rpc::Packet fieldsOnly;
    encodeFields(p.fields(), fieldsOnly.mutable_fields());
    fieldsOnly.set_row_count(qint64(1) << 40);
    rpc::Packet shortNulls = good;
    shortNulls.mutable_columns(0)->set_nulls(std::string(2, '\0'));
    for (const rpc::Packet* bad : {&shortArena, &badType, &moreRows, &missingColumn, &hugeCount,
                                   &noFieldsManyRows, &fieldsOnly, &shortNulls}) {
        // Shows how little it takes to claim 2^40 rows: the message stays under 64 bytes, so the
        // count alone must never decide how much is allocated.
        EXPECT_LT(bad->ByteSizeLong(), 64u);
        EXPECT_THROW(decodePacket(*bad), EConvertError);
    }

    // A bad chunk of a stream leaves the rows that came before as they were.
    DataPacket joined = decodePacket(good);
    // appendChunk has to check the whole chunk before it touches the packet. If it added rows as
    // it went, the error would leave joined longer than p or with uneven columns.
    EXPECT_THROW(appendChunk(joined, hugeCount), EConvertError);
    EXPECT_THROW(appendChunk(joined, shortNulls), EConvertError);
    EXPECT_EQ(joined, p);
}

// The row is decoded once with one value for its one field, which proves the rest of the message
// valid; the errors that follow can then come only from the surplus. The new values are cleared
// before two changed flags are added, so that the flags are refused on their own account.
TEST(WireDelta, RowsWithMoreValuesThanFieldsAreRefused)
{
    rpc::Delta wire;
    wire.set_table_name("BE_NIVES");
    encodeFields({{"COD_NIVE", FieldType::Integer}}, wire.mutable_fields());
    rpc::DeltaRow* row = wire.add_rows();
    row->set_kind(quint32(UpdateKind::Insert));
    encodeVariantList({1}, row->mutable_new_values());
    EXPECT_EQ(decodeDelta(wire).rows.size(), 1);
    encodeVariantList({1, 2}, row->mutable_new_values());
    EXPECT_THROW(decodeDelta(wire), EConvertError);
    row->clear_new_values();
    row->add_changed(true);
    row->add_changed(true);
    EXPECT_THROW(decodeDelta(wire), EConvertError);
}

struct VariantCase
{
    // Becomes part of the test name, so it must be unique and hold only letters, digits or
    // underscores, as GoogleTest requires.
    const char* name;
    QVariant value;
};

class WireVariant : public ::testing::TestWithParam<VariantCase>
{};

TEST_P(WireVariant, KeepsValueAndType)
{
    const QVariant& v = GetParam().value;
    rpc::Variant wire;
    encodeVariant(v, &wire);
    rpc::Variant parsed;
    ASSERT_TRUE(parsed.ParseFromString(wire.SerializeAsString()));
    const QVariant back = decodeVariant(parsed);
    // Needed besides the comparison of values: QVariant treats an int and a qint64 of the same
    // number as equal, so a changed type would pass unnoticed.
    EXPECT_EQ(back.metaType(), v.metaType()) << back.typeName();
    EXPECT_EQ(back, v);
}

// The int64 case, 2^40, does not fit in 32 bits. The bytes case is a zero byte followed by 'a', so
// a length taken from a terminator would lose both. The time before the epoch is one millisecond
// short of midnight on 1 January 1970: dividing a negative count with truncation towards zero
// would move it into the next day. The nested array puts a null and an inner list inside a list,
// so encoding has to recurse.
INSTANTIATE_TEST_SUITE_P(
    Values, WireVariant,
    ::testing::Values(VariantCase{"null", QVariant()}, VariantCase{"unassigned", unassigned()},
                      VariantCase{"boolFalse", QVariant(false)}, VariantCase{"int", QVariant(-7)},
                      VariantCase{"int64", QVariant(Q_INT64_C(1) << 40)},
                      VariantCase{"double", QVariant(2.5)},
                      VariantCase{"emptyString", QVariant(QString(""))},
                      VariantCase{"string", QVariant(QStringLiteral("Sesión válida ñ"))},
                      VariantCase{"bytes", QVariant(QByteArray("\0a", 2))},
                      VariantCase{"date", QVariant(QDate(2015, 2, 1))},
                      VariantCase{"time", QVariant(QTime(10, 0, 0, 5))},
                      VariantCase{"dateTime", QVariant(QDateTime(QDate(2015, 2, 1), QTime(10, 0)))},
                      VariantCase{"dateTimeBeforeEpoch",
                                  QVariant(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 999)))},
                      VariantCase{"nestedArray",
                                  QVariant(QVariantList{1, QStringLiteral("a"), QVariant(),
                                                        QVariantList{unassigned(), true}})},
                      VariantCase{"emptyArray", QVariant(QVariantList())}),
    [](const auto& info) { return std::string(info.param.name); });

// 4000000000 is above the 32-bit signed limit of 2147483647, so it returns as a qint64. A
// QStringList returns as a QVariantList, which means callers cannot count on the original list
// type. The same message is used again, so encodeVariant must replace what the previous call left
// in it.
TEST(WireVariantTypes, OtherIntegerTypesWidenAndUnknownTypesAreRefused)
{
    rpc::Variant wire;
    encodeVariant(QVariant(quint32(4000000000u)), &wire);
    EXPECT_EQ(decodeVariant(wire), QVariant(qint64(4000000000LL)));
    encodeVariant(QVariant(QStringList{"a", "b"}), &wire);
    EXPECT_EQ(decodeVariant(wire), QVariant(QVariantList{"a", "b"}));
    EXPECT_THROW(encodeVariant(QVariant(QPoint(1, 2)), &wire), EConvertError);
}

TEST(WireDelta, ChangeLogAndResultSurviveTheRoundTrip)
{
    Delta d;
    d.tableName = QStringLiteral("BE_NIVES");
    d.fields = {{"COD_EMPR", FieldType::SmallInt, 0, true, true},
                {"NOM_GRAE", FieldType::String, 128}};
    // Each row is kind, old values, new values and changed flags. An insert has no old values and
    // a delete no new ones; only the modify carries flags, one per field, here marking NOM_GRAE,
    // which goes from Uno to Dos.
    d.rows = {
        {UpdateKind::Insert, {}, {1, QStringLiteral("Uno")}, {}},
        {UpdateKind::Modify, {1, QStringLiteral("Uno")}, {1, QStringLiteral("Dos")}, {false, true}},
        {UpdateKind::Delete, {1, QVariant()}, {}, {}}};
    rpc::Delta wire;
    encodeDelta(d, &wire);
    const Delta back = decodeDelta(wire);
    EXPECT_EQ(back.tableName, d.tableName);
    EXPECT_EQ(back.fields, d.fields);
    ASSERT_EQ(back.rows.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.rows[i].kind, d.rows[i].kind);
        EXPECT_EQ(back.rows[i].oldValues, d.rows[i].oldValues);
        EXPECT_EQ(back.rows[i].newValues, d.rows[i].newValues);
        EXPECT_EQ(back.rows[i].changed, d.rows[i].changed);
    }

    // The count, row and error code are 1, 2 and 3, all different, so two numbers swapped in the
    // encoding would be noticed.
    ApplyResult r{
        1, {{2, 3, QStringLiteral("Registro modificado"), {1, QStringLiteral("X")}}}, true};
    rpc::ApplyResult rw;
    encodeApplyResult(r, &rw);
    const ApplyResult rb = decodeApplyResult(rw);
    EXPECT_EQ(rb.errorCount, 1);
    EXPECT_TRUE(rb.replayed);
    ASSERT_EQ(rb.errors.size(), 1);
    EXPECT_EQ(rb.errors[0].row, 2);
    EXPECT_EQ(rb.errors[0].errorCode, 3);
    EXPECT_EQ(rb.errors[0].message, QStringLiteral("Registro modificado"));
    EXPECT_EQ(rb.errors[0].currentValues, (QVariantList{1, QStringLiteral("X")}));
}

TEST(WireErrors, ServerClassIsRaisedAgain)
{
    // Catches by the base class and returns the name the exception gives itself. If nothing is
    // thrown it returns an empty string, which matches no expected name.
    const auto raised = [](const char* cls) -> std::string {
        try {
            raiseByClassName(QString::fromLatin1(cls), QStringLiteral("mensaje"));
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("mensaje"));
            return e.className();
        }
        return {};
    };
    for (const char* cls : {"EDatabaseError", "EInvalidOperation", "EConvertError", "EAbort"})
        EXPECT_EQ(raised(cls), cls);
    // A class name the client does not know falls back to the base Exception and keeps its
    // message.
    EXPECT_EQ(raised("ESomethingElse"), "Exception");
}

// ------------------------------------------------------------------ packet and value coercion

struct CoerceCase
{
    const char* name;
    QVariant input;
    FieldType type;
    QVariant expected; // invalid QVariant: null expected
};

class Coerce : public ::testing::TestWithParam<CoerceCase>
{};

TEST_P(Coerce, GivesTheCanonicalValue)
{
    const CoerceCase& c = GetParam();
    const QVariant v = coerceValue(c.input, c.type);
    if (!c.expected.isValid()) {
        EXPECT_FALSE(v.isValid()) << v.toString().toStdString();
        return;
    }
    EXPECT_EQ(v.metaType(), c.expected.metaType()) << v.typeName();
    EXPECT_EQ(v, c.expected);
}

// 2.5 becomes 3, so halves are not rounded to the even number. Slashed dates are day first:
// 01/02/2020 is 1 February. A UTC time keeps its clock reading, 10:30, and is relabelled as local
// time without being shifted. Empty text is null even for a String field.
INSTANTIATE_TEST_SUITE_P(
    Values, Coerce,
    ::testing::Values(
        CoerceCase{"emptyTextIsNull", QString(""), FieldType::String, {}},
        CoerceCase{"emptyTextIntIsNull", QString(""), FieldType::Integer, {}},
        CoerceCase{"textToInt", QStringLiteral(" 42 "), FieldType::Integer, QVariant(qint32(42))},
        CoerceCase{"doubleRoundsToInt", 2.5, FieldType::Integer, QVariant(qint32(3))},
        CoerceCase{"intToLarge", 5, FieldType::LargeInt, QVariant(qint64(5))},
        CoerceCase{"commaDecimal", QStringLiteral("1,5"), FieldType::Float, QVariant(1.5)},
        CoerceCase{"isoDate", QStringLiteral("2020-02-01"), FieldType::Date,
                   QVariant(QDate(2020, 2, 1))},
        CoerceCase{"dayFirstDate", QStringLiteral("01/02/2020"), FieldType::Date,
                   QVariant(QDate(2020, 2, 1))},
        CoerceCase{"dateToDateTime", QDate(2020, 2, 1), FieldType::DateTime,
                   QVariant(QDateTime(QDate(2020, 2, 1), QTime(0, 0)))},
        CoerceCase{"localDateTimeStays", QDateTime(QDate(2020, 2, 1), QTime(10, 30, 5, 120)),
                   FieldType::DateTime,
                   QVariant(QDateTime(QDate(2020, 2, 1), QTime(10, 30, 5, 120)))},
        CoerceCase{"utcDateTimeKeepsItsWallClock",
                   QDateTime(QDate(2020, 2, 1), QTime(10, 30), Qt::UTC), FieldType::DateTime,
                   QVariant(QDateTime(QDate(2020, 2, 1), QTime(10, 30)))},
        CoerceCase{"invalidDateTimeIsNull", QDateTime(), FieldType::DateTime, {}},
        CoerceCase{"textToBool", QStringLiteral("True"), FieldType::Boolean, QVariant(true)},
        CoerceCase{"intToText", 7, FieldType::String, QVariant(QStringLiteral("7"))},
        CoerceCase{"textToBlob", QStringLiteral("ñ"), FieldType::Blob,
                   QVariant(QStringLiteral("ñ").toUtf8())}),
    [](const auto& info) { return std::string(info.param.name); });

struct BadCoerceCase
{
    const char* name;
    QVariant input;
    FieldType type;
    const char* message;
};

class CoerceRefused : public ::testing::TestWithParam<BadCoerceCase>
{};

TEST_P(CoerceRefused, RaisesConvertErrorWithTheToolkitText)
{
    const BadCoerceCase& c = GetParam();
    try {
        coerceValue(c.input, c.type);
        // Fails the test when coerceValue returns normally. An exception of another type is not
        // caught here, and GoogleTest reports it as a failure too.
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.message().toStdString(), c.message);
    }
}

// The message quotes the input as it was given. 40000 is a valid number but exceeds the 16-bit
// limit of 32767, and it gets the same text as letters do.
INSTANTIATE_TEST_SUITE_P(
    Values, CoerceRefused,
    ::testing::Values(BadCoerceCase{"letters", QStringLiteral("x1"), FieldType::Integer,
                                    "'x1' no es un número entero válido"},
                      BadCoerceCase{"smallIntRange", 40000, FieldType::SmallInt,
                                    "'40000' no es un número entero válido"},
                      BadCoerceCase{"float", QStringLiteral("abc"), FieldType::Float,
                                    "'abc' no es un número válido"},
                      BadCoerceCase{"date", QStringLiteral("31/02/2020"), FieldType::Date,
                                    "'31/02/2020' no es una fecha válida"},
                      BadCoerceCase{"time", QStringLiteral("25:00"), FieldType::Time,
                                    "'25:00' no es una hora válida"},
                      BadCoerceCase{"bool", QStringLiteral("quizá"), FieldType::Boolean,
                                    "'quizá' no es un valor lógico válido (Sí o No)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataPacketRows, BadValueLeavesThePacketUnchanged)
{
    DataPacket p({{"N", FieldType::Integer}, {"D", FieldType::Date}});
    p.appendRow({1, QDate(2020, 1, 1)});
    const DataPacket before = p;
    // The 2 is valid and comes before the bad date, so appendRow must not store it before the
    // whole row has been converted; otherwise column N would be one row longer than D.
    EXPECT_THROW(p.appendRow({2, QStringLiteral("no es fecha")}), EConvertError);
    EXPECT_THROW(p.appendRow({2}), EListError);
    EXPECT_EQ(p, before);
    // Field names are found whatever their case, and an unknown name gives -1 instead of an error.
    EXPECT_EQ(p.indexOf("d"), 1);
    EXPECT_EQ(p.indexOf("X"), -1);
}

// The field has the same name in both packets, so the difference in type alone is enough for a
// refusal, and no row is copied.
TEST(DataPacketRows, AppendPacketRefusesOtherFields)
{
    DataPacket a({{"N", FieldType::Integer}});
    DataPacket b({{"N", FieldType::String}});
    b.appendRow({QStringLiteral("x")});
    EXPECT_THROW(a.appendPacket(b), EInvalidOperation);
    EXPECT_EQ(a.rowCount(), 0);
}

} // namespace
