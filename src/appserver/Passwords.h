#pragma once

#include <QString>

namespace orv::appserver {

/// Argon2id hash string of a password (libsodium, interactive limits). Never store or log the
/// password itself.
QString hashPassword(const QString& password);

/// True when the password matches the hash string. Runs the same work for an empty or
/// malformed hash, so that the time of a refusal tells nothing about the user.
bool verifyPassword(const QString& hash, const QString& password);

/// Hex text of `bytes` random bytes from the system's cryptographic generator.
QByteArray randomToken(int bytes = 32);

} // namespace orv::appserver
