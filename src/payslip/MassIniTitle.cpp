#include "MassIniTitle.h"

#include <QFileInfo>

#include "sending/IniDocument.h"
#include "sending/MassIni.h"
#include "sending/SendSettings.h"

bool WriteMassIniTitle(const QString &folder, const QString &title, QString &errorText) {
  const QString path = MassIniPath(folder);
  // A file with the title alone would read as an interval of 3 where no file reads as 7.
  if (!QFileInfo::exists(path)) {
    MassIniValues values = SendSettings::builtIn();
    values.title = title;
    return WriteMassIni(folder, values, errorText);
  }
  IniDocument ini;
  ini.load(path);
  ini.setValue(QStringLiteral("EMAIL"), QStringLiteral("TITLE"), title);
  return ini.save(path, errorText);
}
