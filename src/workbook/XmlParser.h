#pragma once

#include <QByteArray>
#include <QString>

class ZipArchive;

// Receives the SAX events of one XML part. Names are local names: the prefix before ":" is
// dropped, so writers that spell the namespaces differently read the same.
class XmlHandler {
 public:
  virtual ~XmlHandler() = default;
  virtual void startElement(const char *name, const char **attributes) = 0;
  virtual void endElement(const char *name) = 0;
  virtual void characters(const char *, int) {}

  // Ends the parse early: stop() as a success, fail() with the reason to report.
  void stop() { stopped_ = true; }
  void fail(const QString &reason) {
    if (failure_.isEmpty()) failure_ = reason;
    stopped_ = true;
  }
  bool stopped() const { return stopped_; }
  // A handler that needs the text of only a few elements says so as it goes: expat then does
  // not report the rest.
  void wantText(bool on) { wantText_ = on; }
  bool wantsText() const { return wantText_; }
  const QString &failure() const { return failure_; }

 private:
  bool stopped_ = false;
  bool wantText_ = true;
  QString failure_;
};

// The value of the attribute with this local name, nullptr when absent.
const char *XmlAttribute(const char **attributes, const char *localName);
// Inline for the one-letter names of a sheet's cells ("c", "v", "r", "s", "t"), which come by
// the million.
const char *XmlLocalNameOfLong(const char *name);
inline const char *XmlLocalName(const char *name) {
  return name[0] != 0 && name[0] != ':' && name[1] == 0 ? name : XmlLocalNameOfLong(name);
}
// A decimal integer attribute (leading and trailing blanks allowed); fallback when the text
// is no integer or lies beyond ±2^31.
long long XmlInteger(const char *text, long long fallback);
// An xsd:boolean attribute: "1" or "true", blanks around allowed; false when absent.
bool XmlBoolean(const char *text);

// An expat parse that never reads a DTD: a part with a document type or entity declaration
// is refused (no entity expansion, external or nested, can happen).
class XmlParser {
 public:
  // encoding: the one the text arrives in whatever its declaration says (nullptr: as declared).
  explicit XmlParser(XmlHandler &handler, const char *encoding = nullptr);
  ~XmlParser();
  XmlParser(const XmlParser &) = delete;
  XmlParser &operator=(const XmlParser &) = delete;

  bool parsePart(const ZipArchive &zip, qint64 index, qint64 limit, QString &reason);

  // A document that arrives in pieces: feed each (false once the parse is over), then the end
  // with final set, then the result.
  bool feed(const char *data, size_t size, bool final);
  bool result(QString &reason) const;

 private:
 public:
  struct Context;  // shared with expat's callbacks

 private:
  Context *context_;
};
