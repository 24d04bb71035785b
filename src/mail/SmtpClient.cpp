/*
 * Sends one MailMessage through libcurl's SMTP support. send() builds the complete MIME text,
 * checks the host, configures a fresh curl handle and runs the transfer, during which libcurl
 * pulls the text through the `leer` callback. The result code then decides between the two
 * exception types. Settings and credentials stay in the object, so setCredentials must come before
 * send when authentication is on.
 */
#include "mail/SmtpClient.h"

#include <QHostAddress>

#include <curl/curl.h>

#include <cstring>
#include <memory>
#include <mutex>

namespace orv::mail {

namespace {

void initCurl()
{
    static std::once_flag once;
    // libcurl's global setup must happen once per process, before handles are used; call_once
    // makes this hold for several clients on different threads too.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Lectura
{
    const QByteArray* data = nullptr;
    qsizetype pos = 0;
};

size_t leer(char* buffer, size_t size, size_t count, void* user)
{
    auto* l = static_cast<Lectura*>(user);
    const size_t resto = size_t(l->data->size() - l->pos);
    // Copies no more than libcurl's buffer holds or than remains. Once everything is read this
    // returns 0, which libcurl takes as the end of the message.
    const size_t n = std::min(resto, size * count);
    std::memcpy(buffer, l->data->constData() + l->pos, n);
    l->pos += qsizetype(n);
    return n;
}

// Errors before the server has taken the message: reaching it, the secure channel, the login.
bool esDeConexion(CURLcode code)
{
    // Decides which exception send() throws: the codes listed become ESmtpConnectError, the others
    // ESmtpSendError.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_USE_SSL_FAILED:
    case CURLE_LOGIN_DENIED:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_AUTH_ERROR:
        return true;
    default:
        return false;
    }
}

struct CurlDeleter
{
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter
{
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

SmtpClient::SmtpClient(MailSettings settings) : m_settings(std::move(settings)) {}

SmtpClient::~SmtpClient()
{
    m_password.fill('\0');
}

void SmtpClient::setCredentials(const QString& user, const QString& password)
{
    m_user = user;
    // Overwrites the previous password before its buffer is let go by the assignment.
    m_password.fill('\0');
    m_password = password.toUtf8();
}

QString SmtpClient::url() const
{
    const int port = m_settings.port > 0 ? m_settings.port : (m_settings.implicitTls ? 465 : 25);
    QString host = m_settings.host.trimmed();
    if (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol)
        host = QLatin1Char('[') + host + QLatin1Char(']');
    return (m_settings.implicitTls ? QStringLiteral("smtps://") : QStringLiteral("smtp://")) +
           host + QLatin1Char(':') + QString::number(port);
}

void SmtpClient::send(const MailMessage& message)
{
    // Comes first so that an invalid header or a missing attachment throws before any connection
    // exists.
    const QByteArray mime = buildMime(message);
    const QString host = m_settings.host.trimmed();
    // These characters would change how the URL is split: "/" begins the path and "@" ends a user
    // part.
    if (host.isEmpty() || host.contains(QLatin1Char('/')) || host.contains(QLatin1Char('@')) ||
        host.contains(QLatin1Char(' ')))
        throw ESmtpConnectError(QStringLiteral("Servidor de correo no válido: \"%1\"").arg(host));

    initCurl();
    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw ESmtpConnectError(QStringLiteral("No se pudo preparar el cliente de correo"));
    CURL* c = curl.get();
    char errores[CURL_ERROR_SIZE] = {0};
    const QByteArray url = this->url().toUtf8();
    const QByteArray from = '<' + message.from.address.trimmed().toLatin1() + '>';
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    for (const QList<MailAddress>* list : {&message.to, &message.cc})
        for (const MailAddress& a : *list) {
            const QByteArray r = '<' + a.address.trimmed().toLatin1() + '>';
            // release() gives up the list before appending, as curl_slist_append returns the same
            // head for a non-empty list; reset() on a list still owned would free it.
            rcpt.reset(curl_slist_append(rcpt.release(), r.constData()));
        }
    const QByteArray user = m_user.toUtf8();
    const QByteArray ca = m_settings.caFile.toLocal8Bit();
    // libcurl keeps only a pointer to this state, so it and `mime` must live until the transfer
    // has finished.
    Lectura lectura{&mime, 0};

    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errores);
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, long(qMax(1, m_settings.timeoutSeconds)));
    // The whole transfer may take five times the connection limit: 60 seconds to connect, 300 in
    // total by default. Zero or negative settings count as 1 second.
    curl_easy_setopt(c, CURLOPT_TIMEOUT, long(qMax(1, m_settings.timeoutSeconds) * 5));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    if (!ca.isEmpty())
        curl_easy_setopt(c, CURLOPT_CAINFO, ca.constData());
    // CURLUSESSL_ALL makes the transfer fail when the server offers no STARTTLS, instead of going
    // on in plain text. With implicit TLS the channel is already encrypted.
    if (m_settings.startTls && !m_settings.implicitTls)
        curl_easy_setopt(c, CURLOPT_USE_SSL, long(CURLUSESSL_ALL));
    if (m_settings.authenticate) {
        curl_easy_setopt(c, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, m_password.constData());
    }
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &leer);
    curl_easy_setopt(c, CURLOPT_READDATA, &lectura);
    // Upload mode is what makes libcurl send a mail with data from the read callback.
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, curl_off_t(mime.size()));

    const CURLcode rc = curl_easy_perform(c);
    // The handle holds a copy of the password until it is cleaned up.
    curl_easy_setopt(c, CURLOPT_PASSWORD, "");
    if (rc == CURLE_OK)
        return;
    // The error buffer has the more specific text; curl may leave it empty, and then the generic
    // description of the code is used.
    QString texto = QString::fromUtf8(errores).trimmed();
    if (texto.isEmpty())
        texto = QString::fromUtf8(curl_easy_strerror(rc));
    if (esDeConexion(rc))
        throw ESmtpConnectError(texto);
    throw ESmtpSendError(texto);
}

} // namespace orv::mail
