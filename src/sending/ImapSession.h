#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "ImapResponse.h"

struct TransportEntries;

// How an account reaches its inbox.
enum class ImapSecurity {
  ImplicitTls,  // TLS from the first byte, as on port 993
  StartTls,     // plain until STARTTLS, which is required (port 143)
  Plain         // no TLS at all: only to a server on this computer or a private network
};

struct ImapAccount {
  QString host;
  int port = 993;
  ImapSecurity security = ImapSecurity::ImplicitTls;
  QString user;
  QString password;
  QString caFile;  // a certificate authority trusted besides the system's (a company's own)
};

// What the caller decides for every session: which servers may see a password in the clear,
// and how long the server may stay silent.
struct ImapPolicy {
  // Judged on the address the connection really reached (as for SMTP: MayLogInWithoutTls).
  std::function<bool(const QString &address)> mayLogInWithoutTls;
  int connectTimeoutMs = 15000;
  int timeoutMs = 30000;  // no byte from the server for this long ends the session
  qint64 maxLiteralBytes = 4 * 1024 * 1024;  // a server sending more is cut off
};
// The policy of the product: MayLogInWithoutTls, 15 s to connect, 30 s of silence.
ImapPolicy DefaultImapPolicy();

// One IMAP connection. libcurl connects, speaks TLS or STARTTLS, checks the certificate and
// logs in; the commands after that are ours (curl's own FETCH would mark messages read), sent
// and read over the same connection with exact literal lengths. Blocking: run it off the
// window thread.
class ImapSession {
 public:
  ImapSession();
  ~ImapSession();
  ImapSession(const ImapSession &) = delete;
  ImapSession &operator=(const ImapSession &) = delete;

  // Connects and logs in; false with a Chinese error text (the server's own words after it).
  bool open(const ImapAccount &account, const ImapPolicy &policy, QString &errorText);

  struct Reply {
    QByteArray status;  // "OK", "NO" or "BAD"
    QByteArray text;    // the rest of the tagged line
    QList<ImapUntagged> untagged;
  };
  // Sends one command (without tag and line end) and reads its whole reply. False when the
  // connection failed or the reply broke a bound; a NO or BAD reply is a true return.
  bool command(const QByteArray &command, Reply &reply, QString &errorText);

  // LOGOUT, then the connection is closed.
  void close();

 private:
  bool connect(const ImapAccount &account, bool withLogin, const QString &pinnedAddress,
               QString &primaryIp, QString &errorText);
  void disconnect();
  // Connects and logs in as the account's security allows.
  bool login(const ImapAccount &account, QString &errorText);
  bool sendAll(const QByteArray &bytes, QString &errorText);
  bool fill(QString &errorText);  // at least one more byte into buffer_
  bool readLine(QByteArray &line, QString &errorText);
  bool readLiteral(qint64 size, QByteArray &bytes, QString &errorText);

  const TransportEntries *transport_ = nullptr;  // the module, loaded by open
  void *connection_ = nullptr;
  ImapPolicy policy_;
  QByteArray password_;
  QByteArray buffer_;
  int nextTag_ = 1;
};
