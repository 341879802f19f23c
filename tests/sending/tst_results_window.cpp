// The send window's results (each row's status, the summary line, the export) and the archive
// window "发送记录", driven headless through the interaction seam.
#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

#include "ResultsFixture.h"
#include "SendFixture.h"
#include "app/AppWindows.h"
#include "app/Application.h"
#include "data/Data.h"
#include "data/ProgramContext.h"
#include "sending/DeliveryStore.h"
#include "sending/SendListModel.h"
#include "sending/UfrmArchive.h"
#include "sending/UfrmSend.h"
#include "support/FakeClock.h"
#include "support/SmtpTestServer.h"
#include "support/TestDatabase.h"
#include "support/TestPaths.h"
#include "support/WindowTestCase.h"

namespace {

// Looks up a child widget by object name. On a miss it logs the name and returns null, so the log
// shows which widget the test expected.
template <typename T>
T *child(QWidget *window, const char *name) {
  T *w = window->findChild<T *>(QLatin1String(name));
  if (!w) qWarning("no %s", name);
  return w;
}

// The window as the main window opens it, shown without a modal loop.
template <typename Form>
struct Shown {
  // The form is created when the Shown is constructed. The QPointer reads null if the form is
  // deleted elsewhere, and then the destructor's delete does nothing.
  QPointer<Form> form = new Form;
  Shown() {
    // Closing the window during a test must not delete the form. Only the destructor owns it.
    form->setAttribute(Qt::WA_DeleteOnClose, false);
    form->show();
    // Waits until the window is exposed so that the isVisible checks describe a really shown
    // window. A timeout only logs a warning.
    if (!QTest::qWaitForWindowExposed(form.data())) qWarning("window not exposed");
  }
  ~Shown() { delete form.data(); }
  Form *operator->() { return form.data(); }
  template <typename T>
  T *get(const char *name) {
    return child<T>(form.data(), name);
  }
};

// What the send list shows in one column, row by row.
QStringList column(QAbstractItemModel *model, int col, int role = Qt::DisplayRole) {
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, col).data(role).toString();
  return out;
}

// Reads the text of each row's item in one column of an archive grid.
QStringList gridColumn(QTableWidget *grid, int col) {
  QStringList out;
  for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, col)->text();
  return out;
}
}  // namespace

// The dialogs go through ui_. Its queued confirmAnswers, textAnswers and fileNames answer the
// window's questions in order. ui_->shown lists each dialog the window opened, and ui_->clear()
// resets both before the next step.
class TestResultsWindow : public WindowTestCase {
  Q_OBJECT

 private slots:

  void listShowsEachRowsStatus();
  void refreshedAfterTheInboxCheck();
  void shownOnceAPassKeepsARecord();
  void withoutRecordAsBefore();
  void exportThroughTheFileDialog();
  void correctAddressOfAReturnedRow();
  void archiveByMonthAndName();
  void purgeOnlyWhenConfirmed();
};

// The fixture batch has five rows: confirmed, sent, bounced, failed and unsent. The unsent row
// shows an empty status in the grid.
void TestResultsWindow::listShowsEachRowsStatus() {
  ResultsFixture::addBatch();
  Shown<TFormSend> w;
  QAbstractItemModel *model = w.get<QTableView>("wwDBGrid1")->model();
  QCOMPARE(column(model, SendListModel::SendStatus),
           (QStringList{"已确认", "已发送", "退信", "发送失败", ""}));
  // A confirmed row's note is the reply time followed by its text. A plain sent row has no note,
  // and a bounced row starts with its status code and explanation.
  const QStringList reasons = column(model, SendListModel::SendError);
  QCOMPARE(reasons[0], QStringLiteral("2026-12-01 10:15 收到，谢谢！"));
  QCOMPARE(reasons[1], QString());
  QVERIFY2(reasons[2].startsWith(QStringLiteral("5.1.1 用户不存在（550 5.1.1")),
           qPrintable(reasons[2]));
  QVERIFY(reasons[3].startsWith(QStringLiteral("发送收件人地址失败")));
  // A bounced status is drawn in red. The name's tooltip is the status word followed by the same
  // reason as the note column.
  QCOMPARE(model->index(2, SendListModel::SendStatus).data(Qt::ForegroundRole).value<QBrush>(),
           QBrush(Qt::red));
  QCOMPARE(model->index(2, SendListModel::Name).data(Qt::ToolTipRole).toString(),
           QStringLiteral("退信：") + reasons[2]);
  // With a record, the note column is headed "说明". withoutRecordAsBefore shows the older "失败原因"
  // header.
  QCOMPARE(model->headerData(SendListModel::SendError, Qt::Horizontal).toString(),
           QStringLiteral("说明"));
  // The sent rows keep their check box.
  QCOMPARE(model->index(2, SendListModel::SendStatus).data(Qt::CheckStateRole).toInt(),
           int(Qt::Checked));
  // The summary counts confirmed and bounced rows among the sent, so 已发送3 covers rows 0 to 2. Each
  // other status then gets its own count.
  QVERIFY(w.get<QLabel>("LabelResults")->isVisible());
  QCOMPARE(w.get<QLabel>("LabelResults")->text(),
           QStringLiteral("已发送3，退信1，已确认1，发送失败1，未发送1"));
  QVERIFY(w.get<QPushButton>("ButtonExportResults")->isVisible());
  QVERIFY(ui_->messages().isEmpty());
}

// Simulates an inbox check that stores a reply for the second row and then signals the window.
void TestResultsWindow::refreshedAfterTheInboxCheck() {
  ResultsFixture::addBatch();
  Shown<TFormSend> w;
  // 王二 replies; the inbox check stores it and asks the window to read the results again.
  DeliveryNotice reply;
  // The notice is keyed by the record_id of the mail sent to that row's recipient.
  reply.key = Scalar(QStringLiteral("select record_id from mail_record where "
                                    "recipient='wanger@korvane.test'"))
                  .toLongLong();
  reply.status = DeliveryStatus::Confirmed;
  reply.time = QDateTime(ResultsFixture::kDay, QTime(11, 30));
  reply.detail = QStringLiteral("已收到");
  QString error;
  QVERIFY2(RecordDeliveryNotice(DataModule1->ADOQueryAccessComm, reply, error), qPrintable(error));
  // The checks follow the emit directly, so the window must reread its results while handling this
  // same-thread signal.
  emit w->inboxCheckFinished();
  QAbstractItemModel *model = w.get<QTableView>("wwDBGrid1")->model();
  QCOMPARE(model->index(1, SendListModel::SendStatus).data().toString(), QStringLiteral("已确认"));
  QCOMPARE(model->index(1, SendListModel::SendError).data().toString(),
           QStringLiteral("2026-12-01 11:30 已收到"));
  // Only the confirmed count moves from 1 to 2. The row stays among the three sent.
  QCOMPARE(w.get<QLabel>("LabelResults")->text(),
           QStringLiteral("已发送3，退信1，已确认2，发送失败1，未发送1"));
}

// A first pass that keeps a record (here: the limits option is on) brings the results in.
void TestResultsWindow::shownOnceAPassKeepsARecord() {
  // A local SMTP server refuses one of the three recipients, so the pass ends with one failure.
  SmtpTestServer server;
  SmtpTestServer::Options options;
  options.refuseRecipients = {"b@example.com"};
  QVERIFY(server.start(options));
  const int account = SendFixture::addAccount("公司", server.host(), server.port());
  SendFixture::addPayslips({"a@example.com", "b@example.com", "c@example.com"});
  // Answers "no" to the retry question that follows a failed row.
  ui_->confirmAnswers = {false};  // no retry
  Shown<TFormSend> w;
  // No pass has run in this fresh folder, so there are no results to summarise yet.
  QVERIFY(!w.get<QLabel>("LabelResults")->isVisible());
  auto *chooser = w.get<QComboBox>("wwDBComboBoxSMTPServer");
  // The account is chosen by its id, which the combo box holds as string item data.
  chooser->setCurrentIndex(chooser->findData(QString::number(account)));
  // Zero seconds between mails keeps the pass short.
  w.get<QSpinBox>("EditInteval")->setValue(0);
  w.get<QCheckBox>("CheckBoxDeferOnLimits")->setChecked(true);
  w->EmailTitle = QStringLiteral("工资条");
  w.get<QPushButton>("ButtonSend")->click();
  // Waits up to 30 s for the pass to end and for at least two messages to have been shown.
  QVERIFY(QTest::qWaitFor([&] { return !w->isSending() && ui_->messages().size() >= 2; }, 30000));
  QVERIFY(w.get<QLabel>("LabelResults")->isVisible());
  // Zero counts are left out of the summary, but the sent count is always present (see the "empty
  // batch" summary case).
  QCOMPARE(w.get<QLabel>("LabelResults")->text(), QStringLiteral("已发送2，发送失败1"));
  QAbstractItemModel *model = w.get<QTableView>("wwDBGrid1")->model();
  QCOMPARE(column(model, SendListModel::SendStatus), (QStringList{"已发送", "发送失败", "已发送"}));
}

// In a folder that never kept a record, the grid reads as the pass left it. Only a failed row has
// a status word, "失败".
void TestResultsWindow::withoutRecordAsBefore() {
  ResultsFixture::addBatchWithoutRecord();
  Shown<TFormSend> w;
  QAbstractItemModel *model = w.get<QTableView>("wwDBGrid1")->model();
  QCOMPARE(column(model, SendListModel::SendStatus), (QStringList{"", "", "", "失败", ""}));
  QCOMPARE(column(model, SendListModel::SendError).mid(0, 3), (QStringList{"", "", ""}));
  QCOMPARE(model->headerData(SendListModel::SendError, Qt::Horizontal).toString(),
           QStringLiteral("失败原因"));
  // The results label and export button stay hidden without a record.
  QVERIFY(!w.get<QLabel>("LabelResults")->isVisible());
  QVERIFY(!w.get<QPushButton>("ButtonExportResults")->isVisible());
  // Nothing of ours was created by looking.
  QCOMPARE(Scalar(QStringLiteral("select count(*) from sqlite_master where name in "
                                 "('mail_record','mail_delivery')"))
               .toInt(),
           0);
}

// The first click has no queued file name, so the file dialog returns as cancelled.
void TestResultsWindow::exportThroughTheFileDialog() {
  ResultsFixture::addBatch();
  Shown<TFormSend> w;
  // Cancelled: nothing is written.
  w.get<QPushButton>("ButtonExportResults")->click();
  QCOMPARE(ui_->shown.size(), 1);
  QCOMPARE(ui_->shown[0].kind, ScriptedInteraction::Kind::FileDialog);
  QCOMPARE(ui_->shown[0].caption, QStringLiteral("导出发送结果"));
  // The dialog is offered a default path in the program folder.
  QCOMPARE(ui_->shown[0].items, QStringList{folder_->file(QStringLiteral("发送结果.xlsx"))});
  QVERIFY(!QFile::exists(folder_->file(QStringLiteral("发送结果.xlsx"))));

  // With a file name queued, the second click writes the workbook and reports the count and path.
  const QString path = folder_->file(QStringLiteral("十二月结果.xlsx"));
  ui_->fileNames.push_back(path);
  w.get<QPushButton>("ButtonExportResults")->click();
  QCOMPARE(ui_->messages(), QStringList{QStringLiteral("已导出5条发送结果：") + path});
  // openpyxl prints the third column of every row: the header and then each row's status word. The
  // unsent row, blank in the grid, is written as 未发送.
  QProcess python;
  python.start(SystemPython(),
               {QStringLiteral("-c"),
                QStringLiteral("import sys, openpyxl\n"
                               "print(','.join(str(r[2]) for r in openpyxl.load_workbook("
                               "sys.argv[1]).active.iter_rows(values_only=True)))"),
                path});
  // Allows up to 60 s for the interpreter to start and load the workbook.
  QVERIFY(python.waitForFinished(60000));
  QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
           QStringLiteral("状态,已确认,已发送,退信,发送失败,未发送"));
}

// A bounced row's corrected address makes it unsent and selected; a sent row is not offered and
// a text that is no address changes nothing.
void TestResultsWindow::correctAddressOfAReturnedRow() {
  ResultsFixture::addBatch();
  Shown<TFormSend> w;
  auto *grid = w.get<QTableView>("wwDBGrid1");
  QVERIFY(grid);
  QAbstractItemModel *model = grid->model();
  auto *button = w.get<QPushButton>("ButtonCorrectAddress");
  QVERIFY(button && button->isVisible() && button->isEnabled());
  // Subquery that finds a payslip id by its name column f2.
  const QString idOf = QStringLiteral("(select payslip_id from payslip where f2='%1')");

  // Row 1 was delivered, so correcting it is refused with a message and no text box.
  grid->setCurrentIndex(model->index(1, SendListModel::Name));  // sent
  button->click();
  QCOMPARE(ui_->messages(),
           QStringList{QStringLiteral("只有退信或发送失败的工资条需要更正地址后重发")});
  QCOMPARE(ui_->shown.size(), 1);  // no text box for a row that arrived

  // Text that is not an address shows an error after the text box and leaves the stored address
  // unchanged.
  ui_->clear();
  ui_->textAnswers.push_back(QStringLiteral("邮箱 lisan"));
  grid->setCurrentIndex(model->index(2, SendListModel::Name));  // bounced
  button->click();
  QCOMPARE(ui_->shown.size(), 2);  // the text box, then the error
  QCOMPARE(ui_->shown[0].kind, ScriptedInteraction::Kind::TextBox);
  QVERIFY(ui_->messages().last().startsWith(QStringLiteral("邮箱地址无效：")));
  QCOMPARE(Scalar(QStringLiteral("select email_address from payslip where f2='李三'")).toString(),
           QStringLiteral("lisan@korvane.test"));

  ui_->clear();
  // Leading ideographic space (U+3000) and a trailing ASCII space are trimmed before the address
  // is checked and stored.
  ui_->textAnswers.push_back(QStringLiteral("\u3000li.san@korvane.test "));
  button->click();
  QCOMPARE(ui_->shown.size(), 1);
  // The accepted address also resets send_status to 0 and clears err_msg, which makes the row
  // unsent.
  QCOMPARE(Scalar(QStringLiteral("select email_address||'|'||send_status||'|'||err_msg from "
                                 "payslip where f2='李三'"))
               .toString(),
           QStringLiteral("li.san@korvane.test|0|"));
  // The model is refreshed in place: new address, empty status, selected for the next pass. The
  // current row does not move.
  QCOMPARE(model->index(2, SendListModel::Email).data().toString(),
           QStringLiteral("li.san@korvane.test"));
  QCOMPARE(model->index(2, SendListModel::SendStatus).data().toString(), QString());
  QCOMPARE(model->index(2, SendListModel::Selected).data(Qt::CheckStateRole).toInt(),
           int(Qt::Checked));
  QCOMPARE(grid->currentIndex().row(), 2);
  // The record of the mail that bounced stays: the archive still shows what happened.
  QCOMPARE(Scalar(QStringLiteral("select count(*) from mail_record where payslip_id=") +
                  idOf.arg(QStringLiteral("李三")))
               .toInt(),
           1);
}

void TestResultsWindow::archiveByMonthAndName() {
  // The batch also holds an older month, which the archive lists after the newer one.
  ResultsFixture::addBatch(true);
  Shown<TFormArchive> w;
  QCOMPARE(w->windowTitle(), QStringLiteral("发送记录"));
  auto *month = w.get<QComboBox>("ComboBoxMonth");
  QStringList months;
  for (int i = 0; i < month->count(); ++i) months << month->itemText(i);
  // "全部" comes first, then the months from newest to oldest.
  QCOMPARE(months, (QStringList{"全部", "2026-12", "2023-11"}));
  auto *payslips = w.get<QTableWidget>("GridPayslips");
  auto *mails = w.get<QTableWidget>("GridMails");
  QCOMPARE(gridColumn(payslips, 1), (QStringList{"李三", "王二", "张一", "李三"}));
  QCOMPARE(gridColumn(mails, 5), (QStringList{"退信", "已发送", "已确认", "退信"}));
  QCOMPARE(w.get<QLabel>("LabelCounts")->text(), QStringLiteral("工资条4份，邮件4封"));

  // Index 2 is the older month. The search button filters both grids to it.
  month->setCurrentIndex(2);
  w.get<QPushButton>("ButtonSearch")->click();
  QCOMPARE(gridColumn(payslips, 0), QStringList{"2023-11-30"});
  QCOMPARE(gridColumn(mails, 0), QStringList{"2023-11-30 09:00"});

  // Return in the name box searches as well. A name fragment matches one payslip and its mail.
  month->setCurrentIndex(0);
  auto *name = w.get<QLineEdit>("EditName");
  name->setText(QStringLiteral("张"));
  QTest::keyClick(name, Qt::Key_Return);
  QCOMPARE(gridColumn(payslips, 2), QStringList{"zhangyi@korvane.test"});
  // The archive shows the reply text alone, without the time prefix the send window adds.
  QCOMPARE(gridColumn(mails, 6), QStringList{"收到，谢谢！"});
  QVERIFY(ui_->messages().isEmpty());
}

void TestResultsWindow::purgeOnlyWhenConfirmed() {
  ResultsFixture::addBatch(true);
  // The fake clock fixes "now", so the purge cutoff in the message is two years (EditKeepYears)
  // before its day.
  FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(8, 0)));
  const ProgramContext context(folder_->path(), clock);
  Shown<TFormArchive> w;
  QCOMPARE(w.get<QSpinBox>("EditKeepYears")->value(), 2);
  // Declining the confirmation leaves the table and the grid untouched. The question names one
  // payslip and one mail older than the cutoff.
  ui_->confirmAnswers = {false};
  w.get<QPushButton>("ButtonPurge")->click();
  QCOMPARE(ui_->messages(),
           QStringList{
               "将删除2024年12月13日之前的工资条1份、邮件记录1封，删除后无法恢复。确定删除吗？"});
  QCOMPARE(Scalar(QStringLiteral("select count(*) from slip")).toInt(), 4);
  QCOMPARE(w.get<QTableWidget>("GridPayslips")->rowCount(), 4);

  ui_->clear();
  // After confirming, one slip and its mail record are gone. The month list drops the emptied
  // month and keeps "全部" plus one.
  ui_->confirmAnswers = {true};
  w.get<QPushButton>("ButtonPurge")->click();
  QCOMPARE(Scalar(QStringLiteral("select count(*) from slip")).toInt(), 3);
  QCOMPARE(Scalar(QStringLiteral("select count(*) from mail_record")).toInt(), 3);
  QCOMPARE(w.get<QTableWidget>("GridPayslips")->rowCount(), 3);
  QCOMPARE(w.get<QComboBox>("ComboBoxMonth")->count(), 2);

  // Nothing left that old: said so, nothing asked.
  ui_->clear();
  // With nothing older than the cutoff, the third click shows a plain message and asks nothing.
  w.get<QPushButton>("ButtonPurge")->click();
  QCOMPARE(ui_->messages(), QStringList{"2024年12月13日之前没有记录。"});
  QCOMPARE(ui_->shown[0].kind, ScriptedInteraction::Kind::Message);
}

QTEST_MAIN(TestResultsWindow)
#include "tst_results_window.moc"
