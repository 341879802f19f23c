#pragma once

#include <QString>
#include <QStringList>

class DbQuery;

// The maker's provider list mass.txt: one provider per line, seven scrambled fields (name, SMTP
// host, port, login required, mailbox type, domain, notes).
class ProviderListParser {
 public:
  static constexpr int kFieldCount = 7;

  // The lines of the file's text; a line ends at CR LF, LF or CR.
  static QStringList splitLines(const QString &text);

  // Any run of characters with codes 1 to 32 separates two fields, and such characters at the
  // start are skipped. A field that begins with a double quote runs to the closing one, a
  // doubled double quote inside standing for one. Always kFieldCount entries, missing ones empty.
  static QStringList splitFields(const QString &line);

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
  static bool insertRow(DbQuery &query, const Row &row, QString &errorText);
};
