#pragma once

#include <QString>

// The server field of a sender account: a host name or an IP address, nothing else. A port
// (smtp.qq.com:465), a path, a scheme or blanks typed into it would reach the mail client as a
// host it cannot find, mail after mail; they are refused when the account is saved.
bool IsValidSmtpHost(const QString &host);
// The refusal, one text for the account editor, the server settings window and korvane-cli.
QString InvalidHostText(const QString &host);
