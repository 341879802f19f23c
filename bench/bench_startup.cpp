// Start-up of the program's main window beside a bare Qt Widgets window, measured in the same
// run on a virtual X server of its own: the time from starting the process until its first
// window is mapped, and the resident memory once it has sat idle for a while.
//
//   build/bench/bench_startup [--runs N] [--idle-ms MS]
//
// The program is copied with its folder (build/bin) into a temporary folder, so that its first
// start creates payslip.mdb there as on a new installation; later runs start with that file.
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QVBoxLayout>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <optional>

namespace {
// The peer: what any Qt Widgets program costs to show a window.
int runBareWindow(int argc, char *argv[]) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("bare"));
  auto *layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("读入工资表开始新的发送"), &window));
  layout->addWidget(new QPushButton(QStringLiteral("继续上次未完成发送"), &window));
  window.resize(784, 562);
  window.show();
  return QApplication::exec();
}

// A virtual X server; its display number comes back on a pipe once it accepts clients.
class VirtualScreen {
 public:
  ~VirtualScreen() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      server_.waitForFinished(5000);
    }
  }
  bool start() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) return false;
    // A display of our own, above those desktops and xvfb-run take; the server is ready once a
    // client gets through. Without -noreset it would reset after every client that leaves.
    for (int n = 150 + getpid() % 40, tries = 0; n < 250 && tries < 3; ++n) {
      if (QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(n))) continue;
      ++tries;
      display_ = QStringLiteral(":%1").arg(n);
      server_.start(xvfb, {display_, QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-noreset")});
      if (server_.waitForStarted(5000)) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
          xcb_connection_t *probe = xcb_connect(display_.toLatin1().constData(), nullptr);
          const bool up = !xcb_connection_has_error(probe);
          xcb_disconnect(probe);
          if (up) return true;
          QThread::msleep(50);
        }
      }
      server_.kill();
      server_.waitForFinished(5000);
    }
    return false;
  }
  const QString &display() const { return display_; }

 private:
  QProcess server_;
  QString display_;
};

// Watches the root window for the first window a client maps.
class MapWatcher {
 public:
  explicit MapWatcher(const QString &display) {
    connection_ = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(connection_);
  }
  ~MapWatcher() { xcb_disconnect(connection_); }
  bool ok() const { return !xcb_connection_has_error(connection_); }
  // Blocks until a top-level window is mapped; false after the time limit.
  bool waitForMap(int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < limitMs) {
      while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
        const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
        free(event);
        if (mapped) return true;
      }
      QThread::usleep(200);
    }
    return false;
  }

 private:
  xcb_connection_t *connection_ = nullptr;
  xcb_window_t root_ = 0;
};

// Resident memory in KiB (VmRSS).
qint64 residentKiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
  return -1;
}

struct Sample {
  double startMs = 0;
  double residentMiB = 0;
};

std::optional<Sample> measure(const QString &display, const QString &program,
                              const QStringList &arguments, const QString &folder, int idleMs) {
  MapWatcher watcher(display);
  if (!watcher.ok()) return std::nullopt;
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  for (const char *name : {"QTWEBENGINE_DISABLE_SANDBOX", "QTWEBENGINE_CHROMIUM_FLAGS"})
    env.remove(QString::fromLatin1(name));
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(folder);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.setStandardOutputFile(QProcess::nullDevice());
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForStarted(10000) || !watcher.waitForMap(30000)) return std::nullopt;
  Sample sample;
  sample.startMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  QThread::msleep(static_cast<unsigned long>(idleMs));
  sample.residentMiB = static_cast<double>(residentKiB(process.processId())) / 1024.0;
  process.kill();
  process.waitForFinished(5000);
  return sample;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

bool copyFolder(const QString &from, const QString &to) {
  QDir source(from);
  for (const QFileInfo &entry :
       source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
    const QString target = to + QLatin1Char('/') + entry.fileName();
    if (entry.isDir()) {
      if (!QDir().mkpath(target) || !copyFolder(entry.filePath(), target)) return false;
    } else if (!QFile::copy(entry.filePath(), target)) {
      return false;
    }
  }
  return true;
}
}  // namespace

int main(int argc, char *argv[]) {
  if (argc > 1 && qstrcmp(argv[1], "--bare-window") == 0) return runBareWindow(argc, argv);

  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Start-up time and idle memory of the main "
                     "window beside a bare Qt Widgets window."));
  parser.addHelpOption();
  parser.addOption({QStringLiteral("runs"), QStringLiteral("Runs of each (median)."),
                    QStringLiteral("n"), QStringLiteral("5")});
  parser.addOption({QStringLiteral("idle-ms"),
                    QStringLiteral("How long each window sits before its memory is read."),
                    QStringLiteral("ms"), QStringLiteral("3000")});
  parser.process(app);
  const int runs = std::max(1, parser.value(QStringLiteral("runs")).toInt());
  const int idleMs = std::max(0, parser.value(QStringLiteral("idle-ms")).toInt());

  VirtualScreen screen;
  if (!screen.start()) {
    std::fprintf(stderr, "bench_startup: Xvfb (Debian's xvfb) could not be started\n");
    return 1;
  }
  QTemporaryDir folder;
  if (!folder.isValid() || !copyFolder(QStringLiteral(KORVANE_PROGRAM_DIR), folder.path())) {
    std::fprintf(stderr, "bench_startup: cannot copy %s\n", KORVANE_PROGRAM_DIR);
    return 1;
  }
  const QString program = folder.filePath(QStringLiteral("korvane"));
  const QString self = QCoreApplication::applicationFilePath();

  std::vector<double> bareMs, bareMiB, mainMs, mainMiB;
  for (int run = 0; run < runs; ++run) {
    // Alternating, so that both see the same state of the machine.
    const auto bare =
        measure(screen.display(), self, {QStringLiteral("--bare-window")}, folder.path(), idleMs);
    const auto main = measure(screen.display(), program, {}, folder.path(), idleMs);
    if (!bare || !main) {
      std::fprintf(stderr, "bench_startup: a window did not appear\n");
      return 1;
    }
    bareMs.push_back(bare->startMs);
    bareMiB.push_back(bare->residentMiB);
    mainMs.push_back(main->startMs);
    mainMiB.push_back(main->residentMiB);
  }
  const double bt = median(bareMs), bm = median(bareMiB), mt = median(mainMs), mm = median(mainMiB);
  std::printf("start-up to the first window, median of %d runs on Xvfb 1366x768:\n", runs);
  std::printf("  bare Qt Widgets window   %7.1f ms  %6.1f MiB resident after %d ms idle\n", bt, bm,
              idleMs);
  std::printf("  korvane main window      %7.1f ms  %6.1f MiB resident after %d ms idle\n", mt, mm,
              idleMs);
  std::printf("  ratio                    %7.2fx    %6.2fx\n", mt / bt, mm / bm);
  return 0;
}
