#!/usr/bin/python3
"""A loopback SMTP server for the tests, on Debian's aiosmtpd.

  smtp_server.py --out DIR --mode plain|starttls|tls [--cert F --key F] [--login U --password P]

Listens on 127.0.0.1 on a free port and writes the port to DIR/port when ready. Every message it
takes is written as DIR/msg-N.json: the envelope, the login used, the raw message (base64), and
the message as Python's own e-mail parser reads it (subject, From, To, text body and every
attachment with its decoded file name and bytes, base64), so that the test checks our MIME
against an independent reader. Recipients named "rechazado..." are refused. Runs until
killed.
"""
import argparse
import asyncio
import base64
import email
import email.policy
import json
import os
import ssl
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Handler:
    def __init__(self, out):
        self.out = out
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        # Mailboxes named "rechazado..." do not exist here: the refusal of a recipient.
        if address.lower().startswith("rechazado"):
            return "550 5.1.1 Buzon inexistente"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.default)
        body = None
        attachments = []
        for part in msg.walk():
            if part.is_multipart():
                continue
            if part.get_content_disposition() == "attachment":
                attachments.append({
                    "filename": part.get_filename(),
                    "data": base64.b64encode(part.get_payload(decode=True)).decode(),
                })
            elif body is None:
                body = part.get_payload(decode=True)
        auth = getattr(session, "auth_data", None)
        login = getattr(auth, "login", None)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "login": login.decode() if isinstance(login, bytes) else login,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "subject": str(msg["Subject"]),
            "from": str(msg["From"]),
            "from_name": msg["From"].addresses[0].display_name if msg["From"] else "",
            "to": str(msg["To"]),
            "body": base64.b64encode(body or b"").decode(),
            "attachments": attachments,
            "raw": base64.b64encode(raw).decode(),
        }
        path = os.path.join(self.out, "msg-%d.json" % self.count)
        with open(path + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(path + ".tmp", path)
        return "250 OK"


def main():
    warnings.simplefilter("ignore")
    p = argparse.ArgumentParser()
    p.add_argument("--out", required=True)
    p.add_argument("--mode", choices=["plain", "starttls", "tls"], default="plain")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--login")
    p.add_argument("--password")
    a = p.parse_args()

    context = None
    if a.mode != "plain":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and a.login is not None
              and auth_data.login.decode() == a.login
              and auth_data.password.decode() == a.password)
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    handler = Handler(a.out)

    def factory():
        kwargs = dict(hostname="localhost", authenticator=authenticator,
                      auth_required=a.login is not None, auth_require_tls=False)
        if a.mode == "starttls":
            kwargs.update(tls_context=context, require_starttls=True)
        return SMTP(handler, **kwargs)

    async def run():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            factory, "127.0.0.1", 0, ssl=context if a.mode == "tls" else None)
        port = server.sockets[0].getsockname()[1]
        with open(os.path.join(a.out, "port.tmp"), "w") as f:
            f.write(str(port))
        os.rename(os.path.join(a.out, "port.tmp"), os.path.join(a.out, "port"))
        await server.serve_forever()

    asyncio.run(run())


if __name__ == "__main__":
    main()
