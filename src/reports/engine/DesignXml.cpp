/*
 * Turns the XML of a report design into a tree of ReportObject and writes such a tree back as XML.
 * Reading first refuses input that is too large or has an element with too many attributes, then
 * decodes the bytes, which may mix two encodings, and builds the tree with a stack of the open
 * elements. Classes and properties outside the known lists are kept in the tree and only add a
 * warning, so writing does not lose them. A refused design comes back with an error text and no
 * root. Writing also walks with its own stack, so deep trees do not use up the call stack.
 */
#include "reports/engine/DesignXml.h"

#include "platform/NestingGuard.h"

#include <QBuffer>
#include <QIODevice>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orv::reports::engine::design {

namespace {

// Windows-1252 for the bytes 0x80-0x9F; the rest of the upper half is Latin-1.
const char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence at `i`, or 0.
int utf8Sequence(const QByteArray& b, qsizetype i)
{
    // A lead byte gives the length: C2-DF two, E0-EF three, F0-F4 four. C0 and C1 are left out
    // because they could only begin overlong forms, and F5 upwards would pass the end of Unicode.
    // ASCII gives 0 too; the caller deals with it beforehand.
    const auto c = static_cast<unsigned char>(b[i]);
    int n = 0;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    else
        return 0;
    // A sequence cut off by the end of the data counts as invalid. The test also keeps the loop
    // below within the array.
    if (i + n > b.size())
        return 0;
    for (int k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80)
            return 0;
    return n;
}

// UTF-8 where the bytes are UTF-8, Windows-1252 for every byte that is not: the stored designs
// mix both (memo texts encoded, other strings written as they were).
QString decodeTolerant(const QByteArray& bytes)
{
    // Text that is UTF-8 throughout takes this short path; the byte-by-byte pass runs only after
    // an error.
    QStringDecoder strict(QStringDecoder::Utf8);
    QString text = strict.decode(bytes);
    if (!strict.hasError())
        return text;
    text.clear();
    // The byte count is enough room: no byte or sequence yields more UTF-16 units than it has
    // bytes, since even four bytes make two units.
    text.reserve(bytes.size());
    // Both spellings of ñ come out alike. C3 B1 is a valid pair and is decoded as UTF-8. A lone F1
    // followed by "o" announces four bytes, but "o" is no continuation byte, so F1 is taken alone
    // and becomes U+00F1.
    for (qsizetype i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            text.append(QChar(c));
            ++i;
        } else if (int n = utf8Sequence(bytes, i)) {
            text.append(QString::fromUtf8(bytes.constData() + i, n));
            i += n;
        } else {
            // Only 80-9F need the table, at index c - 0x80, so byte 80 reads entry 0, U+20AC. From
            // A0 upwards the byte is already the code point.
            text.append(c < 0xA0 ? QChar(kCp1252High[c - 0x80]) : QChar(c));
            ++i;
        }
    }
    return text;
}

// The set is built on the first call and shared by later ones. A class added here becomes known to
// knownClass and takes the band properties in knownProperty.
bool isBand(const QString& c)
{
    static const QSet<QString> bands = {
        QStringLiteral("TfrxReportTitle"),   QStringLiteral("TfrxReportSummary"),
        QStringLiteral("TfrxPageHeader"),    QStringLiteral("TfrxPageFooter"),
        QStringLiteral("TfrxHeader"),        QStringLiteral("TfrxFooter"),
        QStringLiteral("TfrxMasterData"),    QStringLiteral("TfrxDetailData"),
        QStringLiteral("TfrxSubdetailData"), QStringLiteral("TfrxGroupHeader"),
        QStringLiteral("TfrxGroupFooter"),   QStringLiteral("TfrxChild")};
    return bands.contains(c);
}

bool isTextView(const QString& c)
{
    return c == QLatin1String("TfrxMemoView") || c == QLatin1String("TfrxSysMemoView");
}

// Accepts whole families: "Font." lets through any name that begins so, without checking what
// follows the dot. The comparison is case-sensitive.
bool knownPrefix(const QString& p, std::initializer_list<const char*> prefixes)
{
    for (const char* pre : prefixes)
        if (p.startsWith(QLatin1String(pre)))
            return true;
    return false;
}

bool inList(const QString& p, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (p == QLatin1String(n))
            return true;
    return false;
}

} // namespace

// Decides only whether read warns; an object of an unknown class is still added to the tree with
// its properties and children.
bool knownClass(const QString& c)
{
    return isBand(c) || isTextView(c) ||
           inList(c, {"TfrxReport", "TfrxReportPage", "TfrxDataPage", "TfrxPictureView",
                      "TfrxLineView", "TfrxShapeView", "Datasets", "Variables", "item", "Formats"});
}

// The names common to all classes are tested first, then those of the class. The same name can be
// known in one class and not in another: "Frame.Color" passes in a memo through the "Frame."
// prefix, but not in a band, which lists only "Frame.Typ".
bool knownProperty(const QString& c, const QString& p)
{
    if (inList(p, {"Name", "Left", "Top", "Width", "Height", "Visible"}))
        return true;
    if (c == QLatin1String("TfrxReport"))
        return inList(p,
                      {"Version", "ScriptLanguage", "ScriptText.Text", "DotMatrixReport", "IniFile",
                       "StoreInDFM", "PrintOptions.Printer", "PrintOptions.PrintOnSheet",
                       "PreviewOptions.Buttons", "PreviewOptions.Zoom", "PreviewOptions.AllowEdit",
                       "PreviewOptions.PagesInCache", "EngineOptions.DoublePass"}) ||
               knownPrefix(p, {"ReportOptions."});
    if (c == QLatin1String("TfrxReportPage"))
        return inList(p, {"PaperWidth", "PaperHeight", "PaperSize", "Orientation", "LeftMargin",
                          "RightMargin", "TopMargin", "BottomMargin", "HGuides.Text",
                          "VGuides.Text", "ColumnWidth", "ColumnPositions.Text", "DataSet",
                          "DataSetName", "Frame.Typ"}) ||
               knownPrefix(p, {"Font."});
    // A data page has nothing beyond the common names.
    if (c == QLatin1String("TfrxDataPage"))
        return false;
    if (isBand(c))
        return inList(p, {"Stretched",       "DataSet",
                          "DataSetName",     "RowCount",
                          "Condition",       "ReprintOnNewPage",
                          "KeepTogether",    "StartNewPage",
                          "Child",           "PrintOnFirstPage",
                          "PrintOnLastPage", "Filter",
                          "Color",           "FillType",
                          "Fill.BackColor",  "Frame.Typ",
                          "ColumnWidth",     "ColumnGap",
                          "KeepHeader",      "KeepChild",
                          "KeepFooter",      "KeepWithData",
                          "AllowSplit",      "PrintChildIfInvisible"}) ||
               knownPrefix(p, {"Font."});
    if (isTextView(c))
        return inList(p, {"Text",
                          "ParentFont",
                          "HAlign",
                          "VAlign",
                          "WordWrap",
                          "Color",
                          "FillType",
                          "StretchMode",
                          "ShiftMode",
                          "DataField",
                          "DataSet",
                          "DataSetName",
                          "DisplayFormat.Kind",
                          "DisplayFormat.FormatStr",
                          "DisplayFormat.DecimalSeparator",
                          "AllowExpressions",
                          "AllowHTMLTags",
                          "GapX",
                          "GapY",
                          "HideZeros",
                          "AutoWidth",
                          "Clipped"}) ||
               knownPrefix(p, {"Font.", "Frame.", "Fill.", "Highlight."});
    if (c == QLatin1String("TfrxPictureView"))
        return inList(p, {"DataField", "DataSet", "DataSetName", "Center", "KeepAspectRatio",
                          "Stretched", "HightQuality", "Transparent", "TransparentColor",
                          "ShiftMode", "Color", "FillType"}) ||
               knownPrefix(p, {"Frame.", "Fill."});
    if (c == QLatin1String("TfrxLineView") || c == QLatin1String("TfrxShapeView"))
        return inList(p, {"Shape", "Color", "FillType", "Diagonal", "ShiftMode"}) ||
               knownPrefix(p, {"Frame.", "Fill."});
    if (c == QLatin1String("item"))
        return inList(p, {"DataSet", "DataSetName", "Value"});
    // Known classes without a list of their own, such as "Datasets" or "Variables", end here:
    // beyond the common names, their properties are reported as unused.
    return false;
}

namespace {

// Megabytes with one decimal, rounded up or down: a size just past the limit must not read as
// the limit itself.
QString megabytes(qint64 bytes, bool up)
{
    // Counting in tenths lets ceil and floor work on the one decimal shown. With a limit of 16 MB,
    // a design one byte larger makes just over 160 tenths, rounded up to 161: the message says
    // 16,1 against 16,0.
    const double tenths = double(bytes) * 10.0 / (1024.0 * 1024.0);
    return QLocale(QLocale::Spanish)
        .toString((up ? std::ceil(tenths) : std::floor(tenths)) / 10.0, 'f', 1);
}

QString tooLargeMessage(qint64 size, qint64 limit)
{
    return QStringLiteral("El diseño del reporte ocupa %1 MB; se admiten hasta %2 MB.")
        .arg(megabytes(size, true), megabytes(limit, false));
}

// The XML reader compares each attribute of an element with those before it, so one element
// with a great many attributes costs the square of their number. Designs hold a few dozen per
// object; this pass, linear in the bytes, finds an element past the limit before the reader
// sees it. It answers the line of the first such element, or 0. Only ASCII bytes matter here,
// which read the same in UTF-8 and Windows-1252.
constexpr int kMaxAttributes = 1000;

qsizetype elementWithTooManyAttributes(const QByteArray& b)
{
    const qsizetype n = b.size();
    qsizetype line = 1;
    // Jumps past the next end marker and counts the line breaks it skips, so that line stays
    // right. Without an end marker it goes to the end of the data, which ends the scan and leaves
    // the complaint to the XML reader.
    const auto skipPast = [&](qsizetype i, const char* end) {
        const qsizetype at = b.indexOf(end, i);
        const qsizetype stop = at < 0 ? n : at + qsizetype(qstrlen(end));
        line += std::count(b.constData() + i, b.constData() + stop, '\n');
        return stop;
    };
    for (qsizetype i = 0; i < n;) {
        const char c = b[i];
        if (c == '\n')
            ++line;
        if (c != '<') {
            ++i;
            continue;
        }
        // Comments and CDATA may hold "<", ">" and "=" as plain text. They are tested before the
        // general "<!" case below, which would stop at the first ">" inside them and take the rest
        // for markup.
        if (b.mid(i, 4) == "<!--") {
            i = skipPast(i, "-->");
            continue;
        }
        if (b.mid(i, 9) == "<![CDATA[") {
            i = skipPast(i, "]]>");
            continue;
        }
        // Declarations and processing instructions, such as the XML header, are skipped too; their
        // "=" signs are not attributes of an object.
        if (i + 1 < n && (b[i + 1] == '!' || b[i + 1] == '?')) {
            i = skipPast(i, ">");
            continue;
        }
        // A tag: count the '=' outside quoted values up to its end.
        const qsizetype tagLine = line;
        int attributes = 0;
        char quote = 0;
        for (++i; i < n; ++i) {
            const char d = b[i];
            if (d == '\n')
                ++line;
            // Inside a value only the quote that opened it ends it. In <a x="1=2" y='>'> this
            // counts two attributes, and the quoted ">" does not close the tag.
            if (quote) {
                if (d == quote)
                    quote = 0;
            } else if (d == '"' || d == '\'') {
                quote = d;
            } else if (d == '=') {
                // The thousandth attribute still passes; the next one ends the scan.
                if (++attributes > kMaxAttributes)
                    return tagLine;
            } else if (d == '>') {
                ++i;
                break;
            }
        }
    }
    return 0;
}

} // namespace

ReadResult read(const QByteArray& bytes)
{
    ReadResult result;
    // Tested before any decoding, so an oversized design costs no further memory here. A design of
    // exactly the limit is accepted.
    if (bytes.size() > kMaxDesignBytes) {
        result.error = tooLargeMessage(bytes.size(), kMaxDesignBytes);
        return result;
    }
    if (const qsizetype line = elementWithTooManyAttributes(bytes)) {
        result.error =
            QStringLiteral("El diseño del reporte no es válido (línea %1): un objeto tiene más "
                           "de %2 propiedades.")
                .arg(line)
                .arg(kMaxAttributes);
        return result;
    }
    QXmlStreamReader xml(decodeTolerant(bytes));
    // The set answers quickly whether a message was already given, while the list keeps the order
    // of first appearance. The same unknown property in 300 memos gives one warning.
    QSet<QString> warned;
    auto warn = [&](const QString& message) {
        if (!warned.contains(message)) {
            warned.insert(message);
            result.warnings << message;
        }
    };

    // Holds the open elements, root first, as plain pointers; the tree owns the objects. Moving a
    // unique_ptr does not move its object, so the pointers stay valid while children are added.
    std::vector<ReportObject*> stack;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The stack size is the number of elements already open, so kMaxNesting levels are
            // accepted and one more is refused. The partial tree and its warnings are dropped.
            if (stack.size() >= size_t(platform::kMaxNesting)) {
                result.error = QStringLiteral("El diseño del reporte es demasiado complejo (línea "
                                              "%1): más de %2 niveles de anidamiento.")
                                   .arg(xml.lineNumber())
                                   .arg(platform::kMaxNesting);
                result.root.reset();
                result.warnings.clear();
                return result;
            }
            const QString cls = xml.name().toString();
            auto object = std::make_unique<ReportObject>(cls);
            ReportObject* current = object.get();
            for (const QXmlStreamAttribute& a : xml.attributes()) {
                const QString prop = a.qualifiedName().toString();
                // Kept as written, even when empty or equal to the engine's default. XML has
                // no repeated attribute, so each one is appended without a search: an element
                // with many attributes reads in linear time.
                current->appendText(prop, a.value().toString());
                // Properties are judged only in known classes; an unknown object gets one warning
                // as a whole instead of one for each property.
                if (knownClass(cls) && !knownProperty(cls, prop))
                    warn(QStringLiteral("Se conserva sin usar la propiedad %1 de %2.")
                             .arg(prop, cls));
            }
            // Comes after the properties are stored, because the message asks the object for its
            // name.
            if (!knownClass(cls))
                warn(QStringLiteral("Se conserva sin imprimir el objeto %1 (%2).")
                         .arg(cls, current->name()));
            // The first element becomes the root; each later one is added to the innermost open
            // element. The pointer in current was taken before the object is moved away.
            if (stack.empty()) {
                result.root = std::move(object);
            } else {
                stack.back()->add(std::move(object));
            }
            stack.push_back(current);
        } else if (token == QXmlStreamReader::EndElement) {
            if (!stack.empty())
                stack.pop_back();
            if (stack.empty())
                break; // whatever follows the root element is not part of the design
        }
    }
    // An error while the root is still open discards the tree, so a design cut off halfway is
    // refused instead of being loaded in part. Once the root has closed, the tree stands.
    if (xml.hasError() && !(result.root && stack.empty())) {
        result.error =
            QStringLiteral("El diseño del reporte no es válido (línea %1, columna %2): %3")
                .arg(xml.lineNumber())
                .arg(xml.columnNumber())
                .arg(xml.errorString());
        result.root.reset();
    } else if (!result.root) {
        result.error = QStringLiteral("El diseño del reporte está vacío.");
    }
    return result;
}

// Reads from the device's current position to its end; the limits of the other overload apply.
ReadResult read(QIODevice& device)
{
    return read(device.readAll());
}

void write(const ReportObject& root, QIODevice& device)
{
    // One line per object, indented two blanks per level down to kIndentedLevels (deeper than
    // any real design) and no further, so that the size written stays linear in the number of
    // objects whatever the depth. The walk keeps its own stack rather than recursing, for the
    // same reason.
    constexpr size_t kIndentedLevels = 32;
    const QString newline = QStringLiteral("\n");
    // The longest indent is built once and cut to length: depth 3 takes 6 blanks, and depth 40
    // takes the same 64 as depth 32.
    const QString maxIndent(qsizetype(2 * kIndentedLevels), QLatin1Char(' '));
    const auto indent = [&](size_t depth) {
        return newline + maxIndent.left(qsizetype(2 * std::min(depth, kIndentedLevels)));
    };
    QXmlStreamWriter xml(&device);
    xml.writeStartDocument(QStringLiteral("1.0"), false);
    struct Open
    {
        // The tree belongs to the caller and must stay unchanged during the walk, because the
        // stack keeps pointers into it.
        const ReportObject* object;
        size_t next; // the next child to write
    };
    std::vector<Open> stack;
    const auto start = [&](const ReportObject& o) {
        // The stack size before the push is the object's own depth, so the root starts at 0.
        xml.writeCharacters(indent(stack.size()));
        xml.writeStartElement(o.className());
        for (const auto& [name, value] : o.properties())
            xml.writeAttribute(name, value);
        stack.push_back({&o, 0});
    };
    start(root);
    while (!stack.empty()) {
        // Fetched again on each turn, because the push in start can move the stack's elements and
        // leave an older reference dangling.
        Open& top = stack.back();
        const auto& children = top.object->children();
        if (top.next < children.size()) {
            // The index advances before start runs its push, so top is not touched afterwards and
            // the walk resumes with the next child.
            start(*children[top.next++]);
            continue;
        }
        // Only an object with children gets its end tag on a new line. After the pop, the stack
        // size is again the depth at which the object was started, which lines the two tags up.
        const bool hadChildren = !children.empty();
        stack.pop_back();
        if (hadChildren)
            xml.writeCharacters(indent(stack.size()));
        xml.writeEndElement();
    }
    xml.writeEndDocument();
}

QByteArray write(const ReportObject& root)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // The buffer has to be open before the writer uses it; the XML then goes straight into bytes.
    buffer.open(QIODevice::WriteOnly);
    write(root, buffer);
    return bytes;
}

} // namespace orv::reports::engine::design
