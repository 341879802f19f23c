#pragma once

#include <QString>
#include <functional>

class Clock;
class DbQuery;
class MailTransport;
class MimeMessage;
struct SmtpAccount;

// The feedback mail to the maker, sent through one of the user's own accounts drawn at random.
class FeedbackMail {
 public:
  enum class Result {
    NoAccount,   // no sender account: the user must set one up first
    PickFailed,  // the account could not be read, or its host is empty; errorText says why
    Sent,
    SendFailed,  // errorText is the mail layer's reason
  };
  using Done = std::function<void(Result result, const QString &errorText)>;

  FeedbackMail(DbQuery &query, Clock &clock, MailTransport &transport);

  // The one body line: every line of the text followed by "<br>", as typed (no escaping).
  static QString Body(const QString &text);
  // The message for the text from the account.
  static MimeMessage Prepare(const SmtpAccount &account, const QString &text);

  // Counts the accounts and draws one; false with the result to report when there is none
  // usable.
  bool pickAccount(SmtpAccount &account, Result &result, QString &errorText);
  // One session through the account; done runs as the transport delivers the outcome (before
  // send returns with a blocking one, through the event loop with the threaded one).
  void send(const SmtpAccount &account, const QString &text, Done done);

 private:
  DbQuery &query_;
  Clock &clock_;
  MailTransport &transport_;
};
