#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace orv::transport {

namespace detail {
struct ColumnAccess; // the wire codec reads and fills a column's storage directly
}

/// Field types of the data packet, the same vocabulary as the client dataset's fields.
enum class FieldType : quint8
{
    Unknown = 0,
    String,     // 8-bit string of the toolkit (VARCHAR); letter "S" in the query builder
    WideString, // UTF-16 string
    SmallInt,
    Integer,
    LargeInt,
    Float,
    Currency,
    BCD,
    Date,
    Time,
    DateTime,
    Boolean,
    Memo,
    WideMemo,
    Blob,
    AutoInc,
};

QString fieldTypeName(FieldType type);
bool isTextType(FieldType type);    // String, WideString, Memo, WideMemo
bool isIntegerType(FieldType type); // SmallInt, Integer, LargeInt, AutoInc
bool isFloatType(FieldType type);   // Float, Currency, BCD

/// Converts a value to the canonical QVariant of a field type (qint32 for SmallInt/Integer,
/// qint64 for LargeInt, double for Float/Currency/BCD, QDate, QTime, QDateTime, bool, QString,
/// QByteArray for Blob). A null or empty input gives a null QVariant. Throws EConvertError
/// ("'x' no es un número entero válido" style texts) when the value does not convert.
QVariant coerceValue(const QVariant& value, FieldType type);

/// Description of one column of a packet.
struct FieldDesc
{
    QString name;
    FieldType type = FieldType::Unknown;
    int size = 0; // characters for text, 0 when not limited
    bool required = false;
    bool key = false; // part of the provider's key (pfInKey)
    bool readOnly = false;

    friend bool operator==(const FieldDesc&, const FieldDesc&) = default;
};

/// One column of values, stored compactly by kind: integers (SmallInt, Integer, Boolean,
/// Date as Julian day, Time as msecs since midnight) in 32 bits; LargeInt and DateTime (msecs
/// since the epoch of the naive local date-time, read as UTC) in 64 bits; floating types as
/// doubles; text as UTF-8 in one arena with end offsets; blobs as bytes in the same arena.
/// Nulls live in a separate vector.
class Column
{
public:
    explicit Column(FieldType type = FieldType::Unknown);

    FieldType type() const { return m_type; }
    qsizetype size() const { return qsizetype(m_null.size()); }
    void reserve(qsizetype rows);

    void appendNull();
    void appendInt(qint64 v);                         // integer kinds and Boolean (0/1)
    void appendDouble(double v);                      // floating kinds
    void appendText(const char* utf8, qsizetype len); // text kinds and Blob (raw bytes)
    void appendText(const QString& text);
    void appendDate(const QDate& d);
    void appendTime(const QTime& t);
    void appendDateTime(const QDateTime& dt);
    /// A wall-clock date-time from its parts, without building a QDateTime (whose local-time
    /// conversion costs a time-zone lookup per value).
    void appendDateTime(const QDate& date, const QTime& time);
    /// Appends any value, converted with coerceValue.
    void append(const QVariant& value);
    /// Appends a value already in the canonical form of the column's type (coerceValue's
    /// result): skips the second conversion when a caller has converted a whole row first.
    void appendCoerced(const QVariant& canonical);
    /// Appends every row of a column of the same type (joining streamed chunks).
    void appendColumn(const Column& other);

    bool isNull(qsizetype row) const { return m_null[size_t(row)] != 0; }
    qint64 intAt(qsizetype row) const;
    double doubleAt(qsizetype row) const;
    QByteArray bytesAt(qsizetype row) const; // text (UTF-8) or blob bytes
    QString textAt(qsizetype row) const;
    /// The value as the canonical QVariant of the type; null QVariant for a null.
    QVariant value(qsizetype row) const;

    /// Bytes held by the column's storage (for memory accounting).
    qsizetype storageBytes() const;

    friend bool operator==(const Column& a, const Column& b);

private:
    friend struct detail::ColumnAccess;
    enum class Kind : quint8
    {
        I32,
        I64,
        F64,
        Bytes
    };
    static Kind kindOf(FieldType t);

    FieldType m_type;
    Kind m_kind;
    std::vector<qint32> m_i32;
    std::vector<qint64> m_i64;
    std::vector<double> m_f64;
    QByteArray m_arena;
    std::vector<quint32> m_end; // end offset of each row's bytes in m_arena
    std::vector<quint8> m_null;
};

/// A typed, columnar result set: what a provider returns and what the client dataset holds.
///
///     DataPacket p({{"COD_NIVE", FieldType::Integer}, {"NOM_GRAE", FieldType::String, 128}});
///     p.appendRow({3, QStringLiteral("Tercero")});
///     QVariant v = p.value(0, 1);
class DataPacket
{
public:
    DataPacket() = default;
    explicit DataPacket(QList<FieldDesc> fields);

    const QList<FieldDesc>& fields() const { return m_fields; }
    int fieldCount() const { return int(m_fields.size()); }
    int indexOf(const QString& name) const; // case-insensitive, -1 when absent
    qsizetype rowCount() const { return m_columns.empty() ? 0 : m_columns.front().size(); }

    Column& column(int field) { return m_columns[size_t(field)]; }
    const Column& column(int field) const { return m_columns[size_t(field)]; }
    QVariant value(qsizetype row, int field) const { return m_columns[size_t(field)].value(row); }
    QVariantList row(qsizetype row) const;
    void appendRow(const QVariantList& values);
    /// Appends the rows of another packet with the same fields (streamed chunks).
    void appendPacket(const DataPacket& other);
    void reserve(qsizetype rows);

    qsizetype storageBytes() const;

    friend bool operator==(const DataPacket& a, const DataPacket& b);

private:
    QList<FieldDesc> m_fields;
    std::vector<Column> m_columns;
};

/// A statement parameter (`:PSM_COD_EMPR` in the command text).
struct Param
{
    QString name;
    FieldType type = FieldType::Unknown;
    QVariant value; // null QVariant for NULL

    friend bool operator==(const Param&, const Param&) = default;
};
using ParamList = QList<Param>;

/// Kinds of change in a change log, in the toolkit's order.
enum class UpdateKind : quint8
{
    Modify = 0,
    Insert = 1,
    Delete = 2
};

/// One changed row. `oldValues` holds the row as it was read (empty for an insert), `newValues`
/// the row as it is now (empty for a delete); `changed` marks, for a modify, the fields whose
/// value differs from the old one. All three line up with Delta::fields.
struct DeltaRow
{
    UpdateKind kind = UpdateKind::Modify;
    QVariantList oldValues;
    QVariantList newValues;
    QList<bool> changed;
};

/// The change log sent to a provider's resolver.
struct Delta
{
    QString tableName; // the dataset's PMainTable
    QList<FieldDesc> fields;
    QList<DeltaRow> rows;
    QString reason; // why the user makes the change (a delete's reason); empty: none given
};

/// A row the server refused, with the server's message.
struct ReconcileError
{
    int row = -1; // index into Delta::rows
    int errorCode = 0;
    QString message;
    QVariantList currentValues; // the row as it is now on the server, when known
};

struct ApplyResult
{
    int errorCount = 0;
    QList<ReconcileError> errors;
    bool replayed = false; // answered from a stored result of the same idempotency key
};

/// The outcome of a remote method: its result (null for procedures) and every argument after the
/// call (arguments are passed by reference, so out-arguments come back here in order).
struct MethodResult
{
    QVariant result;
    QVariantList args;
};

} // namespace orv::transport

Q_DECLARE_METATYPE(orv::transport::FieldType)
