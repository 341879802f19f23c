#!/usr/bin/python3
"""A mail client independent of Korvane, for the tests of the real test servers.

send: mails through SMTP, one connection per mail (a message of its own, or --raw-file as it is),
  and prints one JSON line per mail:
  {"stage": "sent" | "connect" | "starttls" | "auth" | "mail" | "rcpt" | "data",
   "code": 250, "reply": "250 2.0.0 Ok: queued as ..."}; stage is where it ended.
imap: logs in, selects the mailbox as a mail program does (read-write), reads every message
  with BODY.PEEK (which leaves the \\Seen flag alone) and prints one JSON object:
  {"messages": [{"uid", "flags", "subject", "message_id", "content_type", "report_type",
  "dsn": [{"final_recipient", "action", "status", "diagnostic_code"}], "returned_message_id",
  "body"}]}
"""

import argparse
import email
import email.policy
import imaplib
import json
import re
import smtplib
import ssl
import sys


def tls_context(ca):
    return ssl.create_default_context(cafile=ca)  # checks the name too: 127.0.0.1


def reply_line(code, text):
    if isinstance(text, bytes):
        text = text.decode("utf-8", "replace")
    return "%d %s" % (code, " ".join(text.split("\n")))


def send_one(args, index):
    context = tls_context(args.ca) if args.tls != "none" else None
    try:
        if args.tls == "implicit":
            client = smtplib.SMTP_SSL("127.0.0.1", args.port, timeout=10, context=context)
        else:
            client = smtplib.SMTP("127.0.0.1", args.port, timeout=10)
    except smtplib.SMTPConnectError as error:
        return {"stage": "connect", "code": error.smtp_code,
                "reply": reply_line(error.smtp_code, error.smtp_error)}
    try:
        client.ehlo("client.test")
        if args.tls == "starttls":
            code, text = client.starttls(context=context)
            if code != 220:
                return {"stage": "starttls", "code": code, "reply": reply_line(code, text)}
            client.ehlo("client.test")
        if args.login:
            try:
                # One mechanism, as a mail program tries: smtplib's login() would try each.
                client.user, client.password = args.login
                client.auth("PLAIN", client.auth_plain)
            except smtplib.SMTPAuthenticationError as error:
                return {"stage": "auth", "code": error.smtp_code,
                        "reply": reply_line(error.smtp_code, error.smtp_error)}
            except smtplib.SMTPNotSupportedError:
                return {"stage": "auth", "code": 0, "reply": "the server offers no AUTH"}
        code, text = client.mail(args.sender)
        if code != 250:
            return {"stage": "mail", "code": code, "reply": reply_line(code, text)}
        for recipient in args.to:
            code, text = client.rcpt(recipient)
            if code not in (250, 251):
                return {"stage": "rcpt", "code": code, "reply": reply_line(code, text)}
        message_id = args.message_id or "<test-%d@client.test>" % index
        message = ("From: %s\r\nTo: %s\r\nSubject: %s\r\nMessage-ID: %s\r\n"
                   "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n%s\r\n"
                   % (args.sender, ", ".join(args.to), args.subject, message_id,
                      args.body)).encode("utf-8")
        if args.raw_file:
            with open(args.raw_file, "rb") as raw:
                message = raw.read()
        code, text = client.data(message)
        return {"stage": "sent" if code == 250 else "data", "code": code,
                "reply": reply_line(code, text)}
    except smtplib.SMTPServerDisconnected as error:
        return {"stage": "disconnected", "code": 0, "reply": str(error)}
    finally:
        try:
            client.quit()
        except (smtplib.SMTPException, OSError):
            client.close()


def describe(uid, flags, raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    entry = {"uid": uid, "flags": flags, "subject": str(message.get("Subject", "")),
             "message_id": str(message.get("Message-ID", "")),
             "content_type": message.get_content_type(),
             "report_type": message.get_param("report-type") or "", "dsn": [],
             "returned_message_id": "", "body": ""}
    for part in message.walk():
        if part.get_content_type() == "message/delivery-status":
            # The first block is about the message, each further one about a recipient.
            for block in part.get_payload()[1:]:
                entry["dsn"].append({key.lower().replace("-", "_"): str(block.get(key, ""))
                                     for key in ("Final-Recipient", "Action", "Status",
                                                 "Diagnostic-Code")})
        elif part.get_content_type() in ("message/rfc822", "text/rfc822-headers"):
            returned = part.get_payload()
            returned = returned[0] if isinstance(returned, list) else returned
            if hasattr(returned, "get"):
                entry["returned_message_id"] = str(returned.get("Message-ID", ""))
    if message.get_content_type() == "text/plain":
        entry["body"] = message.get_content().strip()
    return entry


def read_mailbox(args):
    context = tls_context(args.ca)
    if args.starttls:
        client = imaplib.IMAP4("127.0.0.1", args.port, timeout=10)
        client.starttls(ssl_context=context)
    else:
        client = imaplib.IMAP4_SSL("127.0.0.1", args.port, ssl_context=context, timeout=10)
    try:
        client.login(args.user, args.password)
    except imaplib.IMAP4.error as error:
        return {"error": str(error)}
    client.select(args.mailbox)
    messages = []
    status, data = client.uid("FETCH", "1:*", "(UID FLAGS BODY.PEEK[])")
    for item in data if status == "OK" else []:
        if not isinstance(item, tuple):
            continue
        head = item[0].decode()
        uid = int(re.search(r"UID (\d+)", head).group(1))
        # \Recent belongs to the session that first sees a message, not to the mailbox.
        flags = [flag for flag in re.search(r"FLAGS \(([^)]*)\)", head).group(1).split()
                 if flag != "\\Recent"]
        messages.append(describe(uid, sorted(flags), item[1]))
    client.logout()
    return {"messages": sorted(messages, key=lambda entry: entry["uid"])}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    send = commands.add_parser("send")
    send.add_argument("--port", type=int, required=True)
    send.add_argument("--tls", choices=("none", "starttls", "implicit"), default="none")
    send.add_argument("--ca")
    send.add_argument("--login", nargs=2, metavar=("USER", "PASSWORD"))
    send.add_argument("--from", dest="sender", required=True)
    send.add_argument("--to", action="append", required=True)
    send.add_argument("--subject", default="Test")
    send.add_argument("--body", default="Hello.")
    send.add_argument("--message-id")
    send.add_argument("--count", type=int, default=1)
    send.add_argument("--raw-file", help="send this message as it is (header and body)")
    imap = commands.add_parser("imap")
    imap.add_argument("--port", type=int, required=True)
    imap.add_argument("--starttls", action="store_true")
    imap.add_argument("--ca", required=True)
    imap.add_argument("--user", required=True)
    imap.add_argument("--password", required=True)
    imap.add_argument("--mailbox", default="INBOX")
    args = parser.parse_args()
    if args.command == "send":
        for index in range(args.count):
            print(json.dumps(send_one(args, index), ensure_ascii=False), flush=True)
    else:
        print(json.dumps(read_mailbox(args), ensure_ascii=False))


if __name__ == "__main__":
    sys.exit(main())
