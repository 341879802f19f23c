/*
 * Reads the new messages of one mailbox over an ImapSession in a fixed order. It logs in, runs
 * EXAMINE to get UIDVALIDITY and the message count, and runs UID SEARCH for UIDs above the saved
 * position. It then fetches metadata in batches of 50 and each body one at a time, handing every
 * message to the handler. The result's position starts as the caller's old one and is replaced
 * only when the whole read succeeds. A failure at any step therefore makes the next call start
 * again from the old position.
 */
#include "ImapInboxReader.h"

#include <QLocale>
#include <algorithm>

namespace {
// Number of UIDs named in one metadata FETCH command.
constexpr int kMetadataBatch = 50;

// Joins the tagged status and its text for an error message, for example "NO [ALERT] Mailbox
// locked".
QString serverWords(const ImapSession::Reply &reply) {
  return QString::fromUtf8(reply.status + ' ' + reply.text).trimmed();
}

// EXAMINE: the mailbox opened read-only; its UIDVALIDITY and message count.
bool examine(ImapSession &session, const QString &mailbox, quint32 &uidValidity, qint64 &exists,
             QString &errorText) {
  ImapSession::Reply reply;
  if (!session.command("EXAMINE " + ImapMailboxName(mailbox), reply, errorText)) return false;
  if (reply.status != "OK") {
    errorText = QStringLiteral("无法打开收件箱：") + serverWords(reply);
    return false;
  }
  for (const ImapUntagged &u : reply.untagged) {
    // Zero or -1 means the response did not carry that value, so earlier values are kept. When
    // several responses carry one, the last wins.
    if (const quint32 v = ParseImapResponseCode(u, "UIDVALIDITY")) uidValidity = v;
    if (const qint64 n = ParseImapExists(u); n >= 0) exists = n;
  }
  return true;
}

// The C locale yields English month abbreviations, which the IMAP date format needs whatever the
// user's locale is.
QByteArray imapDay(const QDate &day) {
  return QLocale::c().toString(day, QStringLiteral("d-MMM-yyyy")).toLatin1();
}

QString sizeText(qint64 bytes) {
  // Below 1 MiB the size is rounded up to whole KB (1 byte gives "1 KB", 0 gives "0 KB"). From 1
  // MiB on it is shown in MB with one decimal: 1572864 bytes gives "1.5 MB".
  if (bytes < 1024 * 1024) return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
  return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) +
         QStringLiteral(" MB");
}
}  // namespace

ImapInboxReader::ImapInboxReader(ImapAccount account, ImapPolicy policy)
    : account_(std::move(account)), policy_(std::move(policy)) {}

bool ImapInboxReader::test(QString &text, const QString &mailbox) {
  ImapSession session;
  quint32 uidValidity = 0;
  qint64 exists = 0;
  if (!session.open(account_, policy_, text) ||
      !examine(session, mailbox, uidValidity, exists, text))
    return false;
  session.close();
  text =
      QStringLiteral("收件箱连接成功，共有") + QString::number(exists) + QStringLiteral("封邮件");
  return true;
}

InboxReadResult ImapInboxReader::read(const InboxReadOptions &options,
                                      const MessageHandler &handler) {
  InboxReadResult result;
  result.position = options.after;
  ImapSession session;
  quint32 uidValidity = 0;
  if (!session.open(account_, policy_, result.errorText) ||
      !examine(session, options.mailbox, uidValidity, result.messagesInMailbox, result.errorText))
    return result;
  // A saved UIDVALIDITY of 0 means the mailbox has never been read. That reads from UID 1 without
  // flagging a change. A different non-zero value also reads from UID 1, and it sets
  // uidValidityChanged.
  const bool sameNumbering = options.after.uidValidity == uidValidity;
  result.uidValidityChanged = options.after.uidValidity != 0 && !sameNumbering;
  const quint32 lastUid = sameNumbering ? options.after.lastUid : 0;
  MailboxPosition position{uidValidity, lastUid};

  // "n:*" also matches the last message when every UID is below n: the UIDs are checked.
  QByteArray search = "UID SEARCH UID " + QByteArray::number(qint64(lastUid) + 1) + ":*";
  if (options.since.isValid()) search += " SINCE " + imapDay(options.since);
  ImapSession::Reply reply;
  // An empty mailbox skips SEARCH. The reply then stays empty, so no UIDs follow and the read
  // succeeds with nothing read.
  if (result.messagesInMailbox > 0) {
    if (!session.command(search, reply, result.errorText)) return result;
    if (reply.status != "OK") {
      result.errorText = QStringLiteral("查找新邮件失败：") + serverWords(reply);
      return result;
    }
  }
  QList<quint32> uids;
  for (const ImapUntagged &u : reply.untagged) {
    for (quint32 uid : ParseImapSearch(u))
      if (uid > lastUid) uids << uid;
  }
  // Sorting makes the batches and the sequence sets ascending. Duplicates across several SEARCH
  // responses are dropped.
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  // The lowest UIDs are kept and the rest wait. A negative maxMessages reads nothing but still
  // reports more.
  if (uids.size() > options.maxMessages) {
    uids.resize(qMax(0, options.maxMessages));
    result.more = true;
  }

  for (qsizetype start = 0; start < uids.size(); start += kMetadataBatch) {
    const QList<quint32> batch = uids.mid(start, kMetadataBatch);
    if (!session.command(
            "UID FETCH " + ImapSequenceSet(batch) + " (UID RFC822.SIZE INTERNALDATE FLAGS)", reply,
            result.errorText))
      return result;
    QHash<quint32, ImapFetch> metadata;
    for (const ImapUntagged &u : reply.untagged) {
      ImapFetch fetch;
      if (ParseImapFetch(u, fetch) && fetch.uid != 0) metadata.insert(fetch.uid, fetch);
    }
    for (quint32 uid : batch) {
      const auto found = metadata.constFind(uid);
      if (found == metadata.constEnd()) continue;  // expunged meanwhile by another program
      InboxMessage message;
      message.uid = uid;
      message.size = qMax<qint64>(0, found->size);
      message.received = found->internalDate;
      message.flags = found->flags;
      // A message larger than the limit is fetched as a partial body: "<0.N>" asks for its first N
      // bytes. BODY.PEEK leaves its \Seen flag unset.
      message.truncated = message.size > options.maxMessageBytes;
      const QByteArray part =
          message.truncated ? "BODY.PEEK[]<0." + QByteArray::number(options.maxMessageBytes) + '>'
                            : QByteArray("BODY.PEEK[]");
      if (!session.command("UID FETCH " + QByteArray::number(uid) + " (UID " + part + ')', reply,
                           result.errorText))
        return result;
      for (const ImapUntagged &u : reply.untagged) {
        ImapFetch fetch;
        // If several matching FETCH responses carry a body, the last one wins. If none does, raw
        // stays empty and the message is still handed over.
        if (ParseImapFetch(u, fetch) && fetch.uid == uid && fetch.hasBody) message.raw = fetch.body;
      }
      if (message.truncated) {
        result.notes << QStringLiteral("邮件过大（") + sizeText(message.size) +
                            QStringLiteral("），只读取了前") + sizeText(options.maxMessageBytes) +
                            QStringLiteral("：UID ") + QString::number(uid);
      }
      // The message is counted and passed even when no handler is set.
      if (handler) handler(message);
      ++result.messagesRead;
      // The position advances past each message handed over, but it is returned only at the end. A
      // failure later in this call returns the old position, so these messages are read again next
      // time.
      position.lastUid = qMax(position.lastUid, uid);
    }
  }
  // Logs out before the result is marked good.
  session.close();
  result.position = position;
  result.ok = true;
  return result;
}
