/*
 * Runs a Dovecot instance of its own from a temporary folder. start checks the folder and
 * mailRoot, makes the state and tls folders and a test certificate, then picks two different
 * loopback ports, writes the users file and dovecot.conf, launches dovecot and waits for its pid
 * file and both listeners. Only a port already in use gets another try, up to three attempts on
 * fresh ports; any other failure ends start at once. stop reads the master pid from the pid file
 * when it is not yet known and ends that process group, so the destructor also cleans up after a
 * failed start.
 */
#include "DovecotServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "ServerPrerequisites.h"
#include "ServerProcesses.h"
#include "TestCertificate.h"

namespace {
const QString kDovecot = QStringLiteral("/usr/sbin/dovecot");
}  // namespace

DovecotServer::DovecotServer()
    : dir_(QDir::tempPath() + QStringLiteral("/korvane-dovecot-XXXXXX")) {
  OpenToServiceUsers(dir_.path());  // dovenull reaches the login sockets through it
}

DovecotServer::~DovecotServer() { stop(); }

QString DovecotServer::missingPrerequisite() {
  return MissingServerPrerequisite(
      {kDovecot, QStringLiteral("/usr/lib/dovecot/imap"), QStringLiteral("/usr/bin/openssl")});
}

bool DovecotServer::start(const Options &options) {
  QString error;
  if (!dir_.isValid()) error = QStringLiteral("no temporary folder: ") + dir_.errorString();
  if (error.isEmpty() && options.mailRoot.isEmpty()) error = QStringLiteral("no mailRoot given");
  if (error.isEmpty() &&
      !(QDir().mkpath(path(QStringLiteral("state"))) && QDir().mkpath(path(QStringLiteral("tls")))))
    error = QStringLiteral("cannot make the server's folders");
  if (error.isEmpty()) TestCertificate().make(path(QStringLiteral("tls")), &error);
  QString output;
  // A port taken between our probe and Dovecot's bind is the one failure worth a second try.
  for (int attempt = 0; error.isEmpty() && attempt < 3; ++attempt) {
    imapsPort_ = FreeLoopbackPort();
    // Two probes can return the same free port, so the plain port is drawn again until it differs
    // from the TLS port.
    do imapPort_ = FreeLoopbackPort();
    while (imapPort_ == imapsPort_);
    if (!writeConfiguration(options, &error)) break;
    // Removing the old log means the "Address already in use" check below reads only this
    // attempt's lines.
    QFile::remove(logPath());
    if (RunTool(kDovecot, {QStringLiteral("-c"), configPath()}, &output)) {
      if (waitForMaster(10000) && WaitForListening(imapsPort_, 10000) &&
          WaitForListening(imapPort_, 10000))
        return true;
      output = QStringLiteral("Dovecot does not listen on its ports");
    }
    // Ends any master that did come up before the next attempt binds again, and also after the
    // last failed attempt.
    stop();
    // The bind error may show up in the tool's output or only in Dovecot's log, so both are
    // searched.
    if (!(output + log()).contains(QLatin1String("Address already in use"))) break;
  }
  if (error.isEmpty()) error = QStringLiteral("dovecot failed: ") + output + u'\n' + log();
  qWarning("DovecotServer: %s", qPrintable(error));
  // Zero ports after a failure keep callers from connecting to a server that is not there.
  imapsPort_ = imapPort_ = 0;
  return false;
}

bool DovecotServer::waitForMaster(int timeoutMs) {
  // The daemon writes its pid file after the command that started it has returned.
  const QDeadlineTimer deadline(timeoutMs);
  // A pid of 0 counts as "no pid file yet"; the file is polled every 5 ms until the deadline.
  while ((masterPid_ = ReadPidFile(path(QStringLiteral("run/master.pid")))) == 0) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

void DovecotServer::stop() {
  // Covers a master that started but whose pid was never recorded, e.g. when the wait for the
  // listeners failed first.
  if (masterPid_ == 0) masterPid_ = ReadPidFile(path(QStringLiteral("run/master.pid")));
  StopProcessGroup(masterPid_);
  masterPid_ = 0;
}

bool DovecotServer::writeConfiguration(const Options &options, QString *error) const {
  uint uid = 0, gid = 0;
  if (!MailboxOwner(&uid, &gid)) {
    *error = QStringLiteral("the machine has no user \"nobody\" to own the mailboxes");
    return false;
  }
  // passwd-file: "login:{PLAIN}password:uid:gid::home::", home being the user's maildir.
  QString users;
  for (const User &user : options.users) {
    const qsizetype at = user.address.lastIndexOf(u'@');
    // passwd-file separates fields with ':' and entries with newlines, so either character in a
    // login or password would break the file.
    const QString fields = user.address + user.password;
    if (at < 0 || fields.contains(u':') || fields.contains(u'\n')) {
      *error = QStringLiteral("unusable login or password for %1").arg(user.address);
      return false;
    }
    const QString home =
        options.mailRoot + u'/' + user.address.mid(at + 1) + u'/' + user.address.left(at);
    users += user.address + QStringLiteral(":{PLAIN}") + user.password + u':' +
             QString::number(uid) + u':' + QString::number(gid) + QStringLiteral("::") + home +
             QStringLiteral("::\n");
  }
  // %1 is the temporary folder's name, used as the instance name; %2 is the folder; %3 is the
  // STARTTLS port and %4 the implicit-TLS port. The auth-postfix listener is the socket
  // authSocketPath() names.
  const QString config = QStringLiteral(R"(instance_name = korvane-%1
base_dir = %2/run
state_dir = %2/state
log_path = %2/dovecot.log
protocols = imap
listen = 127.0.0.1
ssl = yes
ssl_cert = <%2/tls/server.pem
ssl_key = <%2/tls/server.key
# Plain logins on the unencrypted port too: the tests log in over loopback either way.
disable_plaintext_auth = no
auth_mechanisms = plain login
# A wrong password is answered within a second (by default two): tests try them on purpose.
auth_failure_delay = 0
mail_location = maildir:~
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u %2/users
}
userdb {
  driver = passwd-file
  args = username_format=%u %2/users
}
service imap-login {
  inet_listener imap {
    port = %3
  }
  inet_listener imaps {
    port = %4
    ssl = yes
  }
}
service auth {
  unix_listener auth-postfix {
    mode = 0600
    user = postfix
  }
}
)")
                             .arg(QFileInfo(dir_.path()).fileName(), dir_.path())
                             .arg(imapPort_)
                             .arg(imapsPort_);
  // The users file is written first; if it fails, the configuration is not written and error keeps
  // the first failure.
  return WriteConfigFile(path(QStringLiteral("users")), users, error) &&
         WriteConfigFile(configPath(), config, error);
}

QString DovecotServer::caCertificatePath() const { return path(QStringLiteral("tls/test-ca.pem")); }

QString DovecotServer::authSocketPath() const { return path(QStringLiteral("run/auth-postfix")); }

QString DovecotServer::configPath() const { return path(QStringLiteral("dovecot.conf")); }

QString DovecotServer::logPath() const { return path(QStringLiteral("dovecot.log")); }

QString DovecotServer::log() const {
  QFile file(logPath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
