// The transport module's one entry: libcurl and Qt Network behind plain data
// (network/TransportModule.h).
#include "TransportEntries.h"

#include <curl/curl.h>

#include <mutex>

#include "CurlGlobal.h"

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

extern "C" Q_DECL_EXPORT const TransportEntries *KorvaneTransportEntries() {
  static const TransportEntries entries{
      DownloadOverCurl,
      LookUpHost,
      NewSmtpConnection,
      DropSmtpConnection,
      RunSmtpSession,
      OpenImapConnection,
      ImapSend,
      ImapReceive,
      CloseImapConnection,
      NewTestConnection,
      ConnectTestConnection,
      TestConnectionReady,
      AbortTestConnection,
  };
  return &entries;
}
