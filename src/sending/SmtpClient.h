#pragma once

#include <QString>

class MimeMessage;

// A port the client connects to: 1 to 65535. Nothing is cut to 16 bits, so an account with
// port 105351 is refused instead of reaching port 39815.
bool IsValidSmtpPort(qint64 port);
// The refusal of a port, for the account windows and the error text of a mail alike.
QString InvalidPortText(const QString &port);

// Sends one mail per session over libcurl: connect, greeting, EHLO, TLS (from the first byte on
// the smtps ports, else STARTTLS whenever the server offers it), AUTH when asked (LOGIN when
// the server offers it, else PLAIN), the envelope from the message's From and recipients, the
// content, and the disconnect. A reply that does not come within the read time-out, and content
// the server takes no byte of for as long, end the session with a time-out.
class SmtpClient {
 public:
  enum class Authentication { None, Login };
  SmtpClient() = default;
  ~SmtpClient();
  SmtpClient(const SmtpClient &) = delete;
  SmtpClient &operator=(const SmtpClient &) = delete;

  QString Host;
  int Port = 25;  // 1..65535; any other value fails the send
  QString Username;
  QString Password;
  Authentication AuthenticationType = Authentication::None;
  int ReadTimeoutMs = 30000;
  int ConnectTimeoutMs = 30000;

  // Error text on failure: the server's own reply when it refused, otherwise what failed and
  // how; never empty, never holding the password.
  bool send(const MimeMessage &message, QString &errorText);
  // After a successful send: the server's reply to the content ("250 2.0.0 Ok: queued as …").
  QString LastReply;
  // A certificate file trusted besides the system's certificates; empty: the system's alone.
  QString CaFile;
  // Mails share one connection (a relay): a new session after kMailsPerConnection mails or
  // any failure.
  bool KeepConnection = false;
  static constexpr int kMailsPerConnection = 100;

 private:
  void *kept_ = nullptr;  // the curl handle whose connection is kept
  int keptMails_ = 0;
  void dropConnection();
};
