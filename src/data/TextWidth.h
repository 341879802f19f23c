#pragma once

#include <QString>

// The first `count` characters of a text, counted as SQLite's length() counts them for the
// width checks of the varchar columns: a surrogate pair is one character and is never cut.
QString FirstCharacters(const QString &text, int count);
