/*
 * Sends the user's feedback text as an HTML mail through one stored SMTP account. pickAccount
 * fills the account that send needs, so it must succeed first. Prepare turns the text into a
 * message to the feedback address. send hands that message to the transport and maps its
 * true/false answer onto Sent or SendFailed.
 */
#include "FeedbackMail.h"

#include <QStringList>

#include "MakerSite.h"
#include "sending/MailOperations.h"
#include "sending/MailTransport.h"
#include "sending/MimeMessage.h"

FeedbackMail::FeedbackMail(DbQuery &query, Clock &clock, MailTransport &transport)
    : query_(query), clock_(clock), transport_(transport) {}

// CR LF and lone CR are first turned into LF. For example, "a\r\nb\r" splits into "a" and "b" and
// gives "a<br>b<br>". Empty text gives an empty body.
QString FeedbackMail::Body(const QString &text) {
  if (text.isEmpty()) return {};
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  QStringList lines = normalised.split(QLatin1Char('\n'));
  // A line break at the very end closes the last line; it opens no empty one.
  if (normalised.endsWith(QLatin1Char('\n'))) lines.removeLast();
  QString body;
  for (const QString &line : lines) body += line + QStringLiteral("<br>");
  return body;
}

MimeMessage FeedbackMail::Prepare(const SmtpAccount &account, const QString &text) {
  return HtmlMail(account.emailAddress, MakerFeedbackAddress(), QStringLiteral("payslip问题反馈"),
                  Body(text));
}

// With no accounts, nothing is read and the result is NoAccount. A failed read, or an account with
// an empty host, gives PickFailed with the reader's error.
bool FeedbackMail::pickAccount(SmtpAccount &account, Result &result, QString &errorText) {
  if (GetSMTPServerCount(query_) == 0) {
    result = Result::NoAccount;
    return false;
  }
  QString error;
  if (!GetSMTPServerInfo(query_, clock_, 0, true, account, error) || account.host.isEmpty()) {
    result = Result::PickFailed;
    errorText = error;
    return false;
  }
  return true;
}

void FeedbackMail::send(const SmtpAccount &account, const QString &text, Done done) {
  transport_.send(Prepare(account, text), account,
                  [done = std::move(done)](bool sent, const QString &errorText) {
                    if (sent)
                      done(Result::Sent, QString());
                    else
                      done(Result::SendFailed, errorText);
                  });
}
