#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QStringList>

// One untagged IMAP response as read from the server: its text with every literal left as its
// "{n}" announcement, and the literals' bytes in order.
struct ImapUntagged {
  QByteArray line;
  QList<QByteArray> literals;
};

// What a FETCH response gives about one message.
struct ImapFetch {
  quint32 sequence = 0;
  quint32 uid = 0;
  qint64 size = -1;  // RFC822.SIZE
  QDateTime internalDate;
  QStringList flags;
  bool hasBody = false;  // a BODY[] (or BODY[]<0>) item was present
  QByteArray body;
};

// Reads "* 12 FETCH (UID 40 RFC822.SIZE 1834 INTERNALDATE "…" FLAGS (\Seen) BODY[] {1834})".
// False when the response is no FETCH or is damaged.
bool ParseImapFetch(const ImapUntagged &response, ImapFetch &fetch);
// The numbers of "* SEARCH 3 7 9"; empty for any other response.
QList<quint32> ParseImapSearch(const ImapUntagged &response);
// The n of "* n EXISTS"; -1 for any other response.
qint64 ParseImapExists(const ImapUntagged &response);
// The value of a response code "* OK [UIDVALIDITY 3857529045] …" ("UIDVALIDITY", "UIDNEXT");
// 0 when absent.
quint32 ParseImapResponseCode(const ImapUntagged &response, const QByteArray &code);
// "17-Jul-1996 02:44:25 -0700"; invalid when malformed.
QDateTime ParseImapDate(const QByteArray &text);
// An IMAP quoted string for a command: "…" with backslashes and quotes escaped.
QByteArray ImapQuoted(const QByteArray &text);
// A mailbox name for a command: modified UTF-7 (RFC 3501), quoted: "工资" → "&XeVERA-".
QByteArray ImapMailboxName(const QString &name);
// The uids as a sequence set, runs collapsed: "3:5,9".
QByteArray ImapSequenceSet(const QList<quint32> &uids);
