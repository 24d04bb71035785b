#pragma once

#include "session/TParamSesion.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <utility>

namespace orv::session {

/// The program code of this module.
inline constexpr const char* kProgramCode = "QBeNives";

/// Connection identity constants.
inline constexpr const char* kServerClassId = "{EA049BEA-E7C7-4D77-BE10-0CF0B04C030B}";
inline constexpr const char* kServerProgId = "QBeNives.QBeNivesDmr";
inline constexpr const char* kBridgeClassId = "{608D8653-DA61-43FE-98A4-C28273CA04FC}";
inline constexpr const char* kBridgeProgId = "QBeNivesBD.QBeNives";
/// The bridge public key token is an installation setting: [Servidor] PublicKeyToken of
/// "c:\Orvane\Version\textos.ini"; this is the value when the setting is absent or blank.
inline constexpr const char* kDefaultPublicKeyToken = "B77A5C561934E089";

/// Reads the bridge public key token from the settings file (see kDefaultPublicKeyToken).
QString bridgePublicKeyToken();
/// The identity constants with the token from the settings file.
ConnectionIdentity connectionIdentity();

/// Text with the blanks and control characters at both ends removed (the toolkit's Trim:
/// every character up to U+0020).
QString trimBlanks(const QString& text);

/// Splits load text 7 like a command line: a token ends at the first blank; a token that
/// starts with a double quote runs to the next double quote (or the end), quotes excluded.
QStringList tokenizeStartupText(const QString& text);
/// The start-up filter kept from load text 7: the last token whose upper-case form begins
/// with "AND", or empty when none does. A text of blanks only is returned as it is (not
/// parsed; the screen treats a blank filter as none).
QString parseStartupFilter(const QString& text);

/// Splits load text 8 at its first ";" into the client version and date (date empty when
/// there is no ";").
std::pair<QString, QString> splitVersionText(const QString& text);

/// The toolkit's StrToInt: optional blanks before, an optional sign, decimal digits (or "$"
/// / "0x" hexadecimal). Anything else raises EConvertError "'<text>' no es un número entero
/// válido".
int strToInt(const QString& text);

/// Load steps 2 to 5: texts 1..8 (index 0 = text 1) into the record, text 7 parsed when not
/// blank, the connection identity fixed, text 8 split.
void storeLoadTexts(TParamSesion& s, const std::array<QString, 8>& texts);

/// Result of reading a permission text.
struct PermissionInfo
{
    QString company;   // text before the type letter
    QChar userType;    // 'C', 'D' or 'A'
    int position = -1; // 0-based index of the letter
};

/// Finds the type letter: the first "C", else the first "D", else the first "A". Raises
/// Exception "Tipo de Usuario Invalido" when the text has none.
PermissionInfo parsePermissionText(const QString& text);

/// The effective rights read from `text` after the type letter at `position`:
/// "C": the nine flags as written, applied only when all nine exist;
/// "D": flags 1 to 5 "S", 6 to 9 as written (a missing one counts as "N");
/// "A": 1 to 3 "N", 4 and 5 "S", 6 to 9 "N".
RightsFlags rightsFromPermissionText(const QString& text, int position, QChar userType);

/// Start-up: parses gStPermisos (as received at load) into gStEmprUsuario, gStEmprActual,
/// gStTipoUsua, gBoAuditor and the letter position. An empty text is left unparsed.
void applyPermissionText(TParamSesion& s);

/// After login: gStPermisos := the server's permission text (response element 11) and the
/// rights read from it at the kept letter position.
void applyServerPermissions(TParamSesion& s, const QString& serverText);

/// The ProgramLogin request: elements 0..7 (session value, user, password, user type, company
/// as an integer, program code, local IPv4, protocol), then the workstation's computer name
/// (the variable COMPUTERNAME, else the host name). An empty or non-numeric company raises
/// EConvertError; a user code with a control character is refused before anything is sent
/// (platform::kUserCodeControlText).
QVariantList buildLoginRequest(const TParamSesion& s);

} // namespace orv::session
