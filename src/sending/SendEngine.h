#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "AccountRests.h"
#include "MailLedger.h"
#include "MailOperations.h"
#include "MimeMessage.h"
#include "SendOptions.h"
#include "data/DbQuery.h"

class Clock;
class DbConnection;
class MailTransport;
class PayslipList;
struct PayslipRow;
class SendPacer;
class FullSyncScope;
class SendPassLock;

// What one pass came to.
struct SendPassResult {
  int sent = 0;
  int failed = 0;
  bool stopped = false;       // by a stop request (or the mail limit)
  bool recordFailed = false;  // a sent mail's send_status could not be written
  QString recordError;
};

// One send pass over a payslip list: for every selected row an account (the chosen one or a
// random draw), one HTML mail through the transport, the outcome written to the row (a sent
// one archived into slip in the same commit), a log line, the waits, then the stop check.
// Runs on the thread that owns the connection; the transport and the pacer decide whether
// sessions and waits block that thread or come back through its event loop. Each effect is
// reported by a signal, in the order it happens. A pass starts only with the program folder to
// itself and a database that can record its outcomes, and reads each row again before its mail.
class SendEngine : public QObject {
  Q_OBJECT

 public:
  SendEngine(DbConnection &connection, Clock &clock, MailTransport &transport, SendPacer &pacer,
             QObject *parent = nullptr);
  ~SendEngine() override;

  enum class Start { Started, NotOpen, NoRows, Refused };
  // The start of a pass over the list (which must outlive it) with the snapshot's options.
  // NoRows: the list holds no row at all; nothing happens. Refused: the pass cannot record its
  // outcome (the database or a side file cannot be written, another program keeps it locked)
  // or another pass uses the folder; refusal() says why, and nothing was sent.
  Start start(PayslipList &list, const SendOptions &options);
  QString refusal() const { return refusal_; }
  bool isRunning() const { return running_; }
  // The pass stops after the current mail and its waits.
  void requestStop() { stopRequested_ = true; }
  // At most this many mails in the pass (0: no limit); the pass then ends as after its waits.
  void setMailLimit(int limit) { mailLimit_ = limit; }

 signals:
  // The checks passed and the first row follows: the folder is this pass's.
  void started();
  void progressRange(int maximum);
  void progressed(int value);
  void currentRowChanged(int index);
  void statusText(const QString &text);
  // The row's send_status or err_msg changed, in the database and in the list (also when
  // another pass sent the row meanwhile).
  void rowWritten(int index);
  void logLine(const QString &line);
  // The sent row's archive copy went into slip (with the row, in one commit).
  void archived(int index);
  // A message for the user in the middle of the pass ("发送过程被中断").
  void message(const QString &text);
  void finished(const SendPassResult &result);

 private:
  enum class Step { Row, FirstWait, LongPause, StopCheck, RestWait, SendAgain };
  void advance();
  void runStep();
  bool mayStart(QString &reason);
  void sendRow();
  bool settledWithoutMail(const PayslipRow &row);
  void release();
  // One mail handed to the transport: its row and what its outcome's effects need.
  struct MailOut {
    int index = 0;
    SmtpAccount account;
    QString subject;
    QByteArray messageId;
  };
  void sessionDone(const MailOut &mail, bool sent, const QString &errorText);
  void mailDone(const MailOut &mail, bool sent, const QString &errorText);
  enum class Choice { Found, NotFound, Waiting, Settled };
  Choice chooseRestedAccount(SmtpAccount &account, QString &errorText);
  bool deferRow(const MailOut &mail, const QString &errorText, QString &shownError);
  void waitForRest();
  void wait(int seconds, Step next);
  void nextRow();
  void finish();

  DbQuery query_;
  DbQuery syncQuery_;
  std::unique_ptr<FullSyncScope> fullSync_;  // for the length of a pass
  std::unique_ptr<SendPassLock> passLock_;   // likewise
  QString refusal_;
  Clock &clock_;
  MailTransport &transport_;
  SendPacer &pacer_;
  MimeMessage message_;

  PayslipList *list_ = nullptr;
  SendOptions options_;
  SendPassResult result_;
  Step step_ = Step::Row;
  int index_ = 0;
  int progress_ = 0;
  int mailsTried_ = 0;
  int mailLimit_ = 0;
  bool running_ = false;
  bool busy_ = false;       // a session or a wait is out
  bool advancing_ = false;  // inside the loop: a callback that comes at once only marks busy_
  bool stopRequested_ = false;
  // The rests of the accounts a provider limited, and the rows they left for later.
  AccountRests rests_;
  QList<int> deferred_;
  bool revisiting_ = false;  // index_ is a deferred row, not the list's next
  QDateTime restEnd_;
  // The accounts' own limits, and whether each mail goes into the mail record (with a
  // Message-ID of our own): with the option above or any limit set.
  QHash<int, AccountLimits> limits_;
  QHash<int, QDateTime> lastMail_;
  bool useRests_ = false;
  bool keepRecord_ = false;
  // Accounts side by side: when each may send again, and how many it sent in the pass. Each
  // account's session runs while the others' do (the transport decides on which thread); the
  // outcomes come back here, so every database effect stays on this thread.
  bool parallel_ = false;
  QHash<int, QDateTime> laneReady_;
  QHash<int, int> laneMails_;
  QHash<int, int> sessionsOut_;  // the row of each account's session under way
  // Waiting for a session to end (and perhaps a time): an ended session ends the wait at once;
  // the pacer's answer to a wait that was cut short is dropped by its number.
  bool awaitingSession_ = false;
  int waitNumber_ = 0;
  bool awaitSessions(Step next);
  void paceAfterMail(const SmtpAccount &account);
  void restForLimits(const QList<int> &serverIds, const QDateTime &now);
  void recordMail(const MailOut &mail, const QString &reply);
};
