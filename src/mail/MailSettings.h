#pragma once

#include <QString>

namespace orv::mail {

/// Where and how mail is sent: the SMTP server and its transport security.
///  - implicitTls: TLS from the first byte (the "smtps" port, usually 465);
///  - startTls: plain connection upgraded with STARTTLS, refused when the server does not
///    offer it;
///  - authenticate: log in with the sender's account (off for servers that trust the network).
/// The server's certificate is always verified, against the system's trusted roots or, when
/// `caFile` names one, against the certificates of that file.
struct MailSettings
{
    QString host;
    int port = 0; // 0: the protocol's default (25, or 465 with implicit TLS)
    bool implicitTls = false;
    bool startTls = false;
    bool authenticate = true;
    QString caFile;
    int timeoutSeconds = 60;
};

/// The settings of the "CORREO" section of a settings file: "SERVIDOR", "PORT", "USEASSL",
/// "USETLS", "USEAEXCHANGE" ("S"/"N", "N" when absent; "S" for "USEAEXCHANGE" means no login)
/// and "CAFILE" (a file of trusted certificates; c:\Orvane\ paths are mapped).
MailSettings readMailSettings(const QString& iniFile);

} // namespace orv::mail
