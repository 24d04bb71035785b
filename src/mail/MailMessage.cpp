/*
 * Checks a mail message and writes it as one MIME text, ready to be sent. buildMime runs
 * validateHeaders, loads the attachments, and only then writes the headers, the text part and one
 * part per attachment. The body and the files travel as base64, while names and the subject go
 * through encoders that keep header lines in ASCII. The functions share no state; the header
 * encoders count on validateHeaders having refused line breaks, so it must run first.
 */
#include "mail/MailMessage.h"

#include "platform/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>
#include <QUuid>

namespace orv::mail {

namespace {

// A line break inside a header value would end that header and turn the rest into a new line of
// the message.
bool hasLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n'));
}

bool isAscii(const QString& s)
{
    // Accepts printable ASCII and the tab. DEL and the other control characters count as not
    // ASCII, so text holding them gets encoded; an empty text passes.
    for (QChar c : s)
        if (c.unicode() > 0x7e || (c.unicode() < 0x20 && c != QLatin1Char('\t')))
            return false;
    return true;
}

void checkAddress(const MailAddress& a, const QString& role)
{
    // Tested on the raw values, before trimming, because trimming would hide a break at either
    // end.
    if (hasLineBreak(a.name) || hasLineBreak(a.address))
        throw Exception(QStringLiteral("El %1 del correo contiene saltos de línea.").arg(role));
    const QString addr = a.address.trimmed();
    // An address travels in the SMTP envelope as well: no blanks, brackets or commas, one "@".
    static const QString prohibidos = QStringLiteral(" \t<>,;\"()[]\\");
    // The "@" must be single and have something on both sides. Addresses with letters outside
    // ASCII are refused, which lets mailbox convert them to Latin-1 without loss.
    bool valido = !addr.isEmpty() && addr.count(QLatin1Char('@')) == 1 && isAscii(addr) &&
                  !addr.startsWith(QLatin1Char('@')) && !addr.endsWith(QLatin1Char('@'));
    for (QChar c : addr)
        if (prohibidos.contains(c))
            valido = false;
    if (!valido)
        throw Exception(
            QStringLiteral("La dirección de correo \"%1\" del %2 no es válida.").arg(addr, role));
}

// A display name as a phrase: encoded when not ASCII, quoted otherwise.
QByteArray phrase(const QString& name)
{
    if (!isAscii(name))
        return encodeHeaderText(name);
    QString q = name;
    // Backslashes are doubled first; the other way round, those added before the quotes would be
    // doubled too. The name a"b becomes "a\"b".
    q.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    q.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return '"' + q.toLatin1() + '"';
}

QByteArray mailbox(const MailAddress& a)
{
    const QByteArray addr = a.address.trimmed().toLatin1();
    // A name of only blanks counts as none, and the address then stands alone in its brackets.
    if (a.name.trimmed().isEmpty())
        return '<' + addr + '>';
    return phrase(a.name.trimmed()) + " <" + addr + '>';
}

// Base64 in lines of 76 characters, each ended by CRLF.
QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QByteArray out;
    // Room for the text, two bytes per full line and two for a shorter last one. 100 bytes give
    // 136 characters in lines of 76 and 60, so 136 + 2 + 2 = 140, the exact size.
    out.reserve(b64.size() + b64.size() / 76 * 2 + 2);
    for (qsizetype i = 0; i < b64.size(); i += 76) {
        out += b64.mid(i, 76);
        out += "\r\n";
    }
    return out;
}

// A text body in the canonical form of text/plain: every line break, whether CR LF, a bare CR
// or a bare LF, becomes CR LF. A reader takes a bare CR or LF in a text part for no break at
// all, or for a broken message.
QByteArray canonicalText(const QString& body)
{
    QByteArray out;
    const QByteArray utf8 = body.toUtf8();
    out.reserve(utf8.size() + utf8.size() / 16);
    // Going byte by byte is sound in UTF-8, where the bytes of CR and LF never occur inside a
    // longer character.
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        if (c == '\r') {
            out += "\r\n";
            // The LF of a CR LF pair is skipped, or the pair would become two breaks.
            if (i + 1 < utf8.size() && utf8.at(i + 1) == '\n')
                ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

// RFC 2231 extended value: UTF-8''percent-encoded.
QByteArray extendedValue(const QString& s)
{
    // Bytes outside letters, digits and a few marks are escaped: "año.pdf" gives
    // UTF-8''a%C3%B1o.pdf.
    return "UTF-8''" + s.toUtf8().toPercentEncoding();
}

// The name parameter of the content type, for readers that ignore RFC 2231: quoted ASCII, or
// one encoded word.
QByteArray nameParameter(const QString& name)
{
    // Base64 uses neither quotes nor backslashes, so the encoded word needs no escaping inside the
    // quotes.
    if (!isAscii(name))
        return "\"=?UTF-8?B?" + name.toUtf8().toBase64() + "?=\"";
    return phrase(name);
}

QByteArray rfc2822Date(const QDateTime& when)
{
    // A message without a valid date gets the current time.
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    // The C locale keeps day and month names in English, as the header requires, whatever the
    // system's language.
    const QLocale c = QLocale::c();
    // The sign is taken apart from the digits, which use the absolute value. An offset of -16200
    // seconds is -270 minutes: 4 hours and 30 minutes, written "-0430".
    const int offset = t.offsetFromUtc() / 60;
    const QString zone = QStringLiteral("%1%2%3")
                             .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                             .arg(qAbs(offset) / 60, 2, 10, QLatin1Char('0'))
                             .arg(qAbs(offset) % 60, 2, 10, QLatin1Char('0'));
    return (c.toString(t, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) + zone).toLatin1();
}

} // namespace

QByteArray encodeHeaderText(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();
    // Encoded words of at most 75 characters: split the UTF-8 text on character boundaries.
    QByteArray out;
    QByteArray chunk;
    // Ends the current encoded word. Words are separated by a folded line, whose blank a reader
    // drops between neighbouring encoded words, so the text joins up again.
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        // Both halves of a surrogate pair are converted together; alone, neither is a valid
        // character.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size())
            unit += text.at(++i);
        const QByteArray bytes = unit.toUtf8();
        // The left side is the base64 length the chunk would have with this character. 33 bytes
        // give 35 / 3 * 4 = 44 and fit; 34 give 48 and start a new word. With its 12 marker
        // characters a word reaches at most 56.
        if ((chunk.size() + bytes.size() + 2) / 3 * 4 > 45)
            flush();
        chunk += bytes;
    }
    flush();
    return out;
}

// Throws at the first problem found and reads no files. At least one "to" recipient is required,
// while "cc" may be empty. The body is not checked, since base64 keeps its line breaks out of the
// message's structure.
void validateHeaders(const MailMessage& message)
{
    if (hasLineBreak(message.subject))
        throw Exception(QStringLiteral("El asunto del correo contiene saltos de línea."));
    checkAddress(message.from, QStringLiteral("remitente"));
    if (message.to.isEmpty())
        throw Exception(QStringLiteral("El correo no tiene destinatario."));
    for (const MailAddress& a : message.to)
        checkAddress(a, QStringLiteral("destinatario"));
    for (const MailAddress& a : message.cc)
        checkAddress(a, QStringLiteral("destinatario"));
    for (const MailAttachment& f : message.attachments)
        if (hasLineBreak(f.fileName) || hasLineBreak(f.path))
            throw Exception(
                QStringLiteral("El nombre de un archivo adjunto contiene saltos de línea."));
}

QByteArray buildMime(const MailMessage& message, const QByteArray& boundary)
{
    validateHeaders(message);

    // Read every attachment first: a file that cannot be read stops the message before
    // anything is sent.
    struct Parte
    {
        QString name;
        QByteArray data;
    };
    QList<Parte> partes;
    for (const MailAttachment& f : message.attachments) {
        QFile file(f.path);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("No se pudo leer el archivo adjunto \"%1\": %2")
                                  .arg(f.path, file.errorString()));
        // Without a given name, the attachment takes the file's own, stripped of its folders.
        const QString name = f.fileName.isEmpty() ? QFileInfo(f.path).fileName() : f.fileName;
        // All attachments are held in memory at once, and then again in encoded form in the
        // result.
        partes.push_back({name, file.readAll()});
    }

    // A boundary passed in is used as it stands; otherwise two random numbers make one. Its
    // delimiter lines begin with "--", and base64 has no hyphen, so no encoded line can be taken
    // for one.
    const QByteArray limite =
        boundary.isEmpty()
            ? "=_orv_" + QByteArray::number(QRandomGenerator::global()->generate64(), 36) +
                  QByteArray::number(QRandomGenerator::global()->generate64(), 36)
            : boundary;
    QByteArray m;
    m += "Date: " + rfc2822Date(message.date) + "\r\n";
    m += "From: " + mailbox(message.from) + "\r\n";
    QByteArray to;
    for (const MailAddress& a : message.to)
        to += (to.isEmpty() ? "" : ",\r\n ") + mailbox(a);
    m += "To: " + to + "\r\n";
    if (!message.cc.isEmpty()) {
        QByteArray cc;
        for (const MailAddress& a : message.cc)
            cc += (cc.isEmpty() ? "" : ",\r\n ") + mailbox(a);
        m += "Cc: " + cc + "\r\n";
    }
    m += "Subject: " + encodeHeaderText(message.subject) + "\r\n";
    const QString dominio = message.from.address.section(QLatin1Char('@'), 1);
    m += "Message-ID: <" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + '@' +
         dominio.toLatin1() + ">\r\n";
    m += "MIME-Version: 1.0\r\n";
    // The empty line ends the message's headers; each part below separates its own headers from
    // its content in the same way.
    m += "Content-Type: multipart/mixed; boundary=\"" + limite + "\"\r\n\r\n";
    m += "--" + limite + "\r\n";
    m += "Content-Type: text/plain; charset=UTF-8\r\n";
    m += "Content-Transfer-Encoding: base64\r\n\r\n";
    m += base64Lines(canonicalText(message.body));
    for (const Parte& p : partes) {
        m += "--" + limite + "\r\n";
        m += "Content-Type: application/octet-stream; name=" + nameParameter(p.name) + "\r\n";
        m += "Content-Transfer-Encoding: base64\r\n";
        m += "Content-Disposition: attachment; filename*=" + extendedValue(p.name) + "\r\n\r\n";
        m += base64Lines(p.data);
    }
    // The extra "--" after the boundary marks the end of the last part.
    m += "--" + limite + "--\r\n";
    return m;
}

} // namespace orv::mail
