// Mail parsing over GMime, for the results module (sending/ResultsModule.h).
#include <gmime/gmime.h>

#include <QTimeZone>

#include "ResultsParts.h"

namespace {
// One set of parser options for the whole program: raw 8-bit header text is tried as UTF-8,
// then as GB18030, and broken encoded words are decoded as mail programs do.
GMimeParserOptions *parserOptions() {
  // The static local runs its initializer once, on the first call, so g_mime_init runs before any
  // options exist and every later call returns the same object. The fallback list ends in nullptr,
  // as GMime requires.
  static GMimeParserOptions *options = [] {
    g_mime_init();
    GMimeParserOptions *o = g_mime_parser_options_new();
    const char *fallback[] = {"UTF-8", "GB18030", nullptr};
    g_mime_parser_options_set_fallback_charsets(o, fallback);
    g_mime_parser_options_set_rfc2047_compliance_mode(o, GMIME_RFC_COMPLIANCE_LOOSE);
    return o;
  }();
  return options;
}

// Owns one GObject reference.
template <typename T>
struct Ref {
  T *p = nullptr;
  explicit Ref(T *object) : p(object) {}
  // A null object is skipped, so a failed GMime constructor leaves nothing to release.
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref &) = delete;
  Ref &operator=(const Ref &) = delete;
};

// Empty input returns null without calling GMime. The stream and parser are released on return.
// The message returned belongs to the caller, which ParseMailWithGmime hands to a Ref and Walk
// releases with g_object_unref.
GMimeMessage *parseMessage(QByteArrayView raw) {
  if (raw.isEmpty()) return nullptr;
  Ref<GMimeStream> stream(
      g_mime_stream_mem_new_with_buffer(raw.data(), static_cast<size_t>(raw.size())));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.p));
  g_mime_parser_set_format(parser.p, GMIME_FORMAT_MESSAGE);
  return g_mime_parser_construct_message(parser.p, parserOptions());
}

// Headers are kept in their order, duplicates included, with at most kMaxFields of them. Names are
// lowercased for matching, a header with no name is skipped, and a missing value becomes an empty
// string.
MailHeaders headersOf(GMimeObject *object) {
  MailHeaders headers;
  GMimeHeaderList *list = g_mime_object_get_header_list(object);
  // An object without a header list yields no fields.
  const int count = list ? qMin(g_mime_header_list_get_count(list), MailHeaders::kMaxFields) : 0;
  for (int i = 0; i < count; ++i) {
    GMimeHeader *header = g_mime_header_list_get_header_at(list, i);
    const char *name = g_mime_header_get_name(header);
    const char *value = g_mime_header_get_value(header);
    if (!name) continue;
    headers.fields.append({QByteArray(name).toLower(), QString::fromUtf8(value ? value : "")});
  }
  return headers;
}

// No content type, or no type string, counts as text/plain. The allocated type string is freed
// after it is copied.
QByteArray lowerMimeType(GMimeObject *object) {
  GMimeContentType *type = g_mime_object_get_content_type(object);
  if (!type) return "text/plain";
  char *mime = g_mime_content_type_get_mime_type(type);
  const QByteArray result = QByteArray(mime ? mime : "text/plain").toLower();
  g_free(mime);
  return result;
}

// Writing the wrapper to a memory stream gives the content with its transfer encoding removed. The
// bytes are copied into the QByteArray before the Ref frees the stream that owns them.
QByteArray decodedContent(GMimePart *part) {
  GMimeDataWrapper *wrapper = g_mime_part_get_content(part);
  if (!wrapper) return {};
  Ref<GMimeStream> out(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(wrapper, out.p);
  GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.p));
  return QByteArray(reinterpret_cast<const char *>(bytes->data),
                    static_cast<qsizetype>(bytes->len));
}

// Content in its declared character set; an undeclared or UTF-8 one that is not valid UTF-8 is
// read as GB18030, and so is GB2312, which Chinese mail programs declare for GBK text.
QString textOf(const QByteArray &bytes, const char *declared, const MailTextDecoders &decoders) {
  // The declared charset is lowercased, so "UTF-8" and "utf-8" are treated the same. A missing
  // charset becomes empty and takes the first branch.
  const QByteArray charset = QByteArray(declared ? declared : "").toLower();
  if (charset.isEmpty() || charset == "utf-8" || charset == "us-ascii" || charset == "utf8")
    return decoders.utf8OrCodePage(bytes);
  if (charset == "gb2312" || charset == "gbk" || charset == "gb18030" || charset == "x-gbk")
    return decoders.codePage(bytes);
  // Any other charset is converted by GLib from the iconv name GMime gives for it, with "?" for
  // bytes that do not convert. If the conversion fails altogether, the UTF-8-or-GB18030 path is
  // used instead.
  gsize written = 0;
  gchar *utf8 = g_convert_with_fallback(bytes.constData(), bytes.size(), "UTF-8",
                                        g_mime_charset_iconv_name(charset.constData()), "?",
                                        nullptr, &written, nullptr);
  if (!utf8) return decoders.utf8OrCodePage(bytes);
  const QString text = QString::fromUtf8(utf8, static_cast<qsizetype>(written));
  g_free(utf8);
  return text;
}

// A Walk holds the mail being filled and the decoders, and object() recurses through the MIME
// tree.
struct Walk {
  ParsedMail &mail;
  const MailTextDecoders &decoders;
  void object(GMimeObject *object, int depth);
};

void Walk::object(GMimeObject *object, int depth) {
  // Depth and the part count are both capped, so a deeply nested or very large mail stops adding
  // parts instead of growing without bound.
  if (!object || depth > ParsedMail::kMaxDepth || mail.parts.size() >= ParsedMail::kMaxParts)
    return;
  if (GMIME_IS_MULTIPART(object)) {
    GMimeMultipart *multipart = GMIME_MULTIPART(object);
    const int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count && mail.parts.size() < ParsedMail::kMaxParts; ++i)
      this->object(g_mime_multipart_get_part(multipart, i), depth + 1);
    return;
  }
  // An embedded message contributes only its headers to returned, such as the original mail inside
  // a bounce; its body is not walked.
  if (GMIME_IS_MESSAGE_PART(object)) {
    GMimeMessage *inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
    if (inner && mail.returned.size() < ParsedMail::kMaxParts)
      mail.returned << headersOf(GMIME_OBJECT(inner));
    return;
  }
  if (!GMIME_IS_PART(object)) return;
  MailPart part;
  part.type = lowerMimeType(object);
  part.content = decodedContent(GMIME_PART(object));
  GMimeContentDisposition *disposition = g_mime_object_get_content_disposition(object);
  part.attachment = disposition && g_mime_content_disposition_is_attachment(disposition);
  // A text/rfc822-headers part is parsed as a message to add its headers to returned. It is still
  // added as a part below.
  if (part.type == "text/rfc822-headers") {
    if (GMimeMessage *headersOnly = parseMessage(part.content)) {
      mail.returned << headersOf(GMIME_OBJECT(headersOnly));
      g_object_unref(headersOnly);
    }
  }
  if (part.type.startsWith("text/")) {
    const char *charset = g_mime_object_get_content_type_parameter(object, "charset");
    // A character takes at most four bytes in UTF-8 and GB18030. Decoding the first kMaxTextChars
    // × 4 bytes therefore yields at least kMaxTextChars characters when the part is that long, and
    // the text is then cut to that length.
    part.text = textOf(part.content.left(ParsedMail::kMaxTextChars * 4), charset, decoders)
                    .left(ParsedMail::kMaxTextChars);
    if (part.type == "text/html") part.text = decoders.plainTextOfHtml(part.text);
  }
  mail.parts << part;
}
}  // namespace

// Returns a mail with ok false when parsing fails. Otherwise it fills the headers, date, sender
// and body parts.
ParsedMail ParseMailWithGmime(QByteArrayView raw, const MailTextDecoders &decoders) {
  ParsedMail mail;
  GMimeMessage *message = parseMessage(raw);
  if (!message) return mail;
  Ref<GMimeMessage> owner(message);
  mail.ok = true;
  mail.headers = headersOf(GMIME_OBJECT(message));
  if (GDateTime *date = g_mime_message_get_date(message)) {
    mail.date = QDateTime::fromSecsSinceEpoch(
        g_date_time_to_unix(date),
        QTimeZone(static_cast<int>(g_date_time_get_utc_offset(date) / G_USEC_PER_SEC)));
  }
  if (InternetAddressList *from = g_mime_message_get_from(message);
      from && internet_address_list_length(from) > 0) {
    InternetAddress *first = internet_address_list_get_address(from, 0);
    // Only a single mailbox as the first address gives fromAddress; a group address leaves it
    // empty.
    if (INTERNET_ADDRESS_IS_MAILBOX(first))
      mail.fromAddress =
          QString::fromUtf8(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first)));
  }
  if (GMimeObject *body = g_mime_message_get_mime_part(message)) {
    mail.contentType = lowerMimeType(body);
    const char *reportType = g_mime_object_get_content_type_parameter(body, "report-type");
    // Taken from the top-level body only, such as report-type=delivery-status on a
    // multipart/report. The value is lowercased and trimmed.
    mail.reportType = QByteArray(reportType ? reportType : "").toLower().trimmed();
    Walk{mail, decoders}.object(body, 0);
  }
  return mail;
}

QString DecodeHeaderTextWithGmime(const QByteArray &text) {
  // This call makes sure g_mime_init has run before the decode. The second call returns the same
  // options.
  parserOptions();
  char *decoded = g_mime_utils_header_decode_text(parserOptions(), text.constData());
  const QString result = QString::fromUtf8(decoded ? decoded : "");
  g_free(decoded);
  return result;
}
