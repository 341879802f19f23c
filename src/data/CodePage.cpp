/*
 * Converts between GB18030 bytes and Qt strings through iconv, and picks the decoding of a text
 * file from a byte-order mark, valid UTF-8 or else the code page. convert is the one iconv loop;
 * the public functions only choose its direction or skip it for empty input.
 */
#include "CodePage.h"

#include <iconv.h>

#include <QStringDecoder>
#include <cerrno>
#include <vector>

namespace {
QByteArray convert(const char *to, const char *from, const QByteArray &in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Four output bytes per input byte plus some slack usually suffice at once; on E2BIG the buffer
  // doubles and the write position is rebuilt from its offset, because the resize may move the
  // data.
  std::vector<char> out(static_cast<size_t>(in.size()) * 4 + 16);
  char *src = const_cast<char *>(in.constData());
  size_t srcLeft = static_cast<size_t>(in.size());
  char *dst = out.data();
  size_t dstLeft = out.size();
  while (srcLeft > 0) {
    // A call that does not fail has consumed all remaining input, so the loop ends; after a
    // skipped byte the next call resumes at the following one.
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) {
      const size_t used = static_cast<size_t>(dst - out.data());
      out.resize(out.size() * 2);
      dst = out.data() + used;
      dstLeft = out.size() - used;
    } else {
      // An invalid or truncated sequence: skip one byte and go on, so one bad byte does not
      // cost the rest of the text.
      ++src;
      --srcLeft;
    }
  }
  iconv_close(cd);
  return QByteArray(out.data(), static_cast<qsizetype>(dst - out.data()));
}
}  // namespace

QString FromAnsiCodePage(const QByteArray &bytes) {
  if (bytes.isEmpty()) return {};
  return QString::fromUtf8(convert("UTF-8", "GB18030", bytes));
}

QByteArray ToAnsiCodePage(const QString &text) {
  if (text.isEmpty()) return {};
  return convert("GB18030", "UTF-8", text.toUtf8());
}

QString DecodeTextFile(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
  if (bytes.startsWith("\xFF\xFE")) {
    const QByteArray body = bytes.mid(2);
    // An odd trailing byte is dropped by the halving of the size.
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(body.constData()),
                              body.size() / 2);
  }
  if (bytes.startsWith("\xFE\xFF")) {
    QByteArray body = bytes.mid(2);
    // Swaps each byte pair so that the big-endian body reads in the little-endian order that the
    // other branch passes straight through.
    for (qsizetype i = 0; i + 1 < body.size(); i += 2) std::swap(body[i], body[i + 1]);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(body.constData()),
                              body.size() / 2);
  }
  return FromAnsiCodePage(bytes);
}

QString DecodeUtf8OrCodePage(const QByteArray &bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") ||
      bytes.startsWith("\xFE\xFF"))
    return DecodeTextFile(bytes);
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return FromAnsiCodePage(bytes);
}
