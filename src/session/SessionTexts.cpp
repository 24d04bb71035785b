/*
 * Turns the texts a session receives into fields of TParamSesion, and those fields into the login
 * request. storeLoadTexts fills the record, then applyPermissionText takes the company, the user
 * type and the position of the type letter from gStPermisos, and buildLoginRequest uses the
 * result. After login, applyServerPermissions reads the rights from the server's text with the
 * type and position kept from start-up, so the calls must run in that order.
 */
#include "session/SessionTexts.h"

#include "platform/ConversionTexts.h"
#include "platform/Exceptions.h"
#include "platform/HostInfo.h"
#include "platform/UserCode.h"

#include <limits>

namespace orv::session {

namespace {

bool isBlank(QChar c)
{
    // Tabs and line breaks count as blanks, but a non-breaking space (U+00A0) does not.
    return c.unicode() <= 0x20;
}

QString invalidInteger(const QString& text)
{
    return platform::invalidIntegerText(text);
}

} // namespace

QString trimBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && isBlank(text[b]))
        ++b;
    // The bound is b, not 0: in a text of blanks only, b has already reached e and the result is
    // empty.
    while (e > b && isBlank(text[e - 1]))
        --e;
    return text.mid(b, e - b);
}

QStringList tokenizeStartupText(const QString& input)
{
    QStringList tokens;
    QString text = trimBlanks(input);
    // At the top of each pass the text is trimmed and not empty, so a token starts at text[0] and
    // at least one character is consumed; that is what ends the loop.
    while (!text.isEmpty()) {
        qsizetype consumed;
        QString token;
        if (text[0] == QLatin1Char('"')) {
            // For "a b" in quotes followed by c, close is 4: the token is the 3 characters from
            // index 1, and 5 characters are consumed. Without a closing quote the token takes the
            // rest of the text.
            const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
            const qsizetype end = close < 0 ? text.size() : close;
            token = text.mid(1, end - 1);
            consumed = close < 0 ? text.size() : close + 1;
        } else {
            qsizetype end = 0;
            while (end < text.size() && !isBlank(text[end]))
                ++end;
            token = text.left(end);
            consumed = end;
        }
        tokens << trimBlanks(token);
        // The token is removed with its quotes: leaving them behind would make the next token
        // an empty one that can never be removed.
        text = trimBlanks(text.mid(consumed));
    }
    return tokens;
}

QString parseStartupFilter(const QString& text)
{
    if (trimBlanks(text).isEmpty())
        return text;
    QString result;
    for (const QString& token : tokenizeStartupText(text)) {
        // A later match replaces an earlier one. A filter that contains blanks has to be in
        // quotes: unquoted, AND A=1 splits into two tokens and just AND is kept.
        if (token.toUpper().startsWith(QLatin1String("AND")))
            result = token;
    }
    return result;
}

std::pair<QString, QString> splitVersionText(const QString& text)
{
    const qsizetype semi = text.indexOf(QLatin1Char(';'));
    if (semi < 0)
        return {text, QString()};
    // Later semicolons stay in the date part: "1;2;3" gives "1" and "2;3".
    return {text.left(semi), text.mid(semi + 1)};
}

int strToInt(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == QLatin1Char('0') &&
               (text[i + 1] == QLatin1Char('x') || text[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches an empty text as well as a sign or a base prefix with no digits after it, such as
    // "-" or "$".
    if (i >= text.size())
        throw EConvertError(invalidInteger(text));
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        // A blank after the digits also ends here, so "12 " is refused although " 12" is accepted.
        if (digit < 0)
            throw EConvertError(invalidInteger(text));
        value = value * base + digit;
        // The limit is one above the int maximum because the sign is not applied yet: 2147483648
        // must pass for "-2147483648" to be read. Checking at each digit also keeps a long text
        // from overflowing qint64.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            throw EConvertError(invalidInteger(text));
    }
    if (negative)
        value = -value;
    // Refuses 2147483648 without a minus sign, which the check in the loop let through.
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        throw EConvertError(invalidInteger(text));
    return int(value);
}

ConnectionIdentity connectionIdentity()
{
    return {QString::fromLatin1(kServerClassId), QString::fromLatin1(kServerProgId),
            QString::fromLatin1(kBridgeClassId), QString::fromLatin1(kBridgeProgId),
            bridgePublicKeyToken()};
}

void storeLoadTexts(TParamSesion& s, const std::array<QString, 8>& t)
{
    s.gStServidor = t[2];
    s.gStCodUsua = t[3];
    s.gStClave = t[4];
    s.gStPermisos = t[5];
    s.gStFiltroInicial = t[6];
    s.gStDatoSesion = t[1];
    s.gStProtocolo = t[0];
    if (!trimBlanks(t[6]).isEmpty())
        s.gStFiltroInicial = parseStartupFilter(t[6]);
    s.identity = connectionIdentity();
    auto [version, date] = splitVersionText(t[7]);
    s.gStVersionCliente = version;
    s.gStFechaCliente = date;
}

PermissionInfo parsePermissionText(const QString& text)
{
    // The order of the letters decides, not their place in the text: "12A9D" is type D at position
    // 4 with company "12A9". Lower-case letters do not match.
    for (QChar letter : {QLatin1Char('C'), QLatin1Char('D'), QLatin1Char('A')}) {
        const qsizetype pos = text.indexOf(letter);
        if (pos >= 0)
            return {text.left(pos), letter, int(pos)};
    }
    throw Exception(QStringLiteral("Tipo de Usuario Invalido"));
}

RightsFlags rightsFromPermissionText(const QString& text, int position, QChar userType)
{
    RightsFlags r;
    // For "12CSSNSSSSSS" and position 2 the flags are "SSNSSSSSS", where index 2, Right::Delete,
    // is refused. A negative position gives no flags.
    const QString flags = position >= 0 ? text.mid(position + 1) : QString();
    auto written = [&](int i) { return i < flags.size() ? flags[i] : QLatin1Char('N'); };
    switch (userType.unicode()) {
    case 'C':
        // With fewer than nine flags r keeps its defaults: applied false and each flag "S".
        if (flags.size() >= kRightCount) {
            r.applied = true;
            for (int i = 0; i < kRightCount; ++i)
                r.flags[size_t(i)] = flags[i];
        }
        break;
    case 'D':
        r.applied = true;
        // "12DNNNNNS" gives "S" for the first five whatever is written, "S" at index 5 from the
        // text, and "N" for the three that are missing.
        for (int i = 0; i < kRightCount; ++i)
            r.flags[size_t(i)] = i < 5 ? QLatin1Char('S') : written(i);
        break;
    case 'A':
        r.applied = true;
        // In the order of Right, this grants just Query and Print.
        r.flags = {'N', 'N', 'N', 'S', 'S', 'N', 'N', 'N', 'N'};
        break;
    default:
        break;
    }
    return r;
}

void applyPermissionText(TParamSesion& s)
{
    if (s.gStPermisos.isEmpty())
        return;
    const PermissionInfo info = parsePermissionText(s.gStPermisos);
    s.gStEmprUsuario = info.company;
    // The session starts on the user's own company.
    s.gStEmprActual = info.company;
    s.gStTipoUsua = QString(info.userType);
    s.gBoAuditor = info.userType == QLatin1Char('A');
    s.userTypePosition = info.position;
}

void applyServerPermissions(TParamSesion& s, const QString& serverText)
{
    s.gStPermisos = serverText;
    // Type and position come from the start-up text, not from serverText, so the server's text
    // must carry its type letter at the same index for the flags to line up.
    const QChar type = s.gStTipoUsua.isEmpty() ? QChar() : s.gStTipoUsua[0];
    s.rights = rightsFromPermissionText(serverText, s.userTypePosition, type);
}

QVariantList buildLoginRequest(const TParamSesion& s)
{
    if (platform::hasControlCharacter(s.gStCodUsua))
        throw Exception(platform::kUserCodeControlText);
    // The workstation's name goes last, after the eight elements every server reads: the
    // server names it in the audit entries of the session's changes.
    const QString equipo = qEnvironmentVariable("COMPUTERNAME");
    // gStEmprUsuario is the text before the type letter, so "12C..." sends 12 as the company;
    // applyPermissionText has to run before this for it to be filled from the permissions.
    return {s.gStDatoSesion,
            s.gStCodUsua,
            s.gStClave,
            s.gStTipoUsua,
            strToInt(s.gStEmprUsuario),
            s.gStNomProg,
            s.gStIPLocal,
            s.gStProtocolo,
            equipo.isEmpty() ? platform::HostInfo::computerName() : equipo};
}

} // namespace orv::session
