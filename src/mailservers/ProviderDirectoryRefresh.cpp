/*
 * Keeps the provider list address in a static guarded by a mutex. The program registers it at
 * start, and each refresh reads it on whatever thread runs that refresh.
 */
#include "ProviderDirectoryRefresh.h"

#include <QMutex>

#include "data/ProgramFolder.h"

namespace {
QMutex addressLock;
QString &listAddress() {
  static QString address;
  return address;
}
}  // namespace

void RegisterProviderListAddress(const QString &address) {
  QMutexLocker lock(&addressLock);
  listAddress() = address;
}

QString RegisteredProviderListAddress() {
  QMutexLocker lock(&addressLock);
  return listAddress();
}

void RefreshProviderDirectory(ProviderDirectoryMode mode) {
  // Each call reads the address anew, so a later registration applies to the next refresh.
  ProviderDirectoryUpdate(ProgramFolder(), RegisteredProviderListAddress()).refresh(mode);
}
