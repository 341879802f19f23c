/*
 * Builds provider-list bytes and smtpservers rows in the scrambled form the program reads and
 * stores. ProviderLine passes each plain field through ScrambleText and joins the fields with
 * tabs, and ProviderList ends every line with CRLF. DirectoryRows reads the table back and
 * unscrambles its text columns. AddDirectoryRow inserts through ProviderListParser, so a test row
 * passes the same checks as a downloaded one. The database helpers use DataModule1's shared query
 * and need an open test database.
 */
#include "ProviderListFixture.h"

#include <QFile>

#include "data/Scramble.h"
#include "mailservers/ProviderListParser.h"
#include "support/TestDatabase.h"

QByteArray ProviderLine(const QStringList &plainFields) {
  QStringList scrambled;
  for (const QString &field : plainFields) scrambled << ScrambleText(field);
  // toLatin1 turns any character outside Latin-1 into '?', so a line is exact only while the
  // scrambled text stays in that range.
  return scrambled.join(QLatin1Char('\t')).toLatin1();
}

QByteArray ProviderList(const QList<QByteArray> &lines) {
  QByteArray out;
  for (const QByteArray &line : lines) out += line + "\r\n";
  return out;
}

QStringList DirectoryRows() {
  QStringList rows;
  QString error;
  DbQuery &q = DataModule1->ADOQueryAccessComm;
  if (!SqlOpen(QStringLiteral("select server_name,host,port,login,email_type,domain_name,[memo] "
                              "from smtpservers order by server_id"),
               q, error)) {
    qWarning("%s", qPrintable(error));
    return rows;
  }
  for (; !q.eof(); q.next()) {
    QString name, host, domain, memo;
    // Only name, host, domain and memo are unscrambled; port, login and type are read as stored.
    TryUnscrambleText(q.field(0).toString(), name);
    TryUnscrambleText(q.field(1).toString(), host);
    TryUnscrambleText(q.field(5).toString(), domain);
    TryUnscrambleText(q.field(6).toString(), memo);
    rows << QStringList{name,
                        host,
                        q.field(2).toString(),
                        q.field(3).toString(),
                        q.field(4).toString(),
                        domain,
                        memo}
                .join(QLatin1Char('|'));
  }
  q.close();
  return rows;
}

bool AddDirectoryRow(const QStringList &plainFields) {
  QStringList fields;
  for (const QString &field : plainFields) fields << ScrambleText(field);
  ProviderListParser::Row row;
  QString error;
  // Any verdict but Insert counts as a failure, so a fixture row the parser would not insert stops
  // the test instead of being dropped quietly.
  if (ProviderListParser::readRow(fields, row, error) != ProviderListParser::Verdict::Insert ||
      !ProviderListParser::insertRow(DataModule1->ADOQueryAccessComm, row, error)) {
    qWarning("%s", qPrintable(error));
    return false;
  }
  return true;
}

QByteArray ReadBytes(const QString &path) {
  QFile file(path);
  // A missing or unreadable file gives an empty array, the same as an empty file.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteBytes(const QString &path, const QByteArray &bytes) {
  QFile file(path);
  // True only when the file opened and the whole array was written.
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
