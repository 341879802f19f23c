// The readers module's one entry: libgsf and libxml2 behind plain data
// (workbook/ReadersModule.h).
#include "ReadersParts.h"

extern "C" Q_DECL_EXPORT const ReadersEntries *KorvaneReadersEntries() {
  static const ReadersEntries entries{
      OpenCompoundFile,   OpenCompoundMemory, CompoundStreamNames,
      CompoundStreamSize, ReadCompoundStream, CloseCompoundFile,
      NewHtmlParser,      ParseHtml,          FreeHtmlParser,
  };
  return &entries;
}
