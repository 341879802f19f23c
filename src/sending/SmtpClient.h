#pragma once

#include <QString>

#include "mailservers/SmtpPort.h"
#include "network/SmtpSecurity.h"

class Clock;
class MimeMessage;
struct TransportEntries;

// Sends one mail per session over libcurl: connect, greeting, EHLO, TLS (from the first byte on
// the smtps ports, else STARTTLS whenever the server offers it), AUTH when asked (LOGIN when
// the server offers it, else PLAIN), the envelope from the message's From and recipients, the
// content, and the disconnect. A reply that does not come within the policy's read time-out,
// and content the server takes no byte of for as long, end the session with a time-out. The
// message's Date is the caller's clock's time of sending.
class SmtpClient {
 public:
  enum class Authentication { None, Login };
  ~SmtpClient();
  SmtpClient(const SmtpClient &) = delete;
  SmtpClient &operator=(const SmtpClient &) = delete;

  explicit SmtpClient(Clock &clock, SmtpPolicy policy = SmtpPolicy());

  QString Host;
  int Port = 25;  // 1..65535; any other value fails the send
  QString Username;
  QString Password;
  Authentication AuthenticationType = Authentication::None;
  SmtpPolicy Policy;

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
  const TransportEntries *transport_ = nullptr;  // the module, loaded by the first send
  void *kept_ = nullptr;                         // its connection that is kept
  int keptMails_ = 0;
  void dropConnection();
  Clock *clock_;
};
