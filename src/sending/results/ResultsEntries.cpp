// The results module's one entry: GMime and libxlsxwriter behind plain data
// (sending/ResultsModule.h).
#include "ResultsParts.h"

extern "C" Q_DECL_EXPORT const ResultsEntries *KorvaneResultsEntries() {
  static const ResultsEntries entries{ParseMailWithGmime, DecodeHeaderTextWithGmime,
                                      WriteTableWorkbook};
  return &entries;
}
