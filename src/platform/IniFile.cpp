/*
 * Reads a profile file into a list of text lines, answers queries from that list and writes it
 * back. load and decode turn bytes into a Document, sectionRanges and entryOf interpret its lines
 * on demand, and save joins them again. Because the lines are kept as text and not as a parsed
 * tree, whatever an edit does not touch survives it. The writing methods load, change the list and
 * save within one call, and lookups of a key use the first matching section and the first matching
 * entry in it.
 */
#include "platform/IniFile.h"

#include "platform/Exceptions.h"
#include "platform/Windows1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <optional>

namespace orv::platform {

namespace {

struct Line
{
    QString text;
    // Kept per line so that a file with mixed endings is written back with the same mixture.
    QString eol; // "\r\n", "\n", or empty for a last line without an end
};

struct Document
{
    QList<Line> lines;
    // Given on saving to lines that have no ending of their own, such as newly added ones.
    QString eol = QStringLiteral("\n");
    bool utf8Bom = false;
};

// Tries the byte-order marks, then strict UTF-8, then Windows-1252. The single-byte fallback has
// to come last, since it has no comparable way of telling that the text is not its own.
QString decode(const QByteArray& raw, bool* utf8Bom)
{
    *utf8Bom = false;
    if (raw.startsWith("\xEF\xBB\xBF")) {
        *utf8Bom = true;
        // The mark is cut off so that it does not stick to the first line and hide a '[' there;
        // save puts it back.
        return QString::fromUtf8(raw.mid(3));
    }
    // utf8Bom stays false for UTF-16 input, so such a file is saved as UTF-8 without a mark.
    if (raw.startsWith("\xFF\xFE")) {
        QStringDecoder d(QStringConverter::Utf16LE);
        return d.decode(raw.mid(2));
    }
    if (raw.startsWith("\xFE\xFF")) {
        QStringDecoder d(QStringConverter::Utf16BE);
        return d.decode(raw.mid(2));
    }
    // Stateless makes a sequence cut short at the end of the data count as an error instead of
    // waiting for more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError can be asked only
    // afterwards.
    QString text = utf8.decode(raw);
    if (!utf8.hasError())
        return text;
    return decodeWindows1252(raw);
}

Document load(const QString& fileName)
{
    Document doc;
    QFile file(fileName);
    // A file that cannot be opened gives an empty document, in which no section or key is found.
    if (!file.open(QIODevice::ReadOnly))
        return doc;
    const QString text = decode(file.readAll(), &doc.utf8Bom);
    int crlf = 0, lf = 0;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), start);
        if (nl < 0) {
            doc.lines.append({text.mid(start), QString()});
            break;
        }
        // The test against start keeps an empty first line from reading the character at index -1.
        const bool cr = nl > start && text.at(nl - 1) == QLatin1Char('\r');
        // For "a=1\r\n" start is 0 and nl is 4; taking one more off for the '\r' leaves the three
        // characters "a=1".
        doc.lines.append({text.mid(start, nl - start - (cr ? 1 : 0)),
                          cr ? QStringLiteral("\r\n") : QStringLiteral("\n")});
        (cr ? crlf : lf) += 1;
        start = nl + 1;
    }
    // The more frequent ending wins, and a tie gives LF.
    if (crlf > lf)
        doc.eol = QStringLiteral("\r\n");
    return doc;
}

void save(const QString& fileName, Document& doc)
{
    QString text;
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        Line& line = doc.lines[i];
        text += line.text;
        // A last line that had no ending gets one here, which keeps an entry added after it on a
        // line of its own.
        text += line.eol.isEmpty() ? doc.eol : line.eol;
    }
    QByteArray bytes = text.toUtf8();
    if (doc.utf8Bom)
        bytes.prepend("\xEF\xBB\xBF");

    const QFileInfo info(fileName);
    if (!QDir().mkpath(info.absolutePath()))
        throw EInOutError(
            QStringLiteral("No se pudo crear la carpeta %1").arg(info.absolutePath()));
    QSaveFile file(fileName);
    // The data goes to a temporary file that replaces the old one only in commit, which is reached
    // only after a complete write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("No se pudo escribir el archivo %1: %2")
                              .arg(fileName, file.errorString()));
}

// Returns no value for a line that is not a header, but an empty name for "[]". "[ Colores ] ; x"
// gives "Colores", and so does "[Colores" without its closing bracket.
std::optional<QString> sectionName(const QString& line)
{
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('[')))
        return std::nullopt;
    const qsizetype close = t.indexOf(QLatin1Char(']'));
    return (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
}

// Only the first non-blank character counts: a ';' further along belongs to the value.
bool isComment(const QString& line)
{
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

struct Entry
{
    QString key;
    QString value;
};

std::optional<Entry> entryOf(const QString& line)
{
    if (isComment(line) || sectionName(line))
        return std::nullopt;
    // The first '=' splits the line, so "ruta=a=b" has the key "ruta" and the value "a=b".
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
        return std::nullopt;
    Entry e{line.left(eq).trimmed(), line.mid(eq + 1).trimmed()};
    if (e.key.isEmpty())
        return std::nullopt;
    // One pair of matching quotes around the value is removed, as the profile functions do.
    if (e.value.size() >= 2) {
        // Quotes go after the trimming, so blanks inside them are kept. A lone quote is too short
        // to be a pair and stays.
        const QChar q = e.value.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && e.value.back() == q)
            e.value = e.value.mid(1, e.value.size() - 2);
    }
    return e;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A half-open span of line indexes, valid only until lines are inserted or removed before its end.
struct Range
{
    qsizetype header; // index of the "[...]" line
    qsizetype end;    // one past the section's last line
};

// Finds every occurrence of the section. For the lines "[A]", "x=1", "[B]", "[a]" and the name "A"
// it gives {0, 2} and {3, 4}.
QList<Range> sectionRanges(const Document& doc, const QString& section)
{
    QList<Range> ranges;
    const QString wanted = section.trimmed();
    for (qsizetype i = 0; i < doc.lines.size(); ++i) {
        const auto name = sectionName(doc.lines[i].text);
        if (!name || !same(*name, wanted))
            continue;
        qsizetype end = i + 1;
        while (end < doc.lines.size() && !sectionName(doc.lines[end].text))
            ++end;
        ranges.append({i, end});
        // The loop's increment then lands on the next header, which may be the same section
        // repeated.
        i = end - 1;
    }
    return ranges;
}

// The first entry of the key in the first occurrence of the section.
std::optional<Entry> find(const Document& doc, const QString& section, const QString& key,
                          qsizetype* index = nullptr)
{
    const QList<Range> ranges = sectionRanges(doc, section);
    if (ranges.isEmpty())
        return std::nullopt;
    const QString wanted = key.trimmed();
    // Later occurrences of the section are not searched. index is written only on a match.
    for (qsizetype i = ranges.first().header + 1; i < ranges.first().end; ++i) {
        const auto e = entryOf(doc.lines[i].text);
        if (e && same(e->key, wanted)) {
            if (index)
                *index = i;
            return e;
        }
    }
    return std::nullopt;
}

// Refuses names that would not read back as the same header: a ']' would end the name early and a
// line break would split the line.
void checkSection(const QString& section)
{
    const QString s = section.trimmed();
    if (s.isEmpty() || s.contains(QLatin1Char(']')) || s.contains(QLatin1Char('\n')) ||
        s.contains(QLatin1Char('\r')))
        throw EInvalidOperation(QStringLiteral("Nombre de sección no válido: \"%1\"").arg(section));
}

// An '=' would move the split between key and value, and a leading '[', ';' or '#' would turn the
// entry into a header or a comment.
void checkKey(const QString& key)
{
    const QString k = key.trimmed();
    if (k.isEmpty() || k.contains(QLatin1Char('=')) || k.contains(QLatin1Char('\n')) ||
        k.contains(QLatin1Char('\r')) || k.startsWith(QLatin1Char('[')) ||
        k.startsWith(QLatin1Char(';')) || k.startsWith(QLatin1Char('#')))
        throw EInvalidOperation(QStringLiteral("Nombre de clave no válido: \"%1\"").arg(key));
}

std::optional<qlonglong> parseInteger(const QString& text)
{
    QString t = text.trimmed();
    bool negative = false;
    // The sign is taken off before the prefix is looked for, so "-0x1F" and "-$1F" both give -31.
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t = t.mid(1);
    }
    int base = 10;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t = t.mid(2);
    } else if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t = t.mid(1);
    }
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    // toLongLong accepts a sign itself, so a second one, as in "--5", is refused here. The
    // emptiness test must precede front().
    if (!ok || t.isEmpty() || t.front() == QLatin1Char('+') || t.front() == QLatin1Char('-'))
        return std::nullopt;
    return negative ? -v : v;
}

} // namespace

IniFile::IniFile(QString fileName) : m_fileName(std::move(fileName)) {}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    const auto e = find(load(m_fileName), section, key);
    // The default stands in for a missing key only; "key=" gives an empty string.
    return e ? e->value : defaultValue;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const auto e = find(load(m_fileName), section, key);
    if (!e)
        return defaultValue;
    const auto v = parseInteger(e->value);
    // Checked before narrowing: "3000000000" fits a qlonglong but not an int, and gives the
    // default.
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return defaultValue;
    return int(*v);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    const auto e = find(load(m_fileName), section, key);
    if (!e)
        return defaultValue;
    if (const auto v = parseInteger(e->value))
        return *v != 0;
    const QString v = e->value.toLower();
    for (const char* t : {"true", "yes", "si", "sí", "s", "y", "verdadero"})
        if (v == QString::fromUtf8(t))
            return true;
    for (const char* f : {"false", "no", "n", "falso"})
        if (v == QString::fromUtf8(f))
            return false;
    return defaultValue;
}

double IniFile::readFloat(const QString& section, const QString& key, double defaultValue) const
{
    const auto e = find(load(m_fileName), section, key);
    if (!e)
        return defaultValue;
    QString t = e->value;
    // "1,5" reads as 1.5, while "1.234,5" becomes "1.234.5", fails to parse and gives the default.
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    return ok ? v : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    // The names and the value are checked before the file is touched, so a refused write changes
    // nothing.
    checkSection(section);
    checkKey(key);
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')))
        throw EInvalidOperation(
            QStringLiteral("El valor de \"%1\" no puede tener saltos de línea").arg(key));

    Document doc = load(m_fileName);
    qsizetype index = -1;
    if (const auto e = find(doc, section, key, &index)) {
        const QString& old = doc.lines[index].text;
        // Keeps the key as spelled in the file but drops blanks around it: writing "b" over "
        // Color = a" gives "Color=b".
        const QString newText =
            old.left(old.indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
        // An unchanged line skips the disk write altogether.
        if (newText == old)
            return;
        doc.lines[index].text = newText;
        save(m_fileName, doc);
        return;
    }
    const Line entry{key.trimmed() + QLatin1Char('=') + value, QString()};
    const QList<Range> ranges = sectionRanges(doc, section);
    if (!ranges.isEmpty()) {
        // After the section's last non-blank line, so the blank line before the next section
        // stays where it was.
        qsizetype at = ranges.first().end;
        // With "[A]", "x=1", "", "[B]" the position moves from 3 to 2. The lower bound keeps the
        // entry below the header when the section holds only blank lines.
        while (at > ranges.first().header + 1 && doc.lines[at - 1].text.trimmed().isEmpty())
            --at;
        doc.lines.insert(at, entry);
    } else {
        // Sets the new section off with a blank line, unless the file is empty or already ends in
        // one.
        if (!doc.lines.isEmpty() && !doc.lines.last().text.trimmed().isEmpty())
            doc.lines.append({QString(), QString()});
        doc.lines.append({QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), QString()});
        doc.lines.append(entry);
    }
    save(m_fileName, doc);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeFloat(const QString& section, const QString& key, double value)
{
    // Fifteen significant digits keep 0.1 as "0.1"; the separator is a '.' in any locale.
    writeString(section, key, QString::number(value, 'g', 15));
}

bool IniFile::sectionExists(const QString& section) const
{
    return !sectionRanges(load(m_fileName), section).isEmpty();
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    return find(load(m_fileName), section, key).has_value();
}

QStringList IniFile::readSections() const
{
    const Document doc = load(m_fileName);
    QStringList names;
    for (const Line& line : doc.lines) {
        const auto name = sectionName(line.text);
        if (!name)
            continue;
        // A section that occurs again, in whatever case, is listed once under its first spelling.
        const bool known = std::any_of(names.cbegin(), names.cend(),
                                       [&](const QString& n) { return same(n, *name); });
        if (!known)
            names.append(*name);
    }
    return names;
}

QStringList IniFile::readSection(const QString& section) const
{
    QStringList keys;
    // Cutting at the first '=' is exact because entryOf never leaves one in a key.
    for (const QString& entry : readSectionValues(section))
        keys.append(entry.left(entry.indexOf(QLatin1Char('='))));
    return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const
{
    const Document doc = load(m_fileName);
    const QList<Range> ranges = sectionRanges(doc, section);
    QStringList values;
    QStringList seen;
    if (ranges.isEmpty())
        return values;
    for (qsizetype i = ranges.first().header + 1; i < ranges.first().end; ++i) {
        const auto e = entryOf(doc.lines[i].text);
        // The first of several equal keys wins, so the list agrees with what readString returns.
        if (!e || seen.contains(e->key, Qt::CaseInsensitive))
            continue;
        seen.append(e->key);
        values.append(e->key + QLatin1Char('=') + e->value);
    }
    return values;
}

void IniFile::eraseSection(const QString& section)
{
    Document doc = load(m_fileName);
    const QList<Range> ranges = sectionRanges(doc, section);
    if (ranges.isEmpty())
        return;
    // Works from the last range back, because removing lines shifts the indexes of those after
    // them.
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it)
        doc.lines.remove(it->header, it->end - it->header);
    save(m_fileName, doc);
}

void IniFile::deleteKey(const QString& section, const QString& key)
{
    Document doc = load(m_fileName);
    const QList<Range> ranges = sectionRanges(doc, section);
    const QString wanted = key.trimmed();
    bool changed = false;
    // Goes backwards through ranges and lines so that the remaining indexes stay valid. Duplicates
    // are removed too, as otherwise a later one would become the key's value.
    for (auto it = ranges.crbegin(); it != ranges.crend(); ++it) {
        for (qsizetype i = it->end - 1; i > it->header; --i) {
            const auto e = entryOf(doc.lines[i].text);
            if (e && same(e->key, wanted)) {
                doc.lines.remove(i);
                changed = true;
            }
        }
    }
    // Deleting an absent key writes nothing, so it does not create a missing file.
    if (changed)
        save(m_fileName, doc);
}

} // namespace orv::platform
