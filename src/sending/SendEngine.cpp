#include "SendEngine.h"

#include <QPointer>
#include <climits>
#include <limits>

#include "MailAddress.h"
#include "MailTransport.h"
#include "PayslipList.h"
#include "PayslipMessageId.h"
#include "SendPacer.h"
#include "SendPassLock.h"
#include "SendRecord.h"
#include "SmtpFailure.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/DatabaseWriteCheck.h"

namespace {
QString mailLine(const SmtpAccount &account, const PayslipRow &row, const QString &outcome) {
  return QStringLiteral("通过") + account.serverName + QStringLiteral("向") + row.f2 +
         QLatin1Char('(') + row.emailAddress + QLatin1Char(')') + outcome;
}
const QString kSucceeded = QStringLiteral("发送工资条邮件成功！");
const QString kFailed = QStringLiteral("发送工资条邮件失败！");
const QString kDeferred = QStringLiteral("发送工资条邮件推迟：");
// A rest is waited out in short steps, so that a stop request ends it soon.
constexpr int kRestStepMs = 1000;

QString allRestingText(const QDateTime &until) {
  return QStringLiteral("所有邮件账户暂时受限，将于") + until.toString(QStringLiteral("HH:mm")) +
         QStringLiteral("继续");
}
}  // namespace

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
  keepRecord_ = useRests_ && EnsureMailLedgerTables(query_, ledgerError);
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
  lastMail_.insert(account.serverId, clock_.now());
  // Marked before the mail starts: after a crash the row is neither resent blindly nor taken
  // as sent, the continue command asks.
  if (keepRecord_) MarkMailInFlight(query_, row.payslipId, account.serverId, clock_.now());
  message_.Body.clear();
  message_.Body << row.htmlStr;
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

// The account for the row among those not resting (drawn among them in rotation). When every
// one rests the pass waits for the soonest to wake; when every one rests for the whole pass,
// the row fails with the reason.
SendEngine::Choice SendEngine::chooseRestedAccount(SmtpAccount &account, QString &errorText) {
  QList<int> ids;
  if (options_.inTurn) {
    QString error;
    if (!SqlOpen(QStringLiteral("SELECT server_id FROM smtp_server ORDER BY server_id"), query_,
                 error)) {
      errorText = QStringLiteral("查询服务器信息失败！");
      return Choice::NotFound;
    }
    for (; !query_.eof(); query_.next()) ids << query_.field(0).toInt();
    query_.close();
  } else {
    ids << options_.serverId;
  }
  if (ids.isEmpty()) {
    errorText = QStringLiteral("查询服务器信息失败！");
    return Choice::NotFound;
  }
  const QDateTime now = clock_.now();
  restForLimits(ids, now);
  // Side by side, an account is also busy with its own waits after its last mail.
  QList<int> awake;
  QList<int> resting;
  QDateTime paced;
  for (int id : ids) {
    if (rests_.isResting(id, now)) {
      resting << id;
      continue;
    }
    const QDateTime ready = laneReady_.value(id);
    if (parallel_ && ready.isValid() && now < ready) {
      if (!paced.isValid() || ready < paced) paced = ready;
      continue;
    }
    awake << id;
  }
  if (awake.isEmpty()) {
    const QDateTime rested = rests_.soonestEnd(resting);
    if (paced.isValid() && (!rested.isValid() || paced <= rested)) {
      restEnd_ = paced;
      step_ = Step::RestWait;
      return Choice::Waiting;
    }
    const QDateTime soonest = rested;
    if (!soonest.isValid()) {
      // Nothing left to send through: the row fails with the last account's reason.
      PayslipRow &row = list_->row(index_);
      const QString reason = rests_.reason(ids.first());
      if (RecordPayslipError(query_, row.payslipId, reason)) {
        row.errMsg = reason;
        emit rowWritten(index_);
      }
      emit logLine(mailLine(SmtpAccount(), row, kFailed + reason));
      ++result_.failed;
      nextRow();
      return Choice::Settled;
    }
    restEnd_ = soonest;
    const QString text = allRestingText(soonest);
    emit statusText(text);
    emit logLine(text);
    step_ = Step::RestWait;
    return Choice::Waiting;
  }
  int id = awake.first();
  if (parallel_) {
    // The account that has been free the longest takes the row (the first one at the start).
    auto freeSince = [this](int serverId) {
      const QDateTime ready = laneReady_.value(serverId);
      return ready.isValid() ? ready.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
    };
    for (int candidate : awake)
      if (freeSince(candidate) < freeSince(id)) id = candidate;
  } else if (awake.size() > 1) {
    id = awake.at(clock_.randomBelow(awake.size()));
  }
  return GetSMTPServerInfo(query_, clock_, id, false, account, errorText) ? Choice::Found
                                                                          : Choice::NotFound;
}

// A failure that makes the account rest leaves the row unsent for later in the pass; true when
// it did. Otherwise shownError is the failure explained for the user.
bool SendEngine::deferRow(const QString &errorText, QString &shownError) {
  const SmtpFailure failure = ClassifySmtpFailure(errorText, account_.host);
  shownError = ExplainedFailureText(failure);
  if (!rests_.restAfter(account_.serverId, failure, clock_.now())) return false;
  const QDateTime until = rests_.until(account_.serverId);
  const QString why =
      QStringLiteral("已推迟发送（") + account_.serverName +
      (until.isValid() ? QStringLiteral("暂停至") + until.toString(QStringLiteral("HH:mm"))
                       : QStringLiteral("本次不再使用")) +
      QStringLiteral("）：") + shownError;
  PayslipRow &row = list_->row(index_);
  if (RecordPayslipError(query_, row.payslipId, why)) {
    row.errMsg = why;
    emit rowWritten(index_);
  }
  emit logLine(mailLine(account_, row, kDeferred + why));
  if (!deferred_.contains(index_)) deferred_ << index_;
  return true;
}

// An account at its daily limit rests until midnight, one within its minimum interval until
// the interval has passed.
void SendEngine::restForLimits(const QList<int> &serverIds, const QDateTime &now) {
  for (int id : serverIds) {
    const auto it = limits_.constFind(id);
    if (it == limits_.constEnd()) continue;
    if (it->dailyLimit > 0 && MailsSentOn(query_, id, now.date()) >= it->dailyLimit) {
      rests_.restUntil(id, now.date().addDays(1).startOfDay(),
                       QStringLiteral("该账户今日已发送") + QString::number(it->dailyLimit) +
                           QStringLiteral("封，达到每日发送上限"));
    }
    const QDateTime last = lastMail_.value(id);
    if (it->minIntervalSeconds > 0 && last.isValid())
      rests_.restUntil(id, last.addSecs(it->minIntervalSeconds),
                       QStringLiteral("未到该账户的最小发送间隔"));
  }
}

void SendEngine::recordMail(const PayslipRow &row, const QString &reply) {
  MailRecordEntry entry;
  entry.sentAt = clock_.now();
  entry.serverId = account_.serverId;
  entry.accountName = account_.serverName;
  entry.recipient = row.emailAddress;
  entry.payslipId = row.payslipId;
  entry.subject = message_.Subject;
  entry.reply = reply;
  entry.messageId = message_.MessageId;
  QString error;
  // The payslip is recorded as sent already; a record that cannot be written costs only the
  // count of the day.
  if (!RecordMail(query_, entry, error)) emit logLine(QStringLiteral("发送记录写入失败：") + error);
}

// One account after the other: the pass waits. Side by side: only the account that sent waits,
// with its own interval, random draw and long pause, while the others go on.
void SendEngine::paceAfterMail() {
  if (account_.relay) {
    // A relay is paced only by its own limits (its minimum interval).
    laneReady_.remove(account_.serverId);
    step_ = Step::StopCheck;
    return;
  }
  if (!parallel_) {
    step_ = Step::FirstWait;
    return;
  }
  const int id = account_.serverId;
  int seconds = options_.sendInterval;
  if (options_.waitSecondRandom) {
    const int draw = clock_.randomBelow(30);
    seconds = draw == 0 ? options_.sendInterval : draw;
  }
  if (++laneMails_[id] > options_.afterSendCnt) seconds += options_.waitSecond;
  laneReady_.insert(id, clock_.now().addSecs(seconds));
  step_ = Step::StopCheck;
}

void SendEngine::waitForRest() {
  if (stopRequested_) {
    emit message(SendTexts::Interrupted);
    result_.stopped = true;
    finish();
    return;
  }
  const qint64 left = clock_.now().msecsTo(restEnd_);
  if (left <= 0) {
    step_ = Step::SendAgain;
    return;
  }
  step_ = Step::RestWait;
  busy_ = true;
  QPointer<SendEngine> self(this);
  pacer_.wait(int(qMin<qint64>(left, kRestStepMs)), [self] {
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
