// The send engine's account choice beyond the classic loop: rests after providers' limits,
// the accounts' own limits, accounts side by side, and the mail record.
#include <QPointer>
#include <limits>

#include "MailLedger.h"
#include "SendEngine.h"
#include "SendEngineTexts.h"
#include "SendPacer.h"
#include "SendRecord.h"
#include "SmtpFailure.h"
#include "data/Clock.h"
#include "data/Data.h"

using SendEngineTexts::kDeferred;
using SendEngineTexts::kFailed;
using SendEngineTexts::mailLine;

namespace {
// A rest is waited out in short steps, so that a stop request ends it soon.
constexpr int kRestStepMs = 1000;

QString allRestingText(const QDateTime &until) {
  return QStringLiteral("所有邮件账户暂时受限，将于") + until.toString(QStringLiteral("HH:mm")) +
         QStringLiteral("继续");
}
}  // namespace

// The account for the row among those not resting (drawn among them in rotation). When every
// one rests the pass waits for the soonest to wake; when every one rests for the whole pass,
// the row fails with the reason.
SendEngine::Choice SendEngine::chooseRestedAccount(SmtpAccount &account, QString &errorText) {
  QList<int> ids;
  if (options_.inTurn) {
    QString error;
    if (!SqlOpenBound(QStringLiteral("SELECT server_id FROM smtp_server ORDER BY server_id"), {},
                      query_, error)) {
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
    if (sessionsOut_.contains(id)) continue;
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
    if (!sessionsOut_.isEmpty()) {
      // An account comes free when its session ends, or a paced or resting one when its time
      // has come, whichever is first.
      restEnd_ = paced.isValid() && (!rested.isValid() || paced <= rested) ? paced : rested;
      step_ = Step::RestWait;
      return Choice::Waiting;
    }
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
bool SendEngine::deferRow(const MailOut &mail, const QString &errorText, QString &shownError) {
  const SmtpAccount &account = mail.account;
  const SmtpFailure failure = ClassifySmtpFailure(errorText, account.host);
  shownError = ExplainedFailureText(failure);
  if (!rests_.restAfter(account.serverId, failure, clock_.now())) return false;
  const QDateTime until = rests_.until(account.serverId);
  const QString why =
      SendEngineTexts::kDeferredReason + account.serverName +
      (until.isValid() ? QStringLiteral("暂停至") + until.toString(QStringLiteral("HH:mm"))
                       : QStringLiteral("本次不再使用")) +
      QStringLiteral("）：") + shownError;
  PayslipRow &row = list_->row(mail.index);
  if (RecordPayslipError(query_, row.payslipId, why)) {
    row.errMsg = why;
    emit rowWritten(mail.index);
  }
  emit logLine(mailLine(account, row, kDeferred + why));
  if (!deferred_.contains(mail.index)) deferred_ << mail.index;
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

void SendEngine::recordMail(const MailOut &mail, const QString &reply) {
  const PayslipRow &row = list_->row(mail.index);
  MailRecordEntry entry;
  entry.sentAt = clock_.now();
  entry.serverId = mail.account.serverId;
  entry.accountName = mail.account.serverName;
  entry.recipient = row.emailAddress;
  entry.payslipId = row.payslipId;
  entry.subject = mail.subject;
  entry.reply = reply;
  entry.messageId = mail.messageId;
  QString error;
  // The payslip is recorded as sent already; a record that cannot be written costs only the
  // count of the day.
  if (!RecordMail(query_, entry, error)) emit logLine(QStringLiteral("发送记录写入失败：") + error);
}

// One account after the other: the pass waits. Side by side: only the account that sent waits,
// with its own interval, random draw and long pause, while the others go on.
void SendEngine::paceAfterMail(const SmtpAccount &account) {
  // Side by side the pass has moved on to other rows already: only the account's own time is
  // set.
  if (account.relay) {
    // A relay is paced only by its own limits (its minimum interval).
    laneReady_.remove(account.serverId);
    if (!parallel_) step_ = Step::StopCheck;
    return;
  }
  if (!parallel_) {
    step_ = Step::FirstWait;
    return;
  }
  const int id = account.serverId;
  int seconds = options_.sendInterval;
  if (options_.waitSecondRandom) {
    const int draw = clock_.randomBelow(30);
    seconds = draw == 0 ? options_.sendInterval : draw;
  }
  if (++laneMails_[id] > options_.afterSendCnt) seconds += options_.waitSecond;
  laneReady_.insert(id, clock_.now().addSecs(seconds));
}

void SendEngine::waitForRest() {
  if (stopRequested_) {
    if (awaitSessions(Step::StopCheck)) return;
    emit message(SendTexts::Interrupted);
    result_.stopped = true;
    finish();
    return;
  }
  if (!restEnd_.isValid()) {
    // Only a session under way can free an account.
    if (!awaitSessions(Step::SendAgain)) step_ = Step::SendAgain;
    return;
  }
  const qint64 left = clock_.now().msecsTo(restEnd_);
  if (left <= 0) {
    step_ = Step::SendAgain;
    return;
  }
  step_ = Step::RestWait;
  busy_ = true;
  // A session that ends meanwhile cuts the wait short.
  awaitingSession_ = !sessionsOut_.isEmpty();
  QPointer<SendEngine> self(this);
  const int number = ++waitNumber_;
  pacer_.wait(int(qMin<qint64>(left, kRestStepMs)), [self, number] {
    if (!self || number != self->waitNumber_) return;
    self->busy_ = false;
    self->awaitingSession_ = false;
    self->advance();
  });
}
