/*
 * Range check and refusal text for a port, shared by the account windows and the mail error text.
 */
#include "SmtpPort.h"

bool IsValidSmtpPort(qint64 port) { return port >= 1 && port <= 65535; }

QString InvalidPortText(const QString &port) {
  return QStringLiteral("端口号无效：") + port + QStringLiteral("（端口号应为1到65535之间的整数）");
}
