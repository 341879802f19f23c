// The conversion window's e-mail column box and its check before sending: findings need one
// "仍然发送", "返回修改" stores nothing and opens no send window, rows left out are only shown.
#include "ConversionWindowFixture.h"
#include "data/ProgramFolder.h"
#include "payslip/AdText.h"
#include "payslip/PayslipBuilder.h"
#include "sending/UfrmSend.h"
#include "widgets/PayslipPreview.h"

namespace {
// The manager's address in C before each employee's own in D; C is detected.
MemorySheet ManagerFirst() {
  MemorySheet sheet(QStringLiteral("主管邮箱在前"));
  sheet
      .grid({"7月工资表||||", "工号|姓名|直属主管邮箱|本人邮箱|实发工资",
             "001|张三|boss@example.com|zs@example.com|#5000",
             "002|李四|boss@example.com|ls@example.com|#6000"})
      .merge("A1:E1");
  return sheet;
}

// Records the batch each send window was opened on.
void recordSendWindows(ConversionWindowFixture &f, QList<QStringList> &batches,
                       QStringList *summaries = nullptr) {
  f.ui.onModal = [&batches, summaries](QDialog *dialog) {
    auto *window = qobject_cast<TFormSend *>(dialog);
    if (!window) return int(QDialog::Rejected);
    batches << BatchRows();
    auto *panel = window->findChild<QLabel *>("StatusPanel0");
    if (summaries) *summaries << (panel ? panel->text() : QStringLiteral("(no StatusPanel0)"));
    return int(QDialog::Accepted);
  };
}

void leaveBox(ConversionWindowFixture &f, const char *name, const QString &typed) {
  QLineEdit *box = f.edit(name);
  box->setFocus();
  QTRY_VERIFY(box->hasFocus());
  box->selectAll();
  if (typed.isEmpty())
    QTest::keyClick(box, Qt::Key_Backspace);
  else
    QTest::keyClicks(box, typed);  // as typed: the box counts as chosen by the user
  f.edit("LabeledEditEmailTitle")->setFocus();
}
}  // namespace

class TestConversionChecks : public QObject {
  Q_OBJECT

 private slots:
  void emailColumnBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("the employee's column") << "4" << 4 << QStringList();
    QTest::newRow("beyond the used columns")
        << "6" << 3 << QStringList{"电子邮件所在列必须在1到5之间（工作表共5列）"};
    QTest::newRow("zero") << "0" << 3 << QStringList{"电子邮件所在列必须在1到5之间（工作表共5列）"};
    QTest::newRow("empty") << "" << 3 << QStringList();
  }
  void emailColumnBox() {
    QFETCH(QString, typed);
    QFETCH(int, column);
    QFETCH(QStringList, messages);
    ConversionWindowFixture f(ManagerFirst());
    QVERIFY(f.prepared);
    QLineEdit *box = f.edit("EditEmailCol");
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("3"));  // as detected
    QTest::keyClicks(box, QStringLiteral("x"));  // digits only
    QCOMPARE(box->text(), QStringLiteral("3"));
    f.show();
    QApplication::setActiveWindow(f.window.get());
    leaveBox(f, "EditEmailCol", typed);
    QCOMPARE(f.ui.messages(), messages);
    QCOMPARE(f.window->EmailColumnNumber, column);
    const QString summary = QStringLiteral("共包含2行数据。电子邮件地址位于第%1列。").arg(column);
    QCOMPARE(f.find<QLabel>("LabelDataCnt")->text(), summary);
    QCOMPARE(f.panel(0), summary);
    // The preview hides the chosen column (show e-mail is off).
    QCOMPARE(f.find<PayslipPreview>("WebBrowser1")->document(),
             BuildHorizontalSlip(*f.excel, 3, 3, {}, column, false, ReadAdText(ProgramFolder())));
    if (!messages.isEmpty()) QTRY_VERIFY(box->hasFocus());
  }

  // An out-of-range column typed without leaving the box stops the command itself.
  void commandRefusesAColumnOutsideTheSheet() {
    ConversionWindowFixture f(ManagerFirst());
    QList<QStringList> batches;
    recordSendWindows(f, batches);
    f.show();
    f.edit("EditEmailCol")->setText(QStringLiteral("9"));
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.messages(), QStringList{"电子邮件所在列必须在1到5之间（工作表共5列）"});
    QVERIFY(batches.isEmpty());
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), 0);
  }

  // "返回修改": nothing stored, no send window; the user picks the employee's column and
  // converts again, which needs no confirmation. "仍然发送": the batch as it was converted.
  void findingsNeedOneConfirmation_data() {
    QTest::addColumn<bool>("sendAnyway");
    QTest::newRow("返回修改") << false;
    QTest::newRow("仍然发送") << true;
  }
  void findingsNeedOneConfirmation() {
    QFETCH(bool, sendAnyway);
    ConversionWindowFixture f(ManagerFirst());
    QList<QStringList> batches;
    recordSendWindows(f, batches);
    f.show();
    QApplication::setActiveWindow(f.window.get());
    f.ui.listAnswers = {sendAnyway};
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.lists().size(), 1);
    const ScriptedInteraction::Shown list = f.ui.lists().first();
    QCOMPARE(list.caption, QStringLiteral("发送前检查"));
    QCOMPARE(list.buttons, (QStringList{"仍然发送", "返回修改"}));
    QCOMPARE(list.items, (QStringList{"第3列和第4列都有邮箱地址，请确认邮箱所在列",
                                      "第3行 张三：与第4行使用同一邮箱地址：boss@example.com",
                                      "第4行 李四：与第3行使用同一邮箱地址：boss@example.com"}));
    if (sendAnyway) {
      QCOMPARE(batches, (QList<QStringList>{{"3:张三:0", "4:李四:0"}}));
      QCOMPARE(Scalar("select email_address from payslip").toString(),
               QStringLiteral("boss@example.com"));
      return;
    }
    QVERIFY(batches.isEmpty());
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), 0);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.action("ActionSend")->isEnabled());
    QVERIFY(!QApplication::overrideCursor());

    leaveBox(f, "EditEmailCol", QStringLiteral("4"));
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.lists().size(), 1);  // no second list
    QCOMPARE(batches, (QList<QStringList>{{"3:张三:0", "4:李四:0"}}));
    QCOMPARE(Scalar("select group_concat(email_address) from payslip").toString(),
             QStringLiteral("zs@example.com,ls@example.com"));
  }

  // Rows left out for their address are listed once, with one button, and the send window
  // opens on the others with the summary counting them.
  void rowsLeftOutAreShown() {
    MemorySheet sheet(QStringLiteral("备注"));
    sheet.grid({"工号|姓名|邮箱", "001|张三|zs@example.com", "002|李四|代领:lisi10@example.com",
                "003|王五|ww@example.com；w2@example.com", "004|赵六|"});
    ConversionWindowFixture f(sheet);
    QList<QStringList> batches;
    QStringList summaries;
    recordSendWindows(f, batches, &summaries);
    f.show();
    f.action("ActionSend")->trigger();
    QCOMPARE(f.ui.lists().size(), 1);
    QCOMPARE(f.ui.lists().first().buttons, QStringList{"确定"});
    QCOMPARE(
        f.ui.lists().first().items,
        (QStringList{"第3行 李四：邮箱地址无效：代领:lisi10@example.com",
                     "第4行 王五：一个单元格内有多个邮箱地址：ww@example.com；w2@example.com"}));
    QCOMPARE(batches, (QList<QStringList>{{"2:张三:0"}}));
    QCOMPARE(summaries, QStringList{"共转换4条数据.其中1条数据无电子邮件地址，2条数据的电子邮件"
                                    "地址无效，无法转换，实际转换1条数据用于发送。"});
  }

  void cleanSheetShowsNoList() {
    ConversionWindowFixture f(SmallPayroll());
    QList<QStringList> batches;
    recordSendWindows(f, batches);
    f.show();
    f.action("ActionSend")->trigger();
    QVERIFY(f.ui.lists().isEmpty());
    QCOMPARE(batches.size(), 1);
  }
};

QTEST_MAIN(TestConversionChecks)
#include "tst_conversionchecks.moc"
