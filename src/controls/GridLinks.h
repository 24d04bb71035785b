#pragma once

#include "platform/Process.h"
#include "transport/DataPacket.h"

#include <QString>

namespace orv::controls {

/// The text scrambler of the parameter block of web links: every character's code is shifted by
/// `offset` and written as three decimal digits, and the characters are written in interleaved
/// order (those at positions 0, k, 2k, ..., then 1, k+1, ..., for k = `interleave`). Both come
/// from the settings file, section [Vinculos], keys Desplazamiento and Intercalado, so that they
/// match the web application that reads the block.
struct LinkScrambler
{
    int offset = 13;
    int interleave = 2;

    /// EConvertError when a character cannot be written in three digits.
    QString scramble(const QString& text) const;
    /// EConvertError "Bloque de parámetros inválido" when the text is not a scrambled block.
    QString unscramble(const QString& block) const;

    /// The settings of "c:\Orvane\Version\textos.ini", or the defaults above.
    static LinkScrambler fromSettings();
};

/// The condition a link passes to its target for a field showing `displayText`: empty when the
/// text is empty; "AND UPPER(F) = UPPER (V)" for a text field; "AND F=V" for any other.
QString linkCondition(const QString& fieldName, transport::FieldType type,
                      const QString& displayText);

/// The program and arguments a command-line link starts: the target split into program and
/// arguments (a "c:\Orvane\..." program is mapped to this machine), then the condition as one
/// more argument.
platform::CommandLine commandLink(const QString& target, const QString& condition);

/// The address a web link opens: the block after "K=" unscrambled, the leading number of its
/// third parameter replaced by the company everywhere in that parameter, the condition appended
/// in quotation marks (after "&" when the block has fewer than 6 of them, else after a blank),
/// and the block scrambled again. A target without "K=" is returned unchanged.
QString webLink(const QString& target, const QString& condition, int company,
                const LinkScrambler& scrambler);

/// The procedure a web link calls in the parameter library "QOpParams.dll" before opening the
/// address: `extern "C" void SetParams(const QString& text)`, given "Orvane by Mirabel V14.0".
using SetParamsProc = void (*)(const QString& text);

/// The settings file of the links.
inline constexpr const char* LinkSettingsFile = "c:\\Orvane\\Version\\textos.ini";

} // namespace orv::controls
