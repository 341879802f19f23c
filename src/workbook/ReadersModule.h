#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstddef>

// The readers module (korvane-readers.so, beside the executable): the only part of the program
// that links libgsf (the OLE2 container of .xls files) and libxml2 (the HTML parser of exported
// tables). The readers load it with the first such file (Readers()), so neither library, nor
// GLib's object system, is loaded at every start. Plain data crosses: the module knows nothing
// else of the program.

// What the HTML parser reports, as libxml2's SAX interface does; implemented by the reader.
class HtmlEvents {
 public:
  virtual void startElement(const char *name, const char **attributes) = 0;
  virtual void endElement(const char *name) = 0;
  // Text and whitespace between tags; script and style contents are not reported.
  virtual void text(const char *text, size_t length) = 0;
  // Asked after each event: true stops the parse.
  virtual bool stopped() const = 0;

 protected:
  ~HtmlEvents() = default;
};

struct ReadersEntries {
  // OLE2 compound files. The open calls give one of these; a file is set only when Opened.
  enum OpenResult { Opened, CannotRead, Damaged };
  OpenResult (*openCompoundFile)(const QByteArray &localPath, void *&file);
  // The bytes must outlive the file.
  OpenResult (*openCompoundMemory)(const void *data, size_t size, void *&file);
  QStringList (*streamNames)(void *file);
  qint64 (*streamSize)(void *file, int index);  // -1: no such stream
  bool (*readStream)(void *file, int index, qint64 maxSize, QByteArray &bytes);
  void (*closeCompoundFile)(void *file);

  // libxml2's lenient HTML push parser over UTF-8 text; nullptr when it cannot be made.
  void *(*newHtmlParser)(HtmlEvents &events);
  // A piece of the text; the last call has no data and last set.
  void (*parseHtml)(void *parser, const char *data, int size, bool last);
  void (*freeHtmlParser)(void *parser);
};

using ReadersEntriesFunction = const ReadersEntries *(*)();
inline constexpr const char *kReadersModule = "korvane-readers.so";
inline constexpr const char *kReadersEntriesSymbol = "KorvaneReadersEntries";

// The module's entries, loaded on first use from any thread; nullptr with the loader's reason.
const ReadersEntries *Readers(QString &errorText);
