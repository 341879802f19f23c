// libxml2's lenient HTML push parser, for the readers module (workbook/ReadersModule.h):
// unclosed and misplaced tags are mended as a browser would, entities decoded.
#include <libxml/HTMLparser.h>
#include <libxml/parser.h>

#include "ReadersParts.h"

namespace {
HtmlEvents &eventsOf(void *context) {
  return *static_cast<HtmlEvents *>(static_cast<htmlParserCtxtPtr>(context)->_private);
}

// The events must not throw through libxml2; once they failed, the parse stops.
void stopWhenDone(void *context) {
  if (eventsOf(context).stopped()) xmlStopParser(static_cast<htmlParserCtxtPtr>(context));
}

void onStart(void *context, const xmlChar *name, const xmlChar **attributes) {
  HtmlEvents &events = eventsOf(context);
  if (events.stopped()) return;
  events.startElement(reinterpret_cast<const char *>(name),
                      reinterpret_cast<const char **>(attributes));
  stopWhenDone(context);
}

void onEnd(void *context, const xmlChar *name) {
  HtmlEvents &events = eventsOf(context);
  if (events.stopped()) return;
  events.endElement(reinterpret_cast<const char *>(name));
  stopWhenDone(context);
}

void onText(void *context, const xmlChar *text, int length) {
  HtmlEvents &events = eventsOf(context);
  if (events.stopped()) return;
  events.text(reinterpret_cast<const char *>(text), static_cast<size_t>(length));
  stopWhenDone(context);
}

// Script and style contents are no text a browser shows.
void onScript(void *, const xmlChar *, int) {}
}  // namespace

void *NewHtmlParser(HtmlEvents &events) {
  htmlSAXHandler sax{};
  sax.startElement = onStart;
  sax.endElement = onEnd;
  sax.characters = onText;
  sax.ignorableWhitespace = onText;
  sax.cdataBlock = onScript;
  // The text arrives as UTF-8 whatever the file's encoding: a meta element must not switch it.
  htmlParserCtxtPtr parser =
      htmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  if (!parser) return nullptr;
  htmlCtxtUseOptions(parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                 HTML_PARSE_NONET | HTML_PARSE_IGNORE_ENC);
  parser->_private = &events;
  return parser;
}

void ParseHtml(void *parser, const char *data, int size, bool last) {
  htmlParseChunk(static_cast<htmlParserCtxtPtr>(parser), data, size, last ? 1 : 0);
}

void FreeHtmlParser(void *parser) { htmlFreeParserCtxt(static_cast<htmlParserCtxtPtr>(parser)); }
