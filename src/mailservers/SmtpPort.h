#pragma once

#include <QString>

// A port the client connects to: 1 to 65535. Nothing is cut to 16 bits, so an account with
// port 105351 is refused instead of reaching port 39815.
bool IsValidSmtpPort(qint64 port);
// The refusal of a port, for the account windows and the error text of a mail alike.
QString InvalidPortText(const QString &port);
