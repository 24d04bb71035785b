/*
 * Turns a spreadsheet package or a delimited text into the same kind of table: a header and the
 * rows after it, as trimmed texts. readTableFile looks at the first bytes and hands the path to
 * readWorkbook or the bytes to readDelimitedText; both gather raw rows and finish in tableOf,
 * which picks the header. In a workbook the shared strings are read before the rows, since cells
 * point into them by position. One Workbook object serves all the steps, so its count of
 * decompressed bytes runs across the parts. Limits are checked while reading, and a refusal leaves
 * through fail, with no partial table returned.
 */
#include "import/TableFile.h"

#include "platform/Exceptions.h"
#include "platform/Windows1252.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>
#include <memory>

namespace orv::importing {

namespace {

const QString kNotAWorkbook = QStringLiteral("El archivo no es un libro de Excel válido");

// Being [[noreturn]], it may end a function that returns a value, as in firstSheet, and code after
// a failed check can rely on the check having passed.
[[noreturn]] void fail(const QString& text)
{
    throw EInOutError(text);
}

// Whole megabytes, rounded down: 25165824 bytes give "24", and a limit under one megabyte would
// read "0".
QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024 * 1024));
}

// Called once the row is already in the list, so a list of exactly limits.rows passes. That limit
// counts the header, hence the message names one less: 20001 allows 20000 rows of data.
void checkRows(int rows, const TableFileLimits& limits)
{
    if (rows > limits.rows)
        fail(QStringLiteral("El archivo tiene más de %1 filas; divídalo en archivos más pequeños")
                 .arg(limits.rows - 1));
}

// The column is 0-based: with a limit of 256, index 255 is the last one accepted.
void checkColumn(int column, const TableFileLimits& limits)
{
    if (column >= limits.columns)
        fail(
            QStringLiteral("El archivo tiene datos más allá de la columna %1").arg(limits.columns));
}

// Keeps the rows that have some text; the first of them is the header.
TableFile tableOf(QList<TableRow> rows, const QString& format)
{
    TableFile t;
    t.format = format;
    bool header = true;
    for (TableRow& r : rows) {
        // Cells are trimmed before the emptiness test, so a row holding only blanks is dropped too
        // and cannot become the header.
        for (QString& c : r.cells)
            c = c.trimmed();
        bool empty = true;
        for (const QString& c : r.cells)
            empty = empty && c.isEmpty();
        if (empty)
            continue;
        if (header) {
            t.header = r.cells;
            header = false;
        } else {
            // The row keeps the line number it was read with, so skipped rows leave gaps in the
            // numbering instead of shifting it. Rows are not padded to the header's length; a
            // short row simply has fewer cells.
            t.rows.push_back(std::move(r));
        }
    }
    // Reached with no header only when no row had text. A file with just a header is accepted and
    // gives an empty list of rows.
    if (header)
        fail(QStringLiteral("El archivo no tiene filas"));
    return t;
}

// ---------------------------------------------------------------------------------------------
// Workbooks

struct ZipCloser
{
    // zip_discard closes the archive without writing anything back, which suits one opened only
    // for reading.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser
{
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// An open package and the limits for reading it. It owns the zip handle, and part() adds to a
// total kept for the object's whole life, so a new Workbook per part would lose the limit on the
// sum.
class Workbook
{
public:
    Workbook(const QString& path, const TableFileLimits& limits) : m_limits(limits)
    {
        int error = 0;
        m_zip.reset(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error));
        if (!m_zip)
            fail(kNotAWorkbook + QStringLiteral(": no es un archivo comprimido legible"));
        if (zip_get_num_entries(m_zip.get(), 0) > m_limits.zipEntries)
            fail(kNotAWorkbook + QStringLiteral(": tiene demasiadas partes"));
    }

    bool has(const QString& name) const
    {
        // With no flags the name must match exactly, letter case included.
        return zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0) >= 0;
    }

    // A part's bytes, read at most to the limits whatever sizes its header claims: the
    // decompressed bytes are counted as they come.
    QByteArray part(const QString& name)
    {
        const zip_int64_t index = zip_name_locate(m_zip.get(), name.toUtf8().constData(), 0);
        if (index < 0)
            fail(kNotAWorkbook + QStringLiteral(": falta la parte %1").arg(name));
        // The handle closes itself on each way out, including the exceptions that fail throws from
        // inside the loop.
        std::unique_ptr<zip_file_t, ZipFileCloser> f(zip_fopen_index(m_zip.get(), index, 0));
        if (!f)
            fail(kNotAWorkbook + QStringLiteral(": no se puede leer la parte %1").arg(name));
        QByteArray out;
        // The size the part's header declares is only a hint: the bytes are counted as they come.
        zip_stat_t st;
        zip_stat_init(&st);
        // Memory is reserved up front only when the declared size fits the limit for one part; a
        // header that claims gigabytes reserves nothing.
        if (zip_stat_index(m_zip.get(), zip_uint64_t(index), 0, &st) == 0 &&
            (st.valid & ZIP_STAT_SIZE) && qint64(st.size) <= m_limits.partBytes)
            out.reserve(qsizetype(st.size));
        char buffer[64 * 1024];
        for (;;) {
            const zip_int64_t n = zip_fread(f.get(), buffer, sizeof buffer);
            if (n < 0)
                fail(kNotAWorkbook + QStringLiteral(": la parte %1 está dañada").arg(name));
            if (n == 0)
                break;
            // Both counts are tested before the block is appended, so the result never grows past
            // partBytes. Reading the same part twice counts twice towards the total.
            m_read += n;
            if (out.size() + n > m_limits.partBytes || m_read > m_limits.uncompressedBytes)
                fail(QStringLiteral("El libro es demasiado grande una vez descomprimido (más de "
                                    "%1 MB); puede ser un archivo malicioso")
                         .arg(megabytes(std::min(m_limits.partBytes, m_limits.uncompressedBytes))));
            out.append(buffer, qsizetype(n));
        }
        return out;
    }

private:
    TableFileLimits m_limits;
    std::unique_ptr<zip_t, ZipCloser> m_zip;
    // Decompressed bytes read so far from all parts together, compared with uncompressedBytes.
    qint64 m_read = 0;
};

// A reader of one part that refuses a DTD (entity expansion is how a small part grows
// without bound) and tells bad XML with the part's name and line.
class PartReader
{
public:
    PartReader(const QByteArray& bytes, QString name) : m_xml(bytes), m_name(std::move(name)) {}

    // Moves to the next token; false comes only after the document's end. A part cut short raises
    // an error here, so the nested loops that wait for a closing tag cannot mistake a truncated
    // part for a finished one.
    bool next()
    {
        if (m_xml.atEnd())
            return false;
        const QXmlStreamReader::TokenType t = m_xml.readNext();
        if (t == QXmlStreamReader::DTD)
            fail(kNotAWorkbook + QStringLiteral(": la parte %1 declara un DTD").arg(m_name));
        if (t == QXmlStreamReader::Invalid)
            fail(kNotAWorkbook + QStringLiteral(": XML mal formado en %1 (línea %2): %3")
                                     .arg(m_name)
                                     .arg(m_xml.lineNumber())
                                     .arg(m_xml.errorString()));
        return true;
    }
    bool isStart(QLatin1StringView name) const
    {
        // name() is the local name, so a prefixed element such as x:row also matches "row".
        return m_xml.isStartElement() && m_xml.name() == name;
    }
    bool isEnd(QLatin1StringView name) const
    {
        return m_xml.isEndElement() && m_xml.name() == name;
    }
    QString attribute(QLatin1StringView name) const
    {
        // A missing attribute gives an empty text, the same as an empty one; callers treat both
        // alike.
        return m_xml.attributes().value(name).toString();
    }
    // The value of an attribute of any namespace by its local name ("r:id" is "id").
    QString anyAttribute(QLatin1StringView localName) const
    {
        for (const QXmlStreamAttribute& a : m_xml.attributes())
            if (a.name() == localName)
                return a.value().toString();
        return {};
    }
    bool isCharacters() const { return m_xml.isCharacters(); }
    QStringView text() const { return m_xml.text(); }

private:
    QXmlStreamReader m_xml;
    QString m_name;
};

// The target of the workbook's relationship of a type (the type's last segment), as a name in
// the package; `fallback` when the package says nothing.
QString relationTarget(Workbook& book, const QString& id, QLatin1StringView type,
                       const QString& fallback)
{
    const QString rels = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (!book.has(rels))
        return fallback;
    PartReader r(book.part(rels), rels);
    while (r.next()) {
        if (!r.isStart(QLatin1StringView("Relationship")))
            continue;
        // With an id the relationship is matched by it alone; without one, the first whose Type
        // ends in the given segment is taken.
        const bool match = id.isEmpty() ? r.attribute(QLatin1StringView("Type")).endsWith(type)
                                        : r.attribute(QLatin1StringView("Id")) == id;
        if (!match)
            continue;
        QString target = r.attribute(QLatin1StringView("Target"));
        // A target with a leading slash counts from the package's root, others from the workbook's
        // folder: "/xl/worksheets/a.xml" becomes "xl/worksheets/a.xml", and "worksheets/a.xml"
        // becomes the same name.
        if (target.startsWith(u'/'))
            return target.mid(1);
        return QStringLiteral("xl/") + target;
    }
    return fallback;
}

// The first sheet of the workbook, by its relationship.
QString firstSheet(Workbook& book)
{
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    const QString workbook = QStringLiteral("xl/workbook.xml");
    if (!book.has(workbook))
        fail(kNotAWorkbook + QStringLiteral(": falta la parte %1").arg(workbook));
    PartReader r(book.part(workbook), workbook);
    while (r.next())
        if (r.isStart(QLatin1StringView("sheet"))) {
            // Compared as a whole local name, so the sheet's "sheetId" attribute is not taken for
            // its "r:id".
            const QString id = r.anyAttribute(QLatin1StringView("id"));
            return id.isEmpty()
                       ? fallback
                       : relationTarget(book, id, QLatin1StringView("/worksheet"), fallback);
        }
    fail(kNotAWorkbook + QStringLiteral(": no tiene hojas"));
}

// The text of a string item (<si> or <is>): its <t> elements, the runs' included, without the
// phonetic hints (<rPh>) that some programs add.
QString stringItem(PartReader& r, QLatin1StringView end)
{
    // Expects the reader just past the item's start tag and leaves it on the closing tag named by
    // `end`, ready for the caller's loop. Runs are joined with nothing between them: "Pri" and
    // "mero" in two runs give "Primero".
    QString text;
    bool inText = false;
    int phonetic = 0;
    while (r.next()) {
        if (r.isEnd(end))
            break;
        if (r.isStart(QLatin1StringView("rPh")))
            ++phonetic;
        else if (r.isEnd(QLatin1StringView("rPh")))
            --phonetic;
        else if (r.isStart(QLatin1StringView("t")))
            inText = true;
        else if (r.isEnd(QLatin1StringView("t")))
            inText = false;
        else if (inText && phonetic == 0 && r.isCharacters())
            text += r.text();
    }
    return text;
}

// The texts in file order. A cell refers to them by position, so an empty item keeps its place in
// the list; leaving it out would shift all the texts after it.
QStringList sharedStrings(Workbook& book, const TableFileLimits& limits)
{
    const QString name = relationTarget(book, {}, QLatin1StringView("/sharedStrings"),
                                        QStringLiteral("xl/sharedStrings.xml"));
    QStringList out;
    // The part is optional: a workbook with only numbers or inline texts may lack it, and the list
    // is then empty.
    if (!book.has(name))
        return out;
    PartReader r(book.part(name), name);
    while (r.next())
        if (r.isStart(QLatin1StringView("si"))) {
            if (out.size() >= limits.sharedStrings)
                fail(QStringLiteral("El libro tiene más de %1 textos distintos; puede ser un "
                                    "archivo malicioso")
                         .arg(limits.sharedStrings));
            out.push_back(stringItem(r, QLatin1StringView("si")));
        }
    return out;
}

// "AB12" -> column 27 (0-based) and row 12; -1 when the reference has no letters.
int columnOf(const QString& ref)
{
    int column = 0;
    int letters = 0;
    for (QChar c : ref) {
        if (c < u'A' || c > u'Z')
            break;
        // Letters are digits in base 26 running from 1 to 26. For "AB": A gives 1, then 1 * 26 + 2
        // = 28, and taking one off at the end gives 27.
        column = column * 26 + (c.unicode() - u'A' + 1);
        // A fourth letter ends the count with a column of 1048576, far past the default limit, so
        // checkColumn refuses it and a long run of letters cannot overflow the int.
        if (++letters > 3)
            return 1 << 20;
    }
    return letters == 0 ? -1 : column - 1;
}

// A number cell as the user wrote it: "6" rather than "6.0" or "6E0".
QString numberText(const QString& v)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    // What does not parse as a number is passed on unchanged rather than refused.
    if (!ok)
        return v;
    if (d == double(qint64(d)) && std::abs(d) < 1e15)
        return QString::number(qint64(d));
    // Fifteen significant digits hide the noise of binary fractions: a stored 0.30000000000000004
    // comes out as "0.3".
    return QString::number(d, 'g', 15);
}

QList<TableRow> sheetRows(Workbook& book, const QString& name, const QStringList& strings,
                          const TableFileLimits& limits)
{
    QList<TableRow> rows;
    PartReader r(book.part(name), name);
    int line = 0;
    while (r.next()) {
        if (!r.isStart(QLatin1StringView("row")))
            continue;
        const int number = r.attribute(QLatin1StringView("r")).toInt();
        // A row without a number follows the one before it: after row 5 it is row 6.
        line = number > 0 ? number : line + 1;
        TableRow row;
        row.line = line;
        int next = 0;
        while (r.next() && !r.isEnd(QLatin1StringView("row"))) {
            if (!r.isStart(QLatin1StringView("c")))
                continue;
            const QString ref = r.attribute(QLatin1StringView("r"));
            const QString type = r.attribute(QLatin1StringView("t"));
            // A cell without a usable reference takes the place after the previous cell. `next`
            // advances even for cells that turn out empty, so they still hold their position.
            int column = ref.isEmpty() ? next : columnOf(ref);
            if (column < 0)
                column = next;
            next = column + 1;
            QString value;
            bool hasValue = false;
            while (r.next() && !r.isEnd(QLatin1StringView("c"))) {
                // Refused as soon as the formula element appears, whether or not a computed value
                // is stored beside it.
                if (r.isStart(QLatin1StringView("f")))
                    fail(QStringLiteral("La celda %1 tiene una fórmula; guarde el libro con los "
                                        "valores en lugar de las fórmulas")
                             .arg(ref.isEmpty() ? QStringLiteral("de la fila %1").arg(line) : ref));
                if (r.isStart(QLatin1StringView("v"))) {
                    value.clear();
                    // The reader may deliver one text in several pieces, so they are joined until
                    // the closing tag.
                    while (r.next() && !r.isEnd(QLatin1StringView("v")))
                        if (r.isCharacters())
                            value += r.text();
                    hasValue = true;
                } else if (r.isStart(QLatin1StringView("is"))) {
                    value = stringItem(r, QLatin1StringView("is"));
                    hasValue = true;
                }
            }
            // A cell may carry formatting alone; it adds nothing to the row.
            if (!hasValue)
                continue;
            // Type "s" holds an index into the shared strings, "b" a 0 or 1, and "n" or no type a
            // number. Other types keep their text as it stands. Only numbers go through
            // numberText, so a code stored as the text "007" keeps its zeros.
            if (type == u"s") {
                bool ok = false;
                const int i = value.trimmed().toInt(&ok);
                // The index comes from the file and must be within the list before it is used.
                if (!ok || i < 0 || i >= strings.size())
                    fail(kNotAWorkbook +
                         QStringLiteral(": la celda %1 nombra un texto que no existe").arg(ref));
                value = strings[i];
            } else if (type == u"b") {
                value =
                    value.trimmed() == u"1" ? QStringLiteral("VERDADERO") : QStringLiteral("FALSO");
            } else if (type.isEmpty() || type == u"n") {
                value = numberText(value.trimmed());
            }
            // Blank values are skipped before the column check, so a blank cell far to the right
            // does not make the file fail.
            if (value.trimmed().isEmpty())
                continue;
            // Must come before the padding below, or a far reference would first fill the row with
            // that many empty cells.
            checkColumn(column, limits);
            // The file lists only the cells it has, so gaps are filled to keep columns aligned: a
            // row whose only value is in D becomes three empty texts and that value.
            while (row.cells.size() <= column)
                row.cells.push_back(QString());
            row.cells[column] = value;
        }
        // Rows without values are dropped here and do not count towards the row limit.
        if (!row.cells.isEmpty()) {
            rows.push_back(std::move(row));
            checkRows(int(rows.size()), limits);
        }
    }
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Text files

QString decodeText(const QByteArray& bytes, QString& encoding)
{
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.mid(3);
    // A zero byte marks binary content. UTF-16 text with plain Latin letters holds them as well
    // and is refused here too.
    if (body.contains('\0'))
        fail(QStringLiteral("El archivo no es de texto ni un libro de Excel (.xlsx)"));
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // later call. The error state is known only after the conversion into `text`. A file of plain
    // ASCII passes and is reported as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(body);
    if (!utf8.hasError()) {
        encoding = QStringLiteral("UTF-8");
        return text;
    }
    // Latin-1 as Windows programs write it: the euro sign, quotes and dashes in 0x80..0x9F.
    encoding = QStringLiteral("Latin-1");
    return platform::decodeWindows1252(body);
}

// The separator the header row (the first line that is not empty) uses most, outside quotes:
// tab, semicolon or comma.
QChar separatorOf(const QString& text)
{
    int tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    bool started = false;
    // Line breaks before the first other character are passed over, and one inside quotes does not
    // end the header. A doubled quote flips the state twice and so leaves it as it was.
    for (QChar c : text) {
        const bool newline = c == u'\n' || c == u'\r';
        if (!newline)
            started = true;
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && newline && started)
            break;
        else if (!quoted && c == u'\t')
            ++tabs;
        else if (!quoted && c == u';')
            ++semicolons;
        else if (!quoted && c == u',')
            ++commas;
    }
    // Ties go to the tab, then to the semicolon; with no separator at all the answer is the comma.
    // The header "Código;Nombre, completo;Grado" has two semicolons against one comma, so the
    // semicolon wins.
    if (tabs >= semicolons && tabs >= commas && tabs > 0)
        return u'\t';
    return semicolons >= commas && semicolons > 0 ? QChar(u';') : QChar(u',');
}

QString separatorName(QChar c)
{
    if (c == u'\t')
        return QStringLiteral("tabuladores");
    return QStringLiteral("«%1»").arg(c);
}

} // namespace

TableFile readWorkbook(const QString& path, const TableFileLimits& limits)
{
    Workbook book(path, limits);
    const QString sheet = firstSheet(book);
    // Read ahead of the sheet because sheetRows replaces indexes with these texts as it goes.
    const QStringList strings = sharedStrings(book, limits);
    return tableOf(sheetRows(book, sheet, strings, limits), QStringLiteral("Libro de Excel"));
}

TableFile readDelimitedText(const QByteArray& bytes, const TableFileLimits& limits)
{
    QString encoding;
    const QString text = decodeText(bytes, encoding);
    const QChar separator = separatorOf(text);
    QList<TableRow> rows;
    TableRow row;
    QString cell;
    bool quoted = false;
    // Set once the current cell has had its quotes, so a later quote in that cell is an ordinary
    // character; endCell clears it.
    bool wasQuoted = false;
    // Counts records, not physical lines: a line break inside quotes does not advance it, while a
    // blank line does.
    int line = 1;
    const auto endCell = [&] {
        // The row's size is the index of the cell about to be added, so the check comes before the
        // push.
        checkColumn(int(row.cells.size()), limits);
        row.cells.push_back(cell);
        cell.clear();
        wasQuoted = false;
    };
    const auto endRow = [&] {
        endCell();
        row.line = line++;
        rows.push_back(std::move(row));
        row = TableRow();
        checkRows(int(rows.size()), limits);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                // Two quotes inside a quoted cell stand for one; the second is skipped so that it
                // does not close the cell.
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    cell += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
        } else if (c == u'"' && cell.trimmed().isEmpty() && !wasQuoted) {
            cell.clear();
            quoted = true;
            wasQuoted = true;
        } else if (c == separator) {
            endCell();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF ends one record, not two; a lone CR or LF ends one as well.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            endRow();
        } else {
            cell += c;
        }
    }
    // An unclosed quote swallows the rest of the text. `line` has not moved since it opened, so
    // the message points to the record where it began.
    if (quoted)
        fail(QStringLiteral("El archivo tiene unas comillas sin cerrar (fila %1)").arg(line));
    // Adds a last record that has no line break after it. When the text ends in a break, both are
    // empty and no extra record appears.
    if (!cell.isEmpty() || !row.cells.isEmpty())
        endRow();
    return tableOf(
        std::move(rows),
        QStringLiteral("Texto %1 separado por %2").arg(encoding, separatorName(separator)));
}

TableFile readTableFile(const QString& path, const TableFileLimits& limits)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("No se puede abrir el archivo %1: %2")
                 .arg(QFileInfo(path).fileName(), f.errorString()));
    if (f.size() > limits.fileBytes)
        fail(QStringLiteral("El archivo es demasiado grande (más de %1 MB)")
                 .arg(megabytes(limits.fileBytes)));
    // peek leaves the position at the start, so readDelimitedText still receives these four bytes.
    // A shorter file gives a shorter head and is treated as text.
    const QByteArray head = f.peek(4);
    if (head.startsWith("PK\x03\x04")) {
        f.close();
        return readWorkbook(path, limits);
    }
    if (head.startsWith("\xD0\xCF\x11\xE0"))
        fail(QStringLiteral("El archivo es un libro de Excel antiguo (.xls); guárdelo como .xlsx "
                            "o como texto separado por comas"));
    // The read has its own bound, so a file that grows after the size check is still not loaded
    // whole.
    return readDelimitedText(f.read(limits.fileBytes + 1), limits);
}

} // namespace orv::importing
