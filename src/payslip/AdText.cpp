#include "AdText.h"

#include <QFile>

#include "data/CodePage.h"
#include "data/Scramble.h"

QString ReadAdText(const QString &programFolder) {
  QFile file(programFolder + QStringLiteral("ad.txt"));
  if (!file.open(QIODevice::ReadOnly)) return {};
  // One byte past the limit is enough to know: a huge file is never read whole.
  const QByteArray bytes = file.read(kMaxAdFileBytes + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > kMaxAdFileBytes) return {};
  QString text;
  if (!TryUnscrambleText(DecodeTextFile(bytes), text)) return {};
  return text;
}
