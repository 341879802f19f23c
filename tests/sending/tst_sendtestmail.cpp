// The send window's "发送测试邮件&T": the current row's payslip under "[测试]" to the address the
// user gives (the account's own proposed), through a real SMTP server; nothing else changes.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "SendFixture.h"
#include "app/Application.h"
#include "sending/UfrmSend.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"
#include "support/WindowTestCase.h"

using namespace SendFixture;

namespace {
// EmailTitle is set before the window shows, so test subjects are built from it.
struct Window {
  QPointer<TFormSend> form = new TFormSend;
  Window() {
    form->EmailTitle = QStringLiteral("七月工资条");
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.data()));
  }
  ~Window() { delete form.data(); }
  // Lets a test reach the form's members as w->isSending().
  TFormSend *operator->() { return form.data(); }
  template <typename T>
  T *get(const char *name) {
    return form->findChild<T *>(QLatin1String(name));
  }
};

// Flattens every envelope recipient the server has ever received, so callers slice from their own
// starting count with mid(before).
QStringList envelopeRecipients(const SmtpTestServer &server) {
  QStringList out;
  for (const QJsonObject &r : server.received())
    for (const QJsonValue &v : r.value("rcpt_tos").toArray()) out << v.toString();
  return out;
}

// The access key of a caption: the letter after a single "&".
QChar accessKey(const QString &caption) {
  // Stops one short of the end, so a trailing "&" yields a null key. Example "A&&B&c": "&&" at 1–2
  // is skipped, then "&c" at 4–5 returns 'C'.
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption.at(i) != QLatin1Char('&')) continue;
    if (caption.at(i + 1) == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption.at(i + 1).toUpper();
  }
  return {};
}
}  // namespace

class TestSendTestMail : public WindowTestCase {
  Q_OBJECT

  SmtpTestServer server_;

 private slots:
  // One server for all tests: its received list grows across them, which is why tests count from
  // "before".
  void initTestCase() {
    WindowTestCase::initTestCase();
    QVERIFY(server_.start());
  }
  void init() {
    WindowTestCase::init();
    addPayslips({"a@example.com", "b@example.com", "c@example.com"});
    addAccount(QStringLiteral("本机"), server_.host(), server_.port(),
               QStringLiteral("hr@example.com"));
  }

  void mailsTheCurrentRowToTheGivenAddress_data() {
    QTest::addColumn<bool>("addName");
    QTest::addColumn<QString>("subject");
    QTest::newRow("subject alone") << false << "[测试]七月工资条";
    QTest::newRow("name in the subject") << true << "[测试]员工2,七月工资条";
  }
  void mailsTheCurrentRowToTheGivenAddress() {
    QFETCH(bool, addName);
    QFETCH(QString, subject);
    // Mails from earlier tests and data rows stay on the server; only those after this count
    // belong to this test.
    const qsizetype before = server_.received().size();
    Window w;
    w.get<QComboBox>("wwDBComboBoxSMTPServer")->setCurrentIndex(0);
    w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->setChecked(addName);
    // Row 1 is the second payslip, hence "员工2" in the subject and "工资条 2" in the body.
    w.get<QAbstractItemView>("wwDBGrid1")
        ->setCurrentIndex(w.get<QAbstractItemView>("wwDBGrid1")->model()->index(1, 1));
    // The trailing ideographic space must be dropped: the confirmation and envelope show the bare
    // address.
    ui_->textAnswers = {QStringLiteral("tester@example.com\u3000")};
    QTest::mouseClick(w.get<QPushButton>("ButtonTestSend"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(ui_->messages(), QStringList{"测试邮件已发送到tester@example.com"},
                              30000);
    // The box proposed the account's own address.
    QCOMPARE(ui_->shown.first().kind, ScriptedInteraction::Kind::TextBox);
    QCOMPARE(ui_->shown.first().items, QStringList{"hr@example.com"});
    const QList<QJsonObject> mails = server_.received().mid(before);
    QCOMPARE(mails.size(), 1);
    QCOMPARE(envelopeRecipients(server_).mid(before), QStringList{"tester@example.com"});
    QCOMPARE(mails[0].value("subject").toString(), subject);
    QVERIFY(mails[0].value("body").toString().contains(QStringLiteral("工资条 2")));
    // No row, archive or count changed; the window is ready for the real pass.
    QCOMPARE(sendStatuses(), (QList<bool>{false, false, false}));
    QCOMPARE(errorTexts(), (QStringList{"", "", ""}));
    QVERIFY(archive().isEmpty());
    QVERIFY(!w->isSending());
    QVERIFY(w.get<QAction>("ActionSend")->isEnabled());
    QVERIFY(w.get<QAction>("ActionTestSend")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());
  }

  void refusedOrCancelledSendsNothing_data() {
    QTest::addColumn<QStringList>("typed");  // empty: cancelled
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("cancelled") << QStringList{} << QStringList{};
    QTest::newRow("two addresses")
        << QStringList{"a@example.com, spy@evil.example"}
        << QStringList{"一个单元格内有多个邮箱地址：a@example.com, spy@evil.example"};
    QTest::newRow("full-width parameters")
        << QStringList{QStringLiteral("a@example.com＞　NOTIFY＝SUCCESS")}
        << QStringList{QStringLiteral("邮箱地址无效：a@example.com＞　NOTIFY＝SUCCESS")};
  }
  void refusedOrCancelledSendsNothing() {
    QFETCH(QStringList, typed);
    QFETCH(QStringList, messages);
    const qsizetype before = server_.received().size();
    Window w;
    w.get<QComboBox>("wwDBComboBoxSMTPServer")->setCurrentIndex(0);
    // With no answers queued the scripted text box is cancelled.
    for (const QString &t : typed) ui_->textAnswers.push_back(t);
    w.get<QAction>("ActionTestSend")->trigger();
    QCOMPARE(ui_->messages(), messages);
    // Gives any send that had started time to reach the server before the count is compared.
    QTest::qWait(200);
    QCOMPARE(server_.received().size(), before);
    QVERIFY(!w->isSending());
  }

  // The server combo is left unset, so the test send stops at the missing account.
  void needsAnAccount() {
    Window w;
    w.get<QAction>("ActionTestSend")->trigger();
    QCOMPARE(ui_->messages(), QStringList{"请选择邮件服务器！"});
  }

  // Every access key of the window stands for one command only.
  void accessKeysDoNotClash() {
    Window w;
    QCOMPARE(w.get<QAction>("ActionTestSend")->text(), QStringLiteral("发送测试邮件&T"));
    QCOMPARE(w.get<QPushButton>("ButtonTestSend")->text(), QStringLiteral("发送测试邮件&T"));
    QHash<QChar, QString> owner;  // key -> the command's caption
    QStringList captions;
    for (QAction *a : w->findChildren<QAction *>()) captions << a->text();
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) captions << b->text();
    captions.removeDuplicates();  // a button shows its command's caption
    for (const QString &caption : captions) {
      const QChar key = accessKey(caption);
      // Captions without a single "&" have no access key and cannot clash.
      if (key.isNull()) continue;
      // On a clash the message names both captions that share the key.
      QVERIFY2(!owner.contains(key),
               qPrintable(caption + QStringLiteral(" and ") + owner.value(key)));
      owner.insert(key, caption);
    }
    QCOMPARE(owner.value(QLatin1Char('T')), QStringLiteral("发送测试邮件&T"));
  }
};

QTEST_MAIN(TestSendTestMail)
#include "tst_sendtestmail.moc"
