#pragma once

#include <QString>

// The options of the inbox check and read receipts, in a Mass.ini section of our own ([INBOX]).
// A key at its default is not written, so Mass.ini of a new installation keeps its shape.
struct InboxOptions {
  bool readReceipt = false;    // ReadReceipt: "请求阅读回执"
  int checkAfterMinutes = 10;  // CheckAfterMinutes: the automatic check after a pass
};

InboxOptions ReadInboxOptions(const QString &folder);
bool WriteInboxOptions(const QString &folder, const InboxOptions &options, QString &errorText);
