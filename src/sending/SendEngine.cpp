#include "SendEngine.h"

#include <QPointer>
#include <climits>

#include "MailAddress.h"
#include "MailTransport.h"
#include "PayslipList.h"
#include "PayslipMessageId.h"
#include "PdfStore.h"
#include "SendEngineTexts.h"
#include "SendPacer.h"
#include "SendPassLock.h"
#include "SendRecord.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/DatabaseWriteCheck.h"
#include "mailservers/AccountInbox.h"

using SendEngineTexts::kFailed;
using SendEngineTexts::kSucceeded;
using SendEngineTexts::mailLine;

SendEngine::SendEngine(DbConnection &connection, Clock &clock, MailTransport &transport,
                       SendPacer &pacer, QObject *parent)
    : QObject(parent),
      query_(connection),
      syncQuery_(connection),
      clock_(clock),
      transport_(transport),
      pacer_(pacer) {}

SendEngine::~SendEngine() = default;

SendEngine::Start SendEngine::start(PayslipList &list, const SendOptions &options) {
  if (!list.isOpen()) return Start::NotOpen;
  if (list.count() == 0) return Start::NoRows;
  if (!mayStart(refusal_)) return Start::Refused;
  emit started();
  list_ = &list;
  options_ = options;
  result_ = SendPassResult();
  emit progressRange(list.count());
  index_ = 0;
  emit currentRowChanged(0);
  progress_ = 0;
  mailsTried_ = 0;
  stopRequested_ = false;
  rests_ = AccountRests();
  deferred_.clear();
  revisiting_ = false;
  lastMail_.clear();
  laneReady_.clear();
  laneMails_.clear();
  sessionsOut_.clear();
  awaitingSession_ = false;
  parallel_ = options.parallel && options.inTurn;
  limits_ = ReadAccountLimits(query_);
  useRests_ = options.deferOnLimits || parallel_ || !limits_.isEmpty();
  QString ledgerError;
  // Bounces, replies and receipts are matched to the record's Message-IDs.
  const bool awaitsNotices = options.readReceipt || !ReadAccountInboxes(query_).isEmpty();
  keepRecord_ = (useRests_ || awaitsNotices) && EnsureMailLedgerTables(query_, ledgerError);
  step_ = Step::Row;
  busy_ = false;
  running_ = true;
  fullSync_ = std::make_unique<FullSyncScope>(syncQuery_);
  // The statements every mail runs are prepared once for the pass.
  query_.keepStatements(true);
  advance();
  return Start::Started;
}

// A mail whose outcome cannot be recorded would go out again with the next pass, so a pass
// starts only with the folder to itself and a database that takes writes.
bool SendEngine::mayStart(QString &reason) {
  reason.clear();
  DbConnection &connection = query_.connection();
  if (!connection.ensureOpen(reason)) return false;
  passLock_ = std::make_unique<SendPassLock>(connection.databasePath());
  if (passLock_->acquire(reason) && CheckDatabaseWritable(connection, reason)) return true;
  passLock_.reset();
  return false;
}

void SendEngine::release() {
  running_ = false;
  query_.keepStatements(false);
  fullSync_.reset();
  passLock_.reset();
}

// Sessions and waits may answer at once (a blocking transport, a recording clock) or later
// through the event loop; either way the steps run from this one loop, so a long pass never
// grows the stack.
void SendEngine::advance() {
  if (advancing_) return;
  advancing_ = true;
  while (running_ && !busy_) runStep();
  advancing_ = false;
}

void SendEngine::runStep() {
  switch (step_) {
    case Step::Row:
      if (!revisiting_ && index_ >= list_->count()) {
        if (deferred_.isEmpty()) {
          // A session still under way may yet leave its row for later.
          if (awaitSessions(Step::Row)) return;
          finish();
          return;
        }
        // The rows a limited account left go out once the list is through.
        index_ = deferred_.takeFirst();
        revisiting_ = true;
        emit currentRowChanged(index_);
      }
      if (!revisiting_) {
        emit progressed(++progress_);
        if (!list_->isSelected(index_)) {
          nextRow();
          return;
        }
      }
      sendRow();
      return;
    case Step::SendAgain:
      sendRow();
      return;
    case Step::RestWait:
      waitForRest();
      return;
    case Step::FirstWait: {
      int seconds = options_.sendInterval;
      if (options_.waitSecondRandom) {
        const int draw = clock_.randomBelow(30);
        seconds = draw == 0 ? options_.sendInterval : draw;
      }
      wait(seconds, Step::LongPause);
      return;
    }
    case Step::LongPause:
      // The success count is never reset in a pass: past the limit every mail is followed
      // by the long pause.
      if (result_.sent > options_.afterSendCnt)
        wait(options_.waitSecond, Step::StopCheck);
      else
        step_ = Step::StopCheck;
      return;
    case Step::StopCheck:
      if (stopRequested_) {
        // Side by side, every account ends its current mail first.
        if (awaitSessions(Step::StopCheck)) return;
        emit message(SendTexts::Interrupted);
        result_.stopped = true;
        finish();
        return;
      }
      if (mailLimit_ > 0 && mailsTried_ + sessionsOut_.size() >= mailLimit_) {
        if (awaitSessions(Step::StopCheck)) return;
        result_.stopped = true;
        finish();
        return;
      }
      nextRow();
      return;
  }
}

// The row as the database has it now: another pass may have sent it since the list was read
// (before this one took the folder), or a new conversion replaced the batch. Either way it is
// skipped, with no count and no wait. True when the row is settled without a mail.
bool SendEngine::settledWithoutMail(const PayslipRow &row) {
  QString error;
  if (!SqlOpenBound(QStringLiteral("select send_status from payslip where payslip_id=?"),
                    {row.payslipId}, query_, error)) {
    // Not knowing the row, it is not sent: a failure of this mail, with the usual waits.
    emit logLine(mailLine(SmtpAccount(), row, kFailed + QLatin1Char(' ') + error));
    ++result_.failed;
    ++mailsTried_;
    step_ = Step::FirstWait;
    return true;
  }
  const bool gone = query_.eof();
  const bool sentMeanwhile = !gone && !row.sendStatus && query_.field(0).toBool();
  query_.close();
  if (!gone && !sentMeanwhile) return false;
  if (sentMeanwhile) {
    list_->row(index_).sendStatus = true;
    emit rowWritten(index_);
  }
  emit logLine(row.f2 + QLatin1Char('(') + row.emailAddress + QLatin1Char(')') +
               (gone ? QStringLiteral("的工资条已不在本批中，不再发送。")
                     : QStringLiteral("的工资条已由另一个发送过程发出，不再发送。")));
  nextRow();
  return true;
}

void SendEngine::sendRow() {
  const PayslipRow &row = list_->row(index_);
  emit statusText(QStringLiteral("正在发邮件到") + row.emailAddress);
  if (settledWithoutMail(row)) return;
  SmtpAccount account;
  QString lookupError;
  bool found = false;
  if (useRests_) {
    const Choice choice = chooseRestedAccount(account, lookupError);
    if (choice == Choice::Waiting || choice == Choice::Settled) return;
    found = choice == Choice::Found;
  } else {
    found =
        GetSMTPServerInfo(query_, clock_, options_.serverId, options_.inTurn, account, lookupError);
  }
  // No read stays open across the session: it would keep the write of the outcome from waiting
  // for another program's lock.
  query_.close();
  if (!found) {
    if (RecordPayslipError(query_, row.payslipId, lookupError)) {
      list_->row(index_).errMsg = lookupError;
      emit rowWritten(index_);
    }
    // No account was found, so the line names none; this variant has a blank before the text.
    emit logLine(mailLine(SmtpAccount(), row, kFailed + QLatin1Char(' ') + lookupError));
    ++result_.failed;
    ++mailsTried_;
    step_ = Step::FirstWait;
    return;
  }
  if (account.host.isEmpty()) {
    // Skipped outright: no status, no count, no wait, no stop check.
    emit logLine(QStringLiteral("获取邮件服务器信息失败：") + lookupError +
                 QStringLiteral(",无法发送邮件给！") + row.f2);
    nextRow();
    return;
  }
  MailOut mail;
  mail.index = index_;
  mail.account = account;
  // Side by side the next row goes to another account while this one's session runs.
  if (parallel_) step_ = Step::StopCheck;
  mail.subject =
      options_.addNameToTitle ? GetTitleWithName(row.f2, options_.emailTitle) : options_.emailTitle;
  // A batch of an older build may hold a whole cell text: never split it into recipients.
  QString recipient;
  if (CheckMailAddress(row.emailAddress, recipient) != MailAddressProblem::None) {
    mailDone(mail, false, QStringLiteral("收件人地址无效：") + row.emailAddress);
    return;
  }
  message_ = HtmlMail(account.emailAddress, recipient, mail.subject, row.htmlStr);
  mail.messageId =
      keepRecord_ ? NewPayslipMessageId(account.emailAddress, row.payslipId, clock_) : QByteArray();
  message_.MessageId = mail.messageId;
  message_.DispositionNotificationTo = options_.readReceipt ? account.emailAddress : QString();
  lastMail_.insert(account.serverId, clock_.now());
  // Marked before the mail starts: after a crash the row is neither resent blindly nor taken
  // as sent, the continue command asks.
  if (keepRecord_) MarkMailInFlight(query_, row.payslipId, account.serverId, clock_.now());
  // A batch converted with PDFs sends each payslip as the PDF mail built then.
  QString pdfError;
  if (!UseStoredPdfMail(query_, row.payslipId, message_, pdfError)) {
    mailDone(mail, false, pdfError);
    return;
  }
  if (parallel_)
    sessionsOut_.insert(account.serverId, index_);
  else
    busy_ = true;
  QPointer<SendEngine> self(this);
  transport_.send(message_, account, [self, mail](bool sent, const QString &errorText) {
    if (self) self->sessionDone(mail, sent, errorText);
  });
}

void SendEngine::sessionDone(const MailOut &mail, bool sent, const QString &errorText) {
  if (!parallel_) {
    busy_ = false;
    mailDone(mail, sent, errorText);
    advance();
    return;
  }
  // A pass that ended without this mail's outcome (its record failed) leaves the row marked in
  // flight: the next pass asks about it.
  if (!running_) return;
  sessionsOut_.remove(mail.account.serverId);
  mailDone(mail, sent, errorText);
  if (awaitingSession_) {
    awaitingSession_ = false;
    ++waitNumber_;
    busy_ = false;
    // The account may be free now: the choice is made again.
    if (step_ == Step::RestWait) step_ = Step::SendAgain;
  }
  advance();
}

// Side by side: while a session is under way the pass may wait for it (to choose among the
// accounts again, to finish, to stop); false when none is out.
bool SendEngine::awaitSessions(Step next) {
  if (sessionsOut_.isEmpty()) return false;
  step_ = next;
  busy_ = true;
  awaitingSession_ = true;
  ++waitNumber_;
  return true;
}

void SendEngine::mailDone(const MailOut &mail, bool sent, const QString &errorText) {
  PayslipRow &row = list_->row(mail.index);
  if (sent) {
    QString recordError;
    if (!RecordPayslipSent(query_, row.payslipId, recordError)) {
      // The mail went out but the row still reads as unsent: the pass cannot go on.
      result_.recordFailed = true;
      result_.recordError = recordError;
      release();
      emit finished(result_);
      return;
    }
    row.sendStatus = true;
    if (keepRecord_) ClearMailInFlight(query_, row.payslipId);
    emit rowWritten(mail.index);
    emit logLine(mailLine(mail.account, row, kSucceeded));
    if (keepRecord_) recordMail(mail, errorText);
    ++result_.sent;
    emit archived(mail.index);
  } else {
    if (keepRecord_) ClearMailInFlight(query_, row.payslipId);
    QString shownError = errorText;
    if (options_.deferOnLimits && deferRow(mail, errorText, shownError)) {
      ++mailsTried_;
      paceAfterMail(mail.account);
      return;
    }
    if (RecordPayslipError(query_, row.payslipId, shownError)) {
      row.errMsg = shownError;
      emit rowWritten(mail.index);
    }
    emit logLine(mailLine(mail.account, row, kFailed + shownError));
    ++result_.failed;
  }
  ++mailsTried_;
  paceAfterMail(mail.account);
}

void SendEngine::wait(int seconds, Step next) {
  step_ = next;
  busy_ = true;
  const int ms = qBound(0, seconds, INT_MAX / 1000) * 1000;
  QPointer<SendEngine> self(this);
  const int number = ++waitNumber_;
  pacer_.wait(ms, [self, number] {
    if (!self || number != self->waitNumber_) return;
    self->busy_ = false;
    self->advance();
  });
}

void SendEngine::nextRow() {
  if (revisiting_) {
    revisiting_ = false;
    index_ = list_->count();
    step_ = Step::Row;
    return;
  }
  ++index_;
  if (index_ < list_->count()) emit currentRowChanged(index_);
  step_ = Step::Row;
}

void SendEngine::finish() {
  release();
  emit statusText(SendTexts::PassDone);
  emit finished(result_);
}
