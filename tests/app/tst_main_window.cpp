/*
 * Tests TFormMain, the main window, under a ScriptedInteraction that records message boxes, modal
 * windows and opened links instead of showing them. Each test builds a TestProgramFolder, a
 * ThreadRecorder and the interaction before the window, because the window's constructor already
 * starts two background threads and showing it starts a third. init clears the registered windows,
 * so each test registers only the windows it needs, and commands whose windows are missing stay
 * disabled. Rows are put into and read from the folder's payslip.mdb with Exec and Scalar while
 * the window is open, so they are seen by its next command.
 */
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "app/AppWindows.h"
#include "app/Application.h"
#include "app/UfrmMain.h"
#include "data/ProgramFolder.h"
#include "sending/DeliveryStore.h"
#include "sending/MailLedger.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "threads/BackgroundThread.h"
#include "widgets/LinkLabel.h"

namespace {
// Records the background threads the window starts, with whether payslip.mdb existed then,
// instead of running them.
struct ThreadRecorder {
  // Names of the threads the window asked for, in the order it asked.
  QStringList started;
  // One entry per name in started, at the same index: whether payslip.mdb was already in the
  // program folder at that request.
  QList<bool> databaseExisted;
  ThreadRecorder() {
    // The thread body is dropped, so nothing the window hands over ever runs in these tests.
    SetBackgroundStarter([this](const char *name, std::function<void()>) {
      started << QString::fromLatin1(name);
      databaseExisted << QFile::exists(ProgramFolder() + "payslip.mdb");
    });
  }
  // Clears the starter so nothing still holds this lambda, which captures the recorder being
  // destroyed.
  ~ThreadRecorder() { SetBackgroundStarter(nullptr); }
};

// An empty dialog whose object name is className; tests register it as a window and check that a
// modal QDialog was opened.
QDialog *plainWindow(QWidget *parent, const char *className) {
  auto *dialog = new QDialog(parent);
  dialog->setObjectName(QLatin1String(className));
  return dialog;
}

// Two rounds of event processing let work queued by show, and work that queues in turn, run before
// the caller checks. A failing QVERIFY here only returns from this helper; the calling test goes
// on.
void showAndSettle(TFormMain &window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// Separators become "-" so a comparison also checks where they sit between the commands.
QStringList menuTexts(QMenu *menu) {
  QStringList out;
  for (QAction *a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}
}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Runs before every test, so a window registered by one test does not enable commands in the
  // next.
  void init() { ClearRegisteredWindows(); }

  void captionMenuAndButtons() {
    TestProgramFolder folder;
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Korvane"));
    // The main window is not meant to be maximised.
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    const QList<QMenu *> menus =
        window.menuBar()->findChildren<QMenu *>(Qt::FindDirectChildrenOnly);
    // Direct children only: a menu nested inside one of these would otherwise be counted too.
    QCOMPARE(menus.size(), 2);
    QCOMPARE(menus[0]->title(), QStringLiteral("设置"));
    QCOMPARE(menuTexts(menus[0]), QStringList{"邮件服务器设置"});
    QCOMPARE(menus[1]->title(), QStringLiteral("帮助"));
    // The "&A" mnemonic is part of the action's text as stored.
    QCOMPARE(menuTexts(menus[1]),
             (QStringList{"帮助信息", "-", "赞赏&A", "-", "问题反馈", "关于"}));
    auto *load = window.findChild<QPushButton *>("ButtonLoad");
    auto *cont = window.findChild<QPushButton *>("ButtonContinue");
    QVERIFY(cont);
    QVERIFY(load && cont);
    QCOMPARE(load->text(), QStringLiteral("读入工资表开始新的发送&R"));
    QCOMPARE(load->toolTip(),
             QStringLiteral("从Excel格式工资表自动生成工资条并群发到到电子邮箱。"));
    QCOMPARE(cont->text(), QStringLiteral("继续上次未完成发送&C"));
    QVERIFY(!load->icon().isNull());
    QVERIFY(!cont->icon().isNull());
    // Commands whose windows are not there are present but disabled.
    auto *actionSetSMTPServer = window.findChild<QAction *>("ActionSetSMTPServer");
    QVERIFY(actionSetSMTPServer);
    QVERIFY(!actionSetSMTPServer->isEnabled());
    QVERIFY(!load->isEnabled());
    // Help needs no registered window, unlike the settings command above.
    auto *actionHelp = window.findChild<QAction *>("ActionHelp");
    QVERIFY(actionHelp);
    QVERIFY(actionHelp->isEnabled());
    auto *labelTitle = window.findChild<QLabel *>("LabelTitle");
    QVERIFY(labelTitle);
    QVERIFY(labelTitle->text() == "Excel工资表秒变工资条");
    auto *labelSubtitle = window.findChild<QLabel *>("LabelSubtitle");
    QVERIFY(labelSubtitle);
    QVERIFY(labelSubtitle->text() == "智能导入   一键发送");
  }

  void startUpOrder() {
    TestProgramFolder folder;
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    // Both start in the constructor, before the window is shown.
    QCOMPARE(threads.started, (QStringList{"upgrade-check", "ad-download"}));
    showAndSettle(window);
    // QTRY polls, since the third request may come after showAndSettle has returned.
    QTRY_COMPARE(threads.started.size(), 3);
    QCOMPARE(threads.started.last(), QStringLiteral("provider-directory"));
    QVERIFY(threads.databaseExisted.last());  // created before the directory update starts
    // A newly created database has no mail servers yet, and starting up reports nothing.
    QCOMPARE(Scalar("select count(*) from smtpservers").toInt(), 0);
    QVERIFY(ui.messages().isEmpty());
    window.hide();
    showAndSettle(window);  // a second show opens nothing again
    QCOMPARE(threads.started.size(), 3);
  }

  // A plain file named blocker means blocker/sub cannot be created as a folder, so the database
  // cannot be opened there.
  void unwritableFolderReportsOnceAndAgainOnSettings() {
    TestProgramFolder folder;
    QFile blocker(folder.file("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Points the program folder at the unreachable path for the rest of this test.
    const ProgramContext unwritable(folder.file("blocker/sub"));
    RegisterWindow(AppWindow::SetSMTPServer,
                   [](QWidget *p) { return plainWindow(p, "TFormSetSMTPServer"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    // One report at start-up, not one per attempt to reach the database.
    QTRY_COMPARE(ui.messages().size(), 1);
    const QString message = ui.messages().first();
    QVERIFY2(message.startsWith(QStringLiteral("打开数据库错误：")), qPrintable(message));
    QVERIFY(message.endsWith(QStringLiteral("\r无法继续操作！")));
    QCOMPARE(threads.started.last(), QStringLiteral("provider-directory"));  // started anyway

    ui.clear();
    auto *actionSetSMTPServer = window.findChild<QAction *>("ActionSetSMTPServer");
    QVERIFY(actionSetSMTPServer);
    // The settings command reports the same error again instead of opening its window.
    actionSetSMTPServer->trigger();
    QCOMPARE(ui.messages(), QStringList{message});
    QVERIFY(ui.modalWindows().isEmpty());
  }

  // Not shown: the settings command alone creates the database before its window opens.
  void settingsOpensItsWindow() {
    TestProgramFolder folder;
    RegisterWindow(AppWindow::SetSMTPServer,
                   [](QWidget *p) { return plainWindow(p, "TFormSetSMTPServer"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    auto *actionSetSMTPServer = window.findChild<QAction *>("ActionSetSMTPServer");
    QVERIFY(actionSetSMTPServer);
    actionSetSMTPServer->trigger();
    QCOMPARE(ui.modalWindows(), QStringList{"QDialog"});
    // The database file exists even though start-up never ran.
    QVERIFY(QFile::exists(folder.file("payslip.mdb")));
  }

  // "发送记录" joins the settings menu once the folder keeps a record of its mails.
  void archiveOnceTheFolderKeepsARecord() {
    TestProgramFolder folder;
    RegisterWindow(AppWindow::Archive, [](QWidget *p) { return plainWindow(p, "TFormArchive"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    auto *settings = window.findChild<QMenu *>("MenuSettings");
    auto *archive = window.findChild<QAction *>("ActionArchive");
    // Emitting aboutToShow runs the menu's visibility check without popping the menu up.
    emit settings->aboutToShow();
    QVERIFY(!archive->isVisible());
    QString error;
    // Adds the mail record tables through the window's own query object; the next aboutToShow then
    // shows the archive command.
    QVERIFY2(EnsureMailLedgerTables(DataModule1->ADOQueryAccessComm, error), qPrintable(error));
    emit settings->aboutToShow();
    QVERIFY(archive->isVisible());
    QCOMPARE(archive->text(), QStringLiteral("发送记录"));
    archive->trigger();
    QCOMPARE(ui.modalWindows(), QStringList{"QDialog"});
  }

  void continueWithNothingUnsent() {
    TestProgramFolder folder;
    RegisterWindow(AppWindow::Send, [](QWidget *p) { return plainWindow(p, "TFormSend"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    // A row whose send_status is true counts as sent, so there is nothing to continue.
    QVERIFY(Exec("insert into payslip(f2, send_status) values('已发', true)"));
    auto *buttonContinue = window.findChild<QPushButton *>("ButtonContinue");
    QVERIFY(buttonContinue);
    buttonContinue->click();
    QCOMPARE(ui.messages(), QStringList{"未发现有上次未完成发送！"});
    QVERIFY(ui.modalWindows().isEmpty());
  }

  // Every row went out, but with a record of the mails a returned one still opens the send
  // window, where it is corrected and sent again; one that only arrived does not.
  void continueWithReturnedMails_data() {
    // bounced selects whether a bounce notice is recorded for the one mail.
    QTest::addColumn<bool>("bounced");
    QTest::newRow("returned") << true;
    QTest::newRow("arrived") << false;
  }
  void continueWithReturnedMails() {
    QFETCH(bool, bounced);
    TestProgramFolder folder;
    RegisterWindow(AppWindow::Send, [](QWidget *p) { return plainWindow(p, "TFormSend"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    // The only payslip row, already sent, with the address the mail record names.
    QVERIFY(
        Exec("insert into payslip(f2, email_address, send_status) "
             "values('已发', 'a@korvane.test', true)"));
    QString error;
    DbQuery &query = DataModule1->ADOQueryAccessComm;
    QVERIFY2(EnsureMailLedgerTables(query, error), qPrintable(error));
    MailRecordEntry mail;
    mail.sentAt = QDateTime(QDate(2026, 12, 1), QTime(9, 0));
    mail.recipient = QStringLiteral("a@korvane.test");
    // Ties the mail record to that single payslip row.
    mail.payslipId = Scalar("select payslip_id from payslip").toInt();
    QVERIFY2(RecordMail(query, mail, error), qPrintable(error));
    if (bounced) {
      DeliveryNotice notice;
      // The notice is keyed by the record id of the one mail recorded above.
      notice.key = Scalar("select record_id from mail_record").toLongLong();
      notice.status = DeliveryStatus::Bounced;
      notice.reason.code = QStringLiteral("5.1.1");
      QVERIFY2(RecordDeliveryNotice(query, notice, error), qPrintable(error));
    }
    auto *buttonContinue = window.findChild<QPushButton *>("ButtonContinue");
    QVERIFY(buttonContinue);
    buttonContinue->click();
    // A bounced mail opens the send window with no message; a merely delivered one leaves nothing
    // to continue.
    if (bounced) {
      QVERIFY(ui.messages().isEmpty());
      QCOMPARE(ui.modalWindows(), QStringList{"QDialog"});
    } else {
      QCOMPARE(ui.messages(), QStringList{"未发现有上次未完成发送！"});
      QVERIFY(ui.modalWindows().isEmpty());
    }
  }

  void continueWithUnsentPayslips() {
    TestProgramFolder folder;
    RegisterWindow(AppWindow::Send, [](QWidget *p) { return plainWindow(p, "TFormSend"); });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    int height = 0;
    // Replaces the modal loop: notes the dialog's height when it would run, then accepts at once.
    ui.onModal = [&](QDialog *d) {
      height = d->height();
      return int(QDialog::Accepted);
    };
    TFormMain window;
    showAndSettle(window);
    // Rows without send_status are unsent, so continuing opens the send window.
    QVERIFY(Exec("insert into payslip(f2) values('张伟')"));
    QVERIFY(Exec("insert into payslip(f2) values('王芳')"));
    auto *actionContinue = window.findChild<QAction *>("ActionContinue");
    QVERIFY(actionContinue);
    actionContinue->trigger();
    QVERIFY(ui.messages().isEmpty());
    QCOMPARE(ui.modalWindows(), QStringList{"QDialog"});
    // The send window already has a height by the time it is shown modally.
    QVERIFY(height > 0);
  }

  void formatLink() {
    TestProgramFolder folder;
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    auto *link = window.findChild<LinkLabel *>("LabelFormatRequirements");
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("工资表格式要求"));
    QTest::mouseClick(link, Qt::LeftButton);
    // The program's messages separate lines with \r.
    QCOMPARE(ui.messages(), QStringList{"1、除表头外，每一行必须包含接收人电子邮箱地址;\r"
                                        "2、文件格式为Excel格式;"});
  }

  void sampleLink() {
    TestProgramFolder folder;
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    auto *link = window.findChild<LinkLabel *>("LabelSampleWorkbook");
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("工资表样例 "));

    QTest::mouseClick(link, Qt::LeftButton);  // missing: the error box only
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Box);
    QCOMPARE(ui.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(ui.shown[0].icon, Interaction::Icon::Error);
    // The trailing space is part of the expected text.
    QCOMPARE(ui.shown[0].text, QStringLiteral("没有找到工资表样例，请确认软件的完整性！ "));

    ui.clear();
    const QString sample = folder.file("工资表样例.xls");
    // Copies the shipped sample into the program folder, where the link looks for it.
    QVERIFY(QFile::copy(QStringLiteral(KORVANE_SOURCE_DIR "/resources/工资表样例.xls"), sample));
    QTest::mouseClick(link, Qt::LeftButton);
    QCOMPARE(ui.messages(), QStringList{"注意：此样例只是一个例子，不要求必须和样例表完全相同，只要"
                                        "遵循工资表格式要求就可以！"});
    QCOMPARE(ui.opened(), QList<QUrl>{QUrl::fromLocalFile(sample)});
    QCOMPARE(ui.shown.last().kind, ScriptedInteraction::Kind::External);  // after the message

    // No program for the file on this desktop: the message names where it is.
    ui.clear();
    // The scripted desktop now reports that no program could open the file.
    ui.externalOpenSucceeds = false;
    QTest::mouseClick(link, Qt::LeftButton);
    // The note about the sample comes first, then the failure naming the file's path.
    QCOMPARE(ui.messages().size(), 2);
    QCOMPARE(ui.messages().last(),
             QStringLiteral("系统中没有可以打开此文件的程序，请手动打开：") + sample);
  }

  // The focused button wears a frame of the focus colour, and Enter presses it.
  void buttonsShowTheFocusAndEnterPressesIt() {
    TestProgramFolder folder;
    int imports = 0;
    // Registering an import command enables the load button; the counter shows each time it runs.
    RegisterImportCommand([&](QWidget *) { ++imports; });
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    showAndSettle(window);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto *load = window.findChild<QPushButton *>("ButtonLoad");
    QVERIFY(load);
    auto *cont = window.findChild<QPushButton *>("ButtonContinue");
    QVERIFY(cont);
    QCOMPARE(QApplication::focusWidget(), load);  // the first button has it at the start
    // Samples the pixel one column in from the left edge, at mid-height, where the focus frame is
    // drawn.
    const auto frameColour = [](QPushButton *button) {
      const QImage image = button->grab().toImage();
      return image.pixelColor(1, image.height() / 2).name();
    };
    // Kept so the test can show that losing the focus changes how the button looks.
    const QImage loadFocused = load->grab().toImage();
    QCOMPARE(frameColour(load), QStringLiteral("#1f5fa8"));
    QVERIFY(frameColour(cont) != QStringLiteral("#1f5fa8"));

    QTest::keyClick(load, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), cont);
    QCOMPARE(frameColour(cont), QStringLiteral("#1f5fa8"));
    QVERIFY(frameColour(load) != QStringLiteral("#1f5fa8"));
    QVERIFY(load->grab().toImage() != loadFocused);

    // Return presses the focused button; with no rows in a new database, continuing only reports.
    QTest::keyClick(cont, Qt::Key_Return);  // nothing unsent in a new database
    QCOMPARE(ui.messages(), QStringList{"未发现有上次未完成发送！"});
    QTest::keyClick(cont, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), load);
    // Enter from the keypad presses a button as Return does.
    QTest::keyClick(load, Qt::Key_Enter);
    QCOMPARE(imports, 1);
  }

  void helpOpensTheBrowser() {
    TestProgramFolder folder;
    ThreadRecorder threads;
    ScriptedInteraction ui;
    TFormMain window;
    auto *actionHelp = window.findChild<QAction *>("ActionHelp");
    QVERIFY(actionHelp);
    actionHelp->trigger();
    // Exactly one address is handed to the desktop, with no message box.
    QCOMPARE(ui.opened().size(), 1);
    // The offline help shipped beside the program.
    QVERIFY(ui.opened().first().isLocalFile());
    QVERIFY(ui.opened().first().path().endsWith(QStringLiteral("/help/index.html")));
  }
};

// Its own main instead of QTEST_MAIN, so SetUpApplication prepares the application before any test
// builds a window.
int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  SetUpApplication(app);
  TestMainWindow test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_main_window.moc"
