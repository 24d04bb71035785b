/*
 * Hashes and checks passwords with libsodium and makes random hex tokens. The three public
 * functions first make sure the library is started; verifyPassword falls back to a dummy hash,
 * itself built once through randomToken and hashPassword.
 */
#include "appserver/Passwords.h"

#include "platform/Exceptions.h"

#include <sodium.h>

#include <mutex>

namespace orv::appserver {

namespace {

void ensureSodium()
{
    // sodium_init answers 1 when the library was already started, so only a negative result is a
    // failure. The static runs it once, even when several threads arrive together.
    static const int rc = sodium_init();
    if (rc < 0)
        throw EOutOfResources(QStringLiteral("No se pudo iniciar la biblioteca criptográfica"));
}

// A hash of a random password, verified against when the user has none, so that unknown
// users cost the same time as known ones.
const QByteArray& dummyHash()
{
    static const QByteArray h = hashPassword(QString::fromLatin1(randomToken(16))).toLatin1();
    return h;
}

} // namespace

QString hashPassword(const QString& password)
{
    ensureSodium();
    QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int rc =
        crypto_pwhash_str(out, pw.constData(), quint64(pw.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // Wiped before the result is tested, so that the failing path clears this copy too.
    sodium_memzero(pw.data(), size_t(pw.size()));
    if (rc != 0)
        throw EOutOfMemory(QStringLiteral("Memoria insuficiente para calcular la clave"));
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString& hash, const QString& password)
{
    ensureSodium();
    QByteArray h = hash.toLatin1();
    const bool usable = !h.isEmpty() && h.startsWith("$argon2");
    if (!usable)
        h = dummyHash();
    QByteArray pw = password.toUtf8();
    const bool ok =
        crypto_pwhash_str_verify(h.constData(), pw.constData(), quint64(pw.size())) == 0;
    sodium_memzero(pw.data(), size_t(pw.size()));
    // A match against the dummy hash must not count as a success.
    return ok && usable;
}

QByteArray randomToken(int bytes)
{
    ensureSodium();
    QByteArray raw(bytes, Qt::Uninitialized);
    randombytes_buf(raw.data(), size_t(raw.size()));
    return raw.toHex();
}

} // namespace orv::appserver
