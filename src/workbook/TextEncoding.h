#pragma once

#include <QByteArray>
#include <functional>

class QIODevice;

// How the bytes of an exported text file (CSV, HTML, XML) are decoded.
struct TextEncoding {
  enum class Kind { Utf8, Utf16LE, Utf16BE, CodePage };
  Kind kind = Kind::Utf8;
  QByteArray codePage;  // iconv's name of the code page, for CodePage
  int bomBytes = 0;     // the byte-order mark to skip
};

// The charset that the beginning of a markup file declares: the encoding of its XML declaration,
// else that of an HTML meta element; empty when it declares none.
QByteArray DeclaredCharset(const QByteArray &head);

// The encoding of a text file: its byte-order mark; else the charset its markup declares
// (GB2312 and GBK read as their superset GB18030, Latin-1 as Windows-1252, as browsers do);
// else UTF-8 when the whole file is valid UTF-8, else GB18030, the code page of Chinese Windows.
// Reads the device from its start; false when it cannot be read.
bool DetectTextEncoding(QIODevice &in, const QByteArray &declared, TextEncoding &encoding);

// Hands the device's text, from its start, to the sink as UTF-8 in pieces until its end or
// until the sink returns false. Bytes the encoding does not know read as U+FFFD. False when
// the device could not be read.
using Utf8Sink = std::function<bool(const char *data, size_t size)>;
bool ReadTextAsUtf8(QIODevice &in, const TextEncoding &encoding, const Utf8Sink &sink);
