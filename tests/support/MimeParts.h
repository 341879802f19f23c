#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

#include "support/TestPaths.h"

// A mail taken apart by Python's email package (tests/support/mime_parts.py): its parts, each
// attachment's file name as the readers find it, the attachments saved into `folder`. Empty
// when the script failed (with a warning).
inline QJsonObject MimeParts(const QByteArray &mail, const QString &folder) {
  const QString path = folder + QStringLiteral("/mail.eml");
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(mail) != mail.size()) return {};
  file.close();
  QProcess python;
  python.start(SystemPython(),
               {TestDataDir() + QStringLiteral("/support/mime_parts.py"), path, folder});
  if (!python.waitForFinished(30000) || python.exitCode() != 0) {
    qWarning("mime_parts.py: %s", python.readAllStandardError().constData());
    return {};
  }
  return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}
