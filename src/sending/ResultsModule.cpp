/*
 * Looks up the results module's entry function by its symbol and calls it; a failed lookup yields
 * nullptr.
 */
#include "ResultsModule.h"

#include "data/LoadableModule.h"

const ResultsEntries *Results(QString &errorText) {
  const auto entries = reinterpret_cast<ResultsEntriesFunction>(
      ModuleEntry(QLatin1String(kResultsModule), kResultsEntriesSymbol, errorText));
  return entries ? entries() : nullptr;
}
