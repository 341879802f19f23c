// SMTP sessions over libcurl, for the transport module (network/TransportModule.h).
#include <curl/curl.h>

#include <QHostAddress>
#include <QStringList>
#include <cstring>

#include "CurlGlobal.h"
#include "TransportEntries.h"

namespace {
// What the session was doing when it failed, judged by the last command sent.
enum class Stage { Connect, Greeting, Tls, Authentication, Sender, Recipient, Data };

QString stageText(Stage stage) {
  switch (stage) {
    case Stage::Connect:
      return QStringLiteral("连接邮件服务器失败");
    case Stage::Greeting:
      return QStringLiteral("与邮件服务器握手失败");
    case Stage::Tls:
      return QStringLiteral("建立加密连接(TLS)失败");
    case Stage::Authentication:
      return QStringLiteral("登录验证失败");
    case Stage::Sender:
      return QStringLiteral("发送发件人地址失败");
    case Stage::Recipient:
      return QStringLiteral("发送收件人地址失败");
    case Stage::Data:
      return QStringLiteral("发送邮件内容失败");
  }
  return {};
}

// The conversation as libcurl reports it: the last command and the replies to it.
struct Transcript {
  Stage stage = Stage::Connect;
  QStringList reply;        // lines of the replies since the last command
  bool quitting = false;    // curl may say QUIT inside the failed transfer; its reply is no answer
  QStringList offeredAuth;  // the mechanisms of the last EHLO reply's AUTH line, upper case
};

// "250-AUTH LOGIN PLAIN" (or the old "250 AUTH=LOGIN"): the mechanisms it names.
void noteOfferedAuth(const QString &line, Transcript &transcript) {
  const QString keyword = line.mid(4, 5).toUpper();
  if (keyword != QLatin1String("AUTH ") && keyword != QLatin1String("AUTH=")) return;
  transcript.offeredAuth = line.mid(9).toUpper().split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
  auto *transcript = static_cast<Transcript *>(user);
  if (transcript->quitting) return 0;
  if (type == CURLINFO_DATA_OUT) {
    transcript->reply.clear();  // what follows answers the content
    return 0;
  }
  if (type != CURLINFO_HEADER_OUT && type != CURLINFO_HEADER_IN) return 0;
  const QString text = QString::fromUtf8(data, static_cast<qsizetype>(size)).trimmed();
  if (type == CURLINFO_HEADER_OUT) {
    const QString verb = text.section(QLatin1Char(' '), 0, 0).toUpper();
    if (verb == QLatin1String("QUIT")) {
      transcript->quitting = true;
      return 0;
    }
    if (verb == QLatin1String("EHLO") || verb == QLatin1String("HELO"))
      transcript->stage = Stage::Greeting;
    else if (verb == QLatin1String("STARTTLS"))
      transcript->stage = Stage::Tls;
    else if (verb == QLatin1String("AUTH"))
      transcript->stage = Stage::Authentication;
    else if (verb == QLatin1String("MAIL"))
      transcript->stage = Stage::Sender;
    else if (verb == QLatin1String("RCPT"))
      transcript->stage = Stage::Recipient;
    else if (verb == QLatin1String("DATA"))
      transcript->stage = Stage::Data;
    // Credentials leave the stage as it is.
    transcript->reply.clear();
    // A hello (again after STARTTLS) is answered with the mechanisms afresh.
    if (transcript->stage == Stage::Greeting) transcript->offeredAuth.clear();
    return 0;
  }
  if (transcript->stage == Stage::Connect) transcript->stage = Stage::Greeting;
  for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
    transcript->reply << line.trimmed();
    if (transcript->stage == Stage::Greeting) noteOfferedAuth(line.trimmed(), *transcript);
  }
  return 0;
}

struct Upload {
  QByteArray bytes;
  qsizetype at = 0;
};

size_t onRead(char *buffer, size_t size, size_t count, void *user) {
  auto *upload = static_cast<Upload *>(user);
  const qsizetype room = static_cast<qsizetype>(size * count);
  const qsizetype n = qMin(room, upload->bytes.size() - upload->at);
  memcpy(buffer, upload->bytes.constData() + upload->at, static_cast<size_t>(n));
  upload->at += n;
  return static_cast<size_t>(n);
}

bool refusedByServer(const QStringList &reply) {
  if (reply.isEmpty()) return false;
  const int code = reply.last().left(3).toInt();
  return code >= 400 && code <= 599;
}

QString curlDescription(CURLcode code, const char *errorBuffer) {
  const QString detail = QString::fromUtf8(errorBuffer).trimmed();
  return detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail;
}

QString failureText(CURLcode code, const char *errorBuffer, const Transcript &transcript) {
  if (refusedByServer(transcript.reply)) return transcript.reply.join(QLatin1Char(' '));
  const QString description = curlDescription(code, errorBuffer);
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return QStringLiteral("无法解析邮件服务器地址：") + description;
    case CURLE_OPERATION_TIMEDOUT:
      return QStringLiteral("邮件服务器响应超时，") + stageText(transcript.stage) +
             QStringLiteral("：") + description;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
      return stageText(Stage::Tls) + QStringLiteral("：") + description;
    default:
      return stageText(transcript.stage) + QStringLiteral("：") + description;
  }
}

// What one session needs, fixed before the first attempt.
struct SessionSettings {
  QByteArray url;
  QByteArray host;  // as in the URL, for pinning its address
  quint16 port = 25;
  QByteArray from;
  curl_slist *recipients = nullptr;
  bool login = false;
  QByteArray user;
  QByteArray password;
  QByteArray caBundle;
  QByteArray caFile;     // the account's own, trusted besides the system's
  CURL *kept = nullptr;  // a handle whose connection outlives the session (a relay)
  long connectTimeoutMs = 30000;
  long readTimeoutSeconds = 30;
  QByteArray content;
};

struct SessionResult {
  CURLcode code = CURLE_OK;
  QString failure;          // empty on success
  QString primaryIp;        // the address the connection used, when one was made
  QStringList offeredAuth;  // the AUTH mechanisms the server named
  QString lastReply;        // the reply to the last command (or to the content)
};

// The login mechanisms the client speaks. LOGIN comes first: the program has always spoken it.
const char *const kAuthLogin = "AUTH=LOGIN";
const char *const kAuthPlain = "AUTH=PLAIN";

// One connection: everything from the greeting to the disconnect. useSsl is curl's TLS
// demand for the plain-text port; pinnedAddress, when given, is the only address it may use;
// authMechanism is curl's login option naming the one AUTH mechanism to use.
SessionResult runSession(const SessionSettings &settings, long useSsl, const QString &pinnedAddress,
                         const char *authMechanism) {
  SessionResult outcome;
  CURL *curl = settings.kept ? settings.kept : curl_easy_init();
  if (!curl) {
    outcome.code = CURLE_FAILED_INIT;
    outcome.failure = QStringLiteral("无法初始化邮件发送组件");
    return outcome;
  }
  curl_slist *resolve = nullptr;
  if (!pinnedAddress.isEmpty()) {
    QStringList shown;
    for (const QString &text : pinnedAddress.split(QLatin1Char(','))) {
      const QHostAddress address(text);
      shown << (address.protocol() == QAbstractSocket::IPv6Protocol
                    ? QLatin1Char('[') + text + QLatin1Char(']')
                    : text);
    }
    resolve = curl_slist_append(resolve, (settings.host + ':' + QByteArray::number(settings.port) +
                                          ':' + shown.join(QLatin1Char(',')).toLatin1())
                                             .constData());
  }
  Upload upload{settings.content, 0};
  Transcript transcript;
  char errorBuffer[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(curl, CURLOPT_URL, settings.url.constData());
  curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, settings.connectTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, settings.readTimeoutSeconds);
  // The reply time-out does not cover the content: a server that stops reading it would hold
  // the session for ever. No byte taken for as long is a time-out too.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, settings.readTimeoutSeconds);
  if (useSsl != CURLUSESSL_NONE) curl_easy_setopt(curl, CURLOPT_USE_SSL, useSsl);
  if (!settings.caFile.isEmpty()) {
    // The account's file beside the system's folder of certificates.
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caFile.constData());
    curl_easy_setopt(curl, CURLOPT_CAPATH, "/etc/ssl/certs");
  } else if (!settings.caBundle.isEmpty()) {
    curl_easy_setopt(curl, CURLOPT_CAINFO, settings.caBundle.constData());
  }
  if (settings.login) {
    curl_easy_setopt(curl, CURLOPT_USERNAME, settings.user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, settings.password.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, authMechanism);
  }
  curl_easy_setopt(curl, CURLOPT_MAIL_FROM, settings.from.constData());
  curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, settings.recipients);
  curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(curl, CURLOPT_READFUNCTION, onRead);
  curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
  curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(upload.bytes.size()));
  // The trace goes to our callback only, never to the terminal: it holds the credentials.
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, onDebug);
  curl_easy_setopt(curl, CURLOPT_DEBUGDATA, &transcript);

  outcome.code = curl_easy_perform(curl);
  // Judged before the disconnect, whose QUIT draws a reply of its own.
  if (outcome.code != CURLE_OK)
    outcome.failure = failureText(outcome.code, errorBuffer, transcript);
  char *ip = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip)
    outcome.primaryIp = QString::fromLatin1(ip);
  outcome.offeredAuth = transcript.offeredAuth;
  outcome.lastReply = transcript.reply.join(QLatin1Char(' '));
  // Cleaning up closes the connection (with QUIT when it is still usable), also after a failure.
  if (!settings.kept) curl_easy_cleanup(curl);
  curl_slist_free_all(resolve);
  return outcome;
}

// A session that logs in with LOGIN when the server offers it, else with PLAIN. curl learns
// what the server offers only from its reply to EHLO, so PLAIN takes a second connection.
SessionResult runSessionLoggingIn(const SessionSettings &settings, long useSsl,
                                  const QString &pinnedAddress) {
  SessionResult outcome = runSession(settings, useSsl, pinnedAddress, kAuthLogin);
  const QStringList &offered = outcome.offeredAuth;
  if (!settings.login || outcome.code != CURLE_LOGIN_DENIED ||
      offered.contains(QLatin1String("LOGIN")))
    return outcome;
  if (offered.contains(QLatin1String("PLAIN")))
    return runSession(settings, useSsl, pinnedAddress, kAuthPlain);
  if (!offered.isEmpty()) {
    outcome.failure = stageText(Stage::Authentication) +
                      QStringLiteral("：服务器不支持LOGIN或PLAIN登录方式（服务器提供：") +
                      offered.join(QLatin1Char(' ')) + QStringLiteral("）");
  }
  return outcome;
}
}  // namespace

void *NewSmtpConnection() {
  InitCurlOnce();
  return curl_easy_init();
}

void DropSmtpConnection(void *connection) {
  if (connection) curl_easy_cleanup(static_cast<CURL *>(connection));
}

SmtpSessionOutcome RunSmtpSession(const SmtpSessionRequest &request) {
  InitCurlOnce();
  SessionSettings settings;
  settings.url = request.url;
  settings.host = request.host;
  settings.port = request.port;
  settings.from = request.from;
  for (const QByteArray &recipient : request.recipients)
    settings.recipients = curl_slist_append(settings.recipients, recipient.constData());
  settings.login = request.login;
  settings.user = request.user;
  settings.password = request.password;
  settings.caBundle = request.caBundle;
  settings.caFile = request.caFile;
  settings.kept = static_cast<CURL *>(request.kept);
  settings.connectTimeoutMs = request.connectTimeoutMs;
  settings.readTimeoutSeconds = request.readTimeoutSeconds;
  settings.content = request.content;
  const long useSsl = request.tls == SmtpSessionRequest::Tls::All   ? CURLUSESSL_ALL
                      : request.tls == SmtpSessionRequest::Tls::Try ? CURLUSESSL_TRY
                                                                    : CURLUSESSL_NONE;
  const SessionResult result = runSessionLoggingIn(settings, useSsl, request.pinnedAddress);
  curl_slist_free_all(settings.recipients);
  SmtpSessionOutcome outcome;
  outcome.ok = result.code == CURLE_OK;
  outcome.tlsRefused = result.code == CURLE_USE_SSL_FAILED;
  outcome.failure = result.failure;
  outcome.primaryIp = result.primaryIp;
  outcome.lastReply = result.lastReply;
  return outcome;
}
