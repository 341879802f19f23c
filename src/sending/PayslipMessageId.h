#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

class Clock;

// Our own Message-ID for a payslip mail, "<korvane.<time>.<random>.<key>@<domain>>": the time in
// milliseconds and 50 random bits (both base 36) make it unique across folders and machines, the
// caller's key for the mail (its row or record number) keeps it readable in a support case, and
// the domain is the sender address's, as RFC 5322 asks. Bounces, replies and read receipts
// carry it back, which is how they are matched to the mail.
QByteArray NewPayslipMessageId(const QString &senderAddress, qint64 mailKey, Clock &clock);

// Whether a Message-ID (with or without its angle brackets) has our shape.
bool IsPayslipMessageId(QByteArrayView messageId);

// A Message-ID as it is compared: trimmed, inside angle brackets, its domain in lower case.
// Empty when the text holds no "@".
QByteArray NormalizedMessageId(QByteArrayView text);

// Every "<local@domain>" in a header value or a text, normalized, in order, without
// repetitions; at most `limit` of them (a References header lists a whole thread).
QList<QByteArray> MessageIdsIn(QByteArrayView text, int limit = 64);
