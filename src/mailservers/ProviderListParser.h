#pragma once

#include <QString>
#include <QStringList>

class DbQuery;

// The maker's provider list mass.txt: one provider per line, seven scrambled fields (name, SMTP
// host, port, login required, mailbox type, domain, notes), then, in newer lists, the inbox's
// IMAP host and port. Older lists (and older programs) have or read only the seven.
class ProviderListParser {
 public:
  static constexpr int kFieldCount = 7;
  static constexpr int kInboxFieldCount = 9;  // with the IMAP host and port

  // The lines of the file's text; a line ends at CR LF, LF or CR.
  static QStringList splitLines(const QString &text);

  // Any run of characters with codes 1 to 32 separates two fields, and such characters at the
  // start are skipped. A field that begins with a double quote runs to the closing one, a
  // doubled double quote inside standing for one. At least kFieldCount entries (missing ones
  // empty), at most `count`: later fields are ignored.
  static QStringList splitFields(const QString &line, int count = kFieldCount);

  // One provider as the directory stores it: name, host, domain and notes still scrambled, the
  // numbers plain.
  struct Row {
    QString serverName;
    QString host;
    int port = 0;
    int login = 0;  // as the database reads the list's yes/no literal: 1, 0 or -1
    int emailType = 0;
    QString domainName;
    QString memo;
    // The provider's inbox, plain; empty (0) when the list does not give a usable one.
    QString imapHost;
    int imapPort = 0;
    // The insert as the line would read written out as literal text, for the log only.
    QString statementText;
  };

  enum class Verdict {
    Insert,  // row holds the provider
    Skip,    // the port or the mailbox type is not a whole number
    Stop,    // the login or mailbox type field is not scrambled text: the list is unusable
    Refuse,  // the login field is no yes/no literal; errorText says so, for the log
  };
  // Reads one line's fields. Nothing of the list becomes statement text: the insert binds them.
  static Verdict readRow(const QStringList &fields, Row &row, QString &errorText);

  // The insert of one row with its values bound. The error text reads as SqlExec's: the
  // database's message, "错误" and the statement (its text form).
  // A row's inbox goes into provider_imap, a table of our own beside the directory, made by the
  // first row that has one.
  static bool insertRow(DbQuery &query, const Row &row, QString &errorText);
  // Empties provider_imap with the directory, when it exists.
  static bool clearInboxes(DbQuery &query, QString &errorText);
};
