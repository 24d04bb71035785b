/*
 * Translates the transport's records, values, parameters, deltas and apply results to protobuf
 * messages and back, and turns an error class name into the matching exception. Packets go column
 * by column through ColumnAccess, which copies column storage directly. Single values go through
 * encodeVariant and decodeVariant, which parameters, delta rows and reconcile errors share. A
 * packet is decoded in a fixed order: its fields create the columns, the message is checked
 * against them, and then the rows are appended. Wire data that contradicts itself ends in an
 * EConvertError, and no state is kept between calls.
 */
#include "transport/WireCodec.h"

#include "platform/Exceptions.h"
#include "transport/NaiveDateTime.h"
#include "transport/Unassigned.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

#include <limits>

namespace orv::transport {

namespace detail {

// Reads and fills a column's storage without going through QVariant: the wire format is the
// column's own layout, so encoding and decoding are copies of vectors.
struct ColumnAccess
{
    // Writes the rows from first up to, not including, first + rows; the range must lie within the
    // column. Which wire field is filled depends on the column's kind, so the reader needs a
    // column of the same kind to find the data.
    static void encode(const Column& c, qsizetype first, qsizetype rows, rpc::ColumnData* out)
    {
        const auto b = size_t(first);
        const auto e = size_t(first + rows);
        switch (c.m_kind) {
        case Column::Kind::I32:
            out->mutable_i32()->Add(c.m_i32.begin() + b, c.m_i32.begin() + e);
            break;
        case Column::Kind::I64:
            out->mutable_i64()->Add(c.m_i64.begin() + b, c.m_i64.begin() + e);
            break;
        case Column::Kind::F64:
            out->mutable_f64()->Add(c.m_f64.begin() + b, c.m_f64.begin() + e);
            break;
        case Column::Kind::Bytes: {
            // m_end[i] is the arena offset just past row i's bytes, so a row starts where the
            // previous one ends and row 0 starts at 0. With ends 3, 3, 7, the two rows from row 1
            // give start 3 and stop 7: four arena bytes with lengths 0 and 4.
            const quint32 start = b == 0 ? 0 : c.m_end[b - 1];
            const quint32 stop = e == 0 ? 0 : c.m_end[e - 1];
            out->set_arena(c.m_arena.constData() + start, stop - start);
            auto* lengths = out->mutable_lengths();
            // AddAlreadyReserved does not grow the field, so room for each row's length must exist
            // before the loop.
            lengths->Reserve(int(rows));
            quint32 prev = start;
            for (size_t i = b; i < e; ++i) {
                lengths->AddAlreadyReserved(c.m_end[i] - prev);
                prev = c.m_end[i];
            }
            break;
        }
        }
        bool anyNull = false;
        for (size_t i = b; i < e && !anyNull; ++i)
            anyNull = c.m_null[i] != 0;
        // The bitmap is sent only when a row of this range is null; append reads an absent one as
        // no nulls.
        if (anyNull) {
            // One bit per row, lowest bit first, counted from the start of the range and not of
            // the column. Ten rows take (10 + 7) / 8 = 2 bytes, and the last of them is bit 1 of
            // byte 1.
            std::string bits(size_t((rows + 7) / 8), '\0');
            for (size_t i = b; i < e; ++i) {
                if (c.m_null[i])
                    bits[(i - b) / 8] = char(quint8(bits[(i - b) / 8]) | (1u << ((i - b) % 8)));
            }
            out->set_nulls(std::move(bits));
        }
    }

    // Estimates the encoded size without visiting the rows: integers count a flat 3 or 6 bytes
    // whatever their value, and a byte column counts its exact arena slice plus 2 bytes per
    // length. With ends 3, 3, 7, the two rows from row 1 give 4 + 4 = 8. The null bitmap is not
    // counted.
    static qsizetype wireBytes(const Column& c, qsizetype first, qsizetype rows)
    {
        switch (c.m_kind) {
        case Column::Kind::I32:
            return rows * 3;
        case Column::Kind::I64:
            return rows * 6;
        case Column::Kind::F64:
            return rows * 8;
        case Column::Kind::Bytes: {
            const auto b = size_t(first);
            const auto e = size_t(first + rows);
            const quint32 start = b == 0 ? 0 : c.m_end[b - 1];
            const quint32 stop = e == 0 ? 0 : c.m_end[e - 1];
            return qsizetype(stop - start) + rows * 2;
        }
        }
        return 0;
    }

    // Shared exit for wire data that is inconsistent or out of range; the decoders outside this
    // struct use it too, so they all report the same error.
    [[noreturn]] static void malformed()
    {
        throw EConvertError(QStringLiteral("Paquete de datos inválido"));
    }

    // Whether a column's data holds exactly `rows` values of the column's kind, with a null
    // bit for each when it carries any: checked before anything is allocated or appended, so
    // that no count read from the wire is trusted and a bad chunk leaves the packet as it was.
    static bool holds(const Column& c, const rpc::ColumnData& in, qsizetype rows)
    {
        // A negative count would turn into a huge unsigned one here, so checkChunk rejects it
        // before calling.
        const auto n = quint64(rows);
        quint64 values = 0;
        switch (c.m_kind) {
        case Column::Kind::I32:
            values = quint64(in.i32_size());
            break;
        case Column::Kind::I64:
            values = quint64(in.i64_size());
            break;
        case Column::Kind::F64:
            values = quint64(in.f64_size());
            break;
        case Column::Kind::Bytes: {
            values = quint64(in.lengths_size());
            // Summed in 64 bits so that many 32-bit lengths cannot wrap around to a total that
            // happens to match the arena.
            quint64 total = 0;
            for (quint32 len : in.lengths())
                total += len;
            if (total != in.arena().size())
                return false;
            break;
        }
        }
        // No bitmap at all is valid and means no nulls; otherwise its size must be exact, so 9
        // rows need 2 bytes, and 1 or 3 are refused.
        const quint64 bits = quint64(in.nulls().size());
        return values == n && (bits == 0 || bits == (n + 7) / 8);
    }

    // Adds the rows at the end of the column, values first and null flags after, so that both stay
    // the same length. It tests the sizes itself as well, though appendChunk has already run
    // checkChunk over the whole chunk.
    static void append(Column& c, const rpc::ColumnData& in, qsizetype rows)
    {
        const auto n = size_t(rows);
        switch (c.m_kind) {
        case Column::Kind::I32:
            if (size_t(in.i32_size()) != n)
                malformed();
            c.m_i32.insert(c.m_i32.end(), in.i32().begin(), in.i32().end());
            break;
        case Column::Kind::I64:
            if (size_t(in.i64_size()) != n)
                malformed();
            c.m_i64.insert(c.m_i64.end(), in.i64().begin(), in.i64().end());
            break;
        case Column::Kind::F64:
            if (size_t(in.f64_size()) != n)
                malformed();
            c.m_f64.insert(c.m_f64.end(), in.f64().begin(), in.f64().end());
            break;
        case Column::Kind::Bytes: {
            if (size_t(in.lengths_size()) != n)
                malformed();
            quint64 total = 0;
            for (quint32 len : in.lengths())
                total += len;
            if (total != in.arena().size())
                malformed();
            // Row ends are stored as 32-bit offsets, so the arena may not grow past 4294967295
            // bytes; this is tested before the bytes are added.
            const quint64 base = quint64(c.m_arena.size());
            if (base + total > std::numeric_limits<quint32>::max())
                throw EOutOfMemory(QStringLiteral("Columna demasiado grande"));
            c.m_arena.append(in.arena().data(), qsizetype(in.arena().size()));
            c.m_end.reserve(c.m_end.size() + n);
            // Turns lengths back into absolute ends, continuing after the bytes already held: with
            // base 7, lengths 2, 0, 5 become ends 9, 9, 14.
            quint64 end = base;
            for (quint32 len : in.lengths()) {
                end += len;
                c.m_end.push_back(quint32(end));
            }
            break;
        }
        }
        const std::string& bits = in.nulls();
        // m_null holds one entry per row even when nothing is null, because encode indexes it by
        // row.
        if (bits.empty()) {
            c.m_null.insert(c.m_null.end(), n, 0);
        } else {
            if (bits.size() != (n + 7) / 8)
                malformed();
            c.m_null.reserve(c.m_null.size() + n);
            for (size_t i = 0; i < n; ++i)
                c.m_null.push_back((quint8(bits[i / 8]) >> (i % 8)) & 1u);
        }
    }
};

} // namespace detail

// Passes the byte length explicitly, so text with embedded zero characters is kept whole; fromStd
// does the same on the way back.
std::string toStd(const QString& s)
{
    const QByteArray utf8 = s.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

QString fromStd(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

namespace {

// Tests the number before the cast, so no value outside the enumeration gets in. The bound relies
// on AutoInc being the highest FieldType: a type numbered after it would be refused here until the
// bound moves.
FieldType checkedType(quint32 wire)
{
    if (wire > quint32(FieldType::AutoInc))
        detail::ColumnAccess::malformed();
    return FieldType(wire);
}

} // namespace

// Stores a value under the wire kind for its type. A message with no kind set stands for Null, and
// clearing first makes sure a reused message does not keep its former value.
void encodeVariant(const QVariant& value, rpc::Variant* out)
{
    out->Clear();
    if (!value.isValid())
        return;
    // Must come before the switch: Unassigned is a custom metatype and would otherwise end in the
    // default branch, which throws.
    if (isUnassigned(value)) {
        out->set_unassigned(true);
        return;
    }
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return;
    case QMetaType::Bool:
        out->set_bool_value(value.toBool());
        return;
    // The narrower integer types are widened to int and come back from decodeVariant as qint32,
    // not as their original type.
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        out->set_int_value(value.toInt());
        return;
    // An unsigned 32-bit value such as 4000000000 does not fit in an int, so it travels as 64 bits
    // and comes back as qint64.
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        out->set_long_value(value.toLongLong());
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        out->set_double_value(value.toDouble());
        return;
    case QMetaType::QString:
    case QMetaType::QChar:
        out->set_string_value(toStd(value.toString()));
        return;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        out->set_bytes_value(b.constData(), size_t(b.size()));
        return;
    }
    // An invalid date leaves the kind unset and so arrives as Null; times and date-times below
    // behave the same.
    case QMetaType::QDate:
        if (value.toDate().isValid())
            out->set_date_value(value.toDate().toJulianDay());
        return;
    case QMetaType::QTime:
        if (value.toTime().isValid())
            out->set_time_value(value.toTime().msecsSinceStartOfDay());
        return;
    // Only the wall-clock digits are sent, without the time zone: 1970-01-02 00:00:01 gives
    // 86401000 in whatever zone it was written.
    case QMetaType::QDateTime:
        if (value.toDateTime().isValid())
            out->set_datetime_value(naiveMsecs(value.toDateTime()));
        return;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        // Asking for the mutable array selects the array kind even when the list is empty, which
        // keeps an empty list distinct from Null. Items are encoded recursively, so lists may
        // nest, and a QStringList comes back as a QVariantList.
        auto* items = out->mutable_array_value()->mutable_items();
        for (const QVariant& item : value.toList())
            encodeVariant(item, items->Add());
        return;
    }
    default:
        throw EConvertError(QStringLiteral("No se puede enviar un valor de tipo %1")
                                .arg(QLatin1String(value.typeName())));
    }
}

// Reverses encodeVariant. A message with no kind set gives an invalid QVariant, which is Null; the
// integer casts fix the resulting metatype at qint32 or qint64.
QVariant decodeVariant(const rpc::Variant& wire)
{
    switch (wire.kind_case()) {
    case rpc::Variant::KIND_NOT_SET:
        return {};
    case rpc::Variant::kUnassigned:
        return unassigned();
    case rpc::Variant::kBoolValue:
        return QVariant(wire.bool_value());
    case rpc::Variant::kIntValue:
        return QVariant(qint32(wire.int_value()));
    case rpc::Variant::kLongValue:
        return QVariant(qint64(wire.long_value()));
    case rpc::Variant::kDoubleValue:
        return QVariant(wire.double_value());
    case rpc::Variant::kStringValue:
        return QVariant(fromStd(wire.string_value()));
    case rpc::Variant::kBytesValue:
        return QVariant(
            QByteArray(wire.bytes_value().data(), qsizetype(wire.bytes_value().size())));
    case rpc::Variant::kDateValue:
        return QVariant(QDate::fromJulianDay(wire.date_value()));
    case rpc::Variant::kTimeValue:
        return QVariant(QTime::fromMSecsSinceStartOfDay(wire.time_value()));
    case rpc::Variant::kDatetimeValue:
        return QVariant(fromNaiveMsecs(wire.datetime_value()));
    case rpc::Variant::kArrayValue: {
        QVariantList list;
        list.reserve(wire.array_value().items_size());
        for (const rpc::Variant& item : wire.array_value().items())
            list.append(decodeVariant(item));
        return QVariant(list);
    }
    }
    return {};
}

// Appends to the target without clearing it, as do the other encoders that fill a repeated field.
void encodeVariantList(const QVariantList& values,
                       google::protobuf::RepeatedPtrField<rpc::Variant>* out)
{
    out->Reserve(int(values.size()));
    for (const QVariant& v : values)
        encodeVariant(v, out->Add());
}

QVariantList decodeVariantList(const google::protobuf::RepeatedPtrField<rpc::Variant>& wire)
{
    QVariantList list;
    list.reserve(wire.size());
    for (const rpc::Variant& v : wire)
        list.append(decodeVariant(v));
    return list;
}

// The type is sent as its enumeration number, so both ends must number FieldType alike;
// renumbering it would change what a peer reads.
void encodeFields(const QList<FieldDesc>& fields,
                  google::protobuf::RepeatedPtrField<rpc::FieldDesc>* out)
{
    for (const FieldDesc& f : fields) {
        rpc::FieldDesc* w = out->Add();
        w->set_name(toStd(f.name));
        w->set_type(quint32(f.type));
        w->set_size(f.size);
        w->set_required(f.required);
        w->set_key(f.key);
        w->set_read_only(f.readOnly);
    }
}

QList<FieldDesc> decodeFields(const google::protobuf::RepeatedPtrField<rpc::FieldDesc>& wire)
{
    QList<FieldDesc> fields;
    fields.reserve(wire.size());
    for (const rpc::FieldDesc& w : wire) {
        FieldDesc f;
        f.name = fromStd(w.name());
        f.type = checkedType(w.type());
        f.size = w.size();
        f.required = w.required();
        f.key = w.key();
        f.readOnly = w.read_only();
        fields.append(f);
    }
    return fields;
}

// Encodes a range of rows, so a packet can be split over several messages. The one given to
// decodePacket needs its fields; later ones can omit them and go to appendChunk. Columns are
// written in field order because the reader matches them by position.
void encodePacket(const DataPacket& packet, qsizetype firstRow, qsizetype rows, bool withFields,
                  rpc::Packet* out)
{
    if (withFields)
        encodeFields(packet.fields(), out->mutable_fields());
    out->set_row_count(rows);
    for (int i = 0; i < packet.fieldCount(); ++i)
        detail::ColumnAccess::encode(packet.column(i), firstRow, rows, out->add_columns());
}

namespace {

// The chunk's row count and every column's data agree with each other and with the packet's
// fields (a packet without fields has no rows).
void checkChunk(const DataPacket& into, const rpc::Packet& chunk)
{
    // The count comes from the peer, so its sign is tested before holds converts it to unsigned.
    const qint64 rows = chunk.row_count();
    if (chunk.columns_size() != into.fieldCount() || rows < 0 ||
        (into.fieldCount() == 0 && rows != 0))
        detail::ColumnAccess::malformed();
    for (int i = 0; i < into.fieldCount(); ++i)
        if (!detail::ColumnAccess::holds(into.column(i), chunk.columns(i), qsizetype(rows)))
            detail::ColumnAccess::malformed();
}

} // namespace

// Checks all columns before filling the first, so a size mismatch in the last one is found while
// the packet is still untouched. Columns are matched by position and kind; a field list in the
// chunk is not looked at.
void appendChunk(DataPacket& into, const rpc::Packet& chunk)
{
    checkChunk(into, chunk);
    for (int i = 0; i < into.fieldCount(); ++i)
        detail::ColumnAccess::append(into.column(i), chunk.columns(i), chunk.row_count());
}

// The fields must be decoded first, since they give the packet the columns that the check compares
// with the message. A message without fields passes only if it also has no columns and no rows.
DataPacket decodePacket(const rpc::Packet& wire)
{
    DataPacket packet(decodeFields(wire.fields()));
    checkChunk(packet, wire);
    packet.reserve(wire.row_count()); // bounded now by the values the message holds
    appendChunk(packet, wire);
    return packet;
}

// The cost grows with the number of columns, not of rows. Field descriptions, null bitmaps and
// message framing are left out, so the result is an estimate and not an upper limit.
qsizetype estimatedWireBytes(const DataPacket& packet, qsizetype firstRow, qsizetype rows)
{
    qsizetype total = 0;
    for (int i = 0; i < packet.fieldCount(); ++i)
        total += detail::ColumnAccess::wireBytes(packet.column(i), firstRow, rows);
    return total;
}

// The declared type is sent beside the value, so a Null parameter still arrives with its type.
void encodeParams(const ParamList& params, google::protobuf::RepeatedPtrField<rpc::Param>* out)
{
    for (const Param& p : params) {
        rpc::Param* w = out->Add();
        w->set_name(toStd(p.name));
        w->set_type(quint32(p.type));
        encodeVariant(p.value, w->mutable_value());
    }
}

ParamList decodeParams(const google::protobuf::RepeatedPtrField<rpc::Param>& wire)
{
    ParamList params;
    params.reserve(wire.size());
    for (const rpc::Param& w : wire)
        params.append(Param{fromStd(w.name()), checkedType(w.type()), decodeVariant(w.value())});
    return params;
}

// An empty reason is not sent and reads back as an empty string. Old values, new values and
// changed flags go as three separate lists, each in its own order.
void encodeDelta(const Delta& delta, rpc::Delta* out)
{
    out->set_table_name(toStd(delta.tableName));
    if (!delta.reason.isEmpty())
        out->set_reason(toStd(delta.reason));
    encodeFields(delta.fields, out->mutable_fields());
    for (const DeltaRow& row : delta.rows) {
        rpc::DeltaRow* w = out->add_rows();
        w->set_kind(quint32(row.kind));
        encodeVariantList(row.oldValues, w->mutable_old_values());
        encodeVariantList(row.newValues, w->mutable_new_values());
        for (bool c : row.changed)
            w->add_changed(c);
    }
}

Delta decodeDelta(const rpc::Delta& wire)
{
    Delta delta;
    delta.tableName = fromStd(wire.table_name());
    delta.reason = fromStd(wire.reason());
    delta.fields = decodeFields(wire.fields());
    for (const rpc::DeltaRow& w : wire.rows()) {
        // Tested before the cast below; like checkedType, it relies on Delete being the highest
        // UpdateKind.
        if (w.kind() > quint32(UpdateKind::Delete))
            detail::ColumnAccess::malformed();
        const int fields = int(delta.fields.size());
        // A row may carry fewer entries than there are fields, or none, but not more: with 3
        // fields, a fourth old value, new value or flag makes the whole delta invalid.
        if (w.old_values_size() > fields || w.new_values_size() > fields ||
            w.changed_size() > fields)
            detail::ColumnAccess::malformed();
        DeltaRow row;
        row.kind = UpdateKind(w.kind());
        row.oldValues = decodeVariantList(w.old_values());
        row.newValues = decodeVariantList(w.new_values());
        for (bool c : w.changed())
            row.changed.append(c);
        delta.rows.append(std::move(row));
    }
    return delta;
}

// The error count is sent separately from the error list and neither end derives one from the
// other, so the two may differ.
void encodeApplyResult(const ApplyResult& result, rpc::ApplyResult* out)
{
    out->set_error_count(result.errorCount);
    out->set_replayed(result.replayed);
    for (const ReconcileError& e : result.errors) {
        rpc::ReconcileError* w = out->add_errors();
        w->set_row(e.row);
        w->set_error_code(e.errorCode);
        w->set_message(toStd(e.message));
        encodeVariantList(e.currentValues, w->mutable_current_values());
    }
}

ApplyResult decodeApplyResult(const rpc::ApplyResult& wire)
{
    ApplyResult result;
    result.errorCount = wire.error_count();
    result.replayed = wire.replayed();
    for (const rpc::ReconcileError& w : wire.errors()) {
        result.errors.append(ReconcileError{w.row(), w.error_code(), fromStd(w.message()),
                                            decodeVariantList(w.current_values())});
    }
    return result;
}

// Rethrows an error received by class name as the local exception type, so that callers can catch
// it by type. It does not return: a name that matches nothing becomes a plain Exception with the
// same message and details.
void raiseByClassName(const QString& className, const QString& message, const QString& details)
{
    // The comparison is exact and case-sensitive; a character outside Latin-1 is replaced in the
    // conversion, so such a name matches none of these.
    const QByteArray name = className.toLatin1();
    // The server's refusal of a database that takes no writes now is a database error here.
    if (name == "EDatabaseError" || name == "EDatabaseNotWritable")
        throw EDatabaseError(message, details);
    // The database lost its connection at the commit: the call's outcome is unknown, as for an
    // answer lost on the network (an apply is sent again under its key).
    if (name == "EDatabaseInDoubt")
        throw ETransportError(message, details, true);
    if (name == "EInvalidOperation")
        throw EInvalidOperation(message, details);
    if (name == "EConvertError")
        throw EConvertError(message, details);
    if (name == "EOutOfResources")
        throw EOutOfResources(message, details);
    if (name == "EOutOfMemory")
        throw EOutOfMemory(message, details);
    if (name == "EInOutError")
        throw EInOutError(message, details);
    if (name == "EListError")
        throw EListError(message, details);
    // EAbort is built from the message alone, so the details are dropped here.
    if (name == "EAbort")
        throw EAbort(message);
    // Passes false where EDatabaseInDoubt passes true, so this error is not marked as having an
    // unknown outcome.
    if (name == "ETransportError")
        throw ETransportError(message, details, false);
    throw Exception(message, details);
}

} // namespace orv::transport
