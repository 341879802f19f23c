/*
 * Feedback dialog whose widgets are built in code. On submit it uses FeedbackMail to pick an
 * account and sends the text through the window's own threaded transport. While sending_ is set,
 * the window is locked: submit is disabled, the text is read-only, the cursor is busy and closing
 * is refused. submitted() undoes all of this when the transport answers. An application-wide event
 * filter makes Enter move the focus everywhere except in the text box. With no account, the SMTP
 * settings window opens instead.
 */
#include "UfrmSendMeEmail.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "FeedbackMail.h"
#include "MakerSite.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "sending/MailOperations.h"
#include "sending/MailTransport.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"
#include "widgets/WindowRegistry.h"

// Each window owns its own transport, built with the given policy and the shared clock.
TFormSendMeEmail::TFormSendMeEmail(QWidget *parent, const SmtpPolicy &mailPolicy)
    : QDialog(parent),
      transport_(std::make_unique<ThreadedMailTransport>(Clock::instance(), mailPolicy)) {
  PlaceOnFirstShow(this, WindowPlacement::MainWindowCentre);
  setObjectName(QStringLiteral("FormSendMeEmail"));
  setWindowTitle(QStringLiteral("问题反馈"));
  setFont(QFont(QStringLiteral("宋体")));
  resize(784, 562);

  Label1 = new QLabel(QStringLiteral("请描述您的问题："), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  ButtonSubmit = new QPushButton(QStringLiteral("提交&S"), this);
  ButtonSubmit->setObjectName(QStringLiteral("ButtonSubmit"));
  // Auto-default is off so Enter never presses submit. The event filter handles Enter instead.
  ButtonSubmit->setAutoDefault(false);
  connect(ButtonSubmit, &QPushButton::clicked, this, &TFormSendMeEmail::ButtonSubmitClick);
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  // This label is looked up again by its object name StatusPanel so its text can be swapped while
  // sending.
  auto *tip = new QLabel(
      QStringLiteral("提示：您可以在这里描述您的问题并提交给我们。亦可直接发邮件给我们.Email: ") +
          MakerFeedbackAddress(),
      StatusBar1);
  tip->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar1->addWidget(tip, 1);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonSubmit);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 0);
  layout->addWidget(Label1);
  layout->addWidget(Memo1, 1);
  layout->addLayout(buttons);
  layout->addWidget(StatusBar1);

  Memo1->setFocus();
  // Sees every key before the controls do, so Enter can move the focus as Tab does.
  qApp->installEventFilter(this);
}

// The filter was installed on the application, which outlives this window, so it must be removed
// here.
TFormSendMeEmail::~TFormSendMeEmail() {
  qApp->removeEventFilter(this);
  // Gone before its session ended: the answer finds no window, the cursor must not stay busy.
  if (sending_) QApplication::restoreOverrideCursor();
}

// Only key presses on this window or its children are handled. The text box and its children, such
// as its viewport, keep Enter for new lines. Anywhere else, Enter or Return moves the focus on and
// the key is consumed.
bool TFormSendMeEmail::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto *widget = qobject_cast<QWidget *>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget)) || widget == Memo1 ||
      Memo1->isAncestorOf(widget))
    return false;
  const int key = static_cast<QKeyEvent *>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  focusNextChild();
  return true;
}

// Escape and the close button both arrive here, and are refused while sending.
void TFormSendMeEmail::reject() {
  // The session runs on a thread of its own; the window stays until it has ended.
  if (!sending_) QDialog::reject();
}

// The guard stops a second submission made through a direct call while sending. The FeedbackMail
// object is local, but the callback it passes on captures only the window pointer and the tip
// text, and the transport is a member, so both outlive this call.
void TFormSendMeEmail::ButtonSubmitClick() {
  if (sending_) return;
  Interaction &ui = Interaction::current();
  FeedbackMail feedback(DataModule1->ADOQueryAccessComm, Clock::instance(), *transport_);
  SmtpAccount account;
  // This starting value only matters if pickAccount fails, and then pickAccount overwrites it.
  FeedbackMail::Result result = FeedbackMail::Result::Sent;
  QString errorText;
  if (!feedback.pickAccount(account, result, errorText)) {
    if (result == FeedbackMail::Result::NoAccount) {
      ui.showMessage(QStringLiteral("您没有设置邮件服务器信息，请设置。"));
      openServerSettings();
    } else {
      ui.showMessage(QStringLiteral("获取邮件服务器信息失败：") + errorText +
                     QStringLiteral(",无法提交问题！"));
    }
    return;
  }

  // The SMTP session must not freeze the window: it runs on a thread of its own while the
  // window shows the busy cursor and takes no second submission.
  sending_ = true;
  ButtonSubmit->setEnabled(false);
  Memo1->setReadOnly(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The tip's text is saved so submitted() can put it back.
  auto *tip = StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel"));
  const QString tipText = tip->text();
  tip->setText(QStringLiteral("正在发送……"));
  // If the window is destroyed before the answer arrives, the QPointer is null and the callback
  // does nothing. The destructor has already restored the cursor.
  QPointer<TFormSendMeEmail> self(this);
  feedback.send(account, Memo1->toPlainText(),
                [self, tipText](FeedbackMail::Result sent, const QString &error) {
                  if (self) self->submitted(sent == FeedbackMail::Result::Sent, error, tipText);
                });
}

// Unlocks the window before any message is shown, so the window is usable again. On failure it
// stays open with the text, ready to try again.
void TFormSendMeEmail::submitted(bool sent, const QString &errorText, const QString &tipText) {
  QApplication::restoreOverrideCursor();
  StatusBar1->findChild<QLabel *>(QStringLiteral("StatusPanel"))->setText(tipText);
  Memo1->setReadOnly(false);
  ButtonSubmit->setEnabled(true);
  sending_ = false;
  Interaction &ui = Interaction::current();
  if (sent) {
    ui.showMessage(QStringLiteral("提交成功！"));
    accept();
  } else {
    ui.showMessage(QStringLiteral("提交失败！") + errorText);
  }
}

// The database is opened first. Its error message breaks lines with CR, which the message box
// turns into LF.
void TFormSendMeEmail::openServerSettings() {
  QString error;
  if (!OpenPayslipDatabase(error)) {
    Interaction::current().showMessage(QStringLiteral("打开数据库错误：") + error +
                                       QLatin1Char('\r') + QStringLiteral("无法继续操作！"));
    return;
  }
  RunRegisteredWindow(AppWindow::SetSMTPServer, this);
}
