#pragma once

#include "appserver/Server.h"

#include <QString>

namespace orv::appserver {

/// The daemon's settings, read from an INI file:
///
///     [server]
///     listen = 127.0.0.1:7201
///     database = /var/lib/orvane/orvane.sqlite   ; or postgresql://user@host/db
///     threads = 8
///     trace = false
///     date_format = dd/mm/yyyy
///     statement_timeout_ms = 30000
///     session_idle_minutes = 480                   ; a session unused this long is forgotten
///     session_cache_ms = 2000                      ; PostgreSQL: how long a daemon trusts its copy
///                                                  ; of a shared session
///     max_message_mb = 64                          ; the largest message a client may send
///     max_design_kb = 4096                         ; largest saved design an apply may store
///     standby_database = postgresql://pg2/orvane   ; reads of tables no session writes
///     tls_cert = /etc/orvane/server.crt            ; TLS when both are set
///     tls_key = /etc/orvane/server.key
///     studies_table = BI_ESTUD                     ; the employees' studies: table and columns
///     studies_company = COD_EMPR                   ; (plain SQL names; the table and columns
///     studies_employee = COD_EMPL                  ; must exist when the daemon starts)
///     studies_level = COD_NIVE
///     studies_grade = COD_GRAE
///
/// A relative database path is taken from the folder of the file. Port 0 listens on a free
/// port (the daemon logs the one it got).
struct DaemonConfig
{
    QString listen = QStringLiteral("127.0.0.1:7201");
    QString tlsCert;
    QString tlsKey;
    // The largest request a client may send: bigger ones are refused before they are read
    // whole. Sized to hold the largest change log a screen sends, with room to spare.
    int maxMessageMb = 64;
    ServerConfig server;
};

/// Reads the configuration; throws EInOutError (file missing or unreadable) or EConvertError (a
/// value out of range) with a Spanish message.
DaemonConfig loadDaemonConfig(const QString& configFile);

/// Serves the application server over gRPC until SIGTERM or SIGINT, then stops taking calls,
/// lets the running ones finish (at most 30 seconds) and answers the exit code: 0 after a clean
/// stop, 1 when the configuration, the database or the listening address fails. Log lines go to
/// standard error, never with a password.
int runDaemon(const QString& configFile);

} // namespace orv::appserver
