#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "MailboxMessage.h"

struct ParsedMail;

// The original's header lines as a bounce quotes them in its text ("Message-ID: <…>",
// "Subject: …" / "主  题：…", "To: …" / "收件人：…"), and every Message-ID of our shape anywhere.
struct QuotedOriginal {
  QList<QByteArray> messageIds;
  QString subject;
  QStringList recipients;
};
QuotedOriginal FindQuotedOriginal(const QString &text);

// Whether a message that is no standard report is a mail server's own bounce or delay notice
// (QQ, Exmail, NetEase, Exim, older Gmail and Exchange styles): a system sender, an empty
// return path or Auto-Submitted, together with a bounce subject; or X-Failed-Recipients.
// A person's reply titled "Re: 退信" is none.
MailboxMessageKind GuessProviderNotice(const ParsedMail &mail, const QString &bodyText);

// The recipients such a notice names (X-Failed-Recipients, the lines after "无法发送到",
// "收件人", "could not be delivered to", "The following address(es) failed" …) with the reason
// it gives (a server reply "550 …" and a line "退信原因：…"). Falls back to the quoted original's
// recipients.
QList<RecipientNotice> ReadProviderNotice(const ParsedMail &mail, const QString &bodyText,
                                          const QuotedOriginal &quoted, bool delayed);

// The addresses in a text, lower case, at most 20.
QStringList AddressesIn(const QString &text);
