/*
 * Each overload here ends in the transport module's download; the ones without an error text
 * discard it, and DownloadFresh adds nothing to DownloadUrlToFile.
 */
#include "Download.h"

#include "TransportModule.h"

bool DownloadUrlToFile(const QString &url, const QString &path, QString &errorText) {
  const TransportEntries *transport = Transport(errorText);
  if (!transport) {
    // A failure to load the module is reported with the same prefix as a failed download.
    errorText = QStringLiteral("下载失败：") + errorText;
    return false;
  }
  return transport->download(url, path, errorText);
}

bool DownloadUrlToFile(const QString &url, const QString &path) {
  QString ignored;
  return DownloadUrlToFile(url, path, ignored);
}

bool DownloadFresh(const QString &url, const QString &path, QString &errorText) {
  return DownloadUrlToFile(url, path, errorText);
}

bool DownloadFresh(const QString &url, const QString &path) {
  QString ignored;
  return DownloadFresh(url, path, ignored);
}
