/*
 * Shows the program's windows on an X server and checks two things through the X tools xprop and
 * xwininfo rather than through Qt's own geometry: the title a window manager would read, and where
 * the window really sits. Data rows cover top-level windows that must be centred on the 1280 ×
 * 1024 screen. Two further tests move the main window and check that child windows open centred
 * over it. Each test shows its window and waits for it to be exposed before querying, and
 * background starts are stubbed for the whole life of the test object.
 */
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <functional>
#include <memory>

#include "app/Application.h"
#include "app/UfrmMain.h"
#include "mailservers/UfrmEmailAccountSet.h"
#include "mailservers/UfrmSetSMTPServer.h"
#include "mailservers/UfrmTestSMTPServer.h"
#include "sending/UfrmSend.h"
#include "services/About.h"
#include "services/UfrmAdmire.h"
#include "services/UfrmSendMeEmail.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestRequirement.h"
#include "threads/BackgroundThread.h"

namespace {
// Runs an X client tool on the window and returns what it printed.
QString xTool(const QString &tool, const QStringList &arguments) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A fixed UTF-8 locale, so the output can be decoded with fromUtf8 below, non-ASCII titles
  // included.
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  process.setProcessEnvironment(env);
  process.start(tool, arguments);
  // Waits at most 10 s. On a timeout or a non-zero exit it logs stderr and returns an empty
  // string, so the caller's parsing fails and the test's comparison shows the mismatch.
  if (!process.waitForFinished(10000) || process.exitCode() != 0) {
    qWarning("%s failed: %s", qPrintable(tool), process.readAllStandardError().constData());
    return {};
  }
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The title as a window manager reads it: the window's _NET_WM_NAME property.
QString netWmName(const QWidget &window) {
  const QString out = xTool(
      QStringLiteral("xprop"),
      {QStringLiteral("-id"), QString::number(window.winId()), QStringLiteral("_NET_WM_NAME")});
  // xprop prints a line such as _NET_WM_NAME(UTF8_STRING) = "About", and the greedy group keeps
  // any quotes inside the title. Without a match the raw output is returned, so a failing QCOMPARE
  // prints what xprop said.
  const auto match = QRegularExpression(QStringLiteral("= \"(.*)\"\\s*$")).match(out);
  return match.hasMatch() ? match.captured(1) : out;
}

// The window's rectangle on the X screen, as the X server has it.
QRect xGeometry(const QWidget &window) {
  const QString out =
      xTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
  // Looks up "Label:" followed by a signed integer, so "Width: 400" gives 400. A missing label
  // gives -1, so a failed xwininfo run yields QRect(-1, -1, -1, -1).
  const auto number = [&out](const char *label) {
    const auto m =
        QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)")).match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  return {number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
          number("Height")};
}

// A failing QVERIFY here returns from this helper only; the failure is still recorded, but the
// calling test goes on. processEvents then handles what became pending when the window was
// exposed.
void showExposed(QWidget &window) {
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCoreApplication::processEvents();
}

// Centred within a pixel (odd differences round either way).
bool centredOn(const QRect &window, const QPoint &centre) {
  // QRect::center uses right = left + width - 1. A 400-wide window at x = 440 has its centre at
  // (440 + 839) / 2 = 639, which is accepted against 640.
  const QPoint delta = window.center() - centre;
  return std::abs(delta.x()) <= 1 && std::abs(delta.y()) <= 1;
}

struct NoBackgroundThreads {
  NoBackgroundThreads() {
    // The installed starter ignores both its name and its function, so nothing handed to it runs.
    // The destructor passes nullptr instead.
    SetBackgroundStarter([](const char *, std::function<void()>) {});
  }
  ~NoBackgroundThreads() { SetBackgroundStarter(nullptr); }
};
}  // namespace

// The windows on a real X server (Xvfb, 1280 × 1024, no window manager): their titles and
// positions as the window system has them.
class TestWindowSystem : public QObject {
  Q_OBJECT

  std::unique_ptr<TestProgramFolder> folder_;
  // A member, so the stub stays in place from construction to destruction of the test object,
  // across every test.
  NoBackgroundThreads threads_;

 private slots:
  void initTestCase() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
      KORVANE_REQUIRE(
          QStringLiteral("needs the xcb platform on an X server (xvfb-run, xprop, xwininfo)"));
    // Must match exactly, because the centre the first test expects, 640,512, is written in as a
    // constant.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1280, 1024));
    // One program folder for the whole run, opened before any window is built.
    folder_ = std::make_unique<TestProgramFolder>();
    QVERIFY(folder_->open());
  }
  void cleanupTestCase() { folder_.reset(); }

  void titlesAndDesktopCentre_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("main window") << "TFormMain"
                                 << "Korvane";
    QTest::newRow("server settings") << "TFormSetSMTPServer"
                                     << "发送邮件服务器设置";
    QTest::newRow("test window") << "TFormTestSMTPServer"
                                 << "SMTP服务器测试";
    QTest::newRow("about box") << "TAboutBox"
                               << "About";
    QTest::newRow("appreciation") << "TFormAdmire"
                                  << "赞赏";
  }
  void titlesAndDesktopCentre() {
    QFETCH(QString, window);
    QFETCH(QString, title);
    ScriptedInteraction ui;
    std::unique_ptr<QWidget> w;
    // The window is chosen by its class name from the data row. Each name matches one branch.
    if (window == "TFormMain") w = std::make_unique<TFormMain>();
    if (window == "TFormSetSMTPServer") w = std::make_unique<TFormSetSMTPServer>();
    if (window == "TAboutBox") w = std::make_unique<TAboutBox>();
    if (window == "TFormAdmire") w = std::make_unique<TFormAdmire>();
    if (window == "TFormTestSMTPServer") {
      w = std::make_unique<TFormTestSMTPServer>();
      // Cleared so that closing the window cannot delete a widget the unique_ptr still owns.
      w->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    showExposed(*w);
    QCOMPARE(netWmName(*w), title);
    const QRect onScreen = xGeometry(*w);
    // On failure, prints the X geometry as x,y wxh.
    QVERIFY2(centredOn(onScreen, QPoint(640, 512)), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                   .arg(onScreen.x())
                                                                   .arg(onScreen.y())
                                                                   .arg(onScreen.width())
                                                                   .arg(onScreen.height())));
  }

  // The account editor opens over the main window, wherever that stands.
  void accountEditorOverTheMainWindow() {
    ScriptedInteraction ui;
    TFormMain main;
    showExposed(main);
    // The X server applies the move asynchronously, so QTRY_COMPARE polls until xwininfo reports
    // the new corner.
    main.move(420, 300);
    QTRY_COMPARE(xGeometry(main).topLeft(), QPoint(420, 300));
    TFormSetSMTPServer settings(&main);
    showExposed(settings);
    // The editor's parent is the settings window, not the main window. Yet it must centre on the
    // main window.
    TFormEmailAccountSet editor(&settings);
    showExposed(editor);
    QCOMPARE(netWmName(editor), QStringLiteral("邮箱账号设置"));
    // Both sides are read back from the X server, so they reflect the position the move left.
    QVERIFY(centredOn(xGeometry(editor), xGeometry(main).center()));
  }

  // The send window and the feedback window open over the main window too.
  void windowsOverTheMainWindow() {
    ScriptedInteraction ui;
    TFormMain main;
    showExposed(main);
    main.move(300, 200);
    QTRY_COMPARE(xGeometry(main).topLeft(), QPoint(300, 200));
    TFormSendMeEmail feedback(&main);
    showExposed(feedback);
    QCOMPARE(netWmName(feedback), QStringLiteral("问题反馈"));
    QVERIFY(centredOn(xGeometry(feedback), xGeometry(main).center()));
    // Heap-allocated with WA_DeleteOnClose off. owner is declared last, so it is destroyed first
    // and deletes the window before main, its parent, would delete it again.
    auto *send = new TFormSend(&main);
    send->setAttribute(Qt::WA_DeleteOnClose, false);
    std::unique_ptr<TFormSend> owner(send);
    showExposed(*send);
    QCOMPARE(netWmName(*send), QStringLiteral("群发处理-当前工作表"));
    QVERIFY(centredOn(xGeometry(*send), xGeometry(main).center()));
  }
};

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  // Applies the program's own application setup before any window is built.
  SetUpApplication(app);
  TestWindowSystem test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_window_system.moc"
