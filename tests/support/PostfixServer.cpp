/*
 * Runs a Postfix instance of its own from a temporary folder. The constructor opens the folder to
 * service users and gives the mail root to the mailbox owner. start checks the options, prepares
 * the config, queue, data and per-user maildir folders, makes a certificate when TLS is on, writes
 * the configuration for a fresh loopback port and runs postfix start, trying again up to three
 * times when the log shows the port was taken. Tests read delivered mail straight from the
 * maildirs, poll for deliveries or an empty queue through postqueue -j, and flush with postqueue
 * -f. stop ends the master's process group, also on destruction.
 */
#include "PostfixServer.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <algorithm>

#include "PostfixConfiguration.h"
#include "ServerPrerequisites.h"
#include "ServerProcesses.h"
#include "TestCertificate.h"

namespace {
const QString kPostfix = QStringLiteral("/usr/sbin/postfix");
const QString kPostqueue = QStringLiteral("/usr/sbin/postqueue");

// The return value tells whether chown succeeded; the constructor ignores it, while prepareFolders
// turns a failure into an error.
bool ChangeOwner(const QString &path, uint uid, uint gid) {
  return ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}
}  // namespace

PostfixServer::PostfixServer()
    : dir_(QDir::tempPath() + QStringLiteral("/korvane-postfix-XXXXXX")) {
  OpenToServiceUsers(dir_.path());  // Postfix's daemons and delivery agent run as other users
  uint uid = 0, gid = 0;
  QDir().mkpath(mailRoot());
  if (MailboxOwner(&uid, &gid)) ChangeOwner(mailRoot(), uid, gid);
}

PostfixServer::~PostfixServer() { stop(); }

// Runs with default Options.
bool PostfixServer::start() { return start(Options()); }

QString PostfixServer::missingPrerequisite() {
  return MissingServerPrerequisite({kPostfix, kPostqueue, QStringLiteral("/usr/sbin/postconf"),
                                    QStringLiteral("/usr/lib/postfix/sbin/master"),
                                    QStringLiteral("/usr/bin/openssl")});
}

bool PostfixServer::start(const Options &options) {
  // The options are stored first because prepareFolders and writeConfiguration read options_, not
  // the argument.
  options_ = options;
  QString error;
  // Requiring authentication without a SASL socket would leave no way to log in, so start refuses
  // it before touching any folder.
  if (options.authRequired && options.saslSocket.isEmpty())
    error = QStringLiteral("authRequired needs saslSocket (Dovecot's authentication)");
  else
    prepareFolders(&error);
  if (error.isEmpty() && options.tls != Tls::None)
    TestCertificate().make(path(QStringLiteral("tls")), &error);
  // A port taken between our probe and Postfix's bind is the one failure worth a second try.
  QString output;
  for (int attempt = 0; error.isEmpty() && attempt < 3; ++attempt) {
    port_ = FreeLoopbackPort();
    if (!writeConfiguration(&error)) break;
    QFile::remove(logPath());
    if (RunTool(kPostfix, {QStringLiteral("-c"), configDirectory(), QStringLiteral("start")},
                &output)) {
      // The pid is read right after postfix start returns; if it is 0, stop reads the pid file
      // again later.
      masterPid_ = ReadPidFile(path(QStringLiteral("queue/pid/master.pid")));
      return true;
    }
    stop();
    // Only Postfix's own log is searched for the bind error before another port is tried.
    if (!log().contains(QLatin1String("Address already in use"))) break;
  }
  if (error.isEmpty()) error = QStringLiteral("postfix start failed: ") + output + u'\n' + log();
  qWarning("PostfixServer: %s", qPrintable(error));
  // A zero port after a failure keeps callers from connecting.
  port_ = 0;
  return false;
}

void PostfixServer::stop() {
  // What `postfix stop` does, without its one-second polls: the master leads the group of
  // every daemon it started.
  if (masterPid_ == 0) masterPid_ = ReadPidFile(path(QStringLiteral("queue/pid/master.pid")));
  StopProcessGroup(masterPid_);
  masterPid_ = 0;
}

void PostfixServer::prepareFolders(QString *error) const {
  uint uid = 0, gid = 0;
  // The first failing step sets the error; the maildir loop below then makes nothing more, because
  // each folder is made only while the error is still empty.
  if (!dir_.isValid()) {
    *error = QStringLiteral("no temporary folder: ") + dir_.errorString();
  } else if (!MailboxOwner(&uid, &gid)) {
    *error = QStringLiteral("the machine has no user \"nobody\" to own the mailboxes");
  } else if (!QDir().mkpath(configDirectory()) || !QDir().mkpath(path(QStringLiteral("tls"))) ||
             !QDir().mkpath(path(QStringLiteral("queue")))) {
    *error = QStringLiteral("cannot make the configuration folders");
  } else if (!givePostfixItsDataFolder()) {
    // "postfix start" makes the queue's folders itself, but not this one.
    *error = QStringLiteral("cannot make the data folder, owned by the user \"postfix\"");
  }
  // Every mailbox exists from the start, so that IMAP can open it before the first delivery.
  for (const QString &user : MailboxUsers(options_)) {
    // For "hr" in korvane.test this makes mail/korvane.test, mail/korvane.test/hr and its new, cur
    // and tmp folders, each owned by the mailbox owner that virtual_uid_maps names as the delivery
    // user.
    const QString maildir = maildirPath(address(user));
    for (const QString &folder :
         {QFileInfo(maildir).path(), maildir, maildir + QStringLiteral("/new"),
          maildir + QStringLiteral("/cur"), maildir + QStringLiteral("/tmp")}) {
      if (error->isEmpty() && !(QDir().mkpath(folder) && ChangeOwner(folder, uid, gid)))
        *error = QStringLiteral("cannot make the mailbox ") + folder;
    }
  }
}

bool PostfixServer::givePostfixItsDataFolder() const {
  uint uid = 0, gid = 0;
  const QString data = path(QStringLiteral("data"));
  // The data folder goes to the system user "postfix"; a missing user, folder or chown makes the
  // whole step fail.
  return SystemUserIds("postfix", &uid, &gid) && QDir().mkpath(data) && ChangeOwner(data, uid, gid);
}

bool PostfixServer::writeConfiguration(QString *error) const {
  PostfixConfiguration configuration;
  configuration.folder = dir_.path();
  configuration.port = port_;
  // The folder's random suffix makes the name unique among running instances, which keeps their
  // log lines apart.
  configuration.instanceName = QFileInfo(dir_.path()).fileName();
  configuration.tlsFolder = path(QStringLiteral("tls"));
  uint uid = 0, gid = 0;
  // The result can be ignored here: start has already failed in prepareFolders when this lookup
  // fails.
  MailboxOwner(&uid, &gid);
  configuration.mailboxUid = uid;
  configuration.mailboxGid = gid;
  return configuration.write(options_, error);
}

QString PostfixServer::caCertificatePath() const { return path(QStringLiteral("tls/test-ca.pem")); }

QString PostfixServer::mailRoot() const { return path(QStringLiteral("mail")); }

QString PostfixServer::maildirPath(const QString &address) const {
  const qsizetype at = address.lastIndexOf(u'@');
  return mailRoot() + u'/' + address.mid(at + 1) + u'/' + address.left(at);
}

QList<QByteArray> PostfixServer::deliveredMessages(const QString &address) const {
  QFileInfoList files;
  // Both new and cur are read, so a message an IMAP client has already seen still counts as
  // delivered.
  for (const QString &sub : {QStringLiteral("/new"), QStringLiteral("/cur")})
    files += QDir(maildirPath(address) + sub).entryInfoList(QDir::Files);
  // Delivery order comes from modification time, and equal times fall back to file name so the
  // order stays stable.
  std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
    return a.lastModified() != b.lastModified() ? a.lastModified() < b.lastModified()
                                                : a.fileName() < b.fileName();
  });
  QList<QByteArray> messages;
  for (const QFileInfo &info : files) {
    QFile file(info.filePath());
    // Files that cannot be opened are skipped.
    if (file.open(QIODevice::ReadOnly)) messages << file.readAll();
  }
  return messages;
}

bool PostfixServer::waitForMessages(const QString &address, int count, int timeoutMs) const {
  const QDeadlineTimer deadline(timeoutMs);
  // The count covers every message in the mailbox, earlier ones included; the maildir is scanned
  // again every 20 ms.
  while (deliveredMessages(address).size() < count) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

QList<QJsonObject> PostfixServer::queue() const {
  QString output;
  QList<QJsonObject> messages;
  // With -j, postqueue prints one JSON object per queued message, one per line.
  if (!RunTool(kPostqueue, {QStringLiteral("-c"), configDirectory(), QStringLiteral("-j")},
               &output)) {
    qWarning("PostfixServer: postqueue -j failed: %s", qPrintable(output));
    return messages;
  }
  for (const QString &line : output.split(u'\n', Qt::SkipEmptyParts))
    messages << QJsonDocument::fromJson(line.toUtf8()).object();
  return messages;
}

bool PostfixServer::waitForEmptyQueue(int timeoutMs) const {
  // Two empty looks in a row: a bounce is queued just before the message it returns leaves.
  const QDeadlineTimer deadline(timeoutMs);
  int emptyLooks = 0;
  while (emptyLooks < 2) {
    // A non-empty look resets the count to zero. The deadline is checked only when the second
    // empty look is still missing, so reaching it on the very last poll still succeeds.
    emptyLooks = queue().isEmpty() ? emptyLooks + 1 : 0;
    if (emptyLooks < 2 && deadline.hasExpired()) return false;
    QThread::msleep(25);
  }
  return true;
}

bool PostfixServer::flushQueue() const {
  QString output;
  // postqueue -f asks Postfix to attempt delivery of the queued mail now.
  return RunTool(kPostqueue, {QStringLiteral("-c"), configDirectory(), QStringLiteral("-f")},
                 &output);
}

QString PostfixServer::configDirectory() const { return path(QStringLiteral("config")); }

QString PostfixServer::logPath() const { return path(QStringLiteral("maillog")); }

QString PostfixServer::log() const {
  QFile file(logPath());
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
