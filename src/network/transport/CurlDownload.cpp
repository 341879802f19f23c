// HTTP downloads over libcurl, for the transport module (network/TransportModule.h).
#include <curl/curl.h>

#include <QSaveFile>

#include "CurlGlobal.h"
#include "TransportEntries.h"

namespace {
// In seconds: the connect phase and the whole transfer, redirects included, are capped separately.
constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTransferTimeoutSeconds = 120;
constexpr long kMaxRedirects = 10;

// Returning fewer bytes than curl handed over makes curl abort with a write error, so a short
// write to the file fails the download.
size_t writeBody(char *data, size_t size, size_t count, void *target) {
  auto *file = static_cast<QSaveFile *>(target);
  const qint64 bytes = static_cast<qint64>(size * count);
  return file->write(data, bytes) == bytes ? size * count : 0;
}

bool download(const QString &url, const QString &path, QString &errorText) {
  InitCurlOnce();
  // QSaveFile writes to a temporary file and replaces path only on commit, so a failed download
  // leaves any earlier file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    errorText = file.errorString();
    return false;
  }
  CURL *curl = curl_easy_init();
  if (!curl) {
    errorText = QStringLiteral("curl_easy_init failed");
    return false;
  }
  // Stands in for purging the system's internet cache: no proxy or server may answer from a copy.
  curl_slist *headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  char curlError[CURL_ERROR_SIZE] = {};
  const QByteArray address = url.toUtf8();
  curl_easy_setopt(curl, CURLOPT_URL, address.constData());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Both the first request and every redirect are limited to HTTP and HTTPS, so a Location header
  // cannot lead to another scheme.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTransferTimeoutSeconds);
  // An HTTP status of 400 or above fails the transfer instead of saving the error page as the
  // file.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  // Keeps curl's time-outs from raising signals in the process.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "Korvane");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, curlError);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
  const CURLcode code = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  if (code != CURLE_OK) {
    // Prefers curl's detailed message and falls back to the generic text for the code when the
    // buffer stayed empty.
    errorText = QString::fromUtf8(curlError[0] ? curlError : curl_easy_strerror(code));
    // Discards the partial data, so commit never runs.
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    errorText = file.errorString();
    return false;
  }
  return true;
}
}  // namespace

// Exported entry: any exception escaping download becomes false with a text, so no exception
// reaches the caller.
bool DownloadOverCurl(const QString &url, const QString &path, QString &errorText) {
  try {
    return download(url, path, errorText);
  } catch (const std::exception &e) {
    errorText = QString::fromLocal8Bit(e.what());
  } catch (...) {
    errorText = QStringLiteral("download failed");
  }
  return false;
}
