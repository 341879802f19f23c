/*
 * Connects libxml2's HTML push parser to HtmlTables. ReadHtmlWorkbook picks the encoding and feeds
 * UTF-8 pieces to the parser. The parser's callbacks reach Parse, which forwards each one to
 * HtmlTables inside a try block and keeps any allocation failure as a flag. The flag becomes a
 * bad_alloc thrown only after the parser has returned. A table failure stops the feed and becomes
 * the reason.
 */
#include "HtmlReader.h"

#include <QIODevice>
#include <memory>
#include <new>

#include "HtmlTables.h"
#include "ReadGuard.h"
#include "ReadersModule.h"
#include "TextEncoding.h"
#include "WorkbookErrors.h"

namespace {
// What the parser's events reach: the tables. Nothing may be thrown through libxml2, so a
// failed allocation ends the parse as a reason.
struct Parse final : HtmlEvents {
  explicit Parse(std::vector<Worksheet> &sheets) : tables(sheets) {}
  HtmlTables tables;
  bool outOfMemory = false;

  // Once out of memory or failed, later events are dropped, so nothing runs after the first
  // failure.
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
  }
  bool stopped() const override { return outOfMemory || tables.failed(); }

  void startElement(const char *name, const char **attributes) override {
    handle([&] { tables.startElement(name, attributes); });
  }
  void endElement(const char *name) override {
    handle([&] { tables.endElement(name); });
  }
  void text(const char *data, size_t length) override {
    handle([&] { tables.text(data, length); });
  }
};

struct ParserDeleter {
  const ReadersEntries *readers;
  void operator()(void *parser) const { readers->freeHtmlParser(parser); }
};
}  // namespace

bool ReadHtmlWorkbook(QIODevice &in, const QString &baseName, std::vector<Worksheet> &sheets,
                      QString &reason) {
  return GuardedRead(sheets, reason, [&] {
    TextEncoding encoding;
    // The first 4096 bytes are read for a meta charset before the encoding is decided;
    // ReadTextAsUtf8 then reads the text.
    if (!in.seek(0) || !DetectTextEncoding(in, DeclaredCharset(in.read(4096)), encoding)) {
      reason = ReasonCannotRead();
      return false;
    }
    QString missing;
    const ReadersEntries *readers = Readers(missing);
    if (!readers) {
      reason = ReasonReaderMissing(missing);
      return false;
    }
    Parse parse(sheets);
    // Declared after parse so it is freed first, while the events object it calls into still
    // exists.
    const std::unique_ptr<void, ParserDeleter> parser(readers->newHtmlParser(parse),
                                                      ParserDeleter{readers});
    // A parser that could not be made counts as an allocation failure.
    if (!parser) throw std::bad_alloc();
    const bool read = ReadTextAsUtf8(in, encoding, [&](const char *data, size_t size) {
      // Pieces stay far below INT_MAX, which is what libxml2 takes.
      readers->parseHtml(parser.get(), data, static_cast<int>(size), false);
      return !parse.stopped();
    });
    // The closing call with the end flag is made only when the parse was not stopped.
    if (!parse.stopped()) readers->parseHtml(parser.get(), nullptr, 0, true);
    if (!read) {
      reason = ReasonCannotRead();
      return false;
    }
    // finish can allocate too, so it runs under handle.
    if (!parse.stopped()) parse.handle([&] { parse.tables.finish(baseName); });
    // Thrown here, where no libxml2 frame lies between this call and GuardedRead.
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
