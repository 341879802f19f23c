/*
 * For each account with an inbox, in ascending server id order, run looks up the sending account,
 * builds its IMAP settings, and loads the mails recorded through it with their current delivery
 * statuses. It then reads the inbox in batches, starting after the stored position. The apply
 * callback classifies each message and matches it against the recorded mails. A notice that raises
 * a mail's status is written and counted, and a confirmation is also kept whole as evidence. The
 * position is saved after each successful batch, so a failed read resumes after the last saved
 * batch. The summary methods add up the per-account counts.
 */
#include "InboxCheck.h"

#include <algorithm>

#include "DeliveryEvidence.h"
#include "DeliveryMatcher.h"
#include "DeliveryStore.h"
#include "ImapInboxReader.h"
#include "InboxAccount.h"
#include "InboxPositions.h"
#include "MailLedger.h"
#include "MailOperations.h"
#include "MailboxMessage.h"
#include "ParsedMail.h"
#include "data/Clock.h"
#include "data/DbConnection.h"
#include "data/DbQuery.h"
#include "mailservers/AccountInbox.h"

namespace {
// The format sent_at is parsed with; a stored value in any other form gives an invalid QDateTime.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// The mails this folder recorded as sent through the account.
SentMailIndex recordedMails(DbQuery &query, int serverId) {
  SentMailIndex index;
  // A folder without the ledger gives an empty index, and apply then skips every message.
  if (!MailLedgerExists(query)) return index;
  QString error;
  // A failed open leaves the index empty without reporting the error.
  if (query.open(QStringLiteral("select record_id, message_id, recipient, subject, sent_at from "
                                "mail_record where server_id=") +
                     QString::number(serverId),
                 error)) {
    for (; !query.eof(); query.next()) {
      index.add({query.field(0).toLongLong(), query.field(1).toString().toLatin1(),
                 query.field(2).toString(), query.field(3).toString(),
                 QDateTime::fromString(query.field(4).toString(), kTimeFormat)});
    }
  }
  query.close();
  return index;
}

// Sums one count over every account outcome; an empty list gives 0.
template <typename F>
int total(const QList<InboxAccountOutcome> &accounts, F field) {
  int sum = 0;
  for (const InboxAccountOutcome &a : accounts) sum += field(a);
  return sum;
}
}  // namespace

int InboxCheckSummary::messagesRead() const {
  return total(accounts, [](const InboxAccountOutcome &a) { return a.messagesRead; });
}
int InboxCheckSummary::bounced() const {
  return total(accounts, [](const InboxAccountOutcome &a) { return a.bounced; });
}
int InboxCheckSummary::deferred() const {
  return total(accounts, [](const InboxAccountOutcome &a) { return a.deferred; });
}
int InboxCheckSummary::confirmed() const {
  return total(accounts, [](const InboxAccountOutcome &a) { return a.confirmed; });
}
// True for an empty list as well, since no outcome is false.
bool InboxCheckSummary::allRead() const {
  return std::all_of(accounts.begin(), accounts.end(),
                     [](const InboxAccountOutcome &a) { return a.ok; });
}

QString InboxCheckSummary::text() const {
  // With no account checked, the text says that no sending account has an inbox server, so bounces
  // and receipts cannot be checked.
  if (accounts.isEmpty()) return QStringLiteral("没有设置收件服务器的发件账户，无法检查退信和回执");
  QString text = QStringLiteral("检查收件箱完毕：读取新邮件%1封，退信%2封，延迟%3封，已确认%4封")
                     .arg(messagesRead())
                     .arg(bounced())
                     .arg(deferred())
                     .arg(confirmed());
  for (const InboxAccountOutcome &a : accounts) {
    // Each failed inbox adds a line of its sender address and error after the totals.
    if (!a.ok) text += QLatin1Char('\n') + a.address + QStringLiteral("：") + a.errorText;
  }
  return text;
}

InboxCheck::InboxCheck(DbConnection &connection, Clock &clock, ImapPolicy policy)
    : connection_(connection), clock_(clock), policy_(std::move(policy)) {}

bool InboxCheck::HasInboxes(DbConnection &connection) {
  DbQuery query(connection);
  return !ReadAccountInboxes(query).isEmpty();
}

bool InboxCheck::run(InboxCheckSummary &summary, QString &errorText) {
  summary = InboxCheckSummary();
  if (!connection_.ensureOpen(errorText)) return false;
  // Without the parser every message would pass for an unrelated one and be skipped for good.
  if (!MailParserReady(errorText)) return false;
  DbQuery query(connection_);
  const QHash<int, AccountInbox> inboxes = ReadAccountInboxes(query);
  QList<int> serverIds = inboxes.keys();
  std::sort(serverIds.begin(), serverIds.end());
  for (int serverId : serverIds) {
    SmtpAccount account;
    QString lookupError;
    // An inbox left behind by a deleted account belongs to no sending account.
    if (!GetSMTPServerInfo(query, clock_, serverId, false, account, lookupError)) continue;
    // Closes the shared query before recordedMails and the later statements reuse it.
    query.close();
    // The key came from inboxes.keys(), so it is always present.
    const AccountInbox &inbox = inboxes[serverId];
    const ImapAccount imap = InboxImapAccount(inbox, account);
    InboxAccountOutcome outcome;
    outcome.serverId = serverId;
    outcome.accountName = account.serverName;
    outcome.address = account.emailAddress;
    if (progress_)
      progress_(QStringLiteral("正在检查") + account.emailAddress + QStringLiteral("的收件箱……"));

    const SentMailIndex sent = recordedMails(query, serverId);
    QHash<qint64, DeliveryStatus> statuses;
    // The statuses start from the stored deliveries and are updated as notices are recorded, so a
    // second notice about one mail in the same check is judged against the newer status.
    for (const StoredDelivery &d : StoredDeliveries(query)) statuses.insert(d.recordId, d.status);
    InboxReadOptions options;
    // A zero position when the stored one belongs to another host or login, so reading starts from
    // the beginning.
    options.after = ReadInboxPosition(query, serverId, imap.host, imap.user);
    // For example, sinceDays_ 7 with today the 10th reads messages since the 3rd.
    if (sinceDays_ > 0) options.since = clock_.today().addDays(-sinceDays_);

    QString storeError;
    auto apply = [&](const InboxMessage &message) {
      // Once a store error is set, every later message is ignored, so the read loop below can stop
      // and report it.
      if (!storeError.isEmpty() || sent.isEmpty()) return;
      const MailboxMessage classified = ClassifyMailboxMessage(message.raw);
      for (DeliveryNotice notice : MatchMailboxMessage(classified, sent)) {
        if (!notice.time.isValid()) notice.time = message.received;
        // Evidence is kept before the status comparison, so a confirmation is stored even when it
        // does not raise the mail's status.
        if (notice.status == DeliveryStatus::Confirmed &&
            !KeepDeliveryEvidence(
                query,
                {notice.key, message.received, notice.from, notice.noticeMessageId, message.raw},
                storeError))
          return;
        // A mail with no stored delivery counts as Sent.
        const DeliveryStatus current = statuses.value(notice.key, DeliveryStatus::Sent);
        // A notice that leaves the status unchanged is neither written nor counted.
        if (StatusAfterNotice(current, notice.status) == current) continue;
        if (!RecordDeliveryNotice(query, notice, storeError)) return;
        statuses.insert(notice.key, notice.status);
        if (notice.status == DeliveryStatus::Bounced) ++outcome.bounced;
        if (notice.status == DeliveryStatus::Deferred) ++outcome.deferred;
        if (notice.status == DeliveryStatus::Confirmed) ++outcome.confirmed;
      }
    };

    ImapInboxReader reader(imap, policy_);
    for (;;) {
      // The reader passes each message to apply and returns its count, notes, position and whether
      // more remain.
      const InboxReadResult result = reader.read(options, apply);
      outcome.messagesRead += result.messagesRead;
      outcome.notes << result.notes;
      // A database error ends the whole run before the position is saved, so those messages are
      // read again next time.
      if (!storeError.isEmpty()) {
        errorText = storeError;
        return false;
      }
      // A reader failure is kept on the outcome, which stays not ok, and the next account is
      // checked.
      if (!result.ok) {
        outcome.errorText = result.errorText;
        break;
      }
      // Kept only once every message up to it was applied: a failure reads them again.
      if (!SaveInboxPosition(query, serverId, {imap.host, imap.user, result.position, clock_.now()},
                             errorText))
        return false;
      // The next batch continues after the position just saved.
      options.after = result.position;
      if (!result.more) {
        outcome.ok = true;
        break;
      }
    }
    // Only accounts whose sending account was found get an outcome.
    summary.accounts << outcome;
  }
  return true;
}
