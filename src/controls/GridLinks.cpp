/*
 * Builds the targets that grid links open: a condition on a field, a command line carrying it, or
 * a web address whose parameter block carries it. For the web, webLink decodes the digits after
 * "K=", edits the parameters and encodes them again with the same LinkScrambler, so both
 * directions must use equal offset and interleave. Malformed blocks and characters that do not fit
 * raise EConvertError, which passes to the caller.
 */
#include "controls/GridLinks.h"

#include "platform/Exceptions.h"
#include "platform/IniFile.h"
#include "platform/OrvanePath.h"

#include <QRegularExpression>
#include <QVector>

namespace orv::controls {

namespace {

QString badBlock()
{
    return QStringLiteral("Bloque de parámetros inválido");
}

int step(int interleave)
{
    // An interleave of 0 would keep the loops over i from advancing, so anything below 1 means
    // plain order.
    return interleave < 1 ? 1 : interleave;
}

} // namespace

// With offset 13 and interleave 2, "ABC" is taken in the order A, C, B: 65, 67 and 66 become 78,
// 80 and 79, giving "078080079".
QString LinkScrambler::scramble(const QString& text) const
{
    const int n = int(text.size());
    const int k = step(interleave);
    QString out;
    out.reserve(n * 3);
    for (int r = 0; r < k; ++r) {
        for (int i = r; i < n; i += k) {
            const int code = int(text.at(i).unicode()) + offset;
            if (code < 0 || code > 999)
                throw EConvertError(
                    QStringLiteral("El carácter '%1' no se puede escribir en el vínculo")
                        .arg(text.at(i)));
            out += QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0'));
        }
    }
    return out;
}

QString LinkScrambler::unscramble(const QString& block) const
{
    if (block.size() % 3 != 0)
        throw EConvertError(badBlock());
    const int n = int(block.size() / 3);
    QVector<int> codes(n);
    for (int i = 0; i < n; ++i) {
        bool ok = false;
        const int v = block.mid(i * 3, 3).toInt(&ok);
        if (!ok)
            throw EConvertError(badBlock());
        codes[i] = v - offset;
        // Checked before the narrowing to char16_t. With offset 13, the group "005" would give -8
        // and is rejected.
        if (codes[i] < 0 || codes[i] > 0xFFFF)
            throw EConvertError(badBlock());
    }
    const int k = step(interleave);
    QString out(n, QChar());
    int next = 0;
    for (int r = 0; r < k; ++r)
        for (int i = r; i < n; i += k)
            out[i] = QChar(char16_t(codes[next++]));
    return out;
}

LinkScrambler LinkScrambler::fromSettings()
{
    // The struct's defaults serve as fallback for each key separately.
    LinkScrambler s;
    const platform::IniFile ini(platform::mapOrvanePath(QString::fromLatin1(LinkSettingsFile)));
    s.offset =
        ini.readInteger(QStringLiteral("Vinculos"), QStringLiteral("Desplazamiento"), s.offset);
    s.interleave =
        ini.readInteger(QStringLiteral("Vinculos"), QStringLiteral("Intercalado"), s.interleave);
    return s;
}

QString linkCondition(const QString& fieldName, transport::FieldType type,
                      const QString& displayText)
{
    if (displayText.isEmpty())
        return {};
    if (type == transport::FieldType::String)
        return QStringLiteral("AND UPPER(") + fieldName + QStringLiteral(") = UPPER (") +
               displayText + QStringLiteral(")");
    return QStringLiteral("AND ") + fieldName + QStringLiteral("=") + displayText;
}

platform::CommandLine commandLink(const QString& target, const QString& condition)
{
    platform::CommandLine cl = platform::Process::splitCommandLine(target);
    if (platform::isOrvanePath(cl.program))
        cl.program = platform::mapOrvanePath(cl.program);
    // Added after the split, so blanks inside the condition do not divide it.
    cl.arguments.append(condition);
    return cl;
}

QString webLink(const QString& target, const QString& condition, int company,
                const LinkScrambler& scrambler)
{
    const int key = int(target.indexOf(QLatin1String("K="), 0, Qt::CaseInsensitive));
    if (key < 0)
        return target;
    const int start = key + 2;
    // The block is the run of digits after "K="; whatever follows is kept as it is.
    int end = start;
    while (end < target.size() && target.at(end).isDigit())
        ++end;
    QString block = scrambler.unscramble(target.mid(start, end - start));

    QStringList params = block.split(QLatin1Char('&'));
    // With company 7, a third parameter "12x12" becomes "7x7". Blocks with fewer than three
    // parameters keep theirs.
    if (params.size() >= 3) {
        static const QRegularExpression leadingDigits(QStringLiteral("^\\d+"));
        const QString digits = leadingDigits.match(params[2]).captured();
        if (!digits.isEmpty())
            params[2].replace(digits, QString::number(company));
    }
    block = params.join(QLatin1Char('&'));
    // Six separators mean seven parameters are already present, so the condition then joins the
    // last one instead of opening an eighth.
    block += block.count(QLatin1Char('&')) < 6 ? QStringLiteral("&") : QStringLiteral(" ");
    block += QLatin1Char('"') + condition + QLatin1Char('"');
    return target.left(start) + scrambler.scramble(block) + target.mid(end);
}

} // namespace orv::controls
