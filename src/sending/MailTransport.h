#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>

#include "MailOperations.h"
#include "MimeMessage.h"
#include "network/SmtpSecurity.h"

class Clock;
class QThread;
class SmtpClient;

// How the send engine hands one mail to an SMTP session.
class MailTransport {
 public:
  // errorText: why the mail failed; after a sent mail, the server's reply to it.
  using Done = std::function<void(bool sent, const QString &errorText)>;
  virtual ~MailTransport() = default;
  // One session for the message through the account. done runs on the calling thread, once;
  // it may run before send returns.
  virtual void send(const MimeMessage &message, const SmtpAccount &account, Done done) = 0;
};

// The session on the calling thread, which it blocks (the command-line tool, benchmarks). The
// clock dates the mails; the policy says what the connections trust and how long they wait.
class DirectMailTransport : public MailTransport {
 public:
  explicit DirectMailTransport(Clock &clock, SmtpPolicy policy = SmtpPolicy());
  ~DirectMailTransport() override;
  void send(const MimeMessage &message, const SmtpAccount &account, Done done) override;

 private:
  std::unique_ptr<SmtpClient> client_;
};

// Each account's sessions on a thread of their own, so that the calling thread (a window's)
// keeps handling its events while a server takes its time, and accounts sending side by side
// do not wait for one another; done is delivered through the calling thread's event loop. The
// session threads touch no database; they read the clock for the Date.
class ThreadedMailTransport : public QObject, public MailTransport {
  Q_OBJECT

 public:
  explicit ThreadedMailTransport(Clock &clock, SmtpPolicy policy = SmtpPolicy(),
                                 QObject *parent = nullptr);
  // Waits for the sessions still running (at most their time-outs).
  ~ThreadedMailTransport() override;
  void send(const MimeMessage &message, const SmtpAccount &account, Done done) override;

 private:
  struct Worker {
    QThread *thread = nullptr;
    QObject *context = nullptr;  // lives on thread
    std::shared_ptr<SmtpClient> client;
  };
  Worker &workerFor(int serverId);

  Clock &clock_;
  SmtpPolicy policy_;
  std::map<int, Worker> workers_;  // by account, made with its first mail
};
