// The conversion and send windows under a real window manager (openbox on Xvfb, 1366 × 768),
// opened as the program opens them: their frames, title bar included, fit the work area, with
// and without a panel at the bottom, and the program lives through their previews also when it
// runs as root. The test starts its own X server and window manager and runs itself inside.
#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <cstdio>
#include <functional>
#include <memory>

#include "app/AppWindows.h"
#include "app/Application.h"
#include "app/UfrmMain.h"
#include "payslip/ImportCommand.h"
#include "payslip/UfrmReadASheetAndSendIt.h"
#include "sending/UfrmSend.h"
#include "support/MemorySheet.h"
#include "support/ScriptedInteraction.h"
#include "support/TestDatabase.h"
#include "support/TestRequirement.h"
#include "threads/BackgroundThread.h"
#include "widgets/PayslipPreview.h"

namespace {
const char *const kInsideMarker = "KORVANE_FRAMES_INSIDE";
const QStringList kPrograms{"Xvfb", "openbox", "xprop", "xwininfo"};

QString xTool(const QString &tool, const QStringList &arguments) {
  QProcess process;
  process.start(tool, arguments);
  if (!process.waitForFinished(10000) || process.exitCode() != 0) return {};
  return QString::fromUtf8(process.readAllStandardOutput());
}

QList<int> numbersOf(const QString &text) {
  QList<int> numbers;
  const QString values = text.section(QLatin1Char('='), 1);
  for (const QString &part : values.split(QLatin1Char(','), Qt::SkipEmptyParts))
    numbers << part.trimmed().toInt();
  return numbers;
}

// The desktop's work area as the window manager announces it.
QRect workArea() {
  const QList<int> n = numbersOf(xTool("xprop", {"-root", "_NET_WORKAREA"}));
  return n.size() >= 4 ? QRect(n[0], n[1], n[2], n[3]) : QRect();
}

// The window's frame on the screen: its inside as the X server has it, grown by the frame the
// window manager drew around it.
QRect frameOnScreen(const QWidget &window) {
  const QString id = QString::number(window.winId());
  const QString info = xTool("xwininfo", {"-id", id});
  const auto number = [&info](const char *label) {
    const auto m =
        QRegularExpression(QLatin1String(label) + QStringLiteral(":\\s*(-?\\d+)")).match(info);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
  };
  const QRect inside(number("Absolute upper-left X"), number("Absolute upper-left Y"),
                     number("Width"), number("Height"));
  const QList<int> e = numbersOf(xTool("xprop", {"-id", id, "_NET_FRAME_EXTENTS"}));
  if (e.size() < 4) return {};
  return inside.adjusted(-e[0], -e[2], e[1], e[3]);
}

QString describe(const QRect &r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Shown, mapped and framed by the window manager.
bool showFramed(QWidget &window) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  return QTest::qWaitFor([&] { return !frameOnScreen(window).isEmpty(); }, 5000);
}

// A panel docked at the bottom edge that reserves its height, as a desktop's task bar does.
class BottomPanel : public QWidget {
 public:
  explicit BottomPanel(int height) {
    setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    setGeometry(0, screen.height() - height, screen.width(), height);
    const QString id = QString::number(winId());
    const QString strut =
        QStringLiteral("0, 0, 0, %1, 0, 0, 0, 0, 0, 0, 0, %2").arg(height).arg(screen.width() - 1);
    xTool("xprop", {"-id", id, "-f", "_NET_WM_STRUT_PARTIAL", "32c", "-set",
                    "_NET_WM_STRUT_PARTIAL", strut});
    show();
  }
};

struct NoBackgroundThreads {
  NoBackgroundThreads() {
    SetBackgroundStarter([](const char *, std::function<void()>) {});
  }
  ~NoBackgroundThreads() { SetBackgroundStarter(nullptr); }
};

// What the test saw of a window while it was open.
struct Seen {
  QRect frame;
  QSize inside;
  bool previewShown = false;
  QString previewReason;
};

// Until the preview has answered: the page loaded, or the text shows with its reason.
void waitForPreview(PayslipPreview *preview, QSignalSpy &loaded, Seen &seen) {
  if (!preview) return;
  seen.previewShown = QTest::qWaitFor(
      [&] { return !loaded.isEmpty() || !preview->fallbackReason().isEmpty(); }, 30000);
  seen.previewReason = preview->fallbackReason();
}
}  // namespace

class TestWindowFrames : public QObject {
  Q_OBJECT

  std::unique_ptr<TestProgramFolder> folder_;
  NoBackgroundThreads threads_;

 private slots:
  void initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QCOMPARE(QGuiApplication::primaryScreen()->geometry(), QRect(0, 0, 1366, 768));
    folder_ = std::make_unique<TestProgramFolder>();
    QVERIFY(folder_->open());
    RegisterStandardWindows();
  }
  void cleanupTestCase() { folder_.reset(); }

  void tallWindowsFitTheWorkArea_data() {
    QTest::addColumn<int>("panel");
    QTest::newRow("no panel") << 0;
    QTest::newRow("a panel at the bottom") << 40;
  }
  void tallWindowsFitTheWorkArea() {
    QFETCH(int, panel);
    std::unique_ptr<BottomPanel> bar;
    if (panel > 0) {
      bar = std::make_unique<BottomPanel>(panel);
      QTRY_COMPARE_WITH_TIMEOUT(workArea().height(), 768 - panel, 5000);
      QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().height(),
                                768 - panel, 5000);
    }
    const QRect work = workArea();
    QVERIFY(!work.isEmpty());
    const int taskbar = 768 - (work.y() + work.height());
    const int tall = qMin(768 - 2 * taskbar, work.height());

    ScriptedInteraction ui;
    TFormMain main;
    QVERIFY(showFramed(main));
    Seen conversion, send;
    ui.onModal = [&](QDialog *dialog) {
      Seen &seen = qobject_cast<TFormSend *>(dialog) ? send : conversion;
      auto *preview = dialog->findChild<PayslipPreview *>(QStringLiteral("WebBrowser1"));
      if (!preview) return int(QDialog::Rejected);  // nothing seen: the test fails
      QSignalSpy loaded(preview, &PayslipPreview::loadFinished);
      if (!showFramed(*dialog)) return int(QDialog::Rejected);
      QTest::qWait(200);  // the window manager's last word on the place
      seen.frame = frameOnScreen(*dialog);
      seen.inside = dialog->size();
      waitForPreview(preview, loaded, seen);
      if (auto *window = qobject_cast<TFormReadASheetAndSendIt *>(dialog))
        window->findChild<QAction *>(QStringLiteral("ActionSend"))->trigger();
      dialog->hide();
      return int(QDialog::Rejected);
    };
    MemorySheet sheet(QStringLiteral("一车间"));
    sheet.grid({"2026年5月工资表|||", "工号|姓名|实发工资|邮箱",
                "001|张三|#5000|zhangsan@example.com", "002|李四|#6000|lisi@example.com"});
    auto excel = sheet.workbook();
    QVERIFY(ProcessWorksheet(&main, *excel, QStringLiteral("五月工资")));
    QCOMPARE(ui.modalWindows(), (QStringList{"TFormReadASheetAndSendIt", "TFormSend"}));

    for (const auto &[name, seen] : {std::pair<const char *, Seen &>{"conversion", conversion},
                                     std::pair<const char *, Seen &>{"send", send}}) {
      const QString what = QStringLiteral("%1 window: frame %2, work area %3")
                               .arg(QLatin1String(name), describe(seen.frame), describe(work));
      QVERIFY2(work.contains(seen.frame), qPrintable(what));
      QVERIFY2(qAbs(seen.frame.height() - tall) <= 1, qPrintable(what));
      QVERIFY2(seen.previewShown, qPrintable(what + QStringLiteral(": no preview")));
      // Root included: the previews run in the browser engine, not in the plain text.
      QVERIFY2(seen.previewReason.isEmpty(), qPrintable(seen.previewReason));
    }
    // The conversion window is centred on the desktop; the send window keeps its width.
    QVERIFY2(qAbs(conversion.frame.center().x() - work.center().x()) <= 1,
             qPrintable(describe(conversion.frame)));
    QVERIFY2(qAbs(conversion.frame.center().y() - work.center().y()) <= 1,
             qPrintable(describe(conversion.frame)));
    QCOMPARE(send.inside.width(), 784);
  }
};

namespace {
// The X server and the window manager for the test; the test itself runs in a child process
// that connects to them.
class Desktop {
 public:
  ~Desktop() {
    for (QProcess *p : {&manager_, &server_}) {
      if (p->state() == QProcess::NotRunning) continue;
      p->terminate();
      if (!p->waitForFinished(5000)) p->kill();
    }
  }
  QString start() {
    // A display of our own: a free number well above those that desktops and xvfb-run take.
    for (int n = 90 + getpid() % 50, tries = 0; n < 200 && tries < 3; ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      ++tries;
      display_ = QStringLiteral(":%1").arg(n);
      server_.start(QStringLiteral("Xvfb"),
                    {display_, "-screen", "0", "1366x768x24", "-nolisten", "tcp", "-noreset"});
      qputenv("DISPLAY", display_.toLatin1());
      if (server_.waitForStarted(5000) &&
          QTest::qWaitFor([] { return xTool("xwininfo", {"-root"}).contains("Width"); }, 10000))
        break;
      server_.kill();
      server_.waitForFinished(5000);
      display_.clear();
    }
    if (display_.isEmpty()) return QStringLiteral("Xvfb did not start");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display_);
    manager_.setProcessEnvironment(env);
    manager_.setProcessChannelMode(QProcess::MergedChannels);
    manager_.start(QStringLiteral("openbox"), {"--sm-disable"});
    if (!manager_.waitForStarted(5000)) return QStringLiteral("openbox did not start");
    // openbox is ready once it announces itself on the root window.
    if (!QTest::qWaitFor(
            [] {
              return xTool("xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}).contains("window id");
            },
            10000))
      return QStringLiteral("openbox did not take the screen %1 (%2): %3")
          .arg(display_, manager_.state() == QProcess::Running ? "running" : "ended",
               QString::fromLocal8Bit(manager_.readAll()));
    return {};
  }
  const QString &display() const { return display_; }

 private:
  QProcess server_;
  QProcess manager_;
  QString display_;
};

// Run when the X server or the window manager cannot be had: skips, or fails under CI.
class MissingDesktop : public QObject {
  Q_OBJECT

 public:
  explicit MissingDesktop(QString why) : reason_(std::move(why)) {}

 private slots:
  void tallWindowsFitTheWorkArea() { KORVANE_REQUIRE(reason_); }

 private:
  QString reason_;
};

int runOnOwnDesktop(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QString why;
  for (const QString &program : kPrograms)
    if (QStandardPaths::findExecutable(program).isEmpty())
      why += QStringLiteral("%1 is missing (Debian's xvfb, openbox, x11-utils); ").arg(program);
  Desktop desktop;
  if (why.isEmpty()) why = desktop.start();
  if (!why.isEmpty()) {
    MissingDesktop missing(why);
    return QTest::qExec(&missing, argc, argv);
  }
  QProcess test;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), desktop.display());
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QLatin1String(kInsideMarker), QStringLiteral("1"));
  // As the program meets the world: the previews decide about the sandbox themselves.
  env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
  env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
  test.setProcessEnvironment(env);
  test.setProcessChannelMode(QProcess::ForwardedChannels);
  test.start(QCoreApplication::applicationFilePath(), QCoreApplication::arguments().mid(1));
  if (!test.waitForStarted(10000) || !test.waitForFinished(240000)) {
    std::fprintf(stderr, "FAIL! the test inside the desktop did not finish\n");
    return 1;
  }
  if (test.exitStatus() != QProcess::NormalExit) {
    std::fprintf(stderr, "FAIL! the program died (signal) with the windows open\n");
    return 1;
  }
  return test.exitCode();
}
}  // namespace

int main(int argc, char *argv[]) {
  if (!qEnvironmentVariableIsSet(kInsideMarker)) return runOnOwnDesktop(argc, argv);
  QApplication app(argc, argv);
  SetUpApplication(app);
  TestWindowFrames test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_window_frames.moc"
