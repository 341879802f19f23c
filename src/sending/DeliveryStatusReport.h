#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

// The field blocks of an RFC 3464 message/delivery-status or RFC 8098
// message/disposition-notification body: header-like fields, blocks parted by blank lines.
struct ReportFields {
  struct Field {
    QByteArray name;  // lower case
    QString value;    // unfolded, trimmed
  };
  QList<Field> fields;
  QString value(QByteArrayView name) const;
};

// The blocks of a report body: the first is about the message, each further one (in a
// delivery-status body) about one recipient. At most 100 blocks of 100 fields each.
QList<ReportFields> ParseReportFields(QByteArrayView body);

// "rfc822; alice@example.com" → "alice@example.com"; "smtp; 550 5.1.1 …" → "550 5.1.1 …".
QString WithoutTypePrefix(const QString &value);
