// The send window's inbox check ("检查退信和回执"), by the button and automatically a while after
// each pass, and the option "请求阅读回执". The check runs on a background thread: the window
// stays live, its log shows what the check does.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "InboxCheckRunner.h"
#include "InboxOptions.h"
#include "SendEngine.h"
#include "UfrmSend.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"

// The box starts from the read-receipt flag stored in the program folder's inbox options, and
// writeLimitOptions stores its state back. The member it sets is what send() copies into
// options.readReceipt.
QCheckBox *TFormSend::buildReadReceiptBox(QWidget *parent) {
  CheckBoxReadReceipt = new QCheckBox(QStringLiteral("请求阅读回执"), parent);
  CheckBoxReadReceipt->setObjectName(QStringLiteral("CheckBoxReadReceipt"));
  CheckBoxReadReceipt->setToolTip(
      QStringLiteral("请员工的邮件程序在打开工资条时回复已读回执（员工可以拒绝），"
                     "“检查退信和回执”据此将该行标为已确认。"));
  CheckBoxReadReceipt->setChecked(ReadInboxOptions(ProgramFolder()).readReceipt);
  return CheckBoxReadReceipt;
}

// The action is what the check runs from: it calls checkInbox(true), which marks the check as
// asked for. The button forwards its clicks to the action. Memo1 must already exist here, because
// the runner's progress lines are connected to it.
QPushButton *TFormSend::buildInboxCheck(QWidget *parent) {
  ActionCheckInbox = new QAction(QStringLiteral("检查退信和回执"), this);
  ActionCheckInbox->setObjectName(QStringLiteral("ActionCheckInbox"));
  addAction(ActionCheckInbox);
  connect(ActionCheckInbox, &QAction::triggered, this, [this] { checkInbox(true); });
  ButtonCheckInbox = new QPushButton(ActionCheckInbox->text(), parent);
  ButtonCheckInbox->setObjectName(QStringLiteral("ButtonCheckInbox"));
  ButtonCheckInbox->setFixedHeight(38);
  ButtonCheckInbox->setAutoDefault(false);
  ButtonCheckInbox->setToolTip(
      QStringLiteral("读取发件账户收件箱中的退信、延迟通知、回复和阅读回执（只读取，不删除、"
                     "不移动、不标记已读）"));
  connect(ButtonCheckInbox, &QPushButton::clicked, ActionCheckInbox, &QAction::trigger);
  // The button follows the action's enabled state, so disabling the action for the length of a
  // check also disables the button.
  connect(ActionCheckInbox, &QAction::changed, this,
          [this] { ButtonCheckInbox->setEnabled(ActionCheckInbox->isEnabled()); });

  inboxRunner_ = new InboxCheckRunner(DataModule1->ADOConnectionAccess.databasePath(),
                                      Clock::instance(), DefaultImapPolicy(), this);
  connect(inboxRunner_, &InboxCheckRunner::progress, Memo1, &QPlainTextEdit::appendPlainText);
  connect(inboxRunner_, &InboxCheckRunner::finished, this, &TFormSend::inboxChecked);
  // Single-shot, so each pass schedules at most one automatic check. Starting the timer again
  // replaces a check still pending; its timeout calls checkInbox(false), which stays silent.
  inboxTimer_ = new QTimer(this);
  inboxTimer_->setObjectName(QStringLiteral("TimerInboxCheck"));
  inboxTimer_->setSingleShot(true);
  connect(inboxTimer_, &QTimer::timeout, this, [this] { checkInbox(false); });
  return ButtonCheckInbox;
}

void TFormSend::checkInbox(bool asked) {
  if (!InboxCheck::HasInboxes(DataModule1->ADOConnectionAccess)) {
    if (asked)
      Interaction::current().showMessage(
          QStringLiteral("没有设置收件服务器的发件账户，无法检查退信和回执。"
                         "请在“邮件服务器设置”中为账户填写收件服务器（IMAP）。"));
    return;
  }
  inboxTimer_->stop();
  // The flag is ORed, not assigned. A button press during an automatic check is kept, so that
  // check's result is shown when it ends.
  inboxCheckAsked_ = inboxCheckAsked_ || asked;
  // start() refuses while a check runs. The log line and the disabled action then belong to the
  // check already under way.
  if (!inboxRunner_->start()) return;  // the running check reads the same
  ActionCheckInbox->setEnabled(false);
  Memo1->appendPlainText(QStringLiteral("---------检查退信和回执---------"));
}

// Bounces come minutes after the last mail: the check waits for them, as long as Mass.ini says.
void TFormSend::scheduleInboxCheck(const SendPassResult &result) {
  // A pass that sent nothing, or a folder with no account that has an inbox, schedules no check. A
  // pass that sent mail with checkAfterMinutes 10 starts the timer at 600000 ms.
  if (result.sent == 0 || !InboxCheck::HasInboxes(DataModule1->ADOConnectionAccess)) return;
  const int minutes = ReadInboxOptions(ProgramFolder()).checkAfterMinutes;
  inboxTimer_->start(minutes * 60 * 1000);
  Memo1->appendPlainText(QStringLiteral("将在%1分钟后自动检查退信和回执").arg(minutes));
}

// Re-enabling the action also re-enables the button through its changed connection. The
// inboxCheckFinished signal makes refreshResults show what the check stored. A message box appears
// only if the check was asked for, and the flag is cleared for the next check.
void TFormSend::inboxChecked(bool ok, const InboxCheckSummary &summary, const QString &errorText) {
  ActionCheckInbox->setEnabled(true);
  const QString text = ok ? summary.text() : QStringLiteral("检查退信和回执失败：") + errorText;
  Memo1->appendPlainText(text);
  // The status panel gets only the first line: a summary "A\nB" shows "A" there, while the log
  // keeps both lines.
  statusPanel0_->setText(text.section(QLatin1Char('\n'), 0, 0));
  emit inboxCheckFinished();
  if (inboxCheckAsked_) {
    inboxCheckAsked_ = false;
    Interaction::current().showMessage(text);
  }
}
