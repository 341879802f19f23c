#pragma once

#include <QWidget>

#include "AccountInbox.h"

class QComboBox;
class QLineEdit;

// The inbox of an account ("收件服务器（IMAP）"), where its bounces, replies and read receipts
// arrive: server, port, security, and a login and password of its own when they differ from the
// sending ones. Left empty, the account has no inbox and nothing is stored.
class AccountInboxFields : public QWidget {
  Q_OBJECT

 public:
  explicit AccountInboxFields(QWidget *parent = nullptr);

  AccountInbox inbox() const;
  void load(const AccountInbox &inbox);
  // A server or port that cannot be saved: the text to show; empty when all is well.
  QString checkText() const;
  // The provider's inbox, into a server field the user has not typed into.
  void propose(const QString &host, int port);

  QWidget *firstInTabOrder() const;
  QWidget *lastInTabOrder() const;

 signals:
  void edited();  // by the user (a proposal or a load is no change)

 private:
  QLineEdit *host_ = nullptr;
  QLineEdit *port_ = nullptr;
  QComboBox *security_ = nullptr;
  QLineEdit *user_ = nullptr;
  QLineEdit *password_ = nullptr;
  bool hostTyped_ = false;
};
