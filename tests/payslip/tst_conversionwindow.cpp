// The conversion window before its command: preparation, preview, navigation, the boxes'
// rules and the footer kept in tail.txt.
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "ConversionWindowFixture.h"
#include "data/Clock.h"
#include "data/CodePage.h"
#include "data/ProgramContext.h"
#include "data/ProgramFolder.h"
#include "payslip/AdText.h"
#include "payslip/PayslipBuilder.h"
#include "support/HttpTestServer.h"
#include "widgets/PayslipPreview.h"
#include "widgets/ScreenMetrics.h"
#include "widgets/WebPreviewModule.h"

namespace {
// Casts the preview's view to a web engine view, giving null when the preview holds no such view,
// as in the text fallback.
QWebEngineView *webView(PayslipPreview *preview) {
  return qobject_cast<QWebEngineView *>(preview->webView());
}
// Returns the page for the page-based checks, or null; the warning carries the preview's fallback
// reason, so a failing test log shows why no web view exists.
QWebEnginePage *webPage(PayslipPreview *preview) {
  QWebEngineView *view = webView(preview);
  if (!view) qWarning("no web view: %s", qPrintable(preview->fallbackReason()));
  return view ? view->page() : nullptr;
}

// toHtml answers through a callback, so this spins the event loop for up to 10 s until it has run.
// A missing page or a late answer returns a marker text instead, so a following contains() check
// fails rather than crashing.
QString pageHtml(QWebEnginePage *page) {
  if (!page) return QStringLiteral("(no page)");
  QString html;
  bool done = false;
  page->toHtml([&](const QString &text) {
    html = text;
    done = true;
  });
  if (!QTest::qWaitFor([&] { return done; }, 10000)) return QStringLiteral("(no answer)");
  return html;
}
}  // namespace

// Each slot builds its own window, sheet and program folder, so no test depends on another's
// database rows or files.
class TestConversionWindow : public QObject {
  Q_OBJECT

 private slots:
  // The previous batch stays until this window's conversion replaces it (in the conversion's
  // own transaction), so a window closed without converting loses nothing.
  void prepareFillsTheBoxesAndKeepsTheBatch() {
    // A bare folder instead of the fixture: the window is built by hand so the batch can be
    // counted before and after PrePareSend.
    TestProgramFolder folder;
    QVERIFY(folder.open());
    // One row of an earlier batch; it must still be there after creation and after preparation.
    QVERIFY(Exec("insert into payslip(f2,email_address) values('旧','old@example.com')"));
    // Two slip rows with send_status 1 are what the first status panel reports as 2 mails sent.
    QVERIFY(Exec("insert into slip(f2,send_status) values('甲',1)"));
    QVERIFY(Exec("insert into slip(f2,send_status) values('乙',1)"));
    ScriptedInteraction ui;
    auto excel = SmallPayroll().workbook();
    TFormReadASheetAndSendIt window;
    // Still 1: building the window leaves the earlier batch alone.
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), 1);
    auto *panel1 = window.findChild<QLabel *>("StatusPanel1");
    QVERIFY(panel1);
    QCOMPARE(panel1->text(), QStringLiteral("今日已经发送工资条邮件2封。"));

    // The first data row is 3 and the e-mail column 4. The name column (2) and the subject are
    // filled in by the window itself.
    QVERIFY(window.PrePareSend(*excel, 3, 4, QStringLiteral("五月工资")));
    QCOMPARE(Scalar("select count(*) from payslip").toInt(), 1);
    QCOMPARE(window.windowTitle(), QStringLiteral("正在解析工资表：一车间"));
    auto *editFirstDataRowNumber = window.findChild<QLineEdit *>("EditFirstDataRowNumber");
    QVERIFY(editFirstDataRowNumber);
    QCOMPARE(editFirstDataRowNumber->text(), QStringLiteral("3"));
    const QString summary = QStringLiteral("共包含4行数据。电子邮件地址位于第4列。");
    auto *labelDataCnt = window.findChild<QLabel *>("LabelDataCnt");
    QVERIFY(labelDataCnt);
    QCOMPARE(labelDataCnt->text(), summary);
    auto *statusPanel0 = window.findChild<QLabel *>("StatusPanel0");
    QVERIFY(statusPanel0);
    QCOMPARE(statusPanel0->text(), summary);
    auto *editNameCol = window.findChild<QLineEdit *>("EditNameCol");
    QVERIFY(editNameCol);
    QCOMPARE(editNameCol->text(), QStringLiteral("2"));
    auto *labeledEditEmailTitle = window.findChild<QLineEdit *>("LabeledEditEmailTitle");
    QVERIFY(labeledEditEmailTitle);
    QCOMPARE(labeledEditEmailTitle->text(), QStringLiteral("2021年5月工资表"));
    // The sheet's 4 data rows start at row 3, so the last row is 3 + 4 − 1 = 6; the current row
    // starts at the first data row.
    QCOMPARE(window.MaxRowNumber, 6);
    QCOMPARE(window.EmailColumnNumber, 4);
    QCOMPARE(window.CurrentRowNumber, 3);
    QVERIFY(ui.messages().isEmpty());
  }

  void controlsAsLaidOut() {
    ConversionWindowFixture f(SmallPayroll());
    QVERIFY(f.prepared);
    QCOMPARE(f.window->size(), QSize(784, 562));
    QCOMPARE(f.action("ActionSend")->text(), QStringLiteral("群发工资条邮件&S"));
    QCOMPARE(f.find<QPushButton>("ButtonSend")->text(), QStringLiteral("群发工资条邮件&S"));
    QVERIFY(f.find<QPushButton>("ButtonSend")->font().bold());
    QVERIFY(f.edit("EditNameCol")->font().bold());
    QCOMPARE(f.panel(1),
             QStringLiteral("提示：您可以在此处确认工资条解析是否正确以及更改工资条样式。"));
    QCOMPARE(f.find<QLabel>("StatusPanel0")->width(), 300);
    QVERIFY(f.find<QRadioButton>("RadioGroup1Horizontal")->isChecked());
    QVERIFY(!f.find<QCheckBox>("CheckBoxShowEmail")->isChecked());
    QCOMPARE(f.find<QWidget>("WebBrowser1")->toolTip(), QStringLiteral("工资条样式预览"));
    QCOMPARE(f.find<QWidget>("Memo1")->toolTip(), QStringLiteral("提示：可在此更改邮件落款"));
    QVERIFY(f.edit("EditFirstDataRowNumber")->validator());
    for (const char *name : {"ActionFirst", "ActionUp", "ActionDown", "ActionEnd"})
      QVERIFY2(f.action(name) && !f.action(name)->toolTip().isEmpty(), name);
    // The centring is checked only after showing and resizing, because the layout places the
    // button only once the panel has its real width.
    f.show();
    f.window->resize(901, 600);
    QCoreApplication::processEvents();
    auto *button = f.find<QPushButton>("ButtonSend");
    // Centred in the bottom panel: x = (panel width − button width) / 2, using the same integer
    // division as the check.
    QCOMPARE(button->x(), (f.find<QWidget>("PanelBottom")->width() - button->width()) / 2);
  }

  // Shown at the tall height the import command gives it, centred and not above the desktop.
  void centredAtTheGivenHeight() {
    ConversionWindowFixture f(SmallPayroll());
    // The height is set before showing, as the import command does, so placement works with the
    // tall size.
    f.window->resize(f.window->width(), TallWindowHeight(f.window.get()));
    f.show();
    const QRect area = f.window->screen()->availableGeometry();
    // Must not start above the usable screen area; the 1-pixel tolerance allows for rounding when
    // the width is odd.
    QVERIFY(f.window->y() >= area.top());
    QVERIFY(qAbs(f.window->x() - (area.center().x() - f.window->width() / 2)) <= 1);
  }

  // The preview shows the payslip of the current row in the chosen style, as the builder
  // makes it; the page really holds it.
  void previewFollowsRowAndStyle() {
    // The arguments to the builder are the first data row (3), the current row, the footer lines,
    // the e-mail column (4), whether the address shows, and the ad text.
    ConversionWindowFixture f(SmallPayroll());
    QVERIFY(f.prepared);
    auto *preview = f.find<PayslipPreview>("WebBrowser1");
    QSignalSpy loaded(preview, &PayslipPreview::loadFinished);
    f.show();
    const QString ad = ReadAdText(ProgramFolder());
    QCOMPARE(preview->document(), BuildHorizontalSlip(*f.excel, 3, 3, {}, 4, false, ad));
    // The document matching is not enough; the page must finish loading successfully and really
    // contain the first employee.
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    QVERIFY(pageHtml(webPage(preview)).contains(QStringLiteral("张三")));

    f.find<QRadioButton>("RadioGroup1Vertical")->click();
    QCOMPARE(preview->document(), BuildVerticalSlip(*f.excel, 3, 3, {}, 4, false, ad));
    f.find<QCheckBox>("CheckBoxShowEmail")->click();
    QCOMPARE(preview->document(), BuildVerticalSlip(*f.excel, 3, 3, {}, 4, true, ad));
    // Typing in the footer does not refresh; the next refresh uses it.
    f.find<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("人事部\n电话"));
    // Only the memo changed, so the document is still the one built with an empty footer.
    QCOMPARE(preview->document(), BuildVerticalSlip(*f.excel, 3, 3, {}, 4, true, ad));
    f.action("ActionDown")->trigger();
    // Moving down to row 4 rebuilds the document and picks up the footer, split into one entry per
    // memo line.
    QCOMPARE(preview->document(),
             BuildVerticalSlip(*f.excel, 3, 4, {"人事部", "电话"}, 4, true, ad));
  }

  // Markup from cells and the advertisement may point anywhere: the preview fetches nothing
  // from the network and runs no script; a document too large for setHtml still shows.
  void previewLoadsNothingRemote() {
    // A local server that records every request, so any fetch made by the preview would show up in
    // requests().
    HttpTestServer http;
    QVERIFY(http.start());
    // The image exists on the server, so a fetch would succeed; the check that follows is that
    // none was made.
    QVERIFY(http.putFile("x.png", QByteArray("\x89PNG")));
    PayslipPreview preview;
    preview.resize(400, 300);
    preview.show();
    QSignalSpy loaded(&preview, &PayslipPreview::loadFinished);
    const QString remote = QStringLiteral(
                               "<img src=\"%1/x.png\"><link rel=\"stylesheet\" "
                               "href=\"%1/s.css\"><script>document.title='ran'"
                               "</script><p>张三</p>")
                               .arg(http.baseUrl());
    preview.showDocument(remote);
    QVERIFY(loaded.wait(20000));
    QVERIFY(pageHtml(webPage(&preview)).contains(QStringLiteral("张三")));
    // No request at all: neither the image nor the stylesheet was loaded.
    QCOMPARE(http.requests().size(), 0);
    // The inline script would have set the title to "ran"; an unchanged title shows it never ran.
    QVERIFY(webView(&preview)->title() != QStringLiteral("ran"));

    // 1600 × 1024 = 1,638,400 spaces after the paragraph, meant to exceed what setHtml takes.
    const QString large = QStringLiteral("<p>李四</p>") + QString(1600 * 1024, QLatin1Char(' '));
    loaded.clear();
    preview.showDocument(large);
    QVERIFY(loaded.wait(20000));
    QVERIFY(loaded.first().first().toBool());
    // The large document is expected to be loaded from a local file URL; its content must still
    // show.
    QCOMPARE(webView(&preview)->url().scheme(), QStringLiteral("file"));
    QVERIFY(pageHtml(webPage(&preview)).contains(QStringLiteral("李四")));
  }

  // Cells keep their texts on one line and the page scrolls sideways, instead of a column
  // squeezed to a character per line; the document itself is the builder's.
  void previewGivesCellsTheirWidth() {
    // A narrow view with eight cells makes a squeezed table likely if the preview does not keep
    // cells on one line.
    PayslipPreview preview;
    preview.resize(240, 200);
    preview.show();
    QSignalSpy loaded(&preview, &PayslipPreview::loadFinished);
    QString row;
    for (int c = 0; c < 8; ++c) row += QStringLiteral("<td>基本工资%1</td>").arg(c);
    const QString html =
        QStringLiteral("<table border=1><tr>") + row + QStringLiteral("</tr></table>");
    preview.showDocument(html);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(preview.document(), html);
    QWebEnginePage *page = webPage(&preview);
    QVERIFY(page);
    QVariant measured;
    // The page's own scripts stay off; this runs in a world of its own.
    const QString probe = QStringLiteral(
        "(function(){var c=document.querySelector('td');"
        "return [getComputedStyle(c).whiteSpace, c.offsetHeight, c.offsetWidth,"
        "document.documentElement.scrollWidth, window.innerWidth];})()");
    // The macro re-runs the lambda until it is true or 10 s pass. Each try clears the result, runs
    // the probe, waits up to 5 s for its answer and accepts it only once the cell's white-space is
    // nowrap.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          measured = QVariant();
          page->runJavaScript(probe, QWebEngineScript::ApplicationWorld,
                              [&](const QVariant &v) { measured = v; });
          return QTest::qWaitFor([&] { return measured.isValid(); }, 5000) &&
                 measured.toList().value(0).toString() == QStringLiteral("nowrap");
        }(),
        10000);
    // Indices: 0 white-space, 1 cell height, 2 cell width, 3 page scroll width, 4 window inner
    // width.
    const QVariantList m = measured.toList();
    // A cell more than twice as wide as it is tall holds its text on one line.
    QVERIFY2(m.value(2).toInt() > 2 * m.value(1).toInt(), qPrintable(measured.toString()));
    QVERIFY2(m.value(3).toInt() > m.value(4).toInt(), "the page scrolls sideways");
  }

  // Without its web engine (the module missing, or the engine refusing to start) the window
  // opens all the same: the payslip as text, with a line saying why.
  void previewFallsBackToText() {
    // Shipped files without the module.
    const ProgramContext context(ProgramFolder(), Clock::instance(),
                                 QStringLiteral("/nonexistent"));
    {
      // The fixture lives inside the braces so that it is destroyed while the context pointing at
      // the nonexistent module folder is still in effect.
      ConversionWindowFixture f(SmallPayroll());
      QVERIFY(f.prepared);
      auto *preview = f.find<PayslipPreview>("WebBrowser1");
      QSignalSpy loaded(preview, &PayslipPreview::loadFinished);
      f.show();
      // The fallback may announce its load during show(), before waiting starts, so an
      // already-caught signal counts as well.
      QVERIFY(!loaded.isEmpty() || loaded.wait(5000));
      QVERIFY(!preview->webView());
      QVERIFY(!preview->fallbackReason().isEmpty());
      auto *reason = preview->findChild<QLabel *>(QStringLiteral("PreviewFallbackReason"));
      QVERIFY(reason);
      QVERIFY(reason->isVisible());
      QVERIFY2(
          reason->text().startsWith(QStringLiteral("网页预览无法启动，下面只显示工资条的文字（")),
          qPrintable(reason->text()));
      auto *text = preview->findChild<QPlainTextEdit *>(QStringLiteral("PreviewPlainText"));
      QVERIFY(text);
      QVERIFY(text->isVisible());
      QVERIFY(text->toPlainText().contains(QStringLiteral("张三")));
      // The text view follows navigation too; QTRY allows for an update that is applied after the
      // trigger returns.
      f.action("ActionDown")->trigger();
      QTRY_VERIFY(text->toPlainText().contains(QStringLiteral("李四")));
      QCOMPARE(preview->document(),
               BuildHorizontalSlip(*f.excel, 3, 4, {}, 4, false, ReadAdText(ProgramFolder())));
    }
  }

  // Alt+S presses "群发工资条邮件&S" (a shortcut of its own beside the mnemonic made the key
  // ambiguous, and then it did nothing).
  void altSStartsTheCommand() {
    // Clearing the name column makes the command stop at its first check with a message. That
    // message is the proof that Alt+S reached the command, without any conversion running.
    ConversionWindowFixture f(SmallPayroll());
    f.show();
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.edit("EditNameCol")->clear();
    QLineEdit *subject = f.edit("LabeledEditEmailTitle");
    subject->setFocus();
    // The key goes to the subject box, which has focus, so the shortcut has to work from inside an
    // edit.
    QTest::keyClick(subject, Qt::Key_S, Qt::AltModifier);
    // A mnemonic clicks its button a moment later, as it shows the press.
    QTRY_COMPARE(f.ui.messages(), QStringList{"请录入姓名所在列"});
  }

  // Esc during a conversion asks; Yes stops it, stores nothing and closes the window.
  void escapeDuringAConversionAsks() {
    // The queued Yes answers the stop question that Esc raises.
    ConversionWindowFixture f(SmallPayroll());
    f.show();
    f.ui.confirmAnswers = {true};
    QTimer poke;
    poke.setInterval(0);
    // The zero-interval timer runs only when the conversion lets events through. Once the progress
    // bar shows, it stops itself and presses Esc from inside the conversion.
    connect(&poke, &QTimer::timeout, this, [&] {
      if (!f.find<QProgressBar>("ProgressBar1")->isVisible()) return;
      poke.stop();
      QTest::keyClick(f.window.get(), Qt::Key_Escape);
    });
    poke.start();
    f.action("ActionSend")->trigger();
    // Stopped means the timer did see the conversion running and pressed Esc.
    QVERIFY(!poke.isActive());
    QCOMPARE(f.ui.messages(), QStringList{"正在转换工资表，要停止转换并关闭窗口吗？"});
    QVERIFY(f.ui.modalWindows().isEmpty());
    QVERIFY(!f.window->isVisible());
    // An empty batch: the stopped conversion stored no rows.
    QCOMPARE(BatchRows(), QStringList());
  }

  void navigation_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("to");
    QTest::newRow("first") << 5 << "ActionFirst" << 3;
    QTest::newRow("last") << 3 << "ActionEnd" << 6;
    QTest::newRow("down") << 3 << "ActionDown" << 4;
    QTest::newRow("down at the last row stays") << 6 << "ActionDown" << 6;
    QTest::newRow("up") << 5 << "ActionUp" << 4;
    QTest::newRow("up at the first row stays") << 3 << "ActionUp" << 3;
    // Starting above the data, Up lands on the first data row, 3, and not on row 0.
    QTest::newRow("up above the first row") << 1 << "ActionUp" << 3;
  }
  void navigation() {
    QFETCH(int, from);
    QFETCH(QString, action);
    QFETCH(int, to);
    ConversionWindowFixture f(SmallPayroll());
    f.show();
    // Set directly so that each case starts from its own row without extra navigation.
    f.window->CurrentRowNumber = from;
    // action() takes a C string, so the name from the data row is converted.
    f.action(action.toLatin1().constData())->trigger();
    QCOMPARE(f.window->CurrentRowNumber, to);
    QCOMPARE(f.find<PayslipPreview>("WebBrowser1")->document(),
             BuildHorizontalSlip(*f.excel, 3, to, {}, 4, false, ReadAdText(ProgramFolder())));
  }

  void firstDataRowBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("firstDataRow");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("moved up") << "2" << 2 << QStringList();
    QTest::newRow("zero") << "0" << 3 << QStringList{"起始行必须大于0！"};
    // An empty box keeps the previous first row, 3, and shows no message.
    QTest::newRow("empty") << "" << 3 << QStringList();
    QTest::newRow("the last row") << "6" << 6 << QStringList();
    QTest::newRow("below the last row")
        << "7" << 3 << QStringList{"起始行第7行超出了工作表的使用区域（最后一行是第6行）！"};
    QTest::newRow("the largest number")
        << "2147483647" << 3
        << QStringList{"起始行第2147483647行超出了工作表的使用区域（最后一行是第6行）！"};
  }
  void firstDataRowBox() {
    QFETCH(QString, typed);
    QFETCH(int, firstDataRow);
    QFETCH(QStringList, messages);
    ConversionWindowFixture f(SmallPayroll());
    f.show();
    QApplication::setActiveWindow(f.window.get());
    // Moving to row 4 first shows that changing the first row leaves the current row where it is.
    f.action("ActionDown")->trigger();
    QLineEdit *box = f.edit("EditFirstDataRowNumber");
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    box->setText(typed);
    // Moving focus away is what makes the box check and apply its value.
    f.edit("LabeledEditEmailTitle")->setFocus();  // leaving the box
    QCOMPARE(f.ui.messages(), messages);
    QCOMPARE(f.window->FirstDataRowNumber, firstDataRow);
    QCOMPARE(f.window->CurrentRowNumber, 4);
    QCOMPARE(
        f.find<PayslipPreview>("WebBrowser1")->document(),
        BuildHorizontalSlip(*f.excel, firstDataRow, 4, {}, 4, false, ReadAdText(ProgramFolder())));
    QCOMPARE(f.find<QLabel>("LabelDataCnt")->text(),
             QStringLiteral("共包含4行数据。电子邮件地址位于第4列。"));
    // After a refused value, focus returns to the box so it can be corrected.
    if (!messages.isEmpty()) QTRY_VERIFY(box->hasFocus());
  }

  // The footer comes from tail.txt (8-bit code page) and goes back there at every close, also
  // when the window was never shown.
  void footerCarriedOverThroughTailTxt() {
    // The fixture's window is created before tail.txt exists, which is why its memo is empty later
    // on.
    ConversionWindowFixture f(SmallPayroll());
    QFile tail(f.folder.file("tail.txt"));
    QVERIFY(tail.open(QIODevice::WriteOnly));
    // Written in the 8-bit code page with CRLF line ends and a trailing line end, as the file is
    // kept.
    tail.write(ToAnsiCodePage(QStringLiteral("人事部\r\n联系电话：8888\r\n")));
    tail.close();
    {
      TFormReadASheetAndSendIt window;
      auto *memo = window.findChild<QPlainTextEdit *>("Memo1");
      QVERIFY(memo);
      // On reading, CRLF becomes a newline and the final line end is dropped.
      QCOMPARE(memo->toPlainText(), QStringLiteral("人事部\n联系电话：8888"));
      memo->setPlainText(QStringLiteral("财务部\n\n<b>谢谢</b>"));
      // Closing a window that was never shown must still write the footer.
      window.close();  // unshown
    }
    QVERIFY(tail.open(QIODevice::ReadOnly));
    // The blank line and the markup are kept as typed, with CRLF line ends and one final CRLF
    // added.
    QCOMPARE(tail.readAll(), ToAnsiCodePage(QStringLiteral("财务部\r\n\r\n<b>谢谢</b>\r\n")));
    tail.close();

    f.show();
    auto *memo = f.find<QPlainTextEdit>("Memo1");
    QCOMPARE(memo->toPlainText(), QString());  // created before the file was written
    memo->setPlainText(QStringLiteral("行政部"));
    // Esc closes the window, as "关闭" does, and the footer is kept.
    QTest::keyClick(f.window.get(), Qt::Key_Escape);
    QVERIFY(!f.window->isVisible());
    QVERIFY(tail.open(QIODevice::ReadOnly));
    QCOMPARE(tail.readAll(), QByteArray("\xD0\xD0\xD5\xFE\xB2\xBF\r\n"));  // 行政部 in GB18030
    tail.close();

    // A new window reads back what the Esc close stored.
    TFormReadASheetAndSendIt next;
    auto *memo1 = next.findChild<QPlainTextEdit *>("Memo1");
    QVERIFY(memo1);
    QCOMPARE(memo1->toPlainText(), QStringLiteral("行政部"));
  }

  void nameColumnNotFoundLeavesTheBoxEmpty() {
    MemorySheet sheet(QStringLiteral("无姓名"));
    // The header reads 名字 rather than 姓名, so no name column is recognised.
    sheet.grid({"工号|名字|邮箱", "001|张三|zhangsan@example.com"});
    ConversionWindowFixture f(sheet);
    QVERIFY(f.prepared);
    QCOMPARE(f.edit("EditNameCol")->text(), QString());
    // The subject is the given title followed by the sheet's name in brackets.
    QCOMPARE(f.edit("LabeledEditEmailTitle")->text(), QStringLiteral("五月工资[无姓名]"));
  }

  void databaseThatCannotBeOpened() {
    TestProgramFolder folder;
    // A plain file named blocker makes blocker/sub impossible to create as a folder, so the
    // database there cannot be opened.
    QFile blocker(folder.file("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ProgramContext unwritable(folder.file("blocker/sub"));
    ScriptedInteraction ui;
    auto excel = SmallPayroll().workbook();
    // Creation no longer touches the batch, so only the preparation finds the database out.
    TFormReadASheetAndSendIt window;
    QVERIFY(ui.messages().isEmpty());
    // Preparation fails and reports exactly one message, which begins with the open error and ends
    // with a carriage return and the line saying sending cannot go on.
    QVERIFY(!window.PrePareSend(*excel, 3, 4, QStringLiteral("五月工资")));
    QCOMPARE(ui.messages().size(), 1);
    QVERIFY(ui.messages()[0].startsWith(QStringLiteral("打开数据库错误：")));
    QVERIFY(ui.messages()[0].endsWith(QStringLiteral("\r无法群发继续操作！")));
  }
};

int main(int argc, char *argv[]) {
  // Qt WebEngine needs shared OpenGL contexts, and the attribute has to be set before the
  // application object is created.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  TestConversionWindow test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_conversionwindow.moc"
