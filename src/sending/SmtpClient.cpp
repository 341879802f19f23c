#include "SmtpClient.h"

#include <QRegularExpression>
#include <QSysInfo>

#include "MailAddress.h"
#include "MimeMessage.h"
#include "data/Clock.h"
#include "data/SecretText.h"
#include "network/IpAddress.h"
#include "network/SmtpSecurity.h"
#include "network/TransportModule.h"

namespace {
// Only a plain ASCII address reaches MAIL FROM and RCPT TO: libcurl would turn full-width
// characters into commands of their own.
bool validAddress(const QString &address) { return IsPlainMailAddress(address); }

QByteArray serverUrl(const QString &host, quint16 port, bool implicitTls) {
  // A bare IPv6 address needs brackets inside a URL.
  const QString shownHost = ParseIpAddress(host).kind == IpAddress::Kind::V6
                                ? QLatin1Char('[') + host + QLatin1Char(']')
                                : host;
  // The path names this computer in EHLO; curl would say "localhost" otherwise.
  QString self = QSysInfo::machineHostName();
  static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9.-]+$"));
  if (!plainName.match(self).hasMatch()) self = QStringLiteral("localhost");
  const QString scheme = implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp");
  return (scheme + QStringLiteral("://") + shownHost + QLatin1Char(':') + QString::number(port) +
          QLatin1Char('/') + self)
      .toUtf8();
}

long seconds(int milliseconds) { return qMax(1L, static_cast<long>((milliseconds + 999) / 1000)); }

const QString kNoTlsForLogin = QStringLiteral("服务器不支持加密连接(STARTTLS)，为保护密码未登录");

// The password, and what AUTH LOGIN makes of it, must never show in a text for the user.
QString withoutSecret(const QString &text, const QString &password) {
  return MaskSecrets(text, {password, QString::fromLatin1(password.toUtf8().toBase64())});
}

// The server's addresses, looked up before the session: when all of them lie on this computer
// or a private network, a login may go without TLS and the session is pinned to them, so one
// connection does (instead of trying STARTTLS first and connecting again). Empty when the
// look-up fails or the addresses are mixed: then the session finds out by connecting.
QStringList localAddressesOf(const TransportEntries &transport, const SmtpPolicy &policy,
                             const QString &host, bool &allPublic) {
  allPublic = false;
  QStringList found;
  const IpAddress literal = ParseIpAddress(host);
  if (!literal.isNull()) {
    found << literal.toString();
  } else if (!transport.lookUpHost(host, found)) {
    return {};
  }
  QStringList local;
  for (const QString &address : found)
    if (policy.mayLogInWithoutTls(address)) local << address;
  allPublic = !found.isEmpty() && local.isEmpty();
  if (local.size() != found.size()) local.clear();
  return local;
}
}  // namespace

SmtpClient::SmtpClient(Clock &clock, SmtpPolicy policy)
    : Policy(std::move(policy)), clock_(&clock) {}

SmtpClient::~SmtpClient() { dropConnection(); }

void SmtpClient::dropConnection() {
  if (kept_) transport_->dropSmtpConnection(kept_);
  kept_ = nullptr;
  keptMails_ = 0;
}

bool SmtpClient::send(const MimeMessage &message, QString &errorText) {
  if (Host.trimmed().isEmpty()) {
    errorText = QStringLiteral("没有设置邮件服务器地址");
    return false;
  }
  if (!IsValidSmtpPort(Port)) {
    errorText = InvalidPortText(QString::number(Port));
    return false;
  }
  if (!message.From.isEmpty() && !validAddress(message.From)) {
    errorText = QStringLiteral("发件人地址无效：") + message.From;
    return false;
  }
  const QStringList recipients = message.recipients();
  if (recipients.isEmpty()) {
    errorText = QStringLiteral("没有收件人地址");
    return false;
  }
  for (const QString &recipient : recipients) {
    if (!validAddress(recipient)) {
      errorText = QStringLiteral("收件人地址无效：") + recipient;
      return false;
    }
  }

  const TransportEntries *transport = transport_ ? transport_ : Transport(errorText);
  if (!transport) {
    errorText = QStringLiteral("连接邮件服务器失败：") + errorText;
    return false;
  }
  transport_ = transport;
  SmtpSessionRequest request;
  request.port = static_cast<quint16>(Port);
  request.host = Host.trimmed().toUtf8();
  const bool implicitTls = Policy.isImplicitTls(request.port);
  request.url = serverUrl(Host.trimmed(), request.port, implicitTls);
  request.from = '<' + message.From.toUtf8() + '>';
  for (const QString &recipient : recipients) request.recipients << '<' + recipient.toUtf8() + '>';
  request.login = AuthenticationType == Authentication::Login;
  request.user = Username.toUtf8();
  request.password = Password.toUtf8();
  request.caBundle = Policy.caBundle.toLocal8Bit();
  request.caFile = CaFile.toLocal8Bit();
  if (!KeepConnection) dropConnection();
  if (KeepConnection && !kept_) kept_ = transport->newSmtpConnection();
  request.kept = kept_;
  request.connectTimeoutMs = static_cast<long>(qMax(1, Policy.connectTimeoutMs));
  request.readTimeoutSeconds = seconds(Policy.readTimeoutMs);
  request.content = message.render(clock_->now());

  // On the plain-text port the client upgrades with STARTTLS whenever the server offers it.
  // With a login it insists on it: a server that offers none gets the password in the clear
  // only when it turned out to be on this computer or a private network; the session then
  // runs again, in plain text, pinned to the very address that was judged.
  using Tls = SmtpSessionRequest::Tls;
  const Tls tls = implicitTls ? Tls::None : (request.login ? Tls::All : Tls::Try);
  bool allPublic = false;
  const QStringList local =
      tls == Tls::All
          ? localAddressesOf(*transport, Policy, QString::fromUtf8(request.host), allPublic)
          : QStringList();
  auto run = [&](Tls level, const QString &pinned) {
    request.tls = level;
    request.pinnedAddress = pinned;
    return transport->runSmtpSession(request);
  };
  SmtpSessionOutcome outcome =
      !local.isEmpty() ? run(Tls::Try, local.join(QLatin1Char(','))) : run(tls, QString());
  if (outcome.tlsRefused && tls == Tls::All && local.isEmpty()) {
    if (!allPublic && Policy.mayLogInWithoutTls(outcome.primaryIp)) {
      outcome = run(Tls::Try, outcome.primaryIp);
    } else {
      outcome.failure = kNoTlsForLogin;
    }
  }
  // A kept connection serves a hundred mails, and none after a failure.
  if (kept_ && (!outcome.ok || ++keptMails_ >= kMailsPerConnection)) dropConnection();

  LastReply.clear();
  if (outcome.ok) {
    LastReply = outcome.lastReply;
    return true;
  }
  errorText = withoutSecret(outcome.failure, Password);
  if (errorText.trimmed().isEmpty()) errorText = QStringLiteral("邮件发送失败");
  return false;
}
