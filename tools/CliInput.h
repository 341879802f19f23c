#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Input helpers shared by the commands.

// The first line of stdin, for a password: only the line end goes, blanks at either end belong
// to the password. Nothing when stdin cannot be read.
std::optional<QString> ReadStdinLine();

// The footer box's lines from a --footer FILE: UTF-8 (a byte-order mark dropped), one line per
// text line. False with the reason when the file cannot be read.
bool ReadFooterArgument(const QString &path, QStringList &lines, QString &errorText);
