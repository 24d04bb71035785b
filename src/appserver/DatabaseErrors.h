#pragma once

#include "platform/Exceptions.h"
#include "transport/AppServerApi.h"

#include <QByteArray>
#include <QString>

namespace orv::appserver {

/// What went wrong with a statement, as a clerk can meet it, the same on both engines.
enum class DatabaseFault
{
    Other, // the engine's words are the message
    Unique,
    ForeignKey,
    NotNull,
    Check,
    TooLong,
    InvalidInput,
    InvalidStatement,
    Timeout,
    ConnectionLost,
    ReadOnly,
};

/// The Spanish text of a fault; empty for Other.
inline QString databaseFaultText(DatabaseFault fault)
{
    switch (fault) {
    case DatabaseFault::Other:
        break;
    case DatabaseFault::Unique:
        return transport::kDuplicateKeyText;
    case DatabaseFault::ForeignKey:
        return QStringLiteral("El registro está relacionado con otros datos: no puede borrarse, "
                              "o hace referencia a un dato que no existe.");
    case DatabaseFault::NotNull:
        return QStringLiteral("Falta un dato obligatorio.");
    case DatabaseFault::Check:
        return QStringLiteral("Un dato no cumple las reglas de la base de datos.");
    case DatabaseFault::TooLong:
        return QStringLiteral("Un texto es más largo de lo que admite su campo.");
    case DatabaseFault::InvalidInput:
        return QStringLiteral("Un dato no tiene la forma esperada (un número, una fecha).");
    case DatabaseFault::InvalidStatement:
        return QStringLiteral("La consulta no es válida; revise los criterios.");
    case DatabaseFault::Timeout:
        return QStringLiteral("La consulta tardó demasiado y se canceló; precise más los "
                              "criterios.");
    case DatabaseFault::ConnectionLost:
        return QStringLiteral("Se perdió la conexión con la base de datos; vuelva a intentarlo.");
    case DatabaseFault::ReadOnly:
        return QStringLiteral("La base de datos está en modo de solo lectura; no se aplicó "
                              "ningún cambio.");
    }
    return {};
}

/// The fault of a PostgreSQL error by its SQLSTATE.
inline DatabaseFault pgFault(const QByteArray& sqlstate)
{
    if (sqlstate == "23505")
        return DatabaseFault::Unique;
    if (sqlstate == "23503")
        return DatabaseFault::ForeignKey;
    if (sqlstate == "23502")
        return DatabaseFault::NotNull;
    if (sqlstate == "23514")
        return DatabaseFault::Check;
    if (sqlstate == "22001")
        return DatabaseFault::TooLong;
    // Invalid text representation, datetime format and field overflow, numeric out of range.
    if (sqlstate == "22P02" || sqlstate == "22007" || sqlstate == "22008" || sqlstate == "22003")
        return DatabaseFault::InvalidInput;
    // Syntax error or access rule violation: a statement that cannot run as written.
    if (sqlstate == "42601" || sqlstate == "42703" || sqlstate == "42P01" || sqlstate == "42883" ||
        sqlstate == "42804")
        return DatabaseFault::InvalidStatement;
    if (sqlstate == "57014")
        return DatabaseFault::Timeout;
    // Connection exceptions, and the server shutting down or restarting under the session.
    if (sqlstate.startsWith("08") || sqlstate == "57P01" || sqlstate == "57P02" ||
        sqlstate == "57P03")
        return DatabaseFault::ConnectionLost;
    if (sqlstate == "25006")
        return DatabaseFault::ReadOnly;
    return DatabaseFault::Other;
}

/// The fault of a SQLite error by its extended result code and message (SQLite says a syntax
/// error or an unknown column only in words).
inline DatabaseFault sqliteFault(int extendedCode, const QString& message)
{
    switch (extendedCode) {
    case 1555: // SQLITE_CONSTRAINT_PRIMARYKEY
    case 2067: // SQLITE_CONSTRAINT_UNIQUE
        return DatabaseFault::Unique;
    case 787: // SQLITE_CONSTRAINT_FOREIGNKEY
        return DatabaseFault::ForeignKey;
    case 1299: // SQLITE_CONSTRAINT_NOTNULL
        return DatabaseFault::NotNull;
    case 275: // SQLITE_CONSTRAINT_CHECK
        return DatabaseFault::Check;
    default:
        break;
    }
    if ((extendedCode & 0xff) == 8) // SQLITE_READONLY
        return DatabaseFault::ReadOnly;
    if ((extendedCode & 0xff) == 1 && // SQLITE_ERROR
        (message.contains(QLatin1String("syntax error")) ||
         message.startsWith(QLatin1String("no such column")) ||
         message.startsWith(QLatin1String("no such table")) ||
         message.startsWith(QLatin1String("no such function")) ||
         message.contains(QLatin1String("incomplete input"))))
        return DatabaseFault::InvalidStatement;
    return DatabaseFault::Other;
}

/// The error of a failed statement: the fault's Spanish text with the engine's words as the
/// technical detail, or the engine's words alone when the fault is none that a clerk meets.
inline EDatabaseError databaseError(DatabaseFault fault, const QString& engineText)
{
    const QString text = databaseFaultText(fault);
    return text.isEmpty() ? EDatabaseError(engineText) : EDatabaseError(text, engineText);
}

} // namespace orv::appserver
