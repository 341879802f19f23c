#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Debian's real Postfix for one test, run entirely from a folder of its own (configuration,
// queue, data, log and the delivered mail), listening on a free port of 127.0.0.1. It accepts
// mail for one test domain and delivers it into a maildir per user (Postfix's virtual delivery
// agent, as "nobody"), where DovecotServer serves it over IMAP. Nothing leaves the machine: mail
// for any other domain bounces. The machine's own /etc/postfix is only read for the list of
// Postfix's files. Stopped, with every process it started, on destruction.
class PostfixServer {
 public:
  enum class Tls { None, StartTls, Implicit };
  // What happens to mail for a user of the domain who has no mailbox.
  enum class UnknownRecipients {
    Reject,  // refused in the dialogue: "550 5.1.1 <x@korvane.test>: Recipient address rejected…"
    Bounce   // accepted, then returned to the sender as an RFC 3464 delivery status notification
  };
  // Every member has an initializer, so that a test can name just the ones it sets.
  struct Options {
    QString domain = QStringLiteral("korvane.test");
    QStringList users{QStringLiteral("hr"), QStringLiteral("alice"), QStringLiteral("bob")};
    UnknownRecipients unknownRecipients = UnknownRecipients::Reject;
    Tls tls = Tls::None;  // on a certificate of a test CA of its own: caCertificatePath()
    // Dovecot's authentication socket (DovecotServer::authSocketPath()): AUTH PLAIN and LOGIN
    // against Dovecot's users, offered only inside TLS when tls is set.
    QString saslSocket{};
    bool authRequired = false;  // only logged-in clients may send; loopback is not trusted
    // The throttles, per client address and rateTimeUnitSeconds; 0 leaves one off. Loopback is
    // not exempt (Postfix exempts its own networks unless told otherwise).
    int messageRateLimit = 0;     // MAIL FROMs: "450 4.7.1 Error: too much mail from 127.0.0.1"
    int connectionRateLimit = 0;  // connections: "421 4.7.0 … Error: too many connections from …"
    int recipientRateLimit = 0;  // RCPT TOs: "450 4.7.1 Error: too many recipients from …"
    int rateTimeUnitSeconds = 60;
    QStringList settings{};  // further main.cf lines ("name = value"), which win over ours
  };

  PostfixServer();  // makes the folder, with mailRoot(), so Dovecot can be started first
  ~PostfixServer();
  PostfixServer(const PostfixServer &) = delete;
  PostfixServer &operator=(const PostfixServer &) = delete;

  // Empty when Postfix can run here; else why not (for KORVANE_REQUIRE_SERVER).
  static QString missingPrerequisite();

  // Starts Postfix and waits until it listens; false (with a warning and its log) when not.
  bool start(const Options &options);
  bool start();
  void stop();

  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 port() const { return port_; }
  QString domain() const { return options_.domain; }
  QString address(const QString &user) const { return user + u'@' + options_.domain; }
  QString caCertificatePath() const;  // the test CA that signed the server's certificate

  // The delivered mail: <mailRoot>/<domain>/<user>/ is each user's maildir.
  QString mailRoot() const;
  QString maildirPath(const QString &address) const;
  QList<QByteArray> deliveredMessages(const QString &address) const;  // oldest first
  // Waits until the mailbox holds at least count messages; false when it did not in time.
  bool waitForMessages(const QString &address, int count, int timeoutMs = 10000) const;

  // The queue as `postqueue -j` lists it, one object per message.
  QList<QJsonObject> queue() const;
  // Waits until nothing is queued (deliveries and bounces all done); false when not in time.
  bool waitForEmptyQueue(int timeoutMs = 10000) const;
  bool flushQueue() const;  // `postqueue -f`: retry every deferred message now

  QString configDirectory() const;  // main.cf, master.cf, the mailbox table
  QString logPath() const;          // Postfix's own log (maillog_file), not the system's
  QString log() const;
  qint64 masterPid() const { return masterPid_; }  // also the group of every Postfix process

 private:
  void prepareFolders(QString *error) const;
  bool givePostfixItsDataFolder() const;
  bool writeConfiguration(QString *error) const;
  QString path(const QString &relative) const { return dir_.filePath(relative); }

  QTemporaryDir dir_;
  Options options_;
  quint16 port_ = 0;
  qint64 masterPid_ = 0;
};
