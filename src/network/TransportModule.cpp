/*
 * Finds the module's entry symbol through ModuleEntry and calls it; when the symbol is not found,
 * returns nullptr.
 */
#include "TransportModule.h"

#include "data/LoadableModule.h"

const TransportEntries *Transport(QString &errorText) {
  const auto entries = reinterpret_cast<TransportEntriesFunction>(
      ModuleEntry(QLatin1String(kTransportModule), kTransportEntriesSymbol, errorText));
  return entries ? entries() : nullptr;
}
