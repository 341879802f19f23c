#pragma once

#include <QString>

// ad.txt larger than this is taken for a damaged one: an advertisement block is a few lines,
// and every payslip of a batch carries it.
constexpr qint64 kMaxAdFileBytes = 16 * 1024;

// The advertisement block appended to every payslip: ad.txt of the program folder, unscrambled.
// Empty when the file is missing, larger than kMaxAdFileBytes, or cannot be read or
// unscrambled. Read once per conversion (and per preview), and handed to the builders.
QString ReadAdText(const QString &programFolder);
