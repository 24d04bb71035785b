#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace orv::mail {

/// A mailbox: display name (may be empty) and address.
struct MailAddress
{
    QString name;
    QString address;
};

/// A file sent with a message. The contents are read from `path` when the message is built;
/// `fileName` is the name the receiver sees (the path's file name when empty).
struct MailAttachment
{
    QString path;
    QString fileName;
};

/// A plain-text message with attachments, as the SMTP client sends it.
///
///     MailMessage m;
///     m.from = {"Ana Pérez", "ana@example.org"};
///     m.to = {{"", "luis@example.org"}};
///     m.subject = "Revisión";
///     m.body = "Hola\r\n";
///     m.attachments = {{"/home/ana/informe.pdf", {}}};
///     QByteArray bytes = buildMime(m); // what goes after DATA
struct MailMessage
{
    MailAddress from;
    QList<MailAddress> to;
    QList<MailAddress> cc; // copies: in the Cc header, and recipients like those of `to`
    QString subject;
    QString body; // sent as UTF-8 in base64, every line break (CR, LF or CR LF) as CR LF
    QList<MailAttachment> attachments;
    QDateTime date; // the Date header; the current time when invalid
};

/// Raises orv::Exception when a header value (subject, names, addresses) holds a carriage
/// return or a line feed, or an address is empty or malformed, so that no value can add
/// headers or recipients of its own.
void validateHeaders(const MailMessage& message);

/// The message as MIME (RFC 5322 / 2045): UTF-8 text part in base64 with its line breaks in
/// the canonical CR LF (RFC 2046), one base64 part per attachment, non-ASCII header values
/// encoded (RFC 2047) and file names encoded (RFC 2231 and 2047). Validates the headers first;
/// raises orv::EInOutError when an attachment cannot be read. `boundary` is for tests; empty picks
/// a random one.
QByteArray buildMime(const MailMessage& message, const QByteArray& boundary = {});

/// An encoded word ("=?UTF-8?B?...?=") for a non-ASCII header text; ASCII text is returned as
/// it is.
QByteArray encodeHeaderText(const QString& text);

} // namespace orv::mail
