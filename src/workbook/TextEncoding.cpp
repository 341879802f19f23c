/*
 * Decides how a text file's bytes are decoded, then streams its text to a sink as UTF-8. Detection
 * tries a byte-order mark first, then a charset the caller passes in, then a full UTF-8 validity
 * pass over the file. ReadTextAsUtf8 seeks past the mark and hands off to a UTF-8, UTF-16 or iconv
 * reader. Every pass goes through readChunks. Its callback returns how many trailing bytes to
 * carry into the next chunk, so a character cut at a chunk boundary is decoded whole with the next
 * one, or -1 to stop.
 */
#include "TextEncoding.h"

#include <iconv.h>

#include <QByteArrayView>
#include <QIODevice>
#include <QStringDecoder>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
constexpr qint64 kChunkBytes = 256 * 1024;
const QByteArray kReplacement("\xEF\xBF\xBD");  // U+FFFD

// The bytes at the end of data that begin a UTF-8 sequence the data does not finish (0..3).
qsizetype unfinishedTail(const char *data, qsizetype size) {
  // Walks back over continuation bytes to the lead byte and holds back the whole sequence if the
  // lead byte announces more bytes than remain. For data ending E4 B8, back 1 is a continuation
  // and back 2 is E4 with length 3 > 2, so 2 bytes are kept. A complete E4 B8 AD gives 0.
  for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
    const auto c = static_cast<unsigned char>(data[size - back]);
    if ((c & 0xC0) == 0x80) continue;
    const qsizetype length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// Reads the device in chunks, each after the bytes kept from the last one: the callback gets
// the buffer and says how many bytes at its end to keep. False on a read error.
template <typename Chunk>
bool readChunks(QIODevice &in, Chunk chunk) {
  QByteArray buffer;
  qsizetype kept = 0;
  for (;;) {
    buffer.resize(kept + kChunkBytes);
    const qint64 got = in.read(buffer.data() + kept, kChunkBytes);
    if (got < 0) return false;
    buffer.resize(kept + got);
    // A read of zero bytes marks the end. The callback still gets that last buffer, which holds
    // only the kept bytes, so it can flush or reject them.
    const bool end = got == 0;
    const qsizetype keep = chunk(buffer, end);
    if (keep < 0 || end) return true;  // the sink stopped, or all is read
    // The kept bytes move to the front, and the next read appends after them.
    if (keep > 0) std::memmove(buffer.data(), buffer.constData() + buffer.size() - keep, keep);
    kept = keep;
  }
}

bool isWholeFileUtf8(QIODevice &in, bool &valid) {
  valid = true;
  return readChunks(in, [&](const QByteArray &buffer, bool end) -> qsizetype {
    // At the end nothing is held back, so a sequence left unfinished at the very end fails
    // validation.
    const qsizetype tail = end ? 0 : unfinishedTail(buffer.constData(), buffer.size());
    if (!QByteArrayView(buffer.constData(), buffer.size() - tail).isValidUtf8()) {
      valid = false;
      return -1;
    }
    return tail;
  });
}

bool charsetEncoding(const QByteArray &declared, TextEncoding &encoding) {
  const QByteArray name = declared.trimmed().toLower();
  // UTF-8 is checked rather than trusted; UTF-16 without a byte-order mark is what browsers
  // take for UTF-8 as well.
  if (name.isEmpty() || name == "utf-8" || name == "utf8" || name.startsWith("utf-16") ||
      name == "unicode")
    return false;
  encoding = TextEncoding{TextEncoding::Kind::CodePage, QByteArray(), 0};
  for (const char *gb : {"gb2312", "gbk", "gb18030", "x-gbk", "cp936", "windows-936", "euc-cn",
                         "csgb2312", "chinese", "gb_2312-80", "iso-ir-58"})
    if (name == gb) encoding.codePage = "GB18030";
  for (const char *latin : {"iso-8859-1", "latin1", "l1", "us-ascii", "ascii", "windows-1252"})
    if (name == latin) encoding.codePage = "CP1252";
  for (const char *big5 : {"big5", "big5-hkscs", "x-x-big5", "cn-big5", "csbig5"})
    if (name == big5) encoding.codePage = "BIG5-HKSCS";
  if (encoding.codePage.isEmpty()) encoding.codePage = name;
  // The converter is opened only to test that iconv knows the name; reading opens its own.
  const iconv_t cd = iconv_open("UTF-8", encoding.codePage.constData());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;  // unknown: decided by the bytes
  iconv_close(cd);
  return true;
}

bool readUtf8(QIODevice &in, const Utf8Sink &sink) {
  return readChunks(in, [&](const QByteArray &buffer, bool end) -> qsizetype {
    const qsizetype tail = end ? 0 : unfinishedTail(buffer.constData(), buffer.size());
    const QByteArrayView whole(buffer.constData(), buffer.size() - tail);
    // When only held-back bytes remain, the sink is not called with an empty piece.
    if (whole.isEmpty()) return tail;
    if (whole.isValidUtf8()) return sink(whole.data(), size_t(whole.size())) ? tail : -1;
    // Valid text goes to the sink without a copy; otherwise the round trip through QString puts
    // U+FFFD in place of each bad sequence.
    const QByteArray mended = QString::fromUtf8(whole).toUtf8();
    return sink(mended.constData(), size_t(mended.size())) ? tail : -1;
  });
}

bool readUtf16(QIODevice &in, QStringConverter::Encoding order, const Utf8Sink &sink) {
  QStringDecoder decode(order);
  return readChunks(in, [&](const QByteArray &buffer, bool) -> qsizetype {
    // The decoder itself keeps a half-read code unit or surrogate between chunks, so no bytes are
    // carried back.
    const QByteArray text = QString(decode(buffer)).toUtf8();
    return text.isEmpty() || sink(text.constData(), size_t(text.size())) ? 0 : -1;
  });
}

bool readCodePage(QIODevice &in, const QByteArray &codePage, const Utf8Sink &sink) {
  const iconv_t cd = iconv_open("UTF-8", codePage.constData());
  // An unknown code page falls back to reading as UTF-8.
  if (cd == reinterpret_cast<iconv_t>(-1)) return readUtf8(in, sink);
  // This gives room for four output bytes per input byte plus slack. If the room still runs out,
  // iconv reports E2BIG and the loop converts the rest into the emptied buffer.
  std::vector<char> out(static_cast<size_t>(kChunkBytes) * 4 + 16);
  const bool read = readChunks(in, [&](const QByteArray &buffer, bool end) -> qsizetype {
    char *src = const_cast<char *>(buffer.constData());
    size_t left = static_cast<size_t>(buffer.size());
    while (left > 0) {
      char *dst = out.data();
      size_t room = out.size();
      const size_t done = iconv(cd, &src, &left, &dst, &room);
      // errno is saved before the sink runs, since the sink may change it.
      const int error = errno;
      if (dst > out.data() && !sink(out.data(), static_cast<size_t>(dst - out.data()))) return -1;
      // On success or E2BIG the loop goes on; it ends once left reaches 0.
      if (done != static_cast<size_t>(-1) || error == E2BIG) continue;
      if (error == EINVAL && !end) break;  // a character cut by the chunk: kept for the next
      // Any other failure, such as an invalid byte or a character unfinished at the very end,
      // gives one replacement and skips one byte, so the loop always advances.
      if (!sink(kReplacement.constData(), size_t(kReplacement.size()))) return -1;
      ++src, --left;
    }
    // The bytes iconv left unconverted become the tail carried into the next chunk.
    return static_cast<qsizetype>(left);
  });
  iconv_close(cd);
  return read;
}
}  // namespace

QByteArray DeclaredCharset(const QByteArray &head) {
  // The search runs on a lower-cased copy, so the value returned is lower-case too.
  const QByteArray lower = head.toLower();
  // Skips spaces, tabs, '=' and quotes, then takes the run of letters, digits and -_.: characters.
  // For charset="GBK" it returns gbk.
  auto valueAfter = [&](qsizetype at) {
    while (at < lower.size() && (lower[at] == ' ' || lower[at] == '=' || lower[at] == '"' ||
                                 lower[at] == '\'' || lower[at] == '\t'))
      ++at;
    qsizetype end = at;
    while (end < lower.size() && (std::isalnum(static_cast<unsigned char>(lower[end])) ||
                                  std::strchr("-_.:", lower[end])))
      ++end;
    return lower.mid(at, end - at);
  };
  const qsizetype start = lower.indexOf("<?xml");
  // The XML declaration counts only when at most three non-blank bytes precede it, and its
  // encoding only when it comes before the closing ?>.
  if (start >= 0 && lower.left(start).trimmed().size() <= 3) {  // after a byte-order mark
    const qsizetype close = lower.indexOf("?>", start);
    const qsizetype at = lower.indexOf("encoding", start);
    if (at >= 0 && (close < 0 || at < close)) return valueAfter(at + 8);
  }
  // Otherwise the first "charset" anywhere in the head is taken.
  const qsizetype at = lower.indexOf("charset");
  return at >= 0 ? valueAfter(at + 7) : QByteArray();
}

bool DetectTextEncoding(QIODevice &in, const QByteArray &declared, TextEncoding &encoding) {
  // The device must be seekable, since detection reads from its start whatever its position.
  if (!in.seek(0)) return false;
  const QByteArray head = in.read(3);
  if (head.startsWith("\xEF\xBB\xBF")) {
    encoding = TextEncoding{TextEncoding::Kind::Utf8, QByteArray(), 3};
  } else if (head.startsWith("\xFF\xFE")) {
    encoding = TextEncoding{TextEncoding::Kind::Utf16LE, QByteArray(), 2};
  } else if (head.startsWith("\xFE\xFF")) {
    encoding = TextEncoding{TextEncoding::Kind::Utf16BE, QByteArray(), 2};
  } else if (!charsetEncoding(declared, encoding)) {
    bool valid = true;
    if (!in.seek(0) || !isWholeFileUtf8(in, valid)) return false;
    // Invalid UTF-8 anywhere selects GB18030; TextEncoding{} is UTF-8 with no mark to skip.
    encoding = valid ? TextEncoding{} : TextEncoding{TextEncoding::Kind::CodePage, "GB18030", 0};
  }
  return true;
}

bool ReadTextAsUtf8(QIODevice &in, const TextEncoding &encoding, const Utf8Sink &sink) {
  // Seeks past the byte-order mark that detection recorded, so the sink never sees it.
  if (!in.seek(encoding.bomBytes)) return false;
  switch (encoding.kind) {
    case TextEncoding::Kind::Utf8:
      return readUtf8(in, sink);
    case TextEncoding::Kind::Utf16LE:
      return readUtf16(in, QStringConverter::Utf16LE, sink);
    case TextEncoding::Kind::Utf16BE:
      return readUtf16(in, QStringConverter::Utf16BE, sink);
    case TextEncoding::Kind::CodePage:
      return readCodePage(in, encoding.codePage, sink);
  }
  return false;
}
