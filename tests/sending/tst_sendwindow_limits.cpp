/*
 * Drives the send window's options for providers' limits. The defer and parallel check boxes reach
 * Mass.ini as a [LIMITS] section only once turned on. The estimate label follows the chosen
 * account and the in-turn and parallel options, and it wraps instead of widening the window. Rows
 * left in flight by an earlier pass are offered in a list as the window opens, and the answer
 * either leaves them unsent or marks them sent. Each test adds its accounts and payslips, and any
 * ledger rows, before building a Window. The folder_ and ui_ it uses come from the WindowTestCase
 * base.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QSpinBox>
#include <QTest>

#include "SendFixture.h"
#include "app/Application.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "sending/MailLedger.h"
#include "sending/UfrmSend.h"
#include "support/TestDatabase.h"
#include "support/WindowTestCase.h"

using namespace SendFixture;

namespace {
// Opens a send window and waits until it is exposed. The window is deleted when this object leaves
// scope.
struct Window {
  QPointer<TFormSend> form = new TFormSend;
  Window() {
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.data()));
  }
  // If the window already deleted itself on close, the QPointer is null and deleting null does
  // nothing.
  ~Window() { delete form.data(); }
  template <typename T>
  T *get(const char *name) {
    // Looks a child widget up by object name. A name that is not found is logged with a warning
    // and returns null.
    T *w = form->findChild<T *>(QLatin1String(name));
    if (!w) qWarning("no %s", name);
    return w;
  }
};

QString massIni(const TestProgramFolder &folder) {
  QFile ini(folder.file("Mass.ini"));
  return ini.open(QIODevice::ReadOnly) ? QString::fromUtf8(ini.readAll()) : QString();
}
}  // namespace

// The send window's options for providers' limits, the estimate before a send, and the rows
// an interrupted pass left unconfirmed.
class TestSendWindowLimits : public WindowTestCase {
  Q_OBJECT

 private slots:
  void optionsStandInMassIni();
  void estimateFollowsTheOptions();
  void unconfirmedRowsAreAsked_data();
  void unconfirmedRowsAreAsked();
};

void TestSendWindowLimits::optionsStandInMassIni() {
  addAccount("甲", "127.0.0.1", 25);
  addPayslips({"a@example.com"});
  {
    Window w;
    QVERIFY(!w.get<QCheckBox>("CheckBoxDeferOnLimits")->isChecked());
    QVERIFY(!w.get<QCheckBox>("CheckBoxParallel")->isChecked());
    // Closing inside the scope makes the window write its options before Mass.ini is read below.
    w.form->close();
  }
  // Never turned on: Mass.ini keeps its classic shape.
  QVERIFY(!massIni(*folder_).contains("LIMITS"));
  {
    Window w;
    w.get<QCheckBox>("CheckBoxDeferOnLimits")->setChecked(true);
    w.get<QCheckBox>("CheckBoxParallel")->setChecked(true);
    w.form->close();
  }
  // Once turned on, both options are written as the last section of the file, in this exact form.
  QVERIFY(massIni(*folder_).endsWith("[LIMITS]\nDeferOnLimits=1\nParallel=1\n"));
  Window again;
  QVERIFY(again.get<QCheckBox>("CheckBoxDeferOnLimits")->isChecked());
  QVERIFY(again.get<QCheckBox>("CheckBoxParallel")->isChecked());
}

void TestSendWindowLimits::estimateFollowsTheOptions() {
  // This account gets a daily limit of 100 and one mail recorded now in the ledger, so its
  // estimate reads 99 left for today. The second account has no limits saved, yet its estimate
  // shows 500.
  const int qq = addAccount("QQ", "smtp.qq.com", 465);
  addAccount("Gmail", "smtp.gmail.com", 465);
  AccountLimits limits;
  limits.dailyLimit = 100;
  QString error;
  QVERIFY(SaveAccountLimits(DataModule1->ADOQueryAccessComm, qq, limits, error));
  QVERIFY(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error));
  MailRecordEntry earlier;
  earlier.sentAt = Clock::instance().now();
  earlier.serverId = qq;
  QVERIFY(RecordMail(DataModule1->ADOQueryAccessComm, earlier, error));
  QStringList addresses;
  for (int i = 1; i <= 40; ++i) addresses << QStringLiteral("p%1@example.com").arg(i);
  addPayslips(addresses);
  Window w;
  auto *label = w.get<QLabel>("LabelEstimate");
  QVERIFY(label->text().isEmpty());  // no account chosen yet
  const int width = w.form->width();
  const int least = w.form->minimumSizeHint().width();
  auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
  // Accounts are found by their id, stored as a string in the item data.
  chooser->setCurrentIndex(chooser->findData(QString::number(qq)));
  // 40 × 7 s and 10 long pauses of 10 s.
  QCOMPARE(label->text(), QStringLiteral("本批40封，预计需要约7分钟；QQ账户今日还可发送99封"));
  // Worked numbers: 40 × 7 s plus 10 × 10 s is 380 s, shown as about 7 minutes, so the minutes
  // round up. With the two accounts side by side it is 20 × 7 s, or 140 s, shown as 3 minutes.
  w.get<QCheckBox>("CheckBoxInTurn")->setChecked(true);
  w.get<QCheckBox>("CheckBoxParallel")->setChecked(true);
  // Two accounts side by side: 20 each, no long pause.
  QCOMPARE(label->text(),
           QStringLiteral(
               "本批40封，预计需要约3分钟；QQ账户今日还可发送99封，Gmail账户今日还可发送500封"));
  // The estimate wraps within the window rather than widening it under the user's pointer:
  // it never asks for the width of its whole text.
  QApplication::processEvents();
  // The window keeps its width, and the label asks for less than half the width of its own text,
  // so it wraps.
  QCOMPARE(w.form->width(), width);
  QVERIFY(label->minimumSizeHint().width() <
          label->fontMetrics().horizontalAdvance(label->text()) / 2);
  QVERIFY(w.form->minimumSizeHint().width() <= least);
}

void TestSendWindowLimits::unconfirmedRowsAreAsked_data() {
  QTest::addColumn<bool>("resend");
  QTest::newRow("resend") << true;
  QTest::newRow("mark sent") << false;
}

// Runs once for each answer: "resend" picks 重新发送 and "mark sent" picks 标记为已发送.
void TestSendWindowLimits::unconfirmedRowsAreAsked() {
  QFETCH(bool, resend);
  const int account = addAccount("甲", "127.0.0.1", 25);
  const QList<int> ids = addPayslips({"a@example.com", "b@example.com"});
  QString error;
  QVERIFY(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error));
  // Marks only the second payslip as in flight for the account, as an interrupted pass would leave
  // it. The scripted answer is queued before the window exists because the list is shown while it
  // is being built.
  MarkMailInFlight(DataModule1->ADOQueryAccessComm, ids.at(1), account, Clock::instance().now());
  ui_->listAnswers.push_back(resend);
  Window w;
  const QList<ScriptedInteraction::Shown> lists = ui_->lists();
  QCOMPARE(lists.size(), 1);
  QCOMPARE(lists.at(0).caption, QStringLiteral("待确认"));
  QCOMPARE(lists.at(0).items, QStringList{QStringLiteral("待确认  员工2(b@example.com)  甲")});
  QCOMPARE(lists.at(0).buttons,
           (QStringList{QStringLiteral("重新发送"), QStringLiteral("标记为已发送")}));
  // The first row was never in flight and stays unsent. The second counts as sent only when
  // marked, and only then is an archive entry made.
  QCOMPARE(sendStatuses(), (QList<bool>{false, !resend}));
  QCOMPARE(archive().size(), resend ? 0 : 1);
  // Either answer empties the unconfirmed list, so the question is not asked again.
  QVERIFY(UnconfirmedMails(DataModule1->ADOQueryAccessComm).isEmpty());
  // The list the window shows agrees: a row marked sent is not selected for sending.
  QVERIFY(w.get<QLabel>("StatusPanel0")
              ->text()
              .contains(resend ? QStringLiteral("2") : QStringLiteral("1")));
}

QTEST_MAIN(TestSendWindowLimits)
#include "tst_sendwindow_limits.moc"
