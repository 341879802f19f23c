/*
 * Looks up the module's entry function and calls it; nullptr when the lookup fails.
 */
#include "ReadersModule.h"

#include "data/LoadableModule.h"

const ReadersEntries *Readers(QString &errorText) {
  const auto entries = reinterpret_cast<ReadersEntriesFunction>(
      ModuleEntry(QLatin1String(kReadersModule), kReadersEntriesSymbol, errorText));
  return entries ? entries() : nullptr;
}
