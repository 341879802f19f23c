/*
 * Reads the provider directory smtpservers for the account editor. A domain is scrambled and
 * matched against domain_name; a single matching row is unscrambled into a ProviderFill, and the
 * inbox is then read, plain, from provider_imap when that table exists. Both the look-up and the
 * name list come in two forms, one on the shared query of DataModule1 and one on a given query.
 * The directory row is read and its query closed before readInbox reuses the same query for its
 * own statements.
 */
#include "ProviderLookup.h"

#include "data/Data.h"
#include "data/Scramble.h"
#include "data/SqlText.h"

QString DomainOfAddress(const QString &address) {
  const qsizetype at = address.indexOf(QLatin1Char('@'));
  return at < 0 ? address : address.mid(at + 1);
}

namespace {
// Only reads provider_imap after sqlite_master shows the table exists, since the table is made
// only by the first list row that has an inbox. The domain is trimmed and lower-cased here, and is
// not scrambled. If the table, the row or either statement is missing, fill is left as it was and
// the error text is dropped.
void readInbox(DbQuery &query, const QString &domain, ProviderFill &fill) {
  QString error;
  if (query.open(QStringLiteral("select count(*) from sqlite_master where type='table' and "
                                "name='provider_imap'"),
                 error) &&
      query.field(0).toInt() > 0) {
    query.close();
    if (query.open(QStringLiteral("select host, port from provider_imap where domain_name=") +
                       QuotedSqlText(domain.trimmed().toLower()),
                   error) &&
        !query.eof()) {
      fill.imapHost = query.field(0).toString();
      fill.imapPort = query.field(1).toInt();
    }
  }
  query.close();
}
}  // namespace

LookupOutcome LookUpProvider(const QString &domain, ProviderFill &fill, QString &errorText) {
  return LookUpProvider(DataModule1->ADOQueryAccessComm, domain, fill, errorText);
}

LookupOutcome LookUpProvider(DbQuery &query, const QString &domain, ProviderFill &fill,
                             QString &errorText) {
  // The domain is compared in its scrambled form, as the directory stores it; unlike the
  // provider_imap look-up, it is neither trimmed nor lower-cased first.
  if (!SqlOpen(QStringLiteral("select * from smtpservers where domain_name=") +
                   QuotedSqlText(ScrambleText(domain)),
               query, errorText))
    return LookupOutcome::Failed;
  const int rows = query.recordCount();
  if (rows == 0) return LookupOutcome::NotFound;
  if (rows > 1) return LookupOutcome::Ambiguous;
  // A ScrambleError from any unscrambled field ends the fill. Fields read before it stay in fill,
  // and the exception's message is returned with Unreadable.
  try {
    fill.memo = UnscrambleText(query.fieldByName(QStringLiteral("memo")).toString());
    fill.personal =
        query.fieldByName(QStringLiteral("email_type")).toString() == QLatin1String("1");
    fill.serverName = UnscrambleText(query.fieldByName(QStringLiteral("server_name")).toString());
    fill.host = UnscrambleText(query.fieldByName(QStringLiteral("host")).toString());
    fill.port = QString::number(query.fieldByName(QStringLiteral("port")).toInt());
    fill.login = query.fieldByName(QStringLiteral("login")).toBool();
  } catch (const ScrambleError &e) {
    errorText = QString::fromStdString(e.what());
    return LookupOutcome::Unreadable;
  }
  // Closed before readInbox, which opens its own statements on this same query.
  query.close();
  readInbox(query, domain, fill);
  return LookupOutcome::Found;
}

bool ReadProviderNames(QStringList &names, QString &errorText) {
  return ReadProviderNames(DataModule1->ADOQueryAccessComm, names, errorText);
}

bool ReadProviderNames(DbQuery &query, QStringList &names, QString &errorText) {
  names.clear();
  if (!query.open(QStringLiteral("select server_name from smtpservers"), errorText)) return false;
  bool ok = true;
  // Stops at the first name that does not unscramble. Names read before it stay in the list, and
  // false is returned.
  for (; !query.eof(); query.next()) {
    QString name;
    if (!TryUnscrambleText(query.field(0).toString(), name)) {
      errorText = QStringLiteral("'%1' is not a scrambled text").arg(query.field(0).toString());
      ok = false;
      break;
    }
    names << name;
  }
  query.close();
  return ok;
}
