#pragma once

#include <QByteArray>
#include <QString>

#include "sending/DeliveryMatcher.h"

// The mailbox fixtures of tests/sending/mailbox (made by make_mailbox_fixtures.py).
QString MailboxFixturePath(const QString &name);
QByteArray MailboxFixture(const QString &name);
// The payslip mails those fixtures are about (sent.json).
SentMailIndex FixtureSentMails();
