#pragma once

#include <QWidget>

#include "AccountInbox.h"
#include "AccountLimits.h"
#include "AccountOptions.h"

class AccountInboxFields;
class DbQuery;
class QCheckBox;
class QLineEdit;

// How an account sends, beside its server settings: its day limit and least interval
// (account_limit), whether it is a relay with a certificate file of its own (account_option),
// and its inbox for bounces and replies (account_imap). Left empty, nothing is stored.
class AccountSendingFields : public QWidget {
  Q_OBJECT

 public:
  explicit AccountSendingFields(QWidget *parent = nullptr);

  AccountLimits limits() const;
  AccountOptions options() const;
  AccountInbox inbox() const;
  void load(DbQuery &query, int serverId);
  // Fields left empty store nothing; a saved value is replaced even by an empty one.
  bool save(DbQuery &query, int serverId, QString &errorText) const;
  // A certificate file that cannot be read, an inbox server or port that cannot be saved: the
  // text to show; empty when all is well.
  QString checkText() const;

  // Proposes what is known of the provider whose server is host in the limit fields the user
  // has not typed into; a proposal for another host is withdrawn.
  void proposeFor(const QString &host);
  // The provider directory's inbox for the account's domain (none: host empty).
  void proposeInbox(const QString &host, int port);

  QWidget *firstInTabOrder() const;
  QWidget *lastInTabOrder() const;

 signals:
  // The user changed a field (a proposal or a load is no change).
  void edited();

 private:
  void browse();

  QLineEdit *dailyLimit_ = nullptr;
  QLineEdit *minInterval_ = nullptr;
  QCheckBox *relay_ = nullptr;
  QLineEdit *caFile_ = nullptr;
  QWidget *browse_ = nullptr;
  AccountInboxFields *inbox_ = nullptr;
  bool dailyTyped_ = false;
  bool intervalTyped_ = false;
};
