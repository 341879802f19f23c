#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// A file sent with a mail (a payslip as PDF).
struct MimeAttachment {
  QString fileName;  // any characters; encoded for the header
  QByteArray mimeType = QByteArrayLiteral("application/octet-stream");
  QByteArray data;
};

// One outgoing mail: the properties the send window and the feedback mail set, rendered as an
// RFC 5322 / MIME text with a base64 body. Reused for every mail; each send sets it anew.
class MimeMessage {
 public:
  QString ContentType = QStringLiteral("text/plain");
  QString CharSet = QStringLiteral("UTF-8");
  // "<…@…>" of the sender's choosing; empty: a random one per rendering.
  QByteArray MessageId;
  QString Subject;
  QString From;      // the sender's address alone; also the envelope sender
  QStringList Body;  // lines, joined with CR LF
  // Asks the recipient's mail program for a read receipt to this address; empty: no such header.
  QString DispositionNotificationTo;
  // With attachments the message is multipart/mixed: the body first, then each file. Without
  // (as always before) it is the body alone.
  QList<MimeAttachment> Attachments;

  // The recipient list from one text: addresses separated by commas or semicolons.
  void setRecipientsText(const QString &text);
  QStringList recipients() const { return recipients_; }
  void clear();

  // The whole message, header and body, lines ending in CR LF.
  QByteArray render(const QDateTime &date) const;

  // The Subject header's value: the text itself when it is short printable ASCII, otherwise
  // RFC 2047 encoded words (UTF-8, base64) folded onto continuation lines.
  static QByteArray encodeHeaderText(const QString &text, int headerNameLength);
  // The parameters that name an attached file, for Content-Disposition: RFC 2231
  // (filename*=UTF-8''…, in continuations when long), which standard readers take, and an
  // RFC 2047 encoded word in filename="…", which Outlook and QQ Mail read instead (without it
  // they show "tcmime.*.bin"). Each parameter on a line of its own.
  static QByteArray encodeFileNameParameters(const QString &fileName);

 private:
  QStringList recipients_;
};

// The one way a mail of ours is put together: HTML in UTF-8 from one address to the recipients
// of one text (commas or semicolons between them), the body the HTML as it is. Payslips, test
// mails, the feedback mail and korvane-cli send-mail all start from it.
MimeMessage HtmlMail(const QString &from, const QString &recipientsText, const QString &subject,
                     const QString &html);
