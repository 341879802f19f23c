#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the real-server fixtures share: ports, the tools they run, and the process groups their
// daemons form (each master leads a group of its own, which is how we stop every child it made).

// A port nobody listens on at this moment; the caller retries when a server took it meanwhile.
quint16 FreeLoopbackPort();
// Whether something accepts connections on 127.0.0.1:port within timeoutMs.
bool WaitForListening(quint16 port, int timeoutMs);

// Runs a tool to its end; its output (stdout and stderr) lands in *output. False when it did not
// start, crashed, exited non-zero or hung for half a minute.
bool RunTool(const QString &program, const QStringList &args, QString *output);

// The first number in a daemon's pid file; 0 when there is none.
qint64 ReadPidFile(const QString &path);
// Processes of the group that still run (zombies left for init to reap do not count).
QList<qint64> LiveProcessesInGroup(qint64 group);
// SIGTERM to the whole group, SIGKILL to what is left a quarter second later; waits for the end.
void StopProcessGroup(qint64 group);

// Writes a configuration file, dated a minute back: Postfix reads a file changed within the
// last second again and again until it is older (a guard against editors), two seconds a start.
bool WriteConfigFile(const QString &path, const QString &text, QString *error);
// Opens a test's server folder to the service users (mode 0755): the daemons drop root.
void OpenToServiceUsers(const QString &folder);

// A user of the machine, by name; false when there is none.
bool SystemUserIds(const char *name, uint *uid, uint *gid);
// The unprivileged owner of the test mailboxes ("nobody"): Postfix delivers as this user and
// Dovecot reads as it.
bool MailboxOwner(uint *uid, uint *gid);
