#pragma once

#include <QDialog>
#include <memory>

#include "network/SmtpSecurity.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class ThreadedMailTransport;

// The feedback window: the user describes a problem and mails it to the maker through one of
// the sender accounts.
class TFormSendMeEmail : public QDialog {
  Q_OBJECT

 public:
  // The mail policy: what the session trusts and how long it waits (the product's by default).
  explicit TFormSendMeEmail(QWidget *parent = nullptr, const SmtpPolicy &mailPolicy = SmtpPolicy());
  ~TFormSendMeEmail() override;

  // "提交&S".
  void ButtonSubmitClick();

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void reject() override;

 private:
  void openServerSettings();
  void submitted(bool sent, const QString &errorText, const QString &tipText);

  QLabel *Label1 = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  QPushButton *ButtonSubmit = nullptr;
  QStatusBar *StatusBar1 = nullptr;
  // The session runs on a thread of its own, so the window stays live while the server takes
  // its time.
  std::unique_ptr<ThreadedMailTransport> transport_;
  bool sending_ = false;
};
