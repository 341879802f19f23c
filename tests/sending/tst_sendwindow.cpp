/*
 * Drives the send window (TFormSend) as a user would and checks what it shows, stores and writes
 * to Mass.ini. It runs against a test database, a test SMTP server and a test HTTP server. Each
 * test seeds payslip rows and accounts through the SendFixture helpers, opens the form through the
 * Window wrapper, then finds widgets and actions by object name and reads the messages and modal
 * windows that the test UI object ui_ recorded. Tests that send set the interval to 0 and poll
 * isSending or the message list with qWaitFor rather than sleeping a fixed time. init registers
 * the standard windows, because the account editor and the continuation open through that
 * registry, and cleanup clears the registry before the base cleanup runs.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "SendFixture.h"
#include "app/AppWindows.h"
#include "app/Application.h"
#include "app/UfrmMain.h"
#include "data/Data.h"
#include "payslip/MassIniTitle.h"
#include "sending/SendListModel.h"
#include "sending/UfrmSend.h"
#include "support/HttpTestServer.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"
#include "support/WindowTestCase.h"
#include "widgets/PayslipPreview.h"

using namespace SendFixture;

namespace {
// Finds a descendant of window by object name. On a miss it logs the name and returns null, so a
// mistyped or renamed widget shows in the log before the caller uses the pointer.
template <typename T>
T *child(QWidget *window, const char *name) {
  T *w = window->findChild<T *>(QLatin1String(name));
  if (!w) qWarning("no %s", name);
  return w;
}

// Actions are children of the window too, so the same lookup finds menu and toolbar commands by
// name.
QAction *action(QWidget *window, const char *name) { return child<QAction>(window, name); }
// The first status panel carries the selection count and the progress and stopping texts that the
// tests compare.
QString statusText(QWidget *window) { return child<QLabel>(window, "StatusPanel0")->text(); }

void writeMassIni(const QString &path, const QByteArray &text) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(text);
}

// The window as its callers open it, but shown without a modal loop. It frees itself when
// closed; what is left is freed at the end.
struct Window {
  // The QPointer turns null when the form deletes itself on close. closingWaitsForThePass polls
  // for that, and the destructor then has nothing to delete.
  QPointer<TFormSend> form = new TFormSend;
  // The subject, as the conversion window sets it before it shows the window.
  explicit Window(const QString &subject = QString()) {
    // A null subject leaves EmailTitle as the form set it from Mass.ini. An empty but non-null
    // string would overwrite that value.
    if (!subject.isNull()) form->EmailTitle = subject;
    form->show();
    // Clicks, key presses and focus changes only reach the form once it is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(form.data()));
  }
  // Deleting a null pointer does nothing, so a form that already freed itself is not freed twice.
  ~Window() { delete form.data(); }
  TFormSend *operator->() { return form.data(); }
  template <typename T>
  T *get(const char *name) {
    return child<T>(form.data(), name);
  }
  // Returns the log memo as its non-empty lines: one per attempted mail, plus separator lines.
  QStringList log() {
    return get<QPlainTextEdit>("Memo1")->toPlainText().split('\n', Qt::SkipEmptyParts);
  }
  // Clicks the real button rather than triggering the action, so the button's enabled state and
  // its connection are exercised too.
  void clickSend() { QTest::mouseClick(get<QPushButton>("ButtonSend"), Qt::LeftButton); }
  // qWaitFor keeps processing events until the pass ends or ms elapse, and returns false on
  // timeout. The pass itself only advances while events are processed.
  bool waitForIdle(int ms = 30000) {
    return QTest::qWaitFor([this] { return !form->isSending(); }, ms);
  }
};
}  // namespace

class TestSendWindow : public WindowTestCase {
  Q_OBJECT

 private slots:
  void init() {
    WindowTestCase::init();
    // The account windows open through the registry, as in the program.
    RegisterStandardWindows();
  }
  void cleanup() {
    ClearRegisteredWindows();
    WindowTestCase::cleanup();
  }

  void builtInDefaults();
  void conversionsMassIniKeepsTheBuiltInDefaults();
  void optionsSurviveClosing();
  void storedIntervalThatIsNoNumber();
  void selectionCommands_data();
  void selectionCommands();
  void clickTogglesTheSelection();
  void subjectLabel_data();
  void subjectLabel();
  void sendsAndOffersTheRetry();
  void noAccountOpensTheEditor();
  void accountMustBeChosen();
  void staysLiveWhileAServerIsSilent();
  void closingWaitsForThePass();
  void previewRunsNoScriptAndLoadsNothing();
  void typedCountsStayAsTyped();
  void keepsItsWidth();
  void stoppingIsVisible();
  void continueCommandOpensTheWindow();
};

// Two sent rows and one unsent row: the window opens with only the unsent row checked, hence the
// count of one. With no Mass.ini, every option shows its built-in default.
void TestSendWindow::builtInDefaults() {
  addPayslips({"a@example.com", "b@example.com"}, true);
  addPayslips({"c@example.com"});
  addAccount("甲", "127.0.0.1", 25);
  Window w;
  QCOMPARE(w->windowTitle(), QStringLiteral("群发处理-当前工作表"));
  QCOMPARE(w.get<QSpinBox>("EditInteval")->text(), QStringLiteral("7"));
  QCOMPARE(w.get<QComboBox>("ComboBoxSendCnt")->currentText(), QStringLiteral("30"));
  // Only the sizes and the end entries of the two count lists are checked, not each entry.
  QCOMPARE(w.get<QComboBox>("ComboBoxSendCnt")->count(), 31);
  QCOMPARE(w.get<QComboBox>("ComboBoxSendCnt")->itemText(0), QStringLiteral("5"));
  QCOMPARE(w.get<QComboBox>("ComboBoxSendCnt")->itemText(30), QStringLiteral("300"));
  QCOMPARE(w.get<QComboBox>("ComboBoxWait")->currentText(), QStringLiteral("10"));
  QCOMPARE(w.get<QComboBox>("ComboBoxWait")->count(), 90);
  QCOMPARE(w.get<QComboBox>("ComboBoxWait")->itemText(89), QStringLiteral("900"));
  for (const char *box : {"CheckBoxInTurn", "CheckBoxRandom", "CheckBoxAddNameToEmailTitle"})
    QVERIFY(!w.get<QCheckBox>(box)->isChecked());
  QCOMPARE(w.get<QComboBox>("wwDBComboBoxSMTPServer")->count(), 1);
  // The chooser lists the only account but selects none; accountMustBeChosen depends on this.
  QCOMPARE(w.get<QComboBox>("wwDBComboBoxSMTPServer")->currentIndex(), -1);
  QCOMPARE(w->EmailTitle, QString());
  QCOMPARE(statusText(w.form.data()), QStringLiteral("本次选择了1条准备发送。"));
  QCOMPARE(w.get<QLabel>("LabelTitle")->text(), QStringLiteral("邮件标题："));
  QVERIFY(!w.get<QPushButton>("ButtonStopSend")->isVisible());
  // Opening the window showed no message box.
  QVERIFY(ui_->messages().isEmpty());
}

// The conversion writes the subject into a Mass.ini that did not exist: the window shows the
// options it shows without the file, and the subject.
void TestSendWindow::conversionsMassIniKeepsTheBuiltInDefaults() {
  addPayslips({"a@example.com"});
  // Collects every option into one list, so the windows opened with and without the file compare
  // in a single step.
  const auto options = [](Window &w) {
    return QStringList{
        w.get<QSpinBox>("EditInteval")->text(),
        w.get<QComboBox>("ComboBoxSendCnt")->currentText(),
        w.get<QComboBox>("ComboBoxWait")->currentText(),
        QString::number(w.get<QCheckBox>("CheckBoxInTurn")->isChecked()),
        QString::number(w.get<QCheckBox>("CheckBoxRandom")->isChecked()),
        QString::number(w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->isChecked()),
        QString::number(w.get<QComboBox>("wwDBComboBoxSMTPServer")->currentIndex())};
  };
  QStringList withoutFile;
  {
    Window w;
    withoutFile = options(w);
  }
  QCOMPARE(withoutFile, (QStringList{"7", "30", "10", "0", "0", "0", "-1"}));
  QString error;
  QVERIFY2(WriteMassIniTitle(folder_->path(), QStringLiteral("五月工资"), error),
           qPrintable(error));
  Window w;
  // A file holding only the subject must not turn the missing keys into empty or zero values.
  QCOMPARE(options(w), withoutFile);
  QCOMPARE(w->EmailTitle, QStringLiteral("五月工资"));
  QVERIFY(ui_->messages().isEmpty());
}

void TestSendWindow::optionsSurviveClosing() {
  // Two accounts, and the second is chosen, so a reopened window that fell back to the first
  // account would fail the check below.
  const int first = addAccount("甲", "127.0.0.1", 25);
  const int second = addAccount("乙", "127.0.0.1", 26);
  Q_UNUSED(first);
  addPayslips({"a@example.com"});
  {
    Window w;
    w->EmailTitle = QStringLiteral("十一月工资条");
    auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
    // The chooser's item data hold account ids as text, so findData is given the id as a string.
    chooser->setCurrentIndex(chooser->findData(QString::number(second)));
    w.get<QCheckBox>("CheckBoxInTurn")->setChecked(true);
    w.get<QSpinBox>("EditInteval")->setValue(12);
    w.get<QCheckBox>("CheckBoxRandom")->setChecked(true);
    // setEditText types into the editable combos just as typing would.
    w.get<QComboBox>("ComboBoxSendCnt")->setEditText("45");
    w.get<QComboBox>("ComboBoxWait")->setEditText("120");
    w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->setChecked(true);
    w->close();
  }
  QFile ini(folder_->file("Mass.ini"));
  QVERIFY(ini.open(QIODevice::ReadOnly));
  // Comparing the whole text fixes the key order, the two sections, the line breaks and the UTF-8
  // subject. Any extra key fails the test.
  QCOMPARE(QString::fromUtf8(ini.readAll()),
           QStringLiteral("[SMTP]\nServer=%1\nInTurn=1\nInterval=12\nRandWaitSecond=1\n"
                          "SendCnt=45\nWaitSecond=120\nAddName=1\n[EMAIL]\nTITLE=十一月工资条\n")
               .arg(second));
  Window again;
  // The chosen account is checked by its shown name; the id itself is only in the item data.
  QCOMPARE(again.get<QComboBox>("wwDBComboBoxSMTPServer")->currentText(), QStringLiteral("乙"));
  QVERIFY(again.get<QCheckBox>("CheckBoxInTurn")->isChecked());
  QCOMPARE(again.get<QSpinBox>("EditInteval")->value(), 12);
  QVERIFY(again.get<QCheckBox>("CheckBoxRandom")->isChecked());
  QCOMPARE(again.get<QComboBox>("ComboBoxSendCnt")->currentText(), QStringLiteral("45"));
  QCOMPARE(again.get<QComboBox>("ComboBoxWait")->currentText(), QStringLiteral("120"));
  QVERIFY(again.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->isChecked());
  // The public flag follows the name checkbox.
  QVERIFY(again->AddNameToEmailTitleHead);
  QCOMPARE(again->EmailTitle, QStringLiteral("十一月工资条"));
  // With the name option on, the label joins the first row's name and the subject with a comma.
  QCOMPARE(again.get<QLabel>("LabelTitle")->text(), QStringLiteral("邮件标题：员工1,十一月工资条"));
}

void TestSendWindow::storedIntervalThatIsNoNumber() {
  // Interval=abc makes the window report a conversion error as a message, keep the spin box at its
  // default of 7, and stop reading.
  writeMassIni(folder_->file("Mass.ini"),
               "[SMTP]\nInTurn=\nInterval=abc\nSendCnt=60\nAddName=1\n[EMAIL]\nTITLE=工资\n");
  Window w;
  QCOMPARE(ui_->messages(), QStringList{"'abc'不是有效的整数值"});
  QCOMPARE(w.get<QSpinBox>("EditInteval")->value(), 7);
  // An empty InTurn value still shows as checked.
  QVERIFY(w.get<QCheckBox>("CheckBoxInTurn")->isChecked());
  // SendCnt follows Interval in the file yet is applied, while AddName is not. What stops is the
  // window's own order of applying options, not the order of lines in the file.
  QCOMPARE(w.get<QComboBox>("ComboBoxSendCnt")->currentText(), QStringLiteral("60"));
  // The set-up stopped before the name option.
  QVERIFY(!w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->isChecked());
  // The [EMAIL] subject is still read after the failed option.
  QCOMPARE(w->EmailTitle, QStringLiteral("工资"));
}

void TestSendWindow::selectionCommands_data() {
  // Each row gives the number of sent and unsent rows to seed, the command's object name, the
  // status text expected after it, and the number of checked rows.
  QTest::addColumn<int>("sent");
  QTest::addColumn<int>("unsent");
  QTest::addColumn<QString>("command");
  QTest::addColumn<QString>("status");  // empty: the count text of the creation stays
  QTest::addColumn<int>("selected");
  QTest::newRow("all") << 2 << 2 << "ActionSelectAll"
                       << "本次选择了4条准备发送。" << 4;
  QTest::newRow("none") << 2 << 2 << "ActionUnSelectAll"
                        << "本次选择了0条准备发送。" << 0;
  // Opening checks the one unsent row. Reversing unchecks it and checks the three sent rows,
  // giving 3.
  QTest::newRow("reverse") << 3 << 1 << "ActionReverseSelection"
                           << "本次选择了3条准备发送。" << 3;
  QTest::newRow("unsent") << 3 << 1 << "ActionSelectUnSend"
                          << "本次选择了1条准备发送。" << 1;
  // On an empty list, "all" and "none" leave the status text untouched, while reverse and
  // select-unsent still write a count of 0.
  QTest::newRow("all, empty list") << 0 << 0 << "ActionSelectAll"
                                   << "" << 0;
  QTest::newRow("none, empty list") << 0 << 0 << "ActionUnSelectAll"
                                    << "" << 0;
  QTest::newRow("reverse, empty list") << 0 << 0 << "ActionReverseSelection"
                                       << "本次选择了0条准备发送。" << 0;
  QTest::newRow("unsent, empty list") << 0 << 0 << "ActionSelectUnSend"
                                      << "本次选择了0条准备发送。" << 0;
}

void TestSendWindow::selectionCommands() {
  QFETCH(int, sent);
  QFETCH(int, unsent);
  QFETCH(QString, command);
  QFETCH(QString, status);
  QFETCH(int, selected);
  QStringList a, b;
  for (int i = 0; i < sent; ++i) a << QStringLiteral("s%1@example.com").arg(i);
  for (int i = 0; i < unsent; ++i) b << QStringLiteral("u%1@example.com").arg(i);
  addPayslips(a, true);
  addPayslips(b);
  Window w;
  // A marker is written first, so a command that leaves the status alone can be told apart from
  // one that writes the same text.
  w.get<QLabel>("StatusPanel0")->setText("before");
  // The data holds plain ASCII object names, so converting to Latin-1 loses nothing.
  action(w.form.data(), command.toLatin1().constData())->trigger();
  QCOMPARE(statusText(w.form.data()), status.isEmpty() ? QStringLiteral("before") : status);
  auto *grid = w.get<QTableView>("wwDBGrid1");
  int checked = 0;
  // Column 0 carries each row's selection as its check state.
  for (int r = 0; r < grid->model()->rowCount(); ++r)
    if (grid->model()->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked) ++checked;
  QCOMPARE(checked, selected);
  if (command == "ActionReverseSelection" || command == "ActionSelectUnSend") {
    // Reverse and select-unsent leave the current row on the last row. The check is skipped for an
    // empty list, where no row exists.
    if (sent + unsent > 0) QCOMPARE(grid->currentIndex().row(), sent + unsent - 1);
  }
}

void TestSendWindow::clickTogglesTheSelection() {
  // Both rows are unsent and start checked. The first click unchecks row 0 (count 1), the second
  // checks it again, and a click in column 1 of row 1 leaves the count at 2.
  addPayslips({"a@example.com", "b@example.com"});
  Window w;
  auto *grid = w.get<QTableView>("wwDBGrid1");
  const QRect cell = grid->visualRect(grid->model()->index(0, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(grid->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QCOMPARE(statusText(w.form.data()), QStringLiteral("本次选择了1条准备发送。"));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
  QCOMPARE(grid->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  // Clicking the name changes nothing.
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                    grid->visualRect(grid->model()->index(1, 1)).center());
  QCOMPARE(statusText(w.form.data()), QStringLiteral("本次选择了2条准备发送。"));
}

void TestSendWindow::subjectLabel_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("addName");
  QTest::addColumn<QString>("label");
  QTest::newRow("name on") << "张三" << true << "邮件标题：张三,工资条";
  QTest::newRow("name off") << "张三" << false << "邮件标题：工资条";
  // An empty name drops the comma as well, not only the name.
  QTest::newRow("empty name") << "" << true << "邮件标题：工资条";
}

void TestSendWindow::subjectLabel() {
  QFETCH(QString, name);
  QFETCH(bool, addName);
  QFETCH(QString, label);
  addPayslips({"a@example.com"});
  // The name is pasted into the SQL text. None of the data rows holds a quote.
  QVERIFY(Exec(QStringLiteral("update payslip set f2='%1'").arg(name)));
  // Passing the subject to the constructor sets EmailTitle before the window shows, as the
  // conversion does.
  Window w(QStringLiteral("工资条"));
  w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->setChecked(addName);
  QCOMPARE(w.get<QLabel>("LabelTitle")->text(), label);
  // GetTitleWithName gives the label's text without its prefix.
  QCOMPARE(w->GetTitleWithName(), name.isEmpty() ? QStringLiteral("工资条") : name + ",工资条");
}

void TestSendWindow::sendsAndOffersTheRetry() {
  SmtpTestServer server;
  SmtpTestServer::Options options;
  // The server refuses only b at the recipient step, so a and c go through.
  options.refuseRecipients = {"b@example.com"};
  QVERIFY(server.start(options));
  const int account = addAccount("公司", server.host(), server.port());
  addPayslips({"a@example.com", "b@example.com", "c@example.com"});
  // The confirmations consume these answers in order: yes to the first retry question, no to the
  // second.
  ui_->confirmAnswers = {true, false};
  Window w;
  auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
  chooser->setCurrentIndex(chooser->findData(QString::number(account)));
  w.get<QSpinBox>("EditInteval")->setValue(0);
  w->EmailTitle = QStringLiteral("工资条");
  w.clickSend();
  // Four messages are expected: a summary and a retry question after the first pass, and the same
  // two after the retry.
  QVERIFY(QTest::qWaitFor([&] { return ui_->messages().size() >= 4; }, 30000));
  QVERIFY(w.waitForIdle());
  const QString refused = QStringLiteral(
      "通过公司向员工2(b@example.com)发送工资条邮件失败！550 5.1.1 <b@example.com>: Recipient "
      "address rejected");
  // The retry pass writes a separator line and re-sends only the failed row, which is refused
  // again.
  QCOMPARE(w.log(), (QStringList{"通过公司向员工1(a@example.com)发送工资条邮件成功！", refused,
                                 "通过公司向员工3(c@example.com)发送工资条邮件成功！",
                                 "---------再次发送未成功邮件---------", refused}));
  QCOMPARE(
      ui_->messages(),
      (QStringList{"发送完毕!成功2条,失败1条!", "本次发送有未成功邮件，重新尝试发送这些邮件吗？",
                   "发送完毕!成功0条,失败1条!", "本次发送有未成功邮件，重新尝试发送这些邮件吗？"}));
  // Enter answers the retry question with Yes.
  QVERIFY(ui_->shown.at(1).acceptIsDefault);
  // Statuses are in row order: a and c are sent, b is not.
  QCOMPARE(sendStatuses(), (QList<bool>{true, false, true}));
  auto *grid = w.get<QTableView>("wwDBGrid1");
  // The list was reopened: new statuses, no row selected.
  QCOMPARE(grid->model()->index(0, 3).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(grid->model()->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  QCOMPARE(statusText(w.form.data()), QStringLiteral("本次选择了0条准备发送。"));
  // The server kept only the two accepted mails. b was tried twice and accepted neither time.
  QCOMPARE(w.get<QProgressBar>("ProgressBar1")->value(), 3);
  QCOMPARE(server.received().size(), 2);
  // The failed row says so, with the server's reason beside it and in its tooltip; sent and
  // unsent rows read as before.
  QAbstractItemModel *rows = grid->model();
  // A column for the failure reason appears, headed with its own title.
  QCOMPARE(rows->headerData(SendListModel::SendError, Qt::Horizontal).toString(),
           QStringLiteral("失败原因"));
  QCOMPARE(rows->index(1, SendListModel::SendStatus).data().toString(), QStringLiteral("失败"));
  // The stored error text is the server's reply, starting with its status code.
  QVERIFY(errorTexts().at(1).startsWith(QStringLiteral("550 5.1.1")));
  QCOMPARE(rows->index(1, SendListModel::SendError).data().toString(), errorTexts().at(1));
  QCOMPARE(rows->index(1, SendListModel::Name).data(Qt::ToolTipRole).toString(),
           errorTexts().at(1));
  // Rows that did not fail show empty status and error cells.
  for (int row : {0, 2}) {
    QCOMPARE(rows->index(row, SendListModel::SendStatus).data().toString(), QString());
    QCOMPARE(rows->index(row, SendListModel::SendError).data().toString(), QString());
  }
}

// Typed counts stay as typed: completing them from the lists made "3" a pause of 30 seconds.
void TestSendWindow::typedCountsStayAsTyped() {
  // No rows or accounts are needed: only the two editable count boxes are typed into.
  Window w;
  for (const char *name : {"ComboBoxSendCnt", "ComboBoxWait"}) {
    auto *box = w.get<QComboBox>(name);
    box->setFocus();
    box->lineEdit()->clear();
    QTest::keyClicks(box, QStringLiteral("3"));
    // Tab takes the focus away, which is when an editable combo commits its text. The text must
    // still read exactly 3.
    QTest::keyClick(box, Qt::Key_Tab);
    QCOMPARE(box->currentText(), QStringLiteral("3"));
  }
}

// A long subject with the name in it does not widen the window.
void TestSendWindow::keepsItsWidth() {
  addPayslips({"a@example.com"});
  // A long name in f2 plus a long subject make a label text far wider than the window.
  Exec(QStringLiteral("update payslip set f2='欧阳诸葛司马上官慕容长孙宇文'"));
  Window w(
      QStringLiteral("二〇二六年五月份全体员工工资条（含绩效奖金、加班费、夜班补贴、交通补贴及"
                     "各项代扣代缴明细）"));
  w.get<QCheckBox>("CheckBoxAddNameToEmailTitle")->setChecked(true);
  // Lets the layout react to the longer label before the width is read.
  QCoreApplication::processEvents();
  QCOMPARE(w->width(), 784);
  // The tooltip holds the name, so text cut off in the label can still be read.
  QVERIFY(w.get<QLabel>("LabelTitle")->toolTip().contains(QStringLiteral("欧阳诸葛")));
}

// "终止发送" is visible until the pass ends; Esc during a pass asks whether to stop.
void TestSendWindow::stoppingIsVisible() {
  SmtpTestServer silent;
  SmtpTestServer::Options options;
  // A silent server never greets, so the first mail stays pending until the server is stopped.
  options.silent = true;
  QVERIFY(silent.start(options));
  const int account = addAccount("静默", silent.host(), silent.port());
  addPayslips({"a@example.com", "b@example.com"});
  Window w;
  auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
  chooser->setCurrentIndex(chooser->findData(QString::number(account)));
  w.get<QSpinBox>("EditInteval")->setValue(0);
  w.clickSend();
  QVERIFY(QTest::qWaitFor([&] { return w->isSending(); }, 5000));
  const QString question = QStringLiteral("正在发送邮件，要终止发送吗？");
  // Each Esc below consumes one answer: no, then yes.
  ui_->confirmAnswers = {false, true};
  QTest::keyClick(w.form.data(), Qt::Key_Escape);  // No: the pass goes on
  QCOMPARE(ui_->messages(), QStringList{question});
  QVERIFY(w->isVisible());
  QVERIFY(action(w.form.data(), "ActionStopSend")->isEnabled());
  QTest::keyClick(w.form.data(), Qt::Key_Escape);  // Yes: stop after the current mail
  const QString stopping = QStringLiteral("正在停止，当前邮件完成后停止……");
  QCOMPARE(statusText(w.form.data()), stopping);
  // 300 ms later the stopping text is still shown, so nothing in the pending session overwrote it.
  QTest::qWait(300);
  QCOMPARE(statusText(w.form.data()), stopping);
  QVERIFY(w->isSending());
  // Stopping the server makes the pending session fail, which lets the pass finish.
  silent.stop();
  QVERIFY(w.waitForIdle());
  QVERIFY(statusText(w.form.data()) != stopping);
  QVERIFY(w->isVisible());  // asked to stop, not to close
  // Message 0 is the first question. Messages 1 and 2 are the second question and the interruption
  // notice.
  QCOMPARE(ui_->messages().mid(1, 2), (QStringList{question, QStringLiteral("发送过程被中断")}));
  QCOMPARE(sendStatuses(), (QList<bool>{false, false}));
}

void TestSendWindow::noAccountOpensTheEditor() {
  addPayslips({"a@example.com"});
  // onModal acts for the user in the account editor: it inserts an account row and returns
  // Accepted. The window then reloads the chooser and selects the new account, but does not send.
  ui_->onModal = [](QDialog *) {
    Exec(
        "insert into smtp_server(server_name,host,port,login,emailaddress) "
        "values('新账户','127.0.0.1',25,false,'hr@example.com')");
    return int(QDialog::Accepted);
  };
  Window w;
  w.clickSend();
  QCOMPARE(ui_->messages(), QStringList{"您没有设置邮件服务器信息，请设置。"});
  QCOMPARE(ui_->modalWindows(), QStringList{"TFormEmailAccountSet"});
  QCOMPARE(w.get<QComboBox>("wwDBComboBoxSMTPServer")->currentText(), QStringLiteral("新账户"));
  QCOMPARE(sendStatuses(), QList<bool>{false});
  QVERIFY(!w->isSending());
}

void TestSendWindow::accountMustBeChosen() {
  // An account exists but none is chosen, so sending only warns and opens no editor.
  addAccount("甲", "127.0.0.1", 25);
  addPayslips({"a@example.com"});
  Window w;
  w.clickSend();
  QCOMPARE(ui_->messages(), QStringList{"请选择邮件服务器！"});
  QVERIFY(ui_->modalWindows().isEmpty());
  QVERIFY(!w->isSending());
}

void TestSendWindow::staysLiveWhileAServerIsSilent() {
  SmtpTestServer silent;
  SmtpTestServer::Options options;
  options.silent = true;
  QVERIFY(silent.start(options));
  const int account = addAccount("静默", silent.host(), silent.port());
  addPayslips({"a@example.com", "b@example.com"});
  Window w;
  auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
  chooser->setCurrentIndex(chooser->findData(QString::number(account)));
  w.get<QSpinBox>("EditInteval")->setValue(0);
  w.clickSend();
  // The status names the recipient once the session for the first mail has started.
  QVERIFY(QTest::qWaitFor(
      [&] { return statusText(w.form.data()) == QStringLiteral("正在发邮件到a@example.com"); },
      5000));
  QVERIFY(w->isSending());
  // During a pass, sending and all selection commands are disabled, and the stop button is shown.
  QVERIFY(!w.get<QPushButton>("ButtonSend")->isEnabled());
  for (const char *name : {"ActionSend", "ActionSelectAll", "ActionUnSelectAll",
                           "ActionReverseSelection", "ActionSelectUnSend"})
    QVERIFY2(!action(w.form.data(), name)->isEnabled(), name);
  auto *stop = w.get<QPushButton>("ButtonStopSend");
  QVERIFY(stop->isVisible());
  QVERIFY(stop->isEnabled());
  // The ampersand makes Alt+O the button's shortcut.
  QCOMPARE(stop->text(), QStringLiteral("终止发送&o"));

  // While the session waits for a greeting that never comes, events are handled at once.
  QElapsedTimer clock;
  // Ten zero-delay timers measure how soon queued events run while the session waits. A worst case
  // under 100 ms shows that the wait does not block the GUI thread.
  qint64 worst = 0;
  for (int i = 0; i < 10; ++i) {
    bool handled = false;
    clock.start();
    QTimer::singleShot(0, [&] { handled = true; });
    QVERIFY(QTest::qWaitFor([&] { return handled; }, 1000));
    worst = qMax(worst, clock.elapsed());
    QTest::qWait(20);
  }
  QVERIFY2(worst < 100, qPrintable(QString::number(worst)));

  QTest::mouseClick(stop, Qt::LeftButton);
  QVERIFY(w->isSending());  // the current mail ends first
  silent.stop();            // the session fails at once
  QVERIFY(w.waitForIdle());
  // First the interruption notice, then a summary that counts the pending mail as failed.
  QCOMPARE(ui_->messages().value(0), QStringLiteral("发送过程被中断"));
  QCOMPARE(ui_->messages().value(1), QStringLiteral("发送完毕!成功0条,失败1条!"));
  QVERIFY(!stop->isVisible());
  QVERIFY(w.get<QPushButton>("ButtonSend")->isEnabled());
  // Only the first mail was tried; the stop kept b from starting.
  QCOMPARE(w.log().size(), 1);
  QVERIFY(w.log().first().startsWith("通过静默向员工1(a@example.com)发送工资条邮件失败！"));
  // b was never tried, so its row has no error text.
  QCOMPARE(errorTexts().at(1), QString());
}

void TestSendWindow::closingWaitsForThePass() {
  SmtpTestServer silent;
  SmtpTestServer::Options options;
  options.silent = true;
  QVERIFY(silent.start(options));
  addAccount("静默", silent.host(), silent.port());
  addPayslips({"a@example.com"});
  Window w;
  // InTurn and interval 0 give the options a known text, which the check on Mass.ini below looks
  // for.
  w.get<QCheckBox>("CheckBoxInTurn")->setChecked(true);
  w.get<QSpinBox>("EditInteval")->setValue(0);
  w.clickSend();
  QVERIFY(QTest::qWaitFor([&] { return w->isSending(); }, 5000));
  // The options went to Mass.ini as the pass started, for a continuation after a crash.
  QFile ini(folder_->file("Mass.ini"));
  QVERIFY(ini.open(QIODevice::ReadOnly));
  QVERIFY(ini.readAll().contains("InTurn=1\nInterval=0\n"));
  ini.close();
  // The file is removed so that a later write by the window can be seen.
  QVERIFY(ini.remove());
  // Closing during a pass is held back: 50 ms later the form still exists and is visible, and
  // Mass.ini has not been rewritten.
  w->close();
  QTest::qWait(50);
  QVERIFY(!w.form.isNull() && w->isVisible());
  QVERIFY(!QFile::exists(folder_->file("Mass.ini")));
  silent.stop();
  // Once the session fails, the pass ends and the held close goes through. The form frees itself
  // and the QPointer becomes null.
  QVERIFY(QTest::qWaitFor([&] { return w.form.isNull(); }, 30000));
  QCOMPARE(ui_->messages().value(0), QStringLiteral("发送完毕!成功0条,失败1条!"));
  // The close that finally happened wrote Mass.ini again.
  QVERIFY(QFile::exists(folder_->file("Mass.ini")));
}

void TestSendWindow::previewRunsNoScriptAndLoadsNothing() {
  HttpTestServer web;
  QVERIFY(web.start());
  // Any fetch of the image would show up in the server's request list.
  web.putFile("logo.png", "not really a picture");
  addPayslips({"a@example.com", "b@example.com"});
  // The row's HTML has a script that would change the title and an image hosted on the test
  // server.
  QVERIFY(Exec(QStringLiteral("update payslip set html_str='<html><head><title>工资条</title>"
                              "<script>document.title=''ran''</script></head><body>"
                              "<img src=\"%1/logo.png\"><p>甲的工资条</p></body></html>' "
                              "where payslip_id=1")
                   .arg(web.baseUrl())));
  Window w;
  auto *preview = w.get<PayslipPreview>("WebBrowser1");
  // Creation leaves the list on its last row; move to the first one.
  QSignalSpy loaded(preview, &PayslipPreview::loadFinished);
  child<QAction>(w.form.data(), "NavigatorFirst")->trigger();
  // The cast gives null when the preview uses a fallback instead of a web view; fallbackReason
  // says why.
  auto *view = qobject_cast<QWebEngineView *>(preview->webView());
  QVERIFY2(view, qPrintable(preview->fallbackReason()));
  QVERIFY(QTest::qWaitFor([&] { return view->title() == QStringLiteral("工资条"); }, 20000));
  // Waiting 300 ms more gives a late script time to change the title.
  QTest::qWait(300);
  QCOMPARE(view->title(), QStringLiteral("工资条"));
  QString html;
  // toHtml is asynchronous, so the callback fills html later and the loop below waits for it.
  view->page()->toHtml([&](const QString &text) { html = text; });
  QVERIFY(QTest::qWaitFor([&] { return !html.isEmpty(); }, 10000));
  QVERIFY(html.contains(QStringLiteral("甲的工资条")));
  // No request reached the server, so the image was never loaded.
  QVERIFY(web.requests().isEmpty());
}

void TestSendWindow::continueCommandOpensTheWindow() {
  // The registry is reset so that the main window's continue action finds the send window.
  ClearRegisteredWindows();
  RegisterStandardWindows();
  writeMassIni(folder_->file("Mass.ini"), "[EMAIL]\nTITLE=上月工资\n");
  TFormMain main;
  QStringList titles;
  QString subject;
  // Records each modal window's title and the send window's subject, then rejects, so exec returns
  // at once.
  ui_->onModal = [&](QDialog *dialog) {
    titles << dialog->windowTitle();
    if (auto *send = qobject_cast<TFormSend *>(dialog)) subject = send->EmailTitle;
    return int(QDialog::Rejected);
  };
  auto *continueAction = main.findChild<QAction *>("ActionContinue");
  continueAction->trigger();
  // With no payslip rows, continue only reports that there is nothing to continue, even though
  // Mass.ini exists.
  QCOMPARE(ui_->messages(), QStringList{"未发现有上次未完成发送！"});
  addPayslips({"a@example.com"});
  // With a row present, continue opens the send window modally, and the window reads its subject
  // from Mass.ini.
  continueAction->trigger();
  QCOMPARE(titles, QStringList{"群发处理-当前工作表"});
  QCOMPARE(subject, QStringLiteral("上月工资"));
  ClearRegisteredWindows();
}

// A full QApplication, since the tests show widgets and a web view.
QTEST_MAIN(TestSendWindow)
#include "tst_sendwindow.moc"
