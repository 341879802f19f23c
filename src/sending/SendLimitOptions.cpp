/*
 * Reads and writes the two [LIMITS] flags of Mass.ini in the given folder. A key missing on
 * reading counts as off.
 */
#include "SendLimitOptions.h"

#include <utility>

#include "IniDocument.h"
#include "MassIni.h"

namespace {
const QString kSection = QStringLiteral("LIMITS");
const QString kDefer = QStringLiteral("DeferOnLimits");
const QString kParallel = QStringLiteral("Parallel");
}  // namespace

SendLimitOptions ReadSendLimitOptions(const QString &folder) {
  IniDocument ini;
  ini.load(MassIniPath(folder));
  SendLimitOptions options;
  options.deferOnLimits = FlagIsOn(ini.value(kSection, kDefer, QStringLiteral("0")));
  options.parallel = FlagIsOn(ini.value(kSection, kParallel, QStringLiteral("0")));
  return options;
}

bool WriteSendLimitOptions(const QString &folder, const SendLimitOptions &options,
                           QString &errorText) {
  const QString path = MassIniPath(folder);
  IniDocument ini;
  ini.load(path);
  bool changed = false;
  for (const auto &[key, on] :
       {std::pair{kDefer, options.deferOnLimits}, std::pair{kParallel, options.parallel}}) {
    // An option that is off and was never written is skipped, so turning nothing on leaves the
    // file as it was.
    if (!on && !ini.contains(kSection, key)) continue;
    ini.setValue(kSection, key, FlagText(on));
    changed = true;
  }
  // Saves only when a key was set, so with both options off and no keys present the call returns
  // true without writing.
  return !changed || ini.save(path, errorText);
}
