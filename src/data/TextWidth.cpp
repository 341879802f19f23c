/*
 * Cuts a text to a count of characters, where a surrogate pair counts as one character.
 */
#include "TextWidth.h"

QString FirstCharacters(const QString &text, int count) {
  if (text.size() <= count) return text;
  qsizetype units = 0;
  for (int characters = 0; characters < count && units < text.size(); ++characters) {
    const bool pair = text.at(units).isHighSurrogate() && units + 1 < text.size() &&
                      text.at(units + 1).isLowSurrogate();
    // Example: count 2 on "a😀b" (4 units): 'a' takes 1 unit and the pair takes 2, giving left(3).
    units += pair ? 2 : 1;
  }
  return text.left(units);
}
