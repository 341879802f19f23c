/*
 * Converts a slip style to its stored key and caption and back. Parsing trims the key and ignores
 * case, so " Clear " reads as Clear and any other key as Standard.
 */
#include "SlipFormat.h"

QString SlipStyleKey(SlipStyle style) {
  return style == SlipStyle::Clear ? QStringLiteral("clear") : QStringLiteral("standard");
}

SlipStyle SlipStyleFromKey(const QString &key) {
  return key.trimmed().compare(QLatin1String("clear"), Qt::CaseInsensitive) == 0
             ? SlipStyle::Clear
             : SlipStyle::Standard;
}

QString SlipStyleCaption(SlipStyle style) {
  return style == SlipStyle::Clear ? QStringLiteral("清晰") : QStringLiteral("标准");
}
