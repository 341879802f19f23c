// From the main window's "读入工资表开始新的发送&R" to mailed payslips: the sample workbook is
// imported, converted and sent through the local SMTP server; every employee receives their own
// payslip, the batch reads all sent and the conversion window closes itself.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>

#include "app/AppWindows.h"
#include "app/UfrmMain.h"
#include "payslip/UfrmReadASheetAndSendIt.h"
#include "sending/UfrmSend.h"
#include "support/FakeClock.h"
#include "support/ScriptedInteraction.h"
#include "support/SmtpTestServer.h"
#include "support/TestAccount.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "threads/BackgroundThread.h"

namespace {
// One stored payslip row: the f2 field, which the test compares with employee names, and the row's
// e-mail address.
struct Recipient {
  QString name;
  QString address;
};

// Reads the converted batch in payslip_id order, so converted[0] is a fixed row to compare. A
// failed open returns an empty list, which then fails the size check of 10.
QList<Recipient> batch() {
  QList<Recipient> out;
  QString error;
  // Reuses the query object of DataModule1, so the read goes through the program's own open
  // connection.
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  if (!SqlOpen(QStringLiteral("select f2,email_address from payslip order by payslip_id"), query,
               error))
    return out;
  for (; !query.eof(); query.next())
    out.append({query.field(0).toString(), query.field(1).toString()});
  return out;
}

// Opens a fresh connection on each call, so every poll in qWaitFor reads the database anew. A
// failed open returns -1, which never equals 0, so the wait runs out instead of passing.
int unsentCount() {
  DbConnection connection;
  connection.setDatabasePath(PayslipDatabasePath());
  DbQuery query(connection);
  QString error;
  if (!query.open(QStringLiteral("select count(*) from payslip where send_status=0"), error))
    return -1;
  return query.field(0).toInt();
}

// Chooses the account in the send window's chooser, whatever the item carries.
bool chooseAccount(QComboBox *chooser, int serverId, const QString &name) {
  // Tries the id as item data, then as its decimal text, then the display text. For example, id 7
  // matches data 7 or "7", and failing both, an item labelled 本地.
  int at = chooser->findData(serverId);
  if (at < 0) at = chooser->findData(QString::number(serverId));
  if (at < 0) at = chooser->findText(name);
  // With no match the chooser keeps its selection and false is returned; the test later asserts on
  // this.
  if (at < 0) return false;
  chooser->setCurrentIndex(at);
  return true;
}
}  // namespace

class TestImportEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  // Runs the whole flow in one test. Each modal dialog the main window opens goes to ui.onModal,
  // which works it through inside the callback. Its results land in the locals declared here and
  // are checked once load->click() has returned.
  void sampleWorkbookFromImportToMail() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    SmtpTestServer smtp;
    QVERIFY(smtp.start());
    TestAccount account;
    // Points the account at the local server started above; AddTestAccount must return a positive
    // id.
    account.port = smtp.port();
    account.password.clear();
    account.emailType = -1;
    const int serverId = AddTestAccount(account);
    QVERIFY(serverId > 0);

    FakeClock clock;  // pacing without waiting
    const ProgramContext context(folder.path(), clock);
    // The starter ignores the function it is handed, so no background task runs while the windows
    // are driven.
    SetBackgroundStarter([](const char *, std::function<void()>) {});
    ClearRegisteredWindows();
    RegisterStandardWindows();
    ScriptedInteraction ui;
    // The scripted interaction answers the file request with the sample workbook from the source
    // tree.
    ui.fileNames.push_back(SourceDir() + QStringLiteral("/resources/工资表样例.xls"));

    QList<Recipient> converted;
    bool accountChosen = false;
    bool sendFinished = false;
    bool conversionClosedItself = false;
    // Stands in for running each dialog modally. Returning Accepted lets the caller carry on as if
    // the dialog had been confirmed.
    ui.onModal = [&](QDialog *dialog) {
      if (auto *conversion = qobject_cast<TFormReadASheetAndSendIt *>(dialog)) {
        conversion->show();
        conversion->findChild<QAction *>(QStringLiteral("ActionSend"))->trigger();
        // Read right after the action returns, to record whether the conversion window hid itself
        // during it.
        conversionClosedItself = !conversion->isVisible();
      } else if (auto *send = qobject_cast<TFormSend *>(dialog)) {
        // The batch is read before sending starts, so it holds the rows as the conversion stored
        // them.
        converted = batch();
        send->show();
        accountChosen =
            chooseAccount(send->findChild<QComboBox *>(QStringLiteral("wwDBComboBoxSMTPServer")),
                          serverId, QStringLiteral("本地"));
        // The window paces with real timers: no interval between the test's mails.
        send->findChild<QSpinBox *>(QStringLiteral("EditInteval"))->setValue(0);
        send->findChild<QAction *>(QStringLiteral("ActionSend"))->trigger();
        // Polls for up to 60 seconds until no row has send_status 0. qWaitFor keeps processing
        // events meanwhile, which the window's real timers need.
        sendFinished = QTest::qWaitFor([] { return unsentCount() == 0; }, 60000);
        send->close();
      }
      return int(QDialog::Accepted);
    };

    TFormMain mainWindow;
    mainWindow.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    auto *load = mainWindow.findChild<QPushButton *>(QStringLiteral("ButtonLoad"));
    QVERIFY(load);
    QVERIFY(load->isEnabled());
    // The checks below depend on the modal callbacks having run by the time click() returns.
    load->click();

    // Reset before the assertions, because a failing QCOMPARE returns from the test at once.
    SetBackgroundStarter(nullptr);
    // Only the first two modal windows are compared, so later dialogs do not fail the test.
    QCOMPARE(ui.modalWindows().mid(0, 2), (QStringList{"TFormReadASheetAndSendIt", "TFormSend"}));
    QCOMPARE(converted.size(), 10);  // the sample's employees with an address
    QCOMPARE(converted[0].name, QStringLiteral("张伟"));
    QCOMPARE(converted[0].address, QStringLiteral("zhangwei@example.com"));
    QVERIFY(accountChosen);
    QVERIFY(sendFinished);
    QVERIFY(conversionClosedItself);
    QCOMPARE(mainWindow.statusBar1()->currentMessage(), QStringLiteral("处理完毕"));
    QCOMPARE(unsentCount(), 0);

    // Every employee received one mail, addressed to them and holding their own row.
    const QList<QJsonObject> mails = smtp.received();
    QCOMPARE(mails.size(), converted.size());
    for (const Recipient &r : converted) {
      const auto mail = std::find_if(mails.begin(), mails.end(), [&](const QJsonObject &m) {
        return m[QStringLiteral("rcpt_tos")].toArray().contains(r.address);
      });
      QVERIFY2(mail != mails.end(), qPrintable(r.address));
      QVERIFY2((*mail)[QStringLiteral("body")].toString().contains(r.name), qPrintable(r.name));
      // Rows are told apart by name, so each body is searched for the address of every other
      // employee.
      for (const Recipient &other : converted)
        if (other.name != r.name)
          QVERIFY(!(*mail)[QStringLiteral("body")].toString().contains(other.address));
    }
  }
};

int main(int argc, char *argv[]) {
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestImportEndToEnd test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_import_endtoend.moc"
