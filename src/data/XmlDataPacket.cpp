// XML data packets of the client dataset: the toolkit's file format, so that files saved here
// open there and back. The whole packet is one line: METADATA (FIELDS, PARAMS) and ROWDATA.
// Pending changes travel as row states (1 original image, 2 deleted, 4 inserted, 8 modified,
// combined for rows changed several times) and the CHANGE_LOG triples "row original kind".

#include "data/ClientDataSet.h"

#include "data/detail/ClientDataSetImpl.h"
#include "data/detail/DatasetPrivate.h"
#include "platform/Exceptions.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <map>

namespace orv::data {

using transport::DataPacket;
using transport::FieldDesc;
using transport::FieldType;

namespace {

// The values are bits, so a row's state is tested with a mask on reading. The kinds in CHANGE_LOG
// use the same numbers, but there each must be exactly 2, 4 or 8.
enum RowStateBits
{
    kOriginal = 1,
    kDeleted = 2,
    kInserted = 4,
    kModified = 8
};

// The common exit for malformed packets. It throws EDatabaseError, which loadFromFile() catches to
// add the file name; being noreturn, it can also end a function that has to return a value.
[[noreturn]] void badPacket(const QString& detail)
{
    throw EDatabaseError(QStringLiteral("Paquete de datos XML no válido: %1").arg(detail));
}

struct TypeName
{
    const char* name;
    const char* subtype;
};

// Several types share one XML name and differ only in the subtype: "i4" alone is Integer, while
// "i4" with "Autoinc" is AutoInc. typeFromName() must recognise each pair given here, or a saved
// file would not load with the same types.
TypeName typeName(FieldType t)
{
    switch (t) {
    case FieldType::String:
        return {"string", nullptr};
    case FieldType::WideString:
        return {"string.uni", nullptr};
    case FieldType::SmallInt:
        return {"i2", nullptr};
    case FieldType::Integer:
        return {"i4", nullptr};
    case FieldType::AutoInc:
        return {"i4", "Autoinc"};
    case FieldType::LargeInt:
        return {"i8", nullptr};
    case FieldType::Float:
        return {"r8", nullptr};
    case FieldType::Currency:
        return {"r8", "Money"};
    case FieldType::BCD:
        return {"fixed", nullptr};
    case FieldType::Date:
        return {"date", nullptr};
    case FieldType::Time:
        return {"time", nullptr};
    case FieldType::DateTime:
        return {"dateTime", nullptr};
    case FieldType::Boolean:
        return {"boolean", nullptr};
    case FieldType::Memo:
        return {"bin.hex", "Text"};
    case FieldType::WideMemo:
        return {"bin.hex", "WideText"};
    case FieldType::Blob:
        return {"bin.hex", "Binary"};
    case FieldType::Unknown:
        break;
    }
    // Unknown is written as a plain string, so it comes back as String after a save and a load.
    return {"string", nullptr};
}

// Accepts more names than typeName() writes, and ignores case in both arguments, which is why
// "dateTime" is compared as "datetime". A name outside the list throws instead of falling back to
// text.
FieldType typeFromName(const QString& name, const QString& subtype)
{
    const QString n = name.toLower();
    const QString st = subtype.toLower();
    if (n == u"string")
        return FieldType::String;
    if (n == u"string.uni")
        return FieldType::WideString;
    if (n == u"i1" || n == u"ui1" || n == u"i2" || n == u"ui2")
        return FieldType::SmallInt;
    if (n == u"i4")
        return st == u"autoinc" ? FieldType::AutoInc : FieldType::Integer;
    // An unsigned 32-bit value can reach 4294967295, beyond the 2147483647 of a signed Integer, so
    // "ui4" is widened to LargeInt.
    if (n == u"ui4" || n == u"i8")
        return FieldType::LargeInt;
    if (n == u"r4" || n == u"r8")
        return st == u"money" ? FieldType::Currency : FieldType::Float;
    if (n == u"fixed" || n == u"fixedfmt")
        return FieldType::BCD;
    if (n == u"boolean")
        return FieldType::Boolean;
    if (n == u"date")
        return FieldType::Date;
    if (n == u"time")
        return FieldType::Time;
    if (n == u"datetime" || n == u"sqldatetime")
        return FieldType::DateTime;
    if (n == u"bin.hex") {
        if (st == u"text")
            return FieldType::Memo;
        if (st == u"widetext")
            return FieldType::WideMemo;
        return FieldType::Blob;
    }
    if (n == u"nested")
        badPacket(QStringLiteral("los conjuntos de datos anidados no se admiten"));
    badPacket(QStringLiteral("tipo de campo desconocido '%1'").arg(name));
}

bool isNameStart(QChar c)
{
    return c.isLetter() || c == u'_' || c == u':';
}
bool isNameChar(QChar c)
{
    return isNameStart(c) || c.isDigit() || c == u'-' || c == u'.' || c.isMark();
}

/// The attribute name of a field: the name itself when XML allows it, otherwise the name with
/// every character XML refuses replaced by "_" (the real name goes in "fieldname").
QString attrNameOf(const QString& name)
{
    QString out = name;
    // The first character has a stricter rule than the rest, since a name cannot start with a
    // digit: "2ND CODE" becomes "_ND_CODE". Two names can end up equal here, and saveToXml() then
    // makes them differ.
    for (int i = 0; i < out.size(); ++i)
        if (!(i == 0 ? isNameStart(out[i]) : isNameChar(out[i])))
            out[i] = u'_';
    if (out.isEmpty())
        out = QStringLiteral("_");
    return out;
}

// XML 1.0 has no way to write the control characters below 0x20 other than tab, LF and CR,
// not even as character references. They are written as references to a private-use stand-in
// (U+F700 + code) that any XML reader accepts and that this reader turns back into the control
// character. References to the controls themselves, as the toolkit writes them ("&#001;"), are
// read as well.
constexpr char16_t kControlStandIn = 0xF700;

bool forbiddenInXml(char32_t u)
{
    return u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D;
}

// Returns -1 for a character that is no digit in the given base, which is how the caller finds the
// end of the number.
int digitOf(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

/// The packet's text with every character reference to a forbidden control replaced by one to
/// its stand-in, so that a strict XML reader takes it.
QString acceptControlReferences(const QString& text)
{
    qsizetype at = text.indexOf(QLatin1String("&#"));
    if (at < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (; at >= 0; at = text.indexOf(QLatin1String("&#"), at + 2)) {
        qsizetype i = at + 2;
        const bool hex = i < text.size() && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t value = 0;
        // Eight digits at most, so the value cannot overflow: eight hexadecimal digits just fill
        // 32 bits. With a longer run the next character is another digit instead of ";", and the
        // reference is left as it was.
        while (i < text.size() && i - digits < 8) {
            const int d = digitOf(text[i], hex);
            if (d < 0)
                break;
            value = value * (hex ? 16 : 10) + char32_t(d);
            ++i;
        }
        // Only a complete reference to a forbidden control is rewritten. "&#001;" gives value 1
        // and becomes "&#63233;" (0xF700 + 1), while "&#65;" or "&#009;" stays as it is and is
        // left to the XML reader.
        if (i == digits || i >= text.size() || text[i] != u';' || !forbiddenInXml(value))
            continue;
        // Text is copied only up to each replaced reference, and "done" marks where the uncopied
        // part begins; references that were skipped travel along with the text around them.
        out += QStringView(text).mid(done, at - done);
        out += QStringLiteral("&#%1;").arg(int(kControlStandIn + value));
        done = i + 1;
    }
    out += QStringView(text).mid(done);
    return out;
}

/// A value read from a packet, with the stand-ins turned back into control characters.
QString restoreControls(QString s)
{
    for (QChar& c : s) {
        const char16_t u = c.unicode();
        if (u >= kControlStandIn && u < kControlStandIn + 0x20 &&
            forbiddenInXml(char32_t(u - kControlStandIn)))
            c = QChar(char16_t(u - kControlStandIn));
    }
    return s;
}

// Escapes text for use inside a double-quoted attribute. Values and field names both pass through
// here, and restoreControls() undoes the part the XML reader does not.
QString escapeText(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (QChar c : s) {
        const ushort u = c.unicode();
        // This test must come first, so that of the characters below 32 only tab, LF and CR reach
        // the next one. Those are written as three-digit references ("&#009;") because an XML
        // reader turns a raw tab or line break in an attribute into a space. The backslash goes
        // out the same way, as "&#092;".
        if (forbiddenInXml(u))
            out += QStringLiteral("&#%1;").arg(int(kControlStandIn + u));
        else if (u < 32 || c == u'\\')
            out += QStringLiteral("&#%1;").arg(u, 3, 10, QChar(u'0'));
        else if (c == u'<')
            out += QLatin1String("&lt;");
        else if (c == u'>')
            out += QLatin1String("&gt;");
        else if (c == u'"')
            out += QLatin1String("&quot;");
        else if (c == u'&')
            out += QLatin1String("&amp;");
        else
            out += c;
    }
    return out;
}

// The text form of a value that is not null, before escaping; writeRow leaves nulls out.
// parseValue() reads these forms back, so a change of format here needs its counterpart there.
QString formatValue(const QVariant& v, FieldType t)
{
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::LargeInt:
    case FieldType::AutoInc:
        return QString::number(v.toLongLong());
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        // The shortest form that still reads back as the same double: 0.1 is written "0.1",
        // without a tail of rounding digits. QString::number() ignores the locale, so the decimal
        // separator is a point.
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("yyyyMMdd"));
    case FieldType::Time:
        // The milliseconds follow the seconds with no separator: 14:07:09 and 250 ms is written
        // "14:07:09250".
        return v.toTime().toString(QStringLiteral("HH:mm:sszzz"));
    case FieldType::DateTime:
        // The quotes in the pattern make the T a literal character; parseValue() splits the text
        // at it.
        return v.toDateTime().toString(QStringLiteral("yyyyMMdd'T'HH:mm:sszzz"));
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::Blob:
        return QString::fromLatin1(v.toByteArray().toBase64());
    default:
        return v.toString();
    }
}

// Tries the format written by formatValue() first and then the looser ones, and returns the first
// valid result. If none fits, the invalid QTime tells the caller to refuse the value.
QTime parseTime(const QString& s)
{
    for (const char* f : {"HH:mm:sszzz", "HH:mm:ss", "HH:mm:ss.zzz", "HH:mm"}) {
        const QTime t = QTime::fromString(s, QLatin1String(f));
        if (t.isValid())
            return t;
    }
    return {};
}

// Each case sets both the value and "ok", and the single check at the end turns a failure into an
// exception naming the field. An attribute that is present but empty is therefore an error for a
// number, a date or a boolean, whereas an absent one is null and does not get here.
QVariant parseValue(const QString& s, FieldType t, const QString& field)
{
    bool ok = true;
    QVariant v;
    switch (t) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::AutoInc:
        v = s.trimmed().toInt(&ok);
        break;
    case FieldType::LargeInt:
        v = s.trimmed().toLongLong(&ok);
        break;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::BCD:
        v = s.trimmed().toDouble(&ok);
        break;
    case FieldType::Date: {
        const QDate d = QDate::fromString(s.trimmed(), QStringLiteral("yyyyMMdd"));
        ok = d.isValid();
        v = d;
        break;
    }
    case FieldType::Time: {
        const QTime tm = parseTime(s.trimmed());
        ok = tm.isValid();
        v = tm;
        break;
    }
    case FieldType::DateTime: {
        const QString x = s.trimmed();
        const int sep = int(x.indexOf(u'T'));
        const QDate d = QDate::fromString(sep < 0 ? x : x.left(sep), QStringLiteral("yyyyMMdd"));
        // A date-time without a T is taken as a bare date at midnight. With a T, the time part
        // must be valid too.
        const QTime tm = sep < 0 ? QTime(0, 0) : parseTime(x.mid(sep + 1));
        ok = d.isValid() && tm.isValid();
        v = QDateTime(d, tm);
        break;
    }
    case FieldType::Boolean:
        if (s.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0)
            v = true;
        else if (s.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0)
            v = false;
        else
            ok = false;
        break;
    case FieldType::Blob:
        // Qt's default decoding skips characters outside the Base64 alphabet, so this case does
        // not set "ok" to false.
        v = QByteArray::fromBase64(s.toLatin1());
        break;
    default:
        v = restoreControls(s);
    }
    if (!ok)
        badPacket(QStringLiteral("valor '%1' del campo '%2'").arg(s, field));
    return v;
}

/// Text of a packet file: UTF-8 when declared or valid, otherwise the Windows ANSI code page
/// that older writers used without declaring it.
QString decodePacket(const QByteArray& bytes)
{
    // Only the first 200 bytes are searched for the XML declaration, in lower case so that the
    // spelling of the encoding name does not matter.
    const QByteArray head = bytes.left(200).toLower();
    const int end = int(head.indexOf("?>"));
    const QByteArray decl = end >= 0 ? head.left(end) : QByteArray();
    if (!decl.contains("encoding=")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        // Without a declared encoding, valid UTF-8 wins. Plain ASCII reads the same either way,
        // and accented text in the ANSI code page is seldom valid UTF-8.
        if (!utf8.hasError())
            return text;
        QStringDecoder ansi("windows-1252");
        if (ansi.isValid())
            return ansi(bytes);
        return QString::fromLatin1(bytes);
    }
    if (decl.contains("utf-8") || decl.contains("utf8")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8(bytes);
        // With UTF-8 declared, bad bytes are an error and no other code page is tried.
        if (utf8.hasError())
            badPacket(QStringLiteral("el texto no es UTF-8 válido"));
        return text;
    }
    // "encoding=" has 9 characters and the opening quote is the tenth, so q is the first character
    // of the name. decl[q - 1] is the quote itself, single or double, and its next occurrence ends
    // the name.
    const int q = int(decl.indexOf("encoding=")) + 10;
    const QByteArray name = decl.mid(q, decl.indexOf(decl[q - 1], q) - q);
    QStringDecoder other(name.constData());
    if (!other.isValid())
        badPacket(QStringLiteral("codificación desconocida '%1'").arg(QString::fromLatin1(name)));
    return other(bytes);
}

// A field description together with the attribute that holds its value in a ROW; "attr" differs
// from desc.name when the real name is not usable in XML.
struct ParsedField
{
    FieldDesc desc;
    QString attr;
};

// One ROW element as read: a value for each field, in field order and null where the attribute is
// absent, and its RowState bits, 0 if it has none.
struct Image
{
    QVariantList values;
    int state = 0;
};

} // namespace

// --- writing ---------------------------------------------------------------------------------

QByteArray ClientDataSet::saveToXml() const
{
    checkActive();
    // The order of this list fixes the columns: the same index is used for the fields, for "attrs"
    // and for the values of each row, so the three must stay aligned.
    const QList<FieldDesc> fields = deltaFields();
    QString out =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>  <DATAPACKET "
                       "Version=\"2.0\"><METADATA><FIELDS>");
    QStringList attrs;
    for (const FieldDesc& f : fields) {
        QString attr = attrNameOf(f.name);
        // Attribute names must be unique within a ROW, and RowState is taken by the row's own
        // state. Fields "A B" and "A_B" become "A_B" and "A_B_"; the second then differs from its
        // real name and gets a "fieldname" too.
        while (attrs.contains(attr, Qt::CaseInsensitive) || attr == u"RowState")
            attr += u'_';
        attrs.append(attr);
        const TypeName tn = typeName(f.type);
        out += QStringLiteral("<FIELD");
        if (attr != f.name)
            out += QStringLiteral(" fieldname=\"%1\"").arg(escapeText(f.name));
        out += QStringLiteral(" attrname=\"%1\" fieldtype=\"%2\"")
                   .arg(escapeText(attr), QLatin1String(tn.name));
        if (f.readOnly)
            out += QStringLiteral(" readonly=\"true\"");
        if (f.required)
            out += QStringLiteral(" required=\"true\"");
        if (tn.subtype)
            out += QStringLiteral(" SUBTYPE=\"%1\"").arg(QLatin1String(tn.subtype));
        if (f.size > 0)
            out += QStringLiteral(" WIDTH=\"%1\"").arg(f.size);
        if (f.key)
            // Provider flags of a key field: in update, in where, in key.
            out += QStringLiteral("><PARAM Name=\"PROVFLAGS\" Value=\"7\" Type=\"i4\" "
                                  "Roundtrip=\"True\"/></FIELD>");
        else
            out += QStringLiteral("/>");
    }
    out += QStringLiteral("</FIELDS>");

    // Rows in store order; each changed row writes its images and its change-log triple.
    QString rowsXml;
    // The change log stands in METADATA, ahead of the rows, but refers to them by position. The
    // rows are therefore built in a string of their own and joined to the output at the end.
    int position = 0;
    std::vector<std::pair<qint64, QString>> log;
    // Writes one ROW and returns its 1-based position, the number used in the change log. Null
    // values get no attribute, which keeps them apart from empty strings, written as an empty
    // attribute.
    const auto writeRow = [&](const QVariantList& values, int state) {
        rowsXml += QStringLiteral("<ROW");
        if (state)
            rowsXml += QStringLiteral(" RowState=\"%1\"").arg(state);
        for (int c = 0; c < fields.size(); ++c)
            if (!values.value(c).isNull())
                rowsXml += QStringLiteral(" %1=\"%2\"")
                               .arg(attrs[c], escapeText(formatValue(values[c], fields[c].type)));
        rowsXml += QStringLiteral("/>");
        return ++position;
    };
    // Finds the deletion record of a row by its store index, so the loop need not search the list
    // for each dead row. The pointers go into d->deleted, which must not change meanwhile.
    std::map<qint32, const Private::Deleted*> deletedByRow;
    for (const Private::Deleted& del : d->deleted)
        deletedByRow[del.row] = &del;
    const qint32 pending = pendingRowIndex();
    for (qint32 r = 0; r < qint32(d->rows.size()); ++r) {
        const Private::Row& row = d->rows[size_t(r)];
        // The pending row is skipped before anything is written, so it takes no position and the
        // log numbers stay right.
        if (r == pending)
            continue;
        if (!row.live) {
            auto it = deletedByRow.find(r);
            // A dead row with no deletion record leaves nothing to report, so neither an image nor
            // a triple is written.
            if (it == deletedByRow.end())
                continue;
            // An empty "orig" means that the base row still is the original image. loadFromXml()
            // creates its deletion records in that form.
            const QVariantList orig =
                it->second->orig.isEmpty() ? d->base.row(row.base) : it->second->orig;
            const int n = writeRow(orig, kDeleted);
            log.push_back({it->second->seq, QStringLiteral("%1 0 2").arg(n)});
            continue;
        }
        const Private::Overlay* o = row.ovl >= 0 ? &d->overlay[size_t(row.ovl)] : nullptr;
        if (!o) {
            // No overlay means the row is as it is in the base packet, so it is written without a
            // state.
            writeRow(d->base.row(row.base), 0);
        } else if (!o->logged) {
            // An overlay that is not logged holds current values but no pending change, so the row
            // is saved as unchanged and loads as part of the base data.
            writeRow(o->values, 0);
        } else if (o->inserted) {
            const int n = writeRow(o->values, kInserted);
            log.push_back({o->seq, QStringLiteral("%1 0 4").arg(n)});
        } else {
            // The original must be written before the modified image, as two separate statements,
            // because the triple needs both positions: with the original at 2 and the new image at
            // 3 it reads "3 2 8".
            const int orig = writeRow(d->origValues(r), kOriginal);
            const int n = writeRow(o->values, kModified);
            log.push_back({o->seq, QStringLiteral("%1 %2 8").arg(n).arg(orig)});
        }
    }
    // The triples were gathered in store order, but the log must follow the order of the changes.
    // With an unchanged row at 1, a modification at 2 and 3 (seq 9) and an insert at 4 (seq 4),
    // the result is "4 0 4 3 2 8".
    std::stable_sort(log.begin(), log.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList triples;
    for (const auto& e : log)
        triples.append(e.second);
    if (triples.isEmpty())
        out += QStringLiteral("<PARAMS/>");
    else
        out += QStringLiteral("<PARAMS CHANGE_LOG=\"%1\"/>").arg(triples.join(u' '));
    out += QStringLiteral("</METADATA><ROWDATA>") + rowsXml +
           QStringLiteral("</ROWDATA></DATAPACKET>");
    return out.toUtf8();
}

void ClientDataSet::saveToFile(const QString& fileName) const
{
    const QByteArray xml = saveToXml();
    QSaveFile file(fileName);
    // QSaveFile replaces the target only in commit(), so an existing file keeps its content if
    // opening or writing fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit())
        throw EInOutError(QStringLiteral("No se puede escribir el archivo '%1': %2")
                              .arg(fileName, file.errorString()));
}

// --- reading ---------------------------------------------------------------------------------

void ClientDataSet::loadFromXml(const QByteArray& xml)
{
    // The order matters: the bytes are decoded first, then references to forbidden controls are
    // replaced in the text, and only then does the strict parser see it.
    QXmlStreamReader reader(acceptControlReferences(decodePacket(xml)));
    QList<ParsedField> fields;
    std::vector<Image> images;
    QList<int> changeLog;
    bool sawPacket = false, sawFields = false;
    // A flat scan over start elements that does not check nesting. It relies on document order:
    // PARAM applies to the last FIELD read, and a ROW is parsed with the fields known so far.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = reader.name();
        const QXmlStreamAttributes a = reader.attributes();
        if (name == u"DATAPACKET") {
            sawPacket = true;
        } else if (name == u"FIELDS") {
            sawFields = true;
        } else if (name == u"FIELD") {
            ParsedField f;
            f.attr = a.value(QLatin1String("attrname")).toString();
            if (f.attr.isEmpty())
                badPacket(QStringLiteral("campo sin nombre"));
            f.desc.name = a.hasAttribute(QLatin1String("fieldname"))
                              ? restoreControls(a.value(QLatin1String("fieldname")).toString())
                              : f.attr;
            f.desc.type = typeFromName(a.value(QLatin1String("fieldtype")).toString(),
                                       a.value(QLatin1String("SUBTYPE")).toString());
            // XML attribute names are case-sensitive, so both spellings are tried. A missing width
            // gives size 0, matching the writer, which omits WIDTH unless it is above 0.
            QString width = a.value(QLatin1String("WIDTH")).toString();
            if (width.isEmpty())
                width = a.value(QLatin1String("width")).toString();
            f.desc.size = width.toInt();
            f.desc.required =
                a.value(QLatin1String("required")).compare(u"true", Qt::CaseInsensitive) == 0;
            f.desc.readOnly =
                a.value(QLatin1String("readonly")).compare(u"true", Qt::CaseInsensitive) == 0;
            fields.append(f);
        } else if (name == u"PARAM" && !fields.isEmpty() && sawFields) {
            // Only bit 4 of the provider flags marks a key; the 7 that saveToXml() writes contains
            // it (7 & 4 = 4).
            if (a.value(QLatin1String("Name")).compare(u"PROVFLAGS", Qt::CaseInsensitive) == 0 &&
                (a.value(QLatin1String("Value")).toInt() & 4))
                fields.last().desc.key = true;
        } else if (name == u"PARAMS") {
            const QString log = a.value(QLatin1String("CHANGE_LOG")).toString();
            for (const QString& n : log.split(u' ', Qt::SkipEmptyParts)) {
                bool ok = false;
                changeLog.append(n.toInt(&ok));
                if (!ok)
                    badPacket(QStringLiteral("CHANGE_LOG '%1'").arg(log));
            }
            // The log is read in threes below, so an incomplete last triple is refused here.
            if (changeLog.size() % 3 != 0)
                badPacket(QStringLiteral("CHANGE_LOG '%1'").arg(log));
        } else if (name == u"ROW") {
            Image img;
            img.state = a.value(QLatin1String("RowState")).toInt();
            for (const ParsedField& f : std::as_const(fields)) {
                if (a.hasAttribute(f.attr))
                    img.values.append(
                        parseValue(a.value(f.attr).toString(), f.desc.type, f.desc.name));
                else
                    img.values.append(QVariant());
            }
            images.push_back(std::move(img));
        }
    }
    // The loop also ends when the parser fails, so the error has to be checked after it. The
    // dataset has not been touched up to this point.
    if (reader.hasError())
        badPacket(reader.errorString());
    if (!sawPacket || !sawFields)
        badPacket(QStringLiteral("falta DATAPACKET o METADATA"));

    // Follow each record through its images: inserts start a record, modifications replace
    // an image by a newer one, deletes end it.
    struct Record
    {
        // Zero-based indexes into "images". origImg stays -1 for an inserted record; firstImg is
        // kept for restoring the store order, while curImg moves on with each modification.
        int origImg = -1, firstImg = -1, curImg = -1;
        bool inserted = false, deleted = false;
        // The position of the record's first triple in the log, from 1, or 0 if no triple mentions
        // it.
        qint64 seq = 0;
    };
    std::vector<Record> records;
    // Maps an image to its record, or -1. Every image of a record maps to it, so a later triple
    // may name whichever image was current at the time.
    std::vector<int> recOf(images.size(), -1);
    // Checks a 1-based position from the log and returns the 0-based index.
    const auto checkImage = [&](int i) {
        if (i < 1 || i > int(images.size()))
            badPacket(QStringLiteral("CHANGE_LOG se refiere a la fila %1").arg(i));
        return i - 1;
    };
    for (int k = 0; k + 2 < changeLog.size(); k += 3) {
        const int r = checkImage(changeLog[k]);
        const int kind = changeLog[k + 2];
        const qint64 seq = k / 3 + 1;
        if (kind == kInserted) {
            records.push_back({-1, r, r, true, false, seq});
            recOf[size_t(r)] = int(records.size()) - 1;
        } else if (kind == kModified) {
            const int o = checkImage(changeLog[k + 1]);
            int rec = recOf[size_t(o)];
            // The first change to a loaded row: the image it refers to becomes the original. If
            // the image already has a record, from an insert or an earlier modification, the chain
            // goes on: "5 0 4 6 5 8" is one inserted record whose current image is row 6.
            if (rec < 0) {
                records.push_back({o, o, o, false, false, seq});
                rec = int(records.size()) - 1;
                recOf[size_t(o)] = rec;
            }
            recOf[size_t(r)] = rec;
            records[size_t(rec)].curImg = r;
        } else if (kind == kDeleted) {
            int rec = recOf[size_t(r)];
            // A deleted row with no earlier change is its own original, so its values go into the
            // base packet and remain available.
            if (rec < 0) {
                records.push_back({r, r, r, false, false, seq});
                rec = int(records.size()) - 1;
                recOf[size_t(r)] = rec;
            }
            records[size_t(rec)].deleted = true;
        } else {
            badPacket(QStringLiteral("tipo de cambio %1 en CHANGE_LOG").arg(kind));
        }
    }
    // The remaining images belong to no triple. An inserted one still becomes an insert, with
    // sequence 0; one without a state is an unchanged row.
    for (int i = 0; i < int(images.size()); ++i) {
        if (recOf[size_t(i)] >= 0)
            continue;
        const int st = images[size_t(i)].state;
        if (st & (kOriginal | kDeleted))
            continue; // a superseded image that no change refers to
        if (st & kInserted)
            records.push_back({-1, i, i, true, false, 0});
        else
            records.push_back({i, i, i, false, false, 0});
    }
    // Records were created in log order, followed by the unlogged ones. Sorting by first image
    // restores the row order of the file, in which a modified row stands where its original was
    // written.
    std::stable_sort(records.begin(), records.end(),
                     [](const Record& a, const Record& b) { return a.firstImg < b.firstImg; });

    QList<FieldDesc> descs;
    for (const ParsedField& f : std::as_const(fields))
        descs.append(f.desc);
    DataPacket base(descs);
    detail::LoadedLog log;
    for (const Record& rec : records) {
        // A record inserted and then deleted within the log cancels out: it has no original to
        // delete and nothing to add.
        if (rec.inserted && rec.deleted)
            continue;
        detail::StoreRow row;
        if (rec.origImg >= 0) {
            // The base index is taken before the append, so it is the position the original is
            // about to get. Inserted records add no base row.
            row.base = qint32(base.rowCount());
            base.appendRow(images[size_t(rec.origImg)].values);
        }
        const qint32 index = qint32(log.rows.size());
        const bool changed = rec.inserted || rec.curImg != rec.origImg;
        // A row modified and then deleted needs no overlay: only its original image matters, and
        // that is already in the base packet.
        if (changed && !rec.deleted) {
            detail::StoreOverlay o;
            o.values = images[size_t(rec.curImg)].values;
            o.inserted = rec.inserted;
            o.seq = rec.seq;
            log.overlay.push_back(std::move(o));
            row.ovl = qint32(log.overlay.size() - 1);
            ++log.changes;
        }
        if (rec.deleted) {
            row.live = false;
            // The empty list stands for "original values are in the base row", the case
            // saveToXml() handles when it writes deletions. "index" is the place this row takes in
            // log.rows a few lines below.
            log.deleted.push_back({index, {}, rec.seq});
            ++log.changes;
        }
        log.rows.push_back(row);
        // Records come in row order, not in log order, so the highest sequence number has to be
        // tracked and not just the last one.
        log.seq = std::max(log.seq, rec.seq);
    }

    // Only now, with the whole file understood, replace what the dataset holds.
    close();
    // The base rows and the change log belong together, since the log's rows index into this
    // packet; both must be in place before open().
    m->localData = std::move(base);
    m->loadedLog = std::move(log);
    try {
        open();
    } catch (...) {
        // If opening fails, both halves are dropped so that no partly loaded data stays behind.
        // The dataset's earlier content is not restored.
        m->localData.reset();
        m->loadedLog.reset();
        throw;
    }
}

void ClientDataSet::loadFromFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("No se puede abrir el archivo '%1': %2")
                              .arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // Only packet and dataset errors get the file name added here; the message for a file that
    // cannot be opened already has it.
    try {
        loadFromXml(bytes);
    } catch (const EDatabaseError& e) {
        throw EDatabaseError(QStringLiteral("%1 (%2)").arg(e.message(), fileName));
    }
}

} // namespace orv::data
