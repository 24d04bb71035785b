/*
 * Extends a PDF's information dictionary by searching its bytes, without parsing the whole file.
 * The search works backwards from the end: the last startxref gives the previous cross-reference
 * offset, the trailer before it gives the object numbers, and the latest copy of that object gives
 * the existing entries. The addition grows in a separate buffer, with offsets counted from the
 * size of the still unchanged file.
 */
#include "reports/engine/PdfInfo.h"

#include <QRegularExpression>

namespace orv::reports::engine {

namespace {

// A text string of the file format: UTF-16BE with its byte-order mark, written in hexadecimal
// so that no character needs an escape.
QByteArray textString(const QString& text)
{
    // Adding 0x10000 forces five hex digits and mid(1) drops the first, which keeps leading zeros:
    // "A" is 0x41, then "10041", then "0041". Surrogate pairs come out as two such groups.
    QByteArray out = "<FEFF";
    for (QChar c : text)
        out += QByteArray::number(c.unicode() + 0x10000, 16).mid(1).toUpper();
    return out + '>';
}

QByteArray padded(qint64 value, int width)
{
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

bool addDocumentInfo(QByteArray& pdf, const QList<std::pair<QByteArray, QString>>& entries)
{
    // The last trailer: "trailer << ... >> startxref N %%EOF".
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0)
        return false;
    static const QRegularExpression number(QStringLiteral("^startxref\\s+(\\d+)"));
    const auto xrefMatch = number.match(QString::fromLatin1(pdf.mid(startxref, 40)), 0,
                                        QRegularExpression::NormalMatch,
                                        QRegularExpression::AnchorAtOffsetMatchOption);
    const qsizetype trailer = pdf.lastIndexOf("trailer", startxref);
    if (!xrefMatch.hasMatch() || trailer < 0)
        return false;
    // Latin-1 maps each byte to one character and back, so raw bytes in the /ID strings survive
    // the round trip.
    const QString dict = QString::fromLatin1(pdf.mid(trailer, startxref - trailer));
    static const QRegularExpression size(QStringLiteral("/Size\\s+(\\d+)"));
    static const QRegularExpression root(QStringLiteral("/Root\\s+(\\d+\\s+\\d+)\\s+R"));
    static const QRegularExpression info(QStringLiteral("/Info\\s+(\\d+)\\s+(\\d+)\\s+R"));
    static const QRegularExpression id(QStringLiteral("/ID\\s*\\[[^\\]]*\\]"));
    const auto sizeMatch = size.match(dict);
    const auto rootMatch = root.match(dict);
    const auto infoMatch = info.match(dict);
    if (!sizeMatch.hasMatch() || !rootMatch.hasMatch() || !infoMatch.hasMatch() ||
        dict.contains(QLatin1String("/Encrypt")))
        return false;

    // The dictionary's object as last written: "\nN G obj << ... >> endobj".
    const QByteArray object =
        '\n' + infoMatch.captured(1).toLatin1() + ' ' + infoMatch.captured(2).toLatin1() + " obj";
    // The leading newline keeps object 2 from matching inside "12 0 obj"; searching backwards
    // finds the newest version.
    const qsizetype begin = pdf.lastIndexOf(object, trailer);
    if (begin < 0)
        return false;
    const qsizetype end = pdf.indexOf("endobj", begin);
    const qsizetype open = pdf.indexOf("<<", begin);
    const qsizetype close = end < 0 ? -1 : pdf.lastIndexOf(">>", end);
    if (end < 0 || open < 0 || close < open || close > end)
        return false;
    QByteArray body = pdf.mid(open + 2, close - open - 2);

    bool added = false;
    for (const auto& [name, text] : entries) {
        // The body includes what earlier turns added, so the first non-empty text wins when a name
        // is repeated.
        if (text.isEmpty() || body.contains('/' + name))
            continue;
        if (!body.endsWith('\n'))
            body += '\n';
        body += '/' + name + ' ' + textString(text) + '\n';
        added = true;
    }
    if (!added)
        return true;

    QByteArray update;
    if (!pdf.endsWith('\n'))
        update += '\n';
    // Counts the separating newline too: a 1000-byte file without a final newline puts the object
    // at 1001.
    const qint64 objectAt = pdf.size() + update.size();
    // mid(1) drops the search newline, so the offset lands on the object number itself.
    update += object.mid(1) + "\n<<" + body + ">>\nendobj\n";
    const qint64 xrefAt = pdf.size() + update.size();
    // Each entry of a cross-reference section is 20 bytes: offset, generation, "n", blank, LF.
    update += "xref\n" + infoMatch.captured(1).toLatin1() + " 1\n" + padded(objectAt, 10) + ' ' +
              padded(infoMatch.captured(2).toLongLong(), 5) + " n \n";
    // The object number is reused, so /Size stays as it was.
    update += "trailer\n<<\n/Size " + sizeMatch.captured(1).toLatin1() + "\n/Info " +
              infoMatch.captured(1).toLatin1() + ' ' + infoMatch.captured(2).toLatin1() +
              " R\n/Root " + rootMatch.captured(1).toLatin1() + " R\n/Prev " +
              xrefMatch.captured(1).toLatin1() + '\n';
    if (const auto idMatch = id.match(dict); idMatch.hasMatch())
        update += idMatch.captured(0).toLatin1() + '\n';
    update += ">>\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    // The only change to `pdf`; every earlier return leaves it as it was.
    pdf += update;
    return true;
}

} // namespace orv::reports::engine
