/*
 * Reads and writes the [INBOX] options in the folder's Mass.ini through IniDocument, keeping a key
 * out of the file while it is at its default.
 */
#include "InboxOptions.h"

#include "IniDocument.h"
#include "MassIni.h"

namespace {
const QString kSection = QStringLiteral("INBOX");
const QString kReadReceipt = QStringLiteral("ReadReceipt");
const QString kCheckAfter = QStringLiteral("CheckAfterMinutes");
}  // namespace

InboxOptions ReadInboxOptions(const QString &folder) {
  IniDocument ini;
  ini.load(MassIniPath(folder));
  InboxOptions options;
  // A missing ReadReceipt counts as "0", which is off.
  options.readReceipt = FlagIsOn(ini.value(kSection, kReadReceipt, QStringLiteral("0")));
  bool ok = false;
  const int minutes = ini.value(kSection, kCheckAfter, QString()).toInt(&ok);
  // A missing, non-numeric or negative CheckAfterMinutes leaves the default of 10.
  if (ok && minutes >= 0) options.checkAfterMinutes = minutes;
  return options;
}

bool WriteInboxOptions(const QString &folder, const InboxOptions &options, QString &errorText) {
  const QString path = MassIniPath(folder);
  IniDocument ini;
  ini.load(path);
  const InboxOptions defaults;
  bool changed = false;
  // A key already in the file is rewritten even at the default, so setting a value back to its
  // default updates it rather than leaving the old value.
  if (options.readReceipt != defaults.readReceipt || ini.contains(kSection, kReadReceipt)) {
    ini.setValue(kSection, kReadReceipt, FlagText(options.readReceipt));
    changed = true;
  }
  if (options.checkAfterMinutes != defaults.checkAfterMinutes ||
      ini.contains(kSection, kCheckAfter)) {
    ini.setValue(kSection, kCheckAfter, QString::number(options.checkAfterMinutes));
    changed = true;
  }
  // Nothing to set returns true without touching the file.
  return !changed || ini.save(path, errorText);
}
