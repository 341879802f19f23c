// The send window's inbox check against real servers: a pass through Postfix, the bounce in the
// sender's Dovecot inbox, the automatic check after the pass and "检查退信和回执", neither of
// which holds the window; "请求阅读回执" in the mails and in Mass.ini.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <memory>

#include "SendFixture.h"
#include "app/Application.h"
#include "data/Data.h"
#include "mailservers/AccountInbox.h"
#include "mailservers/AccountOptions.h"
#include "sending/DeliveryStore.h"
#include "sending/UfrmSend.h"
#include "support/DovecotServer.h"
#include "support/PostfixServer.h"
#include "support/ScriptedInteraction.h"
#include "support/ServerPrerequisites.h"
#include "support/TestDatabase.h"

using namespace SendFixture;

namespace {
// Returns the whole of Mass.ini as UTF-8 text. If the file cannot be opened it returns an empty
// string, so the later contains checks fail with the empty text printed.
QString massIni(const TestProgramFolder &folder) {
  QFile ini(folder.file("Mass.ini"));
  return ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
}

QStringList storedStatuses() {
  QStringList lines;
  for (const StoredDelivery &d : StoredDeliveries(DataModule1->ADOQueryAccessComm))
    lines << DeliveryStatusName(d.status) + QLatin1Char(' ') + d.code;
  lines.sort();
  return lines;
}
}  // namespace

class TestSendWindowInbox : public QObject {
  Q_OBJECT

  std::unique_ptr<PostfixServer> postfix_;
  std::unique_ptr<DovecotServer> dovecot_;
  // The sender's address on the Postfix domain. The same string is the Dovecot login, which lets
  // the test read the bounce that Postfix files for it over IMAPS.
  QString hr_;

 private slots:
  void initTestCase();
  void checksAfterThePassAndOnRequest();
};

// Skips the test when either server lacks a prerequisite. Dovecot is pointed at Postfix's mail
// root, so both servers see one set of mailboxes. Postfix is told to bounce unknown recipients,
// which is what turns the payslip to "nobody" into a bounce.
void TestSendWindowInbox::initTestCase() {
  SetUpApplication(*qobject_cast<QApplication *>(QCoreApplication::instance()));
  KORVANE_REQUIRE_SERVER(PostfixServer::missingPrerequisite());
  KORVANE_REQUIRE_SERVER(DovecotServer::missingPrerequisite());
  postfix_ = std::make_unique<PostfixServer>();
  dovecot_ = std::make_unique<DovecotServer>();
  hr_ = postfix_->address(QStringLiteral("hr"));
  DovecotServer::Options dovecotOptions;
  // The mail root comes from the Postfix object, which is built here before either server starts,
  // so Dovecot can be given it first.
  dovecotOptions.mailRoot = postfix_->mailRoot();
  dovecotOptions.users << DovecotServer::User{hr_, QStringLiteral("secret")};
  QVERIFY(dovecot_->start(dovecotOptions));
  PostfixServer::Options options;
  options.unknownRecipients = PostfixServer::UnknownRecipients::Bounce;
  QVERIFY(postfix_->start(options));
}

void TestSendWindowInbox::checksAfterThePassAndOnRequest() {
  TestProgramFolder folder;
  QVERIFY(folder.open());
  ScriptedInteraction ui;
  // The account sends as hr_. Its inbox points at Dovecot's IMAPS port, and its CA file lets the
  // check verify Dovecot's test certificate.
  const int account = addAccount(QStringLiteral("人事"), postfix_->host(), postfix_->port(), hr_);
  AccountInbox inbox;
  inbox.host = dovecot_->host();
  inbox.port = dovecot_->imapsPort();
  AccountOptions accountOptions;
  accountOptions.caFile = dovecot_->caCertificatePath();
  QString error;
  QVERIFY(SaveAccountInbox(DataModule1->ADOQueryAccessComm, account, inbox, error));
  QVERIFY(SaveAccountOptions(DataModule1->ADOQueryAccessComm, account, accountOptions, error));
  const QString alice = postfix_->address(QStringLiteral("alice"));
  // Of the two addresses only alice exists. The SMTP pass still counts both as sent (共发送2条), and
  // the unknown one comes back later as a bounce.
  addPayslips({alice, postfix_->address(QStringLiteral("nobody"))});

  QPointer<TFormSend> form = new TFormSend;
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.data()));
  auto *receipt = form->findChild<QCheckBox *>("CheckBoxReadReceipt");
  // The read-receipt box starts unchecked. Once checked, the mail to alice carries a
  // Disposition-Notification-To header with hr_, and the setting appears in Mass.ini after the
  // window closes.
  QVERIFY(receipt && !receipt->isChecked());
  receipt->setChecked(true);
  // A zero interval keeps the pass from waiting between the two mails.
  form->findChild<QSpinBox *>("EditInteval")->setValue(0);
  form->findChild<QComboBox *>("wwDBComboBoxSMTPServer")->setCurrentIndex(0);
  form->findChild<QAction *>("ActionSend")->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!form->isSending(), 30000);
  QCOMPARE(ui.messages().last(), QStringLiteral("发送完毕!共发送2条"));
  QVERIFY(postfix_->waitForMessages(alice, 1));
  QVERIFY(postfix_->deliveredMessages(alice).last().contains("Disposition-Notification-To: <" +
                                                             hr_.toUtf8() + ">"));

  // Ten minutes after the pass the inbox is checked; the test does not wait that long.
  auto *timer = form->findChild<QTimer *>("TimerInboxCheck");
  QVERIFY(timer && timer->isActive());
  QCOMPARE(timer->interval(), 10 * 60 * 1000);
  // Waits until the bounce has reached hr's mailbox before forcing the check. Forcing it earlier
  // would read no new mail.
  QVERIFY(postfix_->waitForMessages(hr_, 1, 30000));
  QSignalSpy checked(form.data(), &TFormSend::inboxCheckFinished);
  // Restarting the armed timer with a zero interval makes it fire on the next pass of the event
  // loop, so the check runs now instead of after ten minutes.
  timer->start(0);
  QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 1, 30000);
  // Afterwards the store holds exactly one delivery: the bounced one, with code 5.1.1.
  QCOMPARE(storedStatuses(), QStringList{"bounced 5.1.1"});
  const QString log = form->findChild<QPlainTextEdit *>("Memo1")->toPlainText();
  QVERIFY2(
      log.contains(QStringLiteral("检查收件箱完毕：读取新邮件1封，退信1封，延迟0封，已确认0封")),
      qPrintable(log));
  // Counts the messages shown so far, so that only those from the requested check are compared
  // below.
  const int messagesBefore = int(ui.messages().size());

  // On request: the button returns at once, the window goes on, the outcome comes as a message.
  auto *button = form->findChild<QPushButton *>("ButtonCheckInbox");
  QVERIFY(button && button->isEnabled());
  button->click();
  // The button is disabled and no second finished signal has arrived yet. This shows that click()
  // returned before the check ended, so the check does not hold the window.
  QVERIFY(!button->isEnabled());
  QCOMPARE(checked.size(), 1);
  QTRY_COMPARE_WITH_TIMEOUT(checked.size(), 2, 30000);
  QVERIFY(button->isEnabled());
  // The second check reads no new mail, because the bounce was read by the first one. Its outcome
  // is shown as a message.
  QCOMPARE(ui.messages().mid(messagesBefore),
           QStringList{"检查收件箱完毕：读取新邮件0封，退信0封，延迟0封，已确认0封"});
  // The statuses stay the same, so checking again does not record the bounce twice.
  QCOMPARE(storedStatuses(), QStringList{"bounced 5.1.1"});

  form->close();
  // The window deletes itself once closed, and the QPointer turns null. Mass.ini is read only
  // after that, so it holds the read-receipt setting in an [INBOX] section.
  QTRY_VERIFY(form.isNull());
  QVERIFY2(massIni(folder).contains("[INBOX]") && massIni(folder).contains("ReadReceipt=1"),
           qPrintable(massIni(folder)));
}

QTEST_MAIN(TestSendWindowInbox)
#include "tst_sendwindow_inbox.moc"
