/*
 * Drives the server settings window, TFormSetSMTPServer, without a screen against a database that
 * TestProgramFolder opens fresh for each test. The window lists smtp_server rows in a grid and
 * edits the current one in a panel of line edits. ScriptedInteraction records every message and
 * modal window it is asked to show, answers confirmations from confirmAnswers and lets onModal
 * play a modal dialog. The tests act through the window's named QActions and typed key events,
 * then check the grid model, currentRow, the stored rows and what was shown. An edit starts when
 * text is typed or a box is clicked. It is posted by ActionPost or by moving to another row, and a
 * rejected post keeps it open.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include "AccountsFixture.h"
#include "app/AppWindows.h"
#include "app/UfrmMain.h"
#include "mailservers/SmtpHostName.h"
#include "mailservers/SmtpServerListModel.h"
#include "mailservers/UfrmEmailAccountSet.h"
#include "mailservers/UfrmSetSMTPServer.h"
#include "mailservers/UfrmTestSMTPServer.h"
#include "support/HostTexts.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"

// The server settings window driven headless on a real payslip.mdb.
class TestServerSettings : public QObject {
  Q_OBJECT

  static bool trigger(QObject *window, const char *action) {
    // A missing or disabled action returns false, so QVERIFY(trigger(...)) also asserts that the
    // action is enabled.
    QAction *a = Child<QAction>(window, action);
    if (!a || !a->isEnabled()) return false;
    a->trigger();
    return true;
  }
  static QLineEdit *editor(QObject *window, const char *name) {
    return Child<QLineEdit>(window, name);
  }
  // Replaces an editor's text by typing, as the user does (a key press carrying the text, so
  // Chinese input works too).
  static void typeInto(QLineEdit *edit, const QString &text) {
    // Selecting everything first makes the typed text replace the old content rather than add to
    // it.
    edit->selectAll();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(edit, &press);
  }
  // Tests that send key clicks need the window active so focus and shortcuts reach it. A failed
  // wait is recorded, but QVERIFY returns only from this helper.
  static void showActive(QWidget &window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
  }
  // Fills the account editor shown by "新增&A" and saves or cancels it.
  static int addInEditor(QDialog *dialog, bool save, const QString &name, const QString &user,
                         const QString &password) {
    // Any modal dialog other than the account editor is declined with Rejected.
    auto *editor = qobject_cast<TFormEmailAccountSet *>(dialog);
    if (!editor) return int(QDialog::Rejected);
    Child<QLineEdit>(editor, "LabeledEditSMTP")->setText("smtp.new.example");
    Child<QComboBox>(editor, "ComboBoxEmailBoxName")->setEditText(name);
    Child<QLineEdit>(editor, "LabeledEditLoginName")->setText(user);
    Child<QLineEdit>(editor, "LabeledEditPassword")->setText(password);
    Child<QAction>(editor, save ? "ActionSave" : "ActionCancel")->trigger();
    // The editor's own result after save or cancel becomes the answer ScriptedInteraction gives
    // the window.
    return editor->result();
  }
  // Reads the stored name straight from the table, not from the window, so a test can tell a
  // posted edit from one still pending.
  static QString dbName(int serverId) {
    return Scalar(QStringLiteral("select server_name from smtp_server where server_id=%1")
                      .arg(serverId))
        .toString();
  }

 private slots:
  // Registers the resource collection once, before any window is made.
  void initTestCase() { Q_INIT_RESOURCE(korvane); }

  void gridColumnsAndPanel() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "465", "a@a.example", "plain pw"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    auto *grid = Child<QTableView>(&window, "GridServers");
    QStringList visible;
    for (int c = 0; c < grid->model()->columnCount(); ++c)
      if (!grid->isColumnHidden(c))
        visible << grid->model()->headerData(c, Qt::Horizontal).toString();
    // Only visible columns are listed, in model order. Any hidden columns are left out.
    QCOMPARE(visible, (QStringList{"名称", "发件服务器(SMTP)", "帐号", "密码", "端口号",
                                   "是否需要验证", "编号"}));
    // The password column says a password is stored without showing it.
    QCOMPARE(grid->model()->index(0, 4).data().toString(), QStringLiteral("******"));
    // The display role masks the password while the edit role gives the real one, which the panel
    // edits.
    QCOMPARE(grid->model()->index(0, 4).data(Qt::EditRole).toString(), QStringLiteral("plain pw"));
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    // The e-mail editor shows the stored login followed by "@example.com", even though this login
    // already holds an "@".
    QCOMPARE(editor(&window, "EditEmail")->text(), QStringLiteral("a@a.example@example.com"));
    QCOMPARE(editor(&window, "EditHost")->text(), QStringLiteral("smtp.a.example"));
    QCOMPARE(editor(&window, "EditPort")->text(), QStringLiteral("465"));
    QLineEdit *password = editor(&window, "EditPassword");
    QCOMPARE(password->echoMode(), QLineEdit::Password);
    // Besides the echo mode, the style must draw "*" for each hidden character.
    QCOMPARE(password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
             int('*'));
    QVERIFY(Child<QCheckBox>(&window, "CheckBoxLogin")->isChecked());
    // Opening the window over a readable table shows no message.
    QVERIFY(ui.shown.isEmpty());
  }

  void emptyList() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    // With no rows the current row is -1.
    QCOMPARE(window.currentRow(), -1);
    // Test and Delete stay enabled on an empty list but do nothing: no test window and no
    // question.
    QVERIFY(trigger(&window, "ActionTest"));
    QVERIFY(trigger(&window, "ActionDelete"));
    QVERIFY(ui.shown.isEmpty());  // neither tests nor asks
    QVERIFY(trigger(&window, "ActionAdd"));
    // Add still opens the account editor when the list is empty.
    QCOMPARE(ui.modalWindows(), QStringList{"TFormEmailAccountSet"});
  }

  void statementFailsAtCreation() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    // Without the table the window's query fails while it is built. The window still comes up with
    // an empty grid and exactly one error that names the table.
    QVERIFY(Exec("drop table smtp_server"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    QCOMPARE(Child<QTableView>(&window, "GridServers")->model()->rowCount(), 0);
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Error);
    QVERIFY(ui.shown[0].text.contains("smtp_server"));
  }

  void addListsTheSavedAccount_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("saved in the editor") << true;
    QTest::newRow("editor cancelled") << false;
  }
  void addListsTheSavedAccount() {
    QFETCH(bool, save);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    // onModal fills the account editor and then saves or cancels it. Its return value is the
    // dialog result the window sees.
    ui.onModal = [&](QDialog *dialog) {
      auto *editor = qobject_cast<TFormEmailAccountSet *>(dialog);
      if (!editor) return int(QDialog::Rejected);
      Child<QLineEdit>(editor, "LabeledEditSMTP")->setText("smtp.new.example");
      Child<QComboBox>(editor, "ComboBoxEmailBoxName")->setEditText("新");
      Child<QAction>(editor, save ? "ActionSave" : "ActionCancel")->trigger();
      return editor->result();
    };
    QVERIFY(trigger(&window, "ActionAdd"));
    auto *grid = Child<QTableView>(&window, "GridServers");
    // A saved account is added as the second row with its name, and a cancelled editor leaves the
    // single row.
    QCOMPARE(grid->model()->rowCount(), save ? 2 : 1);
    if (save) QCOMPARE(grid->model()->index(1, 0).data().toString(), QStringLiteral("新"));
  }

  void typingStartsAnEditAndMovingPostsIt() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    QVERIFY(AddAccount("乙", "smtp.b.example", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    // Post is disabled until an edit starts.
    QVERIFY(!Child<QAction>(&window, "ActionPost")->isEnabled());
    typeInto(editor(&window, "EditName"), "甲改");
    QVERIFY(Child<QAction>(&window, "ActionPost")->isEnabled());  // in edit mode
    auto *grid = Child<QTableView>(&window, "GridServers");
    // The grid shows the typed name before it is posted, while the table still holds the old one.
    QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("甲改"));
    QCOMPARE(dbName(1), QStringLiteral("甲"));  // not yet posted
    // Moving to the next row posts the pending edit first, so row 0's name reaches server 1 and
    // the panel loads "乙".
    QVERIFY(trigger(&window, "ActionNext"));
    QCOMPARE(window.currentRow(), 1);
    QCOMPARE(dbName(1), QStringLiteral("甲改"));
    QCOMPARE(editor(&window, "EditName")->text(), QStringLiteral("乙"));
    // Clicking into the grid moves the row too, and posts the same way.
    Child<QCheckBox>(&window, "CheckBoxLogin")->click();
    // Clicking the login box on row 1 started an edit. Making row 0 current posts it, so server 2
    // ends with login 0.
    grid->selectionModel()->setCurrentIndex(grid->model()->index(0, 0),
                                            QItemSelectionModel::ClearAndSelect);
    QCOMPARE(window.currentRow(), 0);
    QCOMPARE(Scalar("select login from smtp_server where server_id=2").toInt(), 0);
    QVERIFY(ui.shown.isEmpty());
  }

  void rejectedPost_data() {
    QTest::addColumn<QString>("editorName");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("errorPart");
    // 51 characters break a length check in the table, and the database's message is shown.
    QTest::newRow("name longer than 50")
        << "EditName" << QString(51, QLatin1Char('x')) << "CHECK constraint failed";
    // The port error quotes the text that was typed.
    QTest::newRow("port not a number") << "EditPort"
                                       << "abc"
                                       << "abc";
  }
  void rejectedPost() {
    QFETCH(QString, editorName);
    QFETCH(QString, text);
    QFETCH(QString, errorPart);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    QVERIFY(AddAccount("乙", "smtp.b.example", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    QLineEdit *edit = editor(&window, qPrintable(editorName));
    const QString old = edit->text();
    typeInto(edit, text);
    // Post is enabled because typing started an edit; the post itself fails and shows one error.
    QVERIFY(trigger(&window, "ActionPost"));
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Error);
    QVERIFY2(ui.shown[0].text.contains(errorPart), qPrintable(ui.shown[0].text));
    QVERIFY(Child<QAction>(&window, "ActionPost")->isEnabled());  // still in edit mode
    // The rejected text stays in the editor so it can be corrected.
    QCOMPARE(edit->text(), text);
    // Moving away posts first; rejected again, the row stays.
    QVERIFY(trigger(&window, "ActionNext"));
    // Moving away tries the post again, fails with a second error and stays on row 0. The stored
    // name is unchanged.
    QCOMPARE(window.currentRow(), 0);
    QCOMPARE(ui.shown.size(), 2);
    QCOMPARE(AccountRows().first().section('|', 0, 0), QStringLiteral("甲"));
    // Cancel puts the old text back and leaves edit mode, after which Next moves freely to row 1.
    QVERIFY(trigger(&window, "ActionCancel"));
    QCOMPARE(edit->text(), old);
    QVERIFY(!Child<QAction>(&window, "ActionPost")->isEnabled());
    QVERIFY(trigger(&window, "ActionNext"));
    QCOMPARE(window.currentRow(), 1);
  }

  void deleteAsksFirst_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK deletes") << true;
    QTest::newRow("Cancel keeps") << false;
  }
  void deleteAsksFirst() {
    QFETCH(bool, ok);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    QVERIFY(AddAccount("乙", "smtp.b.example", "25"));
    ScriptedInteraction ui;
    // One answer is queued for the one question Delete asks.
    ui.confirmAnswers = {ok};
    TFormSetSMTPServer window;
    // Moving to the last row makes Delete remove the second account, "乙".
    QVERIFY(trigger(&window, "ActionLast"));
    QVERIFY(trigger(&window, "ActionDelete"));
    QCOMPARE(ui.messages(), QStringList{"确认要删除吗?"});
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Confirm);
    const QStringList rows = AccountRows();
    QCOMPARE(rows.size(), ok ? 1 : 2);
    QCOMPARE(rows.first().section('|', 0, 0), QStringLiteral("甲"));
    QCOMPARE(Child<QTableView>(&window, "GridServers")->model()->rowCount(), rows.size());
    // After deleting the last row the current row moves back to row 0. A cancelled delete stays on
    // row 1.
    QCOMPARE(window.currentRow(), ok ? 0 : 1);
  }

  void navigationAndBookmarks() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    for (const char *name : {"一", "二", "三", "四"}) QVERIFY(AddAccount(name, "h", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    window.show();  // a page is what the shown grid holds
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QList<int> rows;
    // With four rows: Next 1, Next 2, bookmark at 2, Last 3, Next stays 3, Prior 2, First 0, Prior
    // stays 0, back to the bookmark at 2, NextPage stops at the last row 3, PriorPage goes to 0.
    for (const char *action : {"ActionNext", "ActionNext", "ActionSaveBookmark", "ActionLast",
                               "ActionNext", "ActionPrior", "ActionFirst", "ActionPrior",
                               "ActionRestoreBookmark", "ActionNextPage", "ActionPriorPage"}) {
      QVERIFY2(trigger(&window, action), action);
      rows << window.currentRow();
    }
    QCOMPARE(rows, (QList<int>{1, 2, 2, 3, 3, 2, 0, 0, 2, 3, 0}));
    // Refresh re-reads and stays on the row: an account changed elsewhere shows up.
    QVERIFY(trigger(&window, "ActionNext"));
    // The name is changed behind the window's back, so only a re-read can show it.
    QVERIFY(Exec("update smtp_server set server_name='二改' where server_id=2"));
    QVERIFY(trigger(&window, "ActionRefresh"));
    QCOMPARE(window.currentRow(), 1);
    QCOMPARE(editor(&window, "EditName")->text(), QStringLiteral("二改"));
  }

  void testUsesTheCurrentRowAsPosted() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    // The last argument turns login on; clicking the box below turns it off before posting.
    QVERIFY(AddAccount("甲", "nowhere.invalid", "25", "u1", "p1", true));
    QTcpServer smtp;
    // A listening local server gives a port that accepts connections. The test window then opens,
    // unlike the next test, where the connection fails.
    QVERIFY(smtp.listen(QHostAddress::LocalHost));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    typeInto(editor(&window, "EditHost"), "127.0.0.1");
    typeInto(editor(&window, "EditPort"), QString::number(smtp.serverPort()));
    typeInto(editor(&window, "EditUserName"), "hr@qq.com");
    Child<QCheckBox>(&window, "CheckBoxLogin")->click();
    // The test window receives the posted values: the typed host, port and user, login off, and
    // the stored password p1.
    QVERIFY(trigger(&window, "ActionPost"));
    QString seen;
    ui.onModal = [&](QDialog *dialog) {
      if (auto *test = qobject_cast<TFormTestSMTPServer *>(dialog))
        seen = QStringList{test->Host, QString::number(test->Port), test->NeedLogin ? "1" : "0",
                           test->LoginName, test->Password}
                   .join('|');
      // Rejecting closes the test window at once, after its fields have been read.
      return int(QDialog::Rejected);
    };
    QVERIFY(trigger(&window, "ActionTest"));
    QCOMPARE(ui.modalWindows(), QStringList{"TFormTestSMTPServer"});
    QCOMPARE(seen, QStringLiteral("127.0.0.1|%1|0|hr@qq.com|p1").arg(smtp.serverPort()));
  }

  void testThatCannotConnectShowsNoWindow() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QTcpServer closed;
    // The port is freed right after listening, so the account points at a local port where nothing
    // listens.
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const QString port = QString::number(closed.serverPort());
    closed.close();
    QVERIFY(AddAccount("甲", "127.0.0.1", port));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    QVERIFY(trigger(&window, "ActionTest"));
    QVERIFY(ui.modalWindows().isEmpty());
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Error);
  }

  void altTRunsTheTestFromAnyControl_data() {
    QTest::addColumn<QString>("focusName");
    // Alt+T must reach the test action from the grid, the panel's line edits, the check box and a
    // button alike.
    for (const char *name :
         {"GridServers", "EditName", "EditPassword", "EditPort", "CheckBoxLogin", "ButtonAdd"})
      QTest::newRow(name) << QString::fromLatin1(name);
  }
  void altTRunsTheTestFromAnyControl() {
    QFETCH(QString, focusName);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QTcpServer smtp;
    QVERIFY(smtp.listen(QHostAddress::LocalHost));
    QVERIFY(AddAccount("甲", "127.0.0.1", QString::number(smtp.serverPort())));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    showActive(window);
    auto *target = Child<QWidget>(&window, qPrintable(focusName));
    target->setFocus();
    QCOMPARE(QApplication::focusWidget(), target);
    const QString before = editor(&window, "EditName")->text();

    // The key click goes to the focused control itself, as a user's key press would.
    QTest::keyClick(target, Qt::Key_T, Qt::AltModifier);

    QCOMPARE(ui.modalWindows(), QStringList{"TFormTestSMTPServer"});
    QCOMPARE(editor(&window, "EditName")->text(), before);         // no "t" typed
    QVERIFY(!Child<QAction>(&window, "ActionPost")->isEnabled());  // not put into edit mode
  }

  void tabLeavesTheGrid() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    for (const char *name : {"一", "二", "三"}) QVERIFY(AddAccount(name, "h", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    showActive(window);
    auto *grid = Child<QTableView>(&window, "GridServers");
    grid->setFocus();
    QStringList visited;
    // Nineteen Tab presses visit the eighteen controls after the grid and come back to it. The row
    // stays 0, so Tab leaves the grid instead of moving within it.
    for (int i = 0; i < 19; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget()->objectName();
      QCOMPARE(window.currentRow(), 0);
    }
    QCOMPARE(visited,
             (QStringList{"ButtonAdd", "EditName", "EditEmail", "EditHost", "EditUserName",
                          "EditPassword", "EditPort", "CheckBoxLogin", "EditDailyLimit",
                          "EditMinInterval", "CheckBoxRelay", "EditCaFile", "ButtonBrowseCaFile",
                          "EditImapHost", "EditImapPort", "ComboBoxImapSecurity", "EditImapUser",
                          "EditImapPassword", "GridServers"}));
    // Backtab from the grid goes to the last control of the panel.
    QTest::keyClick(grid, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("EditImapPassword"));
    QCOMPARE(window.currentRow(), 0);
    // The panel still shows row 0 unchanged, so the Tab tour started no edit.
    QCOMPARE(editor(&window, "EditName")->text(), QStringLiteral("一"));
  }

  void addMakesTheNewAccountCurrent_data() {
    QTest::addColumn<bool>("save");
    QTest::newRow("saved: the new account") << true;
    QTest::newRow("cancelled: the row stays") << false;
  }
  void addMakesTheNewAccountCurrent() {
    QFETCH(bool, save);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    for (const char *name : {"一", "二", "三"}) QVERIFY(AddAccount(name, "h", "25"));
    ScriptedInteraction ui;
    ui.onModal = [&](QDialog *dialog) { return addInEditor(dialog, save, "新", "u", "p"); };
    TFormSetSMTPServer window;
    // Starting from row 1 shows that a cancelled add keeps that row rather than going back to row
    // 0.
    QVERIFY(trigger(&window, "ActionNext"));
    QVERIFY(trigger(&window, "ActionAdd"));
    auto *grid = Child<QTableView>(&window, "GridServers");
    const int expected = save ? 3 : 1;
    QCOMPARE(window.currentRow(), expected);
    // The grid's current index follows the window's current row, here the new fourth row or row 1.
    QCOMPARE(grid->currentIndex().row(), expected);
    QCOMPARE(editor(&window, "EditName")->text(),
             save ? QStringLiteral("新") : QStringLiteral("二"));
  }

  void columnsFitAfterTheFirstAdd() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    ui.onModal = [&](QDialog *dialog) {
      // Long name, user and password make the column widths worth checking after the first row is
      // added to an empty grid.
      return addInEditor(dialog, true, "网易企业邮箱（总部财务部）", "payroll.office@example.com",
                         "a long password of ours");
    };
    TFormSetSMTPServer window;
    // The window is shown so column widths come from a real layout.
    showActive(window);
    QVERIFY(trigger(&window, "ActionAdd"));
    auto *grid = Child<QTableView>(&window, "GridServers");
    QCOMPARE(grid->model()->rowCount(), 1);
    // The grid never shows the password; the record panel edits the real one.
    const QModelIndex password = grid->model()->index(0, SmtpServerListModel::Password);
    QCOMPARE(password.data().toString(), QStringLiteral("******"));
    QCOMPARE(password.data(Qt::EditRole).toString(), QStringLiteral("a long password of ours"));
    // Each column must be at least as wide as its size hint and wider than the shown text. For the
    // password that text is the mask, not the real password.
    for (int column : {int(SmtpServerListModel::Name), int(SmtpServerListModel::UserName),
                       int(SmtpServerListModel::Password)}) {
      const QString text = grid->model()->index(0, column).data().toString();
      QVERIFY2(grid->columnWidth(column) >=
                   static_cast<QAbstractItemView *>(grid)->sizeHintForColumn(column),
               qPrintable(text));
      QVERIFY2(grid->columnWidth(column) > grid->fontMetrics().horizontalAdvance(text),
               qPrintable(text));
    }
  }

  void mainWindowCommandOpensTheWindow() {
    TestProgramFolder folder;
    QVERIFY(folder.open());
    ScriptedInteraction ui;
    RecordedThreads threads;
    // Window classes are registered so the main window's command can open the settings window.
    // They are cleared afterwards for the tests that follow.
    RegisterStandardWindows();
    TFormMain main;
    // The main window's command opens the settings window as a modal window, which
    // ScriptedInteraction records.
    QVERIFY(trigger(&main, "ActionSetSMTPServer"));
    QCOMPARE(ui.modalWindows(), QStringList{"TFormSetSMTPServer"});
    ClearRegisteredWindows();
  }

  // PortTextRows supplies port texts and whether posting each should succeed, in a column named
  // "posted".
  void postPortBounds_data() { PortTextRows("posted"); }
  void postPortBounds() {
    QFETCH(QString, port);
    QFETCH(bool, posted);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    typeInto(editor(&window, "EditPort"), port);
    QVERIFY(trigger(&window, "ActionPost"));
    // Field 4 of the stored row is the port; field 1 is the host, as postHostForms reads it.
    const QString stored = AccountRows().first().section('|', 4, 4);
    if (posted) {
      QVERIFY(ui.shown.isEmpty());
      QCOMPARE(stored, port);
      return;
    }
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Error);
    // The field takes integers only; an integer that is no port is refused by the check of ports.
    bool integer = false;
    // An integer with no surrounding blanks, such as "70000" or "0", should get the range message.
    // Text such as "25x" should get the message that it is not an integer.
    port.toLongLong(&integer);
    integer = integer && port == port.trimmed();
    QCOMPARE(ui.shown[0].text,
             integer ? QStringLiteral("端口号无效：") + port +
                           QStringLiteral("（端口号应为1到65535之间的整数）")
                     : QLatin1Char('\'') + port + QStringLiteral("'不是有效的整数值"));
    // The stored port stays 25 after a refused post.
    QCOMPARE(stored, QStringLiteral("25"));
    QVERIFY(Child<QAction>(&window, "ActionPost")->isEnabled());  // still in edit mode
  }

  // The record panel refuses what the account editor refuses as a server.
  void postHostForms_data() { HostTextRows("posted"); }
  void postHostForms() {
    QFETCH(QString, host);
    QFETCH(bool, posted);
    TestProgramFolder folder;
    QVERIFY(folder.open());
    QVERIFY(AddAccount("甲", "smtp.a.example", "25"));
    ScriptedInteraction ui;
    TFormSetSMTPServer window;
    // The typed host replaces the stored one only when the check of hosts accepts it.
    typeInto(editor(&window, "EditHost"), host);
    QVERIFY(trigger(&window, "ActionPost"));
    const QString stored = AccountRows().first().section('|', 1, 1);
    if (posted) {
      QVERIFY(ui.shown.isEmpty());
      QCOMPARE(stored, host);
      return;
    }
    QCOMPARE(ui.shown.size(), 1);
    QCOMPARE(ui.shown[0].kind, ScriptedInteraction::Kind::Error);
    // The expected error is built by InvalidHostText from the typed host.
    QCOMPARE(ui.shown[0].text, InvalidHostText(host));
    QCOMPARE(stored, QStringLiteral("smtp.a.example"));
    QVERIFY(Child<QAction>(&window, "ActionPost")->isEnabled());  // still in edit mode
  }
};

QTEST_MAIN(TestServerSettings)
#include "tst_server_settings.moc"
