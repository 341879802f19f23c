/*
 * Drives one IMAP connection through a transport module. open checks the account, loads the
 * transport and logs in. command sends one tagged line and collects the untagged responses, with
 * their literals, until the tagged status arrives. close logs out. Received bytes pile up in
 * buffer_, and readLine and readLiteral cut from its front. Caps on line length, literal size,
 * total reply bytes and response count bound the memory one reply can take. open sets password_
 * and policy_, and connect reads them on every attempt.
 */
#include "ImapSession.h"

#include <QRegularExpression>

#include "data/SecretText.h"
#include "network/IpAddress.h"
#include "network/SmtpSecurity.h"
#include "network/TransportModule.h"

namespace {
constexpr qsizetype kMaxLine = 16 * 1024 * 1024;  // a SEARCH of a huge mailbox fits
constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;
constexpr int kMaxUntagged = 200000;

// An IPv6 address needs brackets inside a URL: "::1" gives "[::1]".
QByteArray hostInUrl(const QString &host) {
  return (ParseIpAddress(host).kind == IpAddress::Kind::V6
              ? QLatin1Char('[') + host + QLatin1Char(']')
              : host)
      .toUtf8();
}
}  // namespace

ImapPolicy DefaultImapPolicy() {
  ImapPolicy policy;
  policy.mayLogInWithoutTls = MayLogInWithoutTls;
  return policy;
}

ImapSession::ImapSession() = default;

ImapSession::~ImapSession() { disconnect(); }

void ImapSession::disconnect() {
  // The transport is asked to close only a connection that exists, so disconnect can be called any
  // number of times.
  if (connection_) transport_->closeImap(connection_);
  connection_ = nullptr;
}

bool ImapSession::connect(const ImapAccount &account, bool withLogin, const QString &pinnedAddress,
                          QString &primaryIp, QString &errorText) {
  // Every attempt drops any earlier connection and the bytes left over from it.
  disconnect();
  buffer_.clear();
  const bool implicit = account.security == ImapSecurity::ImplicitTls;
  const QByteArray host = hostInUrl(account.host.trimmed());
  ImapConnectRequest request;
  request.url =
      (implicit ? "imaps://" : "imap://") + host + ':' + QByteArray::number(account.port) + '/';
  // The resolve entry pins host and port to the given address, so the login connection reaches the
  // same server as the first one did.
  if (!pinnedAddress.isEmpty())
    request.resolve =
        host + ':' + QByteArray::number(account.port) + ':' + hostInUrl(pinnedAddress);
  request.startTls = account.security == ImapSecurity::StartTls;
  request.login = withLogin;
  request.user = account.user.toUtf8();
  request.password = password_;
  request.caFile = account.caFile.toLocal8Bit();
  request.connectTimeoutMs = static_cast<long>(policy_.connectTimeoutMs);
  // The timeout is rounded up to whole seconds, with a minimum of 1: 1500 ms gives 2 s, and 0
  // gives 1 s.
  request.responseTimeoutSeconds = static_cast<long>(qMax(1, (policy_.timeoutMs + 999) / 1000));
  connection_ = transport_->openImap(request, primaryIp, errorText);
  return connection_ != nullptr;
}

bool ImapSession::login(const ImapAccount &account, QString &errorText) {
  QString primaryIp;
  // With TLS, the first connection logs in at once.
  if (account.security != ImapSecurity::Plain)
    return connect(account, true, QString(), primaryIp, errorText);
  // Unencrypted: the first connection does not log in. It only finds out which address the host
  // name reaches.
  if (!connect(account, false, QString(), primaryIp, errorText)) return false;
  // In the clear the password goes only to a server on this computer or a private network,
  // judged on the address reached, and the login session is pinned to that address.
  const QString address = primaryIp;
  // With no predicate set in the policy, an unencrypted login is always refused.
  const bool local = policy_.mayLogInWithoutTls && policy_.mayLogInWithoutTls(address);
  if (!local) {
    errorText = QStringLiteral(
        "收件服务器不在本机或局域网，不能不加密登录（请选择SSL/TLS或"
        "STARTTLS）");
    return false;
  }
  return connect(account, true, address, primaryIp, errorText);
}

bool ImapSession::open(const ImapAccount &account, const ImapPolicy &policy, QString &errorText) {
  policy_ = policy;
  // Stored before login because connect copies it into each request.
  password_ = account.password.toUtf8();
  bool ok = false;
  const TransportEntries *transport = nullptr;
  if (account.host.trimmed().isEmpty()) {
    errorText = QStringLiteral("没有设置收件服务器地址");
  } else if (account.port < 1 || account.port > 65535) {
    errorText = QStringLiteral("端口号无效：") + QString::number(account.port) +
                QStringLiteral("（端口号应为1到65535之间的整数）");
  } else if (!(transport = Transport(errorText))) {
    errorText = QStringLiteral("连接收件服务器失败：") + errorText;
  } else {
    transport_ = transport;
    ok = login(account, errorText);
  }
  // The password is masked out of the error text whichever branch set it, the transport's own
  // messages included.
  errorText = MaskSecrets(errorText, {account.password});
  if (!ok) disconnect();
  return ok;
}

bool ImapSession::sendAll(const QByteArray &bytes, QString &errorText) {
  return transport_->imapSend(connection_, bytes, policy_.timeoutMs, errorText);
}

bool ImapSession::fill(QString &errorText) {
  return transport_->imapReceive(connection_, buffer_, policy_.timeoutMs, errorText);
}

bool ImapSession::readLine(QByteArray &line, QString &errorText) {
  // searched lets the next scan start where this one stopped, so bytes already checked for a
  // newline are not scanned again.
  qsizetype searched = 0;
  for (;;) {
    const qsizetype end = buffer_.indexOf('\n', searched);
    if (end >= 0) {
      line = buffer_.left(end);
      if (line.endsWith('\r')) line.chop(1);
      buffer_.remove(0, end + 1);
      return true;
    }
    // The length cap is checked only while no newline has been found, so a line may end anywhere
    // up to the cap plus one receive.
    if (buffer_.size() > kMaxLine) {
      errorText = QStringLiteral("收件服务器的应答过长");
      return false;
    }
    searched = buffer_.size();
    if (!fill(errorText)) return false;
  }
}

bool ImapSession::readLiteral(qint64 size, QByteArray &bytes, QString &errorText) {
  // Blocks until the whole literal is buffered. Any bytes beyond it stay in buffer_ for the next
  // read.
  while (buffer_.size() < size) {
    if (!fill(errorText)) return false;
  }
  bytes = buffer_.left(size);
  buffer_.remove(0, size);
  return true;
}

bool ImapSession::command(const QByteArray &command, Reply &reply, QString &errorText) {
  reply = Reply();
  if (!connection_) {
    errorText = QStringLiteral("没有连接收件服务器");
    return false;
  }
  // Tags run k0001, k0002 and so on. rightJustified pads but never truncates, so the
  // ten-thousandth tag is k10000.
  const QByteArray tag = 'k' + QByteArray::number(nextTag_++).rightJustified(4, '0');
  if (!sendAll(tag + ' ' + command + "\r\n", errorText)) return false;
  // Matches "{123}", "{123+}" or "~{123}" at the very end of the line. Only the last 20 bytes are
  // examined.
  static const QRegularExpression literalAtEnd(QStringLiteral("~?\\{([0-9]{1,12})\\+?\\}$"));
  qint64 received = 0;
  for (;;) {
    ImapUntagged response;
    if (!readLine(response.line, errorText)) return false;
    received += response.line.size();
    // A literal's bytes follow its announcement; the response goes on after them.
    for (;;) {
      // Loops because the text after a literal may end with another announcement, as when one
      // FETCH carries two body items.
      const QRegularExpressionMatch m =
          literalAtEnd.match(QString::fromLatin1(response.line.right(20)));
      if (!m.hasMatch()) break;
      const qint64 size = m.captured(1).toLongLong();
      received += size;
      // Checked before any literal byte is read, so an oversized announcement fails at once.
      if (size > policy_.maxLiteralBytes || received > kMaxReplyBytes) {
        errorText = QStringLiteral("收件服务器发来的数据超过限制");
        return false;
      }
      QByteArray bytes;
      QByteArray rest;
      if (!readLiteral(size, bytes, errorText) || !readLine(rest, errorText)) return false;
      response.literals << bytes;
      // The announcement stays in the line and the rest is appended. That gives Tokens one line in
      // which each "{n}" points to the next stored literal.
      response.line += rest;
    }
    // The tagged line ends the reply. Its first word becomes the upper-cased status: "k0003 no bad
    // mailbox" gives "NO", and "bad mailbox" becomes the text.
    if (response.line.startsWith(tag + ' ')) {
      const QByteArray tail = response.line.mid(tag.size() + 1);
      const qsizetype blank = tail.indexOf(' ');
      reply.status = (blank < 0 ? tail : tail.left(blank)).toUpper();
      reply.text = blank < 0 ? QByteArray() : tail.mid(blank + 1);
      return true;
    }
    // Any other line, a "+" continuation request included, ends the command with an error.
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
  if (!connection_) return;
  Reply reply;
  QString ignored;
  // The LOGOUT reply is ignored, and the connection is dropped either way.
  command("LOGOUT", reply, ignored);
  disconnect();
}
