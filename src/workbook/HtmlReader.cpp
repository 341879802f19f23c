#include "HtmlReader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include <QIODevice>
#include <memory>
#include <new>

#include "HtmlTables.h"
#include "ReadGuard.h"
#include "TextEncoding.h"
#include "WorkbookErrors.h"

namespace {
// What the parser's callbacks reach: the tables, and the parser to stop once they failed.
// Nothing may be thrown through libxml2, so a failed allocation ends the parse as a reason.
struct Parse {
  HtmlTables tables;
  htmlParserCtxtPtr parser = nullptr;
  bool outOfMemory = false;

  template <typename Event>
  void handle(Event event) {
    if (outOfMemory || tables.failed()) return;
    try {
      event();
    } catch (const std::bad_alloc &) {
      outOfMemory = true;
    } catch (const std::length_error &) {
      outOfMemory = true;
    }
    if (outOfMemory || tables.failed()) xmlStopParser(parser);
  }
  bool stopped() const { return outOfMemory || tables.failed(); }
};

Parse *parseOf(void *context) {
  return static_cast<Parse *>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

void onStart(void *context, const xmlChar *name, const xmlChar **attributes) {
  Parse *p = parseOf(context);
  p->handle([&] {
    p->tables.startElement(reinterpret_cast<const char *>(name),
                           reinterpret_cast<const char **>(attributes));
  });
}

void onEnd(void *context, const xmlChar *name) {
  Parse *p = parseOf(context);
  p->handle([&] { p->tables.endElement(reinterpret_cast<const char *>(name)); });
}

void onText(void *context, const xmlChar *text, int length) {
  Parse *p = parseOf(context);
  p->handle(
      [&] { p->tables.text(reinterpret_cast<const char *>(text), static_cast<size_t>(length)); });
}

// Script and style contents are no text a browser shows.
void onScript(void *, const xmlChar *, int) {}

struct ParserDeleter {
  void operator()(htmlParserCtxtPtr parser) const { htmlFreeParserCtxt(parser); }
};
}  // namespace

bool ReadHtmlWorkbook(QIODevice &in, const QString &baseName, std::vector<Worksheet> &sheets,
                      QString &reason) {
  return GuardedRead(sheets, reason, [&] {
    TextEncoding encoding;
    if (!in.seek(0) || !DetectTextEncoding(in, DeclaredCharset(in.read(4096)), encoding)) {
      reason = ReasonCannotRead();
      return false;
    }
    htmlSAXHandler sax{};
    sax.startElement = onStart;
    sax.endElement = onEnd;
    sax.characters = onText;
    sax.ignorableWhitespace = onText;
    sax.cdataBlock = onScript;
    Parse parse{HtmlTables(sheets)};
    // The text arrives as UTF-8 whatever the file's encoding: a meta element must not switch it.
    const std::unique_ptr<htmlParserCtxt, ParserDeleter> parser(
        htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8));
    if (!parser) throw std::bad_alloc();
    htmlCtxtUseOptions(parser.get(), HTML_PARSE_RECOVER | HTML_PARSE_NOERROR |
                                         HTML_PARSE_NOWARNING | HTML_PARSE_NONET |
                                         HTML_PARSE_IGNORE_ENC);
    parser->_private = &parse;
    parse.parser = parser.get();
    const bool read = ReadTextAsUtf8(in, encoding, [&](const char *data, size_t size) {
      // Pieces stay far below INT_MAX, which is what libxml2 takes.
      htmlParseChunk(parser.get(), data, static_cast<int>(size), 0);
      return !parse.stopped();
    });
    if (!parse.stopped()) htmlParseChunk(parser.get(), nullptr, 0, 1);
    if (!read) {
      reason = ReasonCannotRead();
      return false;
    }
    if (!parse.stopped()) parse.handle([&] { parse.tables.finish(baseName); });
    if (parse.outOfMemory) throw std::bad_alloc();
    if (parse.tables.failed()) {
      reason = parse.tables.failure();
      return false;
    }
    if (sheets.empty()) {
      reason = ReasonNotAWorkbook();
      return false;
    }
    return true;
  });
}
