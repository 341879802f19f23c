/*
 * Loads the mailbox test files from the test data folder and turns sent.json into the index of
 * sent payslip mails; a missing file ends the test run through qFatal instead of yielding empty
 * data.
 */
#include "MailboxFixtures.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/TestPaths.h"

QString MailboxFixturePath(const QString &name) {
  return TestDataDir() + QStringLiteral("/sending/mailbox/") + name;
}

QByteArray MailboxFixture(const QString &name) {
  QFile file(MailboxFixturePath(name));
  if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", qPrintable(name));
  return file.readAll();
}

// Each array element becomes one entry of key, message id as UTF-8 bytes, recipient, subject and
// ISO sent time; a document that is no array gives an empty index, and an unreadable sent_at
// becomes an invalid QDateTime.
SentMailIndex FixtureSentMails() {
  SentMailIndex index;
  const QJsonArray mails =
      QJsonDocument::fromJson(MailboxFixture(QStringLiteral("sent.json"))).array();
  for (const QJsonValue &value : mails) {
    const QJsonObject m = value.toObject();
    index.add({m.value(QStringLiteral("key")).toInteger(),
               m.value(QStringLiteral("message_id")).toString().toUtf8(),
               m.value(QStringLiteral("recipient")).toString(),
               m.value(QStringLiteral("subject")).toString(),
               QDateTime::fromString(m.value(QStringLiteral("sent_at")).toString(), Qt::ISODate)});
  }
  return index;
}
