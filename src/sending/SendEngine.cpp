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
        emit message(SendTexts::Interrupted);
        result_.stopped = true;
        finish();
        return;
      }
      if (mailLimit_ > 0 && mailsTried_ >= mailLimit_) {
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
  if (!SqlOpen(QStringLiteral("select send_status from payslip where payslip_id=") +
                   QString::number(row.payslipId),
               query_, error)) {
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
  account_ = account;
  message_.ContentType = QStringLiteral("text/html");
  message_.CharSet = QStringLiteral("UTF-8");
  message_.Subject =
      options_.addNameToTitle ? GetTitleWithName(row.f2, options_.emailTitle) : options_.emailTitle;
  message_.From = account.emailAddress;
  // A batch of an older build may hold a whole cell text: never split it into recipients.
  QString recipient;
  if (CheckMailAddress(row.emailAddress, recipient) != MailAddressProblem::None) {
    mailDone(false, QStringLiteral("收件人地址无效：") + row.emailAddress);
    return;
  }
  message_.setRecipientsText(recipient);
  message_.MessageId =
      keepRecord_ ? NewPayslipMessageId(account.emailAddress, row.payslipId, clock_) : QByteArray();
  message_.DispositionNotificationTo = options_.readReceipt ? account.emailAddress : QString();
  lastMail_.insert(account.serverId, clock_.now());
  // Marked before the mail starts: after a crash the row is neither resent blindly nor taken
  // as sent, the continue command asks.
  if (keepRecord_) MarkMailInFlight(query_, row.payslipId, account.serverId, clock_.now());
  message_.Body.clear();
  message_.Body << row.htmlStr;
  message_.Attachments.clear();
  // A batch converted with PDFs sends each payslip as the PDF mail built then.
  QString pdfError;
  if (!UseStoredPdfMail(query_.connection(), row.payslipId, message_, pdfError)) {
    mailDone(false, pdfError);
    return;
  }
  busy_ = true;
  QPointer<SendEngine> self(this);
  transport_.send(message_, account, [self](bool sent, const QString &errorText) {
    if (!self) return;
    self->busy_ = false;
    self->mailDone(sent, errorText);
    self->advance();
  });
}

void SendEngine::mailDone(bool sent, const QString &errorText) {
  PayslipRow &row = list_->row(index_);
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
    emit rowWritten(index_);
    emit logLine(mailLine(account_, row, kSucceeded));
    if (keepRecord_) recordMail(row, errorText);
    ++result_.sent;
    emit archived(index_);
  } else {
    if (keepRecord_) ClearMailInFlight(query_, row.payslipId);
    QString shownError = errorText;
    if (options_.deferOnLimits && deferRow(errorText, shownError)) {
      ++mailsTried_;
      paceAfterMail();
      return;
    }
    if (RecordPayslipError(query_, row.payslipId, shownError)) {
      row.errMsg = shownError;
      emit rowWritten(index_);
    }
    emit logLine(mailLine(account_, row, kFailed + shownError));
    ++result_.failed;
  }
  ++mailsTried_;
  paceAfterMail();
}

void SendEngine::wait(int seconds, Step next) {
  step_ = next;
  busy_ = true;
  const int ms = qBound(0, seconds, INT_MAX / 1000) * 1000;
  QPointer<SendEngine> self(this);
  pacer_.wait(ms, [self] {
    if (!self) return;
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
