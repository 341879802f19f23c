#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>

// A fuzz target whose code lives in a module stops at once when the module cannot be loaded:
// otherwise every input would be refused unread and the run would pass having tried nothing.
template <typename Entries>
void RequireModule(const Entries *(*load)(QString &errorText)) {
  QString error;
  if (load(error)) return;
  std::fprintf(stderr, "the module cannot be loaded: %s\n", qPrintable(error));
  std::abort();
}
