// IMAP connections over libcurl, for the transport module (network/TransportModule.h): curl
// connects, speaks TLS or STARTTLS, checks the certificate and logs in; the bytes after that are
// the caller's.
#include <curl/curl.h>
#include <poll.h>

#include <QRegularExpression>
#include <QStringList>

#include "CurlGlobal.h"
#include "TransportEntries.h"

namespace {
// The server's lines during connect and login, for the error text.
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  // Keeps only what the server sent; outgoing data, which includes the login, is dropped here.
  if (type != CURLINFO_HEADER_IN) return 0;
  auto *lines = static_cast<QStringList *>(user);
  // At most 2000 bytes of each chunk are read, and the list keeps only the newest 20 lines, so a
  // talkative server cannot make it grow without bound.
  const QString text = QString::fromUtf8(data, static_cast<qsizetype>(qMin<size_t>(size, 2000)));
  for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    *lines << line.trimmed();
    if (lines->size() > 20) lines->removeFirst();
  }
  return 0;
}

// "A002 NO [AUTHENTICATIONFAILED] Authentication failed." → the words after the status.
QString lastRefusal(const QStringList &lines) {
  // Searches from the newest line so that the refusal closest to the failure wins; group 2 is
  // everything after NO or BAD.
  static const QRegularExpression refusal(QStringLiteral("^\\S+ (NO|BAD) (.*)$"));
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QRegularExpressionMatch m = refusal.match(lines[i]);
    if (m.hasMatch()) return m.captured(2);
  }
  return {};
}

// Uses curl's error buffer when it holds text, else the generic message for the code.
QString describe(CURLcode code, const char *buffer) {
  const QString detail = QString::fromUtf8(buffer).trimmed();
  return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

QString connectFailure(CURLcode code, const char *buffer, const QStringList &lines) {
  const QString how = describe(code, buffer);
  switch (code) {
    // A denied login shows the server's own words when a NO or BAD line was seen, else curl's
    // description.
    case CURLE_LOGIN_DENIED: {
      const QString said = lastRefusal(lines);
      return QStringLiteral("登录收件服务器被拒绝：") + (said.isEmpty() ? how : said);
    }
    // Arises when startTls demanded STARTTLS and the server offered none; the text says no login
    // was attempted.
    case CURLE_USE_SSL_FAILED:
      return QStringLiteral("收件服务器不支持加密连接(STARTTLS)，为保护密码未登录");
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("无法解析收件服务器地址：") + how;
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("连接收件服务器超时：") + how;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return QStringLiteral("服务器证书无法验证：") + how;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return QStringLiteral("建立加密连接(TLS)失败：") + how;
    default:
      return QStringLiteral("连接收件服务器失败：") + how;
  }
}

// The system's certificate folder, which stays trusted beside an account's own authority.
QByteArray systemCaPath(CURL *handle) {
  char *path = nullptr;
  // Falls back to a fixed folder when curl reports no default CA path.
  if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &path) == CURLE_OK && path) return path;
  return "/etc/ssl/certs";
}

bool waitFor(curl_socket_t socket, bool reading, int timeoutMs) {
  // Waits for the socket to become readable or writable; both a time-out and a poll error return
  // false.
  pollfd descriptor{socket, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
  return poll(&descriptor, 1, timeoutMs) > 0;
}

const QString kTimedOut = QStringLiteral("收件服务器响应超时");
const QString kClosed = QStringLiteral("收件服务器断开了连接");

// Owns one curl handle in connect-only mode, its resolve list, the newest server lines and the
// socket curl opened. The handle's debug data points at serverLines, so a Connection must stay
// where it was created. The destructor frees the handle and the list, which closes the connection.
struct Connection {
  CURL *handle = nullptr;
  curl_slist *resolve = nullptr;
  QStringList serverLines;
  curl_socket_t socket = CURL_SOCKET_BAD;

  ~Connection() {
    if (handle) curl_easy_cleanup(handle);
    curl_slist_free_all(resolve);
  }
};

// Connects as asked; false with the Chinese error text.
bool connect(Connection &c, const ImapConnectRequest &request, QString &primaryIp,
             QString &errorText) {
  // The handle is stored before any check, so the destructor frees it on every failure path.
  CURL *h = c.handle = curl_easy_init();
  if (!h) {
    errorText = QStringLiteral("无法初始化收信组件");
    return false;
  }
  if (!request.resolve.isEmpty()) {
    // The list must stay alive while the handle can use it, so the Connection owns it.
    c.resolve = curl_slist_append(c.resolve, request.resolve.constData());
    curl_easy_setopt(h, CURLOPT_RESOLVE, c.resolve);
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  // Read before CAPATH is set, so this is curl's built-in default and not a value set here.
  const QByteArray caPath = systemCaPath(h);
  curl_easy_setopt(h, CURLOPT_URL, request.url.constData());
  // perform then stops once connect, TLS and login are done; the later bytes go through
  // curl_easy_send and curl_easy_recv.
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, request.connectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, request.responseTimeoutSeconds);
  // STARTTLS becomes mandatory: a server without it fails with CURLE_USE_SSL_FAILED before any
  // login.
  if (request.startTls) curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!request.caFile.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, request.caFile.constData());
    // CAINFO alone would replace the system store, so the system folder is named too and both are
    // trusted.
    curl_easy_setopt(h, CURLOPT_CAPATH, caPath.constData());
  }
  if (request.login) {
    curl_easy_setopt(h, CURLOPT_USERNAME, request.user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.password.constData());
  }
  // The trace goes to our callback only: it holds the login.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &c.serverLines);
  const CURLcode code = curl_easy_perform(h);
  // Tracing stops after connecting, so the caller's later traffic never reaches serverLines.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  if (code != CURLE_OK) {
    errorText = connectFailure(code, errorBuffer, c.serverLines);
    return false;
  }
  // This socket is what waitFor polls whenever send or receive reports CURLE_AGAIN.
  if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &c.socket) != CURLE_OK ||
      c.socket == CURL_SOCKET_BAD) {
    errorText = QStringLiteral("连接收件服务器失败");
    return false;
  }
  char *ip = nullptr;
  curl_easy_getinfo(h, CURLINFO_PRIMARY_IP, &ip);
  // Empty when curl reports no address.
  primaryIp = QString::fromLatin1(ip ? ip : "");
  return true;
}
}  // namespace

void *OpenImapConnection(const ImapConnectRequest &request, QString &primaryIp,
                         QString &errorText) {
  InitCurlOnce();
  auto *c = new Connection;
  // On success the caller owns the Connection and releases it with CloseImapConnection.
  if (connect(*c, request, primaryIp, errorText)) return c;
  delete c;
  return nullptr;
}

void CloseImapConnection(void *connection) { delete static_cast<Connection *>(connection); }

bool ImapSend(void *connection, const QByteArray &bytes, int timeoutMs, QString &errorText) {
  auto *c = static_cast<Connection *>(connection);
  qsizetype at = 0;
  while (at < bytes.size()) {
    size_t sent = 0;
    const CURLcode code = curl_easy_send(c->handle, bytes.constData() + at,
                                         static_cast<size_t>(bytes.size() - at), &sent);
    // The socket is non-blocking: AGAIN means wait until it is writable, then retry from the same
    // offset.
    if (code == CURLE_AGAIN) {
      // The time-out applies to each wait and not to the whole send, so a slow but steady server
      // can take longer in total.
      if (!waitFor(c->socket, false, timeoutMs)) {
        errorText = kTimedOut;
        return false;
      }
      continue;
    }
    if (code != CURLE_OK) {
      errorText = kClosed + QStringLiteral("：") + QString::fromUtf8(curl_easy_strerror(code));
      return false;
    }
    // Partial sends are normal: with 25 bytes to send and 10 taken, the next round starts at
    // offset 10 with 15 bytes left.
    at += static_cast<qsizetype>(sent);
  }
  return true;
}

bool ImapReceive(void *connection, QByteArray &buffer, int timeoutMs, QString &errorText) {
  auto *c = static_cast<Connection *>(connection);
  // Returns after the first successful read, however few bytes it brought; the caller loops until
  // it has a full response.
  char chunk[64 * 1024];
  for (;;) {
    size_t received = 0;
    const CURLcode code = curl_easy_recv(c->handle, chunk, sizeof chunk, &received);
    if (code == CURLE_AGAIN) {
      if (!waitFor(c->socket, true, timeoutMs)) {
        errorText = kTimedOut;
        return false;
      }
      continue;
    }
    // A successful read of zero bytes means the server closed the connection.
    if (code != CURLE_OK || received == 0) {
      errorText = kClosed;
      return false;
    }
    buffer.append(chunk, static_cast<qsizetype>(received));
    return true;
  }
}
