#pragma once

#include <QString>

// The send options beyond the classic eight, in a Mass.ini section of our own ([LIMITS]). A
// missing key is off, and an option never turned on writes nothing, so Mass.ini of a new
// installation keeps its classic shape.
struct SendLimitOptions {
  bool deferOnLimits = false;  // DeferOnLimits: "遇到发送限制时暂停该账户"
  bool parallel = false;       // Parallel: "多个账户同时发送" (with rotation)
};

SendLimitOptions ReadSendLimitOptions(const QString &folder);
bool WriteSendLimitOptions(const QString &folder, const SendLimitOptions &options,
                           QString &errorText);
