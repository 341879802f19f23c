/*
 * Helpers the real-server fixtures share: picking a port, waiting for a listener, running tools,
 * reading pid files, writing configuration files and looking up service users. A daemon is stopped
 * through its process group: the group's members are found by scanning /proc, then sent SIGTERM,
 * then SIGKILL.
 */
#include "ServerProcesses.h"

#include <pwd.h>
#include <signal.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// Port 0 lets the kernel pick a free port; the probe closes when it goes out of scope, so the port
// is free again but not reserved. Returns 0 when listen fails.
quint16 FreeLoopbackPort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// The do-while makes at least one attempt even with a timeout of 0. Each attempt may wait 500 ms,
// so the whole call can run past timeoutMs by about that much.
bool WaitForListening(quint16 port, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  do {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (socket.waitForConnected(500)) return true;
    QThread::msleep(10);
  } while (!deadline.hasExpired());
  return false;
}

bool RunTool(const QString &program, const QStringList &args, QString *output) {
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // A tool that reads its input sees end of file at once instead of waiting.
  process.setStandardInputFile(QProcess::nullDevice());
  process.start(program, args);
  const bool finished = process.waitForFinished(30000);
  if (!finished) {
    // After the 30-second wait the tool is killed, and whatever it printed so far is still
    // returned.
    process.kill();
    process.waitForFinished(5000);
  }
  *output = QString::fromUtf8(process.readAll());
  if (!finished) output->append(QStringLiteral("\n(%1 did not finish)").arg(program));
  return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

qint64 ReadPidFile(const QString &path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 0;
  // Text that is not a number yields 0, just like a missing file.
  return file.readLine().trimmed().toLongLong();
}

QList<qint64> LiveProcessesInGroup(qint64 group) {
  QList<qint64> live;
  if (group <= 0) return live;
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
  for (const QString &entry : entries) {
    bool number = false;
    const qint64 pid = entry.toLongLong(&number);
    if (!number) continue;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) continue;
    // "pid (comm) state ppid pgrp ...": the command may hold spaces, so read after its ')'.
    const QByteArray line = stat.readAll();
    // For "812 (qmgr x) S 1 812 …" the text after ") " gives fields "S", "1", "812": the state,
    // the parent and the process group.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() > 2 && fields[0] != "Z" && fields[2].toLongLong() == group) live << pid;
  }
  return live;
}

static bool WaitForGroupToEnd(qint64 group, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!LiveProcessesInGroup(group).isEmpty()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(5);
  }
  return true;
}

void StopProcessGroup(qint64 group) {
  // A group of 0 or 1 is skipped: kill(0) would signal the caller's own group and kill(-1) every
  // process it may signal.
  if (group <= 1 || LiveProcessesInGroup(group).isEmpty()) return;
  ::kill(static_cast<pid_t>(-group), SIGTERM);
  // Postfix's master at times lingers a second once its logger has gone; nothing is lost by
  // cutting that short, its folder is thrown away.
  if (WaitForGroupToEnd(group, 250)) return;
  ::kill(static_cast<pid_t>(-group), SIGKILL);
  // The result is ignored: after SIGKILL there is nothing further to try.
  WaitForGroupToEnd(group, 5000);
}

bool WriteConfigFile(const QString &path, const QString &text, QString *error) {
  QSaveFile file(path);
  // QSaveFile writes to a temporary file and renames it on commit, so a reader never sees a
  // half-written file.
  if (file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit()) {
    QFile written(path);
    // setFileTime needs an open file, so the committed file is opened again to date it back.
    if (written.open(QIODevice::ReadWrite) &&
        written.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                            QFileDevice::FileModificationTime))
      return true;
  }
  *error = QStringLiteral("cannot write ") + path;
  return false;
}

void OpenToServiceUsers(const QString &folder) {
  // Mode 0755.
  QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                    QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::ExeOther);
}

bool SystemUserIds(const char *name, uint *uid, uint *gid) {
  const passwd *user = getpwnam(name);
  if (!user) return false;
  *uid = user->pw_uid;
  *gid = user->pw_gid;
  return true;
}

bool MailboxOwner(uint *uid, uint *gid) { return SystemUserIds("nobody", uid, gid); }
