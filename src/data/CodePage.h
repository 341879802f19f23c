#pragma once

#include <QByteArray>
#include <QString>

// The 8-bit code page of the files and texts the system exchanges with Chinese Windows
// programs: GB18030 (a superset of GBK and GB2312).
QString FromAnsiCodePage(const QByteArray &bytes);
QByteArray ToAnsiCodePage(const QString &text);

// Decodes a text file's bytes: a byte-order mark selects UTF-8, UTF-16LE or UTF-16BE (and is
// dropped); without one the bytes are read in the 8-bit code page.
QString DecodeTextFile(const QByteArray &bytes);

// Decodes a settings file that older installations wrote in the 8-bit code page and ours write
// in UTF-8: a byte-order mark decides as above; otherwise the bytes are UTF-8 when they are
// valid UTF-8, else the 8-bit code page. Chinese text in GB18030 is almost never valid UTF-8.
QString DecodeUtf8OrCodePage(const QByteArray &bytes);
