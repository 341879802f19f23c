#include "ImapSession.h"

#include <curl/curl.h>
#include <poll.h>

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QRegularExpression>
#include <mutex>

#include "data/SecretText.h"
#include "network/SmtpSecurity.h"

namespace {
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;  // a SEARCH of a huge mailbox fits
constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;
constexpr int kMaxUntagged = 200000;

// The server's lines during connect and login, for the error text.
int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  if (type != CURLINFO_HEADER_IN) return 0;
  auto *lines = static_cast<QStringList *>(user);
  const QString text = QString::fromUtf8(data, static_cast<qsizetype>(qMin<size_t>(size, 2000)));
  for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    *lines << line.trimmed();
    if (lines->size() > 20) lines->removeFirst();
  }
  return 0;
}

// "A002 NO [AUTHENTICATIONFAILED] Authentication failed." → the words after the status.
QString lastRefusal(const QStringList &lines) {
  static const QRegularExpression refusal(QStringLiteral("^\\S+ (NO|BAD) (.*)$"));
  for (qsizetype i = lines.size() - 1; i >= 0; --i) {
    const QRegularExpressionMatch m = refusal.match(lines[i]);
    if (m.hasMatch()) return m.captured(2);
  }
  return {};
}

QString describe(CURLcode code, const char *buffer) {
  const QString detail = QString::fromUtf8(buffer).trimmed();
  return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

QString connectFailure(CURLcode code, const char *buffer, const QStringList &lines) {
  const QString how = describe(code, buffer);
  switch (code) {
    case CURLE_LOGIN_DENIED: {
      const QString said = lastRefusal(lines);
      return QStringLiteral("登录收件服务器被拒绝：") + (said.isEmpty() ? how : said);
    }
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

QByteArray hostInUrl(const QString &host) {
  return (QHostAddress(host).protocol() == QAbstractSocket::IPv6Protocol
              ? QLatin1Char('[') + host + QLatin1Char(']')
              : host)
      .toUtf8();
}

// The system's certificate folder, which stays trusted beside an account's own authority.
QByteArray systemCaPath(CURL *handle) {
  char *path = nullptr;
  if (curl_easy_getinfo(handle, CURLINFO_CAPATH, &path) == CURLE_OK && path) return path;
  return "/etc/ssl/certs";
}

bool waitFor(curl_socket_t socket, bool reading, int timeoutMs) {
  pollfd descriptor{socket, static_cast<short>(reading ? POLLIN : POLLOUT), 0};
  return poll(&descriptor, 1, timeoutMs) > 0;
}

const QString kTimedOut = QStringLiteral("收件服务器响应超时");
const QString kClosed = QStringLiteral("收件服务器断开了连接");
}  // namespace

struct ImapSession::Curl {
  CURL *handle = nullptr;
  curl_slist *resolve = nullptr;
  QStringList serverLines;
  curl_socket_t socket = CURL_SOCKET_BAD;

  ~Curl() {
    if (handle) curl_easy_cleanup(handle);
    curl_slist_free_all(resolve);
  }
};

ImapPolicy DefaultImapPolicy() {
  ImapPolicy policy;
  policy.mayLogInWithoutTls = MayLogInWithoutTls;
  return policy;
}

ImapSession::ImapSession() = default;

ImapSession::~ImapSession() { delete curl_; }

bool ImapSession::connect(const ImapAccount &account, bool withLogin, const QString &pinnedAddress,
                          QString &errorText) {
  delete curl_;
  curl_ = new Curl;
  buffer_.clear();
  CURL *h = curl_->handle = curl_easy_init();
  if (!h) {
    errorText = QStringLiteral("无法初始化收信组件");
    return false;
  }
  const bool implicit = account.security == ImapSecurity::ImplicitTls;
  const QByteArray host = hostInUrl(account.host.trimmed());
  const QByteArray url =
      (implicit ? "imaps://" : "imap://") + host + ':' + QByteArray::number(account.port) + '/';
  if (!pinnedAddress.isEmpty()) {
    curl_->resolve = curl_slist_append(
        curl_->resolve,
        (host + ':' + QByteArray::number(account.port) + ':' + hostInUrl(pinnedAddress))
            .constData());
    curl_easy_setopt(h, CURLOPT_RESOLVE, curl_->resolve);
  }
  char errorBuffer[CURL_ERROR_SIZE] = {};
  const QByteArray user = account.user.toUtf8();
  const QByteArray caFile = account.caFile.toLocal8Bit();
  const QByteArray caPath = systemCaPath(h);
  curl_easy_setopt(h, CURLOPT_URL, url.constData());
  curl_easy_setopt(h, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(policy_.connectTimeoutMs));
  curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>(qMax(1, (policy_.timeoutMs + 999) / 1000)));
  if (account.security == ImapSecurity::StartTls)
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  if (!caFile.isEmpty()) {
    curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    curl_easy_setopt(h, CURLOPT_CAPATH, caPath.constData());
  }
  if (withLogin) {
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password_.constData());
  }
  // The trace goes to our callback only: it holds the login.
  curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, &curl_->serverLines);
  const CURLcode code = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  if (code != CURLE_OK) {
    errorText = connectFailure(code, errorBuffer, curl_->serverLines);
    return false;
  }
  if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &curl_->socket) != CURLE_OK ||
      curl_->socket == CURL_SOCKET_BAD) {
    errorText = QStringLiteral("连接收件服务器失败");
    return false;
  }
  return true;
}

bool ImapSession::open(const ImapAccount &account, const ImapPolicy &policy, QString &errorText) {
  static std::once_flag curlReady;
  std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  policy_ = policy;
  password_ = account.password.toUtf8();
  bool ok = false;
  if (account.host.trimmed().isEmpty()) {
    errorText = QStringLiteral("没有设置收件服务器地址");
  } else if (account.port < 1 || account.port > 65535) {
    errorText = QStringLiteral("端口号无效：") + QString::number(account.port) +
                QStringLiteral("（端口号应为1到65535之间的整数）");
  } else if (account.security != ImapSecurity::Plain) {
    ok = connect(account, true, QString(), errorText);
  } else if (connect(account, false, QString(), errorText)) {
    // In the clear the password goes only to a server on this computer or a private network,
    // judged on the address reached, and the login session is pinned to that address.
    char *ip = nullptr;
    curl_easy_getinfo(curl_->handle, CURLINFO_PRIMARY_IP, &ip);
    const QString address = QString::fromLatin1(ip ? ip : "");
    const bool local = policy_.mayLogInWithoutTls && policy_.mayLogInWithoutTls(address);
    if (!local) {
      errorText = QStringLiteral(
          "收件服务器不在本机或局域网，不能不加密登录（请选择SSL/TLS或"
          "STARTTLS）");
    } else {
      ok = connect(account, true, address, errorText);
    }
  }
  errorText = MaskSecrets(errorText, {account.password});
  if (!ok) {
    delete curl_;
    curl_ = nullptr;
  }
  return ok;
}

bool ImapSession::sendAll(const QByteArray &bytes, QString &errorText) {
  qsizetype at = 0;
  while (at < bytes.size()) {
    size_t sent = 0;
    const CURLcode code = curl_easy_send(curl_->handle, bytes.constData() + at,
                                         static_cast<size_t>(bytes.size() - at), &sent);
    if (code == CURLE_AGAIN) {
      if (!waitFor(curl_->socket, false, policy_.timeoutMs)) {
        errorText = kTimedOut;
        return false;
      }
      continue;
    }
    if (code != CURLE_OK) {
      errorText = kClosed + QStringLiteral("：") + QString::fromUtf8(curl_easy_strerror(code));
      return false;
    }
    at += static_cast<qsizetype>(sent);
  }
  return true;
}

bool ImapSession::fill(QString &errorText) {
  char chunk[64 * 1024];
  for (;;) {
    size_t received = 0;
    const CURLcode code = curl_easy_recv(curl_->handle, chunk, sizeof chunk, &received);
    if (code == CURLE_AGAIN) {
      if (!waitFor(curl_->socket, true, policy_.timeoutMs)) {
        errorText = kTimedOut;
        return false;
      }
      continue;
    }
    if (code != CURLE_OK || received == 0) {
      errorText = kClosed;
      return false;
    }
    buffer_.append(chunk, static_cast<qsizetype>(received));
    return true;
  }
}

bool ImapSession::readLine(QByteArray &line, QString &errorText) {
  qsizetype searched = 0;
  for (;;) {
    const qsizetype end = buffer_.indexOf('\n', searched);
    if (end >= 0) {
      line = buffer_.left(end);
      if (line.endsWith('\r')) line.chop(1);
      buffer_.remove(0, end + 1);
      return true;
    }
    if (buffer_.size() > kMaxLine) {
      errorText = QStringLiteral("收件服务器的应答过长");
      return false;
    }
    searched = buffer_.size();
    if (!fill(errorText)) return false;
  }
}

bool ImapSession::readLiteral(qint64 size, QByteArray &bytes, QString &errorText) {
  while (buffer_.size() < size) {
    if (!fill(errorText)) return false;
  }
  bytes = buffer_.left(size);
  buffer_.remove(0, size);
  return true;
}

bool ImapSession::command(const QByteArray &command, Reply &reply, QString &errorText) {
  reply = Reply();
  if (!curl_) {
    errorText = QStringLiteral("没有连接收件服务器");
    return false;
  }
  const QByteArray tag = 'k' + QByteArray::number(nextTag_++).rightJustified(4, '0');
  if (!sendAll(tag + ' ' + command + "\r\n", errorText)) return false;
  static const QRegularExpression literalAtEnd(QStringLiteral("~?\\{([0-9]{1,12})\\+?\\}$"));
  qint64 received = 0;
  for (;;) {
    ImapUntagged response;
    if (!readLine(response.line, errorText)) return false;
    received += response.line.size();
    // A literal's bytes follow its announcement; the response goes on after them.
    for (;;) {
      const QRegularExpressionMatch m =
          literalAtEnd.match(QString::fromLatin1(response.line.right(20)));
      if (!m.hasMatch()) break;
      const qint64 size = m.captured(1).toLongLong();
      received += size;
      if (size > policy_.maxLiteralBytes || received > kMaxReplyBytes) {
        errorText = QStringLiteral("收件服务器发来的数据超过限制");
        return false;
      }
      QByteArray bytes;
      QByteArray rest;
      if (!readLiteral(size, bytes, errorText) || !readLine(rest, errorText)) return false;
      response.literals << bytes;
      response.line += rest;
    }
    if (response.line.startsWith(tag + ' ')) {
      const QByteArray tail = response.line.mid(tag.size() + 1);
      const qsizetype blank = tail.indexOf(' ');
      reply.status = (blank < 0 ? tail : tail.left(blank)).toUpper();
      reply.text = blank < 0 ? QByteArray() : tail.mid(blank + 1);
      return true;
    }
    if (!response.line.startsWith("* ")) {
      errorText =
          QStringLiteral("收件服务器的应答无法识别：") + QString::fromUtf8(response.line.left(200));
      return false;
    }
    if (reply.untagged.size() >= kMaxUntagged || received > kMaxReplyBytes) {
      errorText = QStringLiteral("收件服务器发来的数据超过限制");
      return false;
    }
    reply.untagged << response;
  }
}

void ImapSession::close() {
  if (!curl_) return;
  Reply reply;
  QString ignored;
  command("LOGOUT", reply, ignored);
  delete curl_;
  curl_ = nullptr;
}
