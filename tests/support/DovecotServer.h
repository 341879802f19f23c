#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

// Debian's real Dovecot IMAP server for one test, run from a configuration file of its own in a
// folder of its own (runtime, state, log, users), on free ports of 127.0.0.1: IMAP with
// implicit TLS (as on 993) and IMAP with STARTTLS (as on 143), both on a certificate of a test CA
// of its own. It serves the maildirs PostfixServer delivers into (<mailRoot>/<domain>/<user>),
// logs users in with plain passwords, and authenticates Postfix's SMTP AUTH through
// authSocketPath(). /etc/dovecot and the system's service are left alone. Stopped, with every
// process it started, on destruction.
class DovecotServer {
 public:
  struct User {
    QString address;  // the login, e.g. "hr@korvane.test"
    QString password;
  };
  // Every member has an initializer, so that a test can name just the ones it sets.
  struct Options {
    QString mailRoot{};  // PostfixServer::mailRoot()
    QList<User> users{};
  };

  DovecotServer();
  ~DovecotServer();
  DovecotServer(const DovecotServer &) = delete;
  DovecotServer &operator=(const DovecotServer &) = delete;

  // Empty when Dovecot can run here; else why not (for KORVANE_REQUIRE_SERVER).
  static QString missingPrerequisite();

  // Starts Dovecot and waits until it listens; false (with a warning and its log) when not.
  bool start(const Options &options);
  void stop();

  QString host() const { return QStringLiteral("127.0.0.1"); }
  quint16 imapsPort() const { return imapsPort_; }  // TLS from the first byte
  quint16 imapPort() const { return imapPort_; }    // plain until STARTTLS
  QString caCertificatePath() const;                // the test CA that signed the certificate
  // Where Postfix asks whether a login is right (smtpd_sasl_path with smtpd_sasl_type dovecot).
  QString authSocketPath() const;

  QString configPath() const;
  QString logPath() const;
  QString log() const;
  qint64 masterPid() const { return masterPid_; }  // also the group of every Dovecot process

 private:
  bool writeConfiguration(const Options &options, QString *error) const;
  bool waitForMaster(int timeoutMs);
  QString path(const QString &relative) const { return dir_.filePath(relative); }

  QTemporaryDir dir_;
  quint16 imapsPort_ = 0;
  quint16 imapPort_ = 0;
  qint64 masterPid_ = 0;
};
