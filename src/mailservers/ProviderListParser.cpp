/*
 * Turns the text of a provider list into rows for the smtpservers table and the provider_imap
 * inbox table. splitLines breaks the text into lines and splitFields breaks each line into quoted
 * or bare fields. readRow unscrambles and checks the fields, then returns a verdict telling the
 * caller to insert, skip, refuse or stop. insertRow writes the row with bound values, and
 * clearInboxes empties the inbox table before a new list is read.
 */
#include "ProviderListParser.h"

#include "SmtpHostName.h"
#include "data/DbQuery.h"
#include "data/Scramble.h"
#include "data/SqlText.h"

namespace {
// Every control character and the space separate fields; NUL does not.
bool isSeparator(QChar c) { return c.unicode() >= 1 && c.unicode() <= 32; }
}  // namespace

QStringList ProviderListParser::splitLines(const QString &text) {
  QStringList lines;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // A line ends at \r, \n or \r\n. For example, "a\r\nb\n\nc" gives a, b, an empty line and c.
    if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
    lines << text.mid(start, i - start);
    if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
    start = i + 1;
  }
  // A last line without a line end is kept, and a final line end adds no empty line.
  if (start < text.size()) lines << text.mid(start);
  return lines;
}

QStringList ProviderListParser::splitFields(const QString &line, int count) {
  QStringList fields;
  const QChar quote = QLatin1Char('"');
  qsizetype i = 0;
  const qsizetype n = line.size();
  while (i < n && isSeparator(line.at(i))) ++i;
  while (i < n) {
    QString field;
    // Inside quotes, separators are kept and a doubled quote stands for one quote. For example, "b
    // ""c""" reads as b "c". An unclosed quote runs to the end of the line.
    if (line.at(i) == quote) {
      ++i;
      while (i < n) {
        if (line.at(i) == quote) {
          if (i + 1 < n && line.at(i + 1) == quote) {
            field += quote;
            i += 2;
            continue;
          }
          ++i;  // the closing quote
          break;
        }
        field += line.at(i++);
      }
    } else {
      const qsizetype start = i;
      while (i < n && !isSeparator(line.at(i))) ++i;
      field = line.mid(start, i - start);
    }
    fields << field;
    while (i < n && isSeparator(line.at(i))) ++i;
  }
  while (fields.size() < kFieldCount) fields << QString();
  // A short line is padded with null strings up to kFieldCount. Fields beyond the larger of count
  // and kFieldCount are dropped.
  return fields.mid(0, qMax(count, kFieldCount));
}

namespace {
const QString kCrLf = QStringLiteral("\r\n");

// A failure as SqlExec reports it: the message, "错误" and the statement.
QString statementError(const QString &message, const QString &statement) {
  return message + kCrLf + QStringLiteral("错误") + kCrLf + statement;
}

// The yes/no literals the directory has always taken for the login field, as the database
// stores them; anything else would once have become part of the statement.
bool readLogin(const QString &text, int &value) {
  const QString lower = text.toLower();
  if (lower == QLatin1String("true") || lower == QLatin1String("1")) {
    value = 1;
  } else if (lower == QLatin1String("false") || lower == QLatin1String("0")) {
    value = 0;
  } else if (lower == QLatin1String("-1")) {
    value = -1;
  } else {
    return false;
  }
  return true;
}

// The inbox of a provider, by its plain domain (one domain, one inbox: a later line wins).
bool insertInbox(DbQuery &query, const ProviderListParser::Row &row, QString &errorText) {
  QString domain;
  // A domain that cannot be unscrambled skips the inbox without failing the row.
  if (!TryUnscrambleText(row.domainName, domain)) return true;
  if (!query.exec(QStringLiteral("create table if not exists provider_imap(domain_name "
                                 "varchar(100) primary key, host varchar(100), port integer)"),
                  errorText) ||
      !query.prepare(QStringLiteral("insert or replace into provider_imap(domain_name, host, "
                                    "port) values(:domain, :host, :port)"),
                     errorText))
    return false;
  // The key is the trimmed, lower-case domain, so domains that differ only in case share one
  // inbox.
  query.bindValue(QStringLiteral(":domain"), domain.trimmed().toLower());
  query.bindValue(QStringLiteral(":host"), row.imapHost);
  query.bindValue(QStringLiteral(":port"), row.imapPort);
  return query.execPrepared(errorText);
}

// A missing field is stored as empty text, as its literal '' was, not as NULL.
QString textValue(const QString &text) { return text.isNull() ? QString(QLatin1String("")) : text; }
}  // namespace

ProviderListParser::Verdict ProviderListParser::readRow(const QStringList &fields, Row &row,
                                                        QString &errorText) {
  QString port;
  // Fields 2, 3, 4, 7 and 8 are unscrambled before use; fields 0, 1, 5 and 6 are kept as written.
  // A port that cannot be read skips the line.
  if (!TryUnscrambleText(fields.value(2), port) || !ReadWholeNumber(port, row.port))
    return Verdict::Skip;
  QString login;
  QString type;
  // An unreadable login or type field stops the whole read instead of skipping just this line.
  if (!TryUnscrambleText(fields.value(3), login)) return Verdict::Stop;
  if (!TryUnscrambleText(fields.value(4), type)) return Verdict::Stop;
  if (!ReadWholeNumber(type, row.emailType)) return Verdict::Skip;
  const QString comma = QStringLiteral(",");
  // The statement text appears only in error messages; the insert itself binds the values.
  row.statementText = QStringLiteral(
                          "insert into smtpservers(server_name,host,port,login,email_type, "
                          "domain_name,[memo]) values(") +
                      QuotedSqlText(fields.value(0)) + comma + QuotedSqlText(fields.value(1)) +
                      comma + port + comma + login + comma + type + comma +
                      QuotedSqlText(fields.value(5)) + comma + QuotedSqlText(fields.value(6)) +
                      QStringLiteral(")");
  if (!readLogin(login, row.login)) {
    errorText = statementError(QStringLiteral("登录验证字段无效：") + login +
                                   QStringLiteral("（应为true、false、1、0或-1）"),
                               row.statementText);
    // Refuse makes the caller log errorText and go on with the next line.
    return Verdict::Refuse;
  }
  row.serverName = fields.value(0);
  row.host = fields.value(1);
  row.domainName = fields.value(5);
  row.memo = fields.value(6);
  // An inbox that cannot be read is left out; the provider's sending settings still count.
  QString imapHost;
  QString imapPort;
  // The inbox is kept only when its host passes IsValidSmtpHost and its port is a whole number
  // from 1 to 65535. Otherwise port 0 and an empty host tell insertRow to skip it.
  if (TryUnscrambleText(fields.value(7), imapHost) && IsValidSmtpHost(imapHost) &&
      TryUnscrambleText(fields.value(8), imapPort) && ReadWholeNumber(imapPort, row.imapPort) &&
      row.imapPort >= 1 && row.imapPort <= 65535) {
    row.imapHost = imapHost;
  } else {
    row.imapPort = 0;
  }
  return Verdict::Insert;
}

bool ProviderListParser::insertRow(DbQuery &query, const Row &row, QString &errorText) {
  QString engine;
  if (query.prepare(QStringLiteral("insert into smtpservers(server_name,host,port,login,"
                                   "email_type,domain_name,[memo]) values(:server_name,:host,"
                                   ":port,:login,:email_type,:domain_name,:memo)"),
                    engine)) {
    query.bindValue(QStringLiteral(":server_name"), textValue(row.serverName));
    query.bindValue(QStringLiteral(":host"), textValue(row.host));
    query.bindValue(QStringLiteral(":port"), row.port);
    query.bindValue(QStringLiteral(":login"), row.login);
    query.bindValue(QStringLiteral(":email_type"), row.emailType);
    query.bindValue(QStringLiteral(":domain_name"), textValue(row.domainName));
    query.bindValue(QStringLiteral(":memo"), textValue(row.memo));
    // The provider row is written before its inbox. If the inbox insert fails, the row stays and
    // errorText holds the inbox's own error.
    if (query.execPrepared(engine))
      return row.imapHost.isEmpty() || insertInbox(query, row, errorText);
  }
  errorText = statementError(engine, row.statementText);
  return false;
}

bool ProviderListParser::clearInboxes(DbQuery &query, QString &errorText) {
  if (!query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                 "name='provider_imap'"),
                  errorText))
    return false;
  const bool exists = query.field(0).toInt() > 0;
  query.close();
  // No provider_imap table means there is nothing to clear, which counts as success.
  return !exists || query.exec(QStringLiteral("delete from provider_imap"), errorText);
}
