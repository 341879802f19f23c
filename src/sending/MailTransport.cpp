/*
 * Two ways to hand a message and an account to SendEmailBySMTP. DirectMailTransport runs the
 * session on the caller's thread with one client shared by every account. ThreadedMailTransport
 * keeps, for each server_id, a QThread, a context object living on that thread and a shared
 * client. Each send queues the session on the account's thread, and the result is posted back to
 * the transport's thread.
 */
#include "MailTransport.h"

#include <QPointer>
#include <QThread>

#include "SmtpClient.h"

DirectMailTransport::DirectMailTransport(Clock &clock, SmtpPolicy policy)
    : client_(std::make_unique<SmtpClient>(clock, std::move(policy))) {}

DirectMailTransport::~DirectMailTransport() = default;

void DirectMailTransport::send(const MimeMessage &message, const SmtpAccount &account, Done done) {
  QString error;
  // Set before every mail, because one client serves every account.
  client_->CaFile = account.caFile;
  client_->KeepConnection = account.relay;
  const bool sent = SendEmailBySMTP(*client_, message, account.host, account.username, account.pwd,
                                    account.port, account.login, error);
  // On success, the server's last reply takes the place of the error text.
  done(sent, sent ? client_->LastReply : error);
}

ThreadedMailTransport::ThreadedMailTransport(Clock &clock, SmtpPolicy policy, QObject *parent)
    : QObject(parent), clock_(clock), policy_(std::move(policy)) {}

ThreadedMailTransport::~ThreadedMailTransport() {
  // Every thread is told to quit before any is waited on, so they wind down side by side instead
  // of one after another.
  for (auto &[id, worker] : workers_) worker.thread->quit();
  for (auto &[id, worker] : workers_) {
    worker.thread->wait();
    delete worker.thread;
  }
}

ThreadedMailTransport::Worker &ThreadedMailTransport::workerFor(int serverId) {
  auto found = workers_.find(serverId);
  if (found != workers_.end()) return found->second;
  Worker worker;
  worker.thread = new QThread;
  worker.thread->setObjectName(QStringLiteral("smtp-session"));
  worker.context = new QObject;
  worker.context->moveToThread(worker.thread);
  // The context is deleted on its own thread once that thread's event loop ends.
  connect(worker.thread, &QThread::finished, worker.context, &QObject::deleteLater);
  // A relay account keeps its connection in its own client between mails.
  worker.client = std::make_shared<SmtpClient>(clock_, policy_);
  worker.thread->start();
  // Nodes of a std::map do not move, so the returned reference stays valid when later accounts are
  // added.
  return workers_.emplace(serverId, std::move(worker)).first->second;
}

void ThreadedMailTransport::send(const MimeMessage &message, const SmtpAccount &account,
                                 Done done) {
  // The session gets copies: the engine reuses its message for the next mail.
  QPointer<QObject> back(this);
  Worker &worker = workerFor(account.serverId);
  std::shared_ptr<SmtpClient> client = worker.client;
  // The context lives on the worker thread, so the lambda is queued there; mails for one account
  // thus run one after another in the order sent, on one client.
  QMetaObject::invokeMethod(
      worker.context, [back, client, message, account, done = std::move(done)] {
        QString error;
        client->CaFile = account.caFile;
        client->KeepConnection = account.relay;
        const bool sent = SendEmailBySMTP(*client, message, account.host, account.username,
                                          account.pwd, account.port, account.login, error);
        if (sent) error = client->LastReply;
        // Dropped when the transport is gone: nobody is left to hear the result.
        QMetaObject::invokeMethod(
            back.data(), [done, sent, error] { done(sent, error); }, Qt::QueuedConnection);
      });
}
