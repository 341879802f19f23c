// A 10,000-row × 30-column payroll (.xlsx and .xls) opened, analysed, converted and stored:
// by `korvane-cli convert` (wall time of the process and its read / analysis / build / store
// split) and through the conversion window, offscreen, with its progress painted. Beside them
// the floor, measured in the same run: a bare unzip + expat scan of the .xlsx sheet
// (bench_workbook_read --scan) and SQLite alone inserting the very payslips the command stored
// into a new file, in one transaction with the same journal and sync.
//
//   build/bench/bench_conversion [--rows N] [--runs R] [--data DIR]
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/Data.h"
#include "data/ProgramContext.h"
#include "payslip/UfrmReadASheetAndSendIt.h"
#include "sending/UfrmSend.h"
#include "widgets/Interaction.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
// Every message and window answered at once; the send window is closed unsent.
class BenchInteraction : public Interaction {
 public:
  // Incremented once for each execModal call, so it records how many modal windows the conversion
  // asked for during a run.
  int modalWindows = 0;
  // Prints every message to stdout, indented two spaces under the benchmark's own lines;
  // messageBox and showError both route here, so their titles and icons are dropped.
  void showMessage(const QString &text) override {
    std::printf("  message: %s\n", qPrintable(text));
  }
  void messageBox(const QString &text, const QString &, Icon) override { showMessage(text); }
  // Always answers yes, so every question the conversion asks goes on as if accepted; confirmList
  // below does the same.
  bool confirm(const QString &, const QString &, Icon, Buttons, Default) override { return true; }
  void showError(const QString &text) override { showMessage(text); }
  // Returns an empty string, so no file dialog ever opens in this offscreen, unattended run.
  QString openFileName(QWidget *, const QString &, const QString &) override { return {}; }
  // Never runs the dialog's own event loop: it counts the call and returns Rejected at once.
  int execModal(QDialog *) override {
    ++modalWindows;
    return QDialog::Rejected;
  }
  // openExternally and askText both report false, so nothing is opened outside the process and no
  // text is supplied.
  bool openExternally(const QUrl &) override { return false; }
  bool confirmList(const QString &, const QString &, const QStringList &, const QString &,
                   const QString &) override {
    return true;
  }
  bool askText(const QString &, const QString &, QString &) override { return false; }
};

// Counts the paints of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Returning false lets each paint event go on to the watched widget, so counting never changes
  // what gets drawn.
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// wallMs is timed here around the whole process, and the other five times are parsed from its
// timings line on stderr; ok is set only when the process exits 0 in time and that line matches.
struct CliRun {
  double wallMs = 0;
  double readMs = 0, analysisMs = 0, checkMs = 0, buildMs = 0, storeMs = 0;
  bool ok = false;
};

CliRun runCli(const QString &file, const QString &folder) {
  CliRun run;
  QProcess process;
  QElapsedTimer clock;
  // The clock starts before the process is launched, so wallMs also includes process start and
  // exit.
  clock.start();
  process.start(QStringLiteral(KORVANE_CLI),
                {QStringLiteral("convert"), file, QStringLiteral("--folder"), folder,
                 QStringLiteral("--timings")});
  // A run slower than 120 s or with a non-zero exit code comes back with ok false, and main then
  // stops with exit code 2.
  if (!process.waitForFinished(120000) || process.exitCode() != 0) {
    std::printf("  korvane-cli convert failed: %s\n", process.readAllStandardError().constData());
    return run;
  }
  run.wallMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  const QString err = QString::fromUtf8(process.readAllStandardError());
  // All five parts must appear in this order and wording, or the match fails and run.ok stays
  // false. The pattern is static, so it is compiled once across all runs.
  static const QRegularExpression re(QStringLiteral(
      "read ([0-9.]+) ms, analysis ([0-9.]+) ms, check ([0-9.]+) ms, build ([0-9.]+) ms, "
      "store ([0-9.]+) ms"));
  const QRegularExpressionMatch m = re.match(err);
  if (!m.hasMatch()) return run;
  run.readMs = m.captured(1).toDouble();
  run.analysisMs = m.captured(2).toDouble();
  run.checkMs = m.captured(3).toDouble();
  run.buildMs = m.captured(4).toDouble();
  run.storeMs = m.captured(5).toDouble();
  run.ok = true;
  return run;
}

// SQLite alone storing what the command stored: the payslip rows of storedFile, read into
// memory, then inserted into a new file of the same table in one transaction, with a rollback
// journal and a full sync as the conversion's own transaction. Milliseconds; -1 on an error.
double bareStoreMs(const QString &storedFile) {
  sqlite3 *source = nullptr;
  std::string schema;
  std::vector<std::vector<std::string>> rows;
  // The stored file is opened read-only, so measuring it cannot alter the command's result.
  if (sqlite3_open_v2(storedFile.toUtf8().constData(), &source, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(source);
    return -1;
  }
  sqlite3_stmt *read = nullptr;
  // The CREATE statement is taken from sqlite_master, so the new file gets exactly the same
  // payslip table as the command's.
  sqlite3_prepare_v2(source, "select sql from sqlite_master where name='payslip'", -1, &read,
                     nullptr);
  if (read && sqlite3_step(read) == SQLITE_ROW)
    schema = reinterpret_cast<const char *>(sqlite3_column_text(read, 0));
  sqlite3_finalize(read);
  // The six columns are read as text in payslip_id order and match, one for one, the placeholders
  // of the insert below.
  sqlite3_prepare_v2(source,
                     "select f1,f2,f3,email_address,html_str,row_number from payslip "
                     "order by payslip_id",
                     -1, &read, nullptr);
  while (read && sqlite3_step(read) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int c = 0; c < 6; ++c) {
      const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(read, c));
      // A NULL column becomes an empty string; for row_number it is later bound as 0.
      row.emplace_back(text ? text : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(read);
  sqlite3_close(source);
  // With no schema or no rows there is nothing to measure; the -1 return keeps main from printing
  // any store floor.
  if (schema.empty() || rows.empty()) return -1;

  QTemporaryDir dir;
  sqlite3 *target = nullptr;
  if (sqlite3_open(dir.filePath(QStringLiteral("bare.db")).toUtf8().constData(), &target) !=
      SQLITE_OK) {
    sqlite3_close(target);
    return -1;
  }
  // The rollback journal and full sync are set, and the table is created, before the clock starts,
  // so only the insert transaction itself is timed.
  sqlite3_exec(target, "pragma journal_mode=delete; pragma synchronous=full", nullptr, nullptr,
               nullptr);
  sqlite3_exec(target, schema.c_str(), nullptr, nullptr, nullptr);
  QElapsedTimer clock;
  clock.start();
  sqlite3_exec(target, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt *insert = nullptr;
  sqlite3_prepare_v2(target,
                     "insert into payslip(f1,f2,f3,email_address,html_str,row_number) "
                     "values(?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  bool ok = insert != nullptr;
  for (const auto &row : rows) {
    // SQLITE_STATIC is sufficient because the strings in rows outlive every step; binding stops as
    // soon as ok turns false.
    for (int c = 0; c < 5 && ok; ++c)
      sqlite3_bind_text(insert, c + 1, row[c].data(), static_cast<int>(row[c].size()),
                        SQLITE_STATIC);
    // row_number is bound as a 64-bit integer, and empty text becomes "0". std::stoll throws on
    // text that does not start with a number.
    sqlite3_bind_int64(insert, 6, std::stoll(row[5].empty() ? "0" : row[5]));
    // After one failed step, ok stays false and the short-circuit skips every later step; the
    // remaining rows are only reset.
    ok = ok && sqlite3_step(insert) == SQLITE_DONE;
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  // The commit counts only if every step succeeded. The clock is read after it, so the full sync
  // of the commit is part of the time.
  ok = ok && sqlite3_exec(target, "commit", nullptr, nullptr, nullptr) == SQLITE_OK;
  const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
  sqlite3_close(target);
  return ok ? ms : -1;
}

// The bare unzip + expat scan of the workbook's sheet, in its own process; -1 without it.
double bareScanMs(const QString &file) {
  // The scanner must sit beside this executable; without it the result is -1, and main prints only
  // the store floor.
  const QString scanner =
      QCoreApplication::applicationDirPath() + QStringLiteral("/bench_workbook_read");
  if (!QFileInfo::exists(scanner)) return -1;
  QProcess process;
  process.start(scanner, {QStringLiteral("--scan"), file});
  if (!process.waitForFinished(120000) || process.exitCode() != 0) return -1;
  // The first space-separated field of stdout is read as seconds; for example, "0.412 …" becomes
  // 412 ms.
  const QList<QByteArray> fields = process.readAllStandardOutput().trimmed().split(' ');
  return fields.isEmpty() ? -1 : fields[0].toDouble() * 1000;
}

// Runs sql through the shared module query and returns field 0 of the current row; on failure it
// returns an empty QVariant, which toInt turns into 0.
QVariant Scalar(const QString &sql) {
  QString error;
  if (!SqlOpen(sql, DataModule1->ADOQueryAccessComm, error)) return {};
  return DataModule1->ADOQueryAccessComm.field(0);
}

struct WindowRun {
  double totalMs = 0, readMs = 0, prepareMs = 0, convertMs = 0;
  int paints = 0;
  int stored = 0;
};

// The import command's part (open, find the sheet, prepare the window) and the window's command
// up to the hand-over, in this process.
WindowRun runWindow(const QString &file) {
  WindowRun run;
  QTemporaryDir folder;
  const ProgramContext context(folder.path());
  TDataModule1 module;
  // The global module pointer and the current interaction point at locals of this call and are
  // cleared again before it returns.
  DataModule1 = &module;
  BenchInteraction interaction;
  Interaction::setCurrent(&interaction);
  QString errorText;
  OpenPayslipDatabase(errorText);
  {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<SpreadsheetInstance> excel;
    if (!OpenWorkbook(file, excel, errorText)) {
      std::printf("  %s\n", qPrintable(errorText));
      return run;
    }
    // readMs covers OpenWorkbook alone.
    run.readMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QElapsedTimer step;
    step.start();
    int emailColumn = 0;
    // FindFirstEmailCell returns the first data row and fills emailColumn through its reference
    // argument.
    const int firstRow = FindFirstEmailCell(*excel, emailColumn);
    TFormReadASheetAndSendIt window;
    window.PrePareSend(*excel, firstRow, emailColumn, QFileInfo(file).completeBaseName());
    run.prepareMs = static_cast<double>(step.nsecsElapsed()) / 1e6;
    // Showing the window is timed separately and subtracted from the total, which leaves the
    // preview and the first paint out.
    const qint64 beforeShow = clock.nsecsElapsed();
    window.show();  // the preview and the window's first paint are no part of the conversion
    QCoreApplication::processEvents();
    const qint64 shown = clock.nsecsElapsed() - beforeShow;

    // The counter is installed only after show, so it counts just the status panel paints made
    // during the conversion.
    PaintCounter counter;
    window.findChild<QLabel *>(QStringLiteral("StatusPanel1"))->installEventFilter(&counter);
    step.start();
    // trigger runs the send action synchronously; the time covers conversion and storing up to the
    // send window, which execModal rejects at once.
    window.findChild<QAction *>(QStringLiteral("ActionSend"))->trigger();
    run.convertMs = static_cast<double>(step.nsecsElapsed()) / 1e6;
    // Total time since opening minus show time: read, prepare and convert plus the small gaps
    // between them.
    run.totalMs = static_cast<double>(clock.nsecsElapsed() - shown) / 1e6;
    run.paints = counter.paints;
    // The stored payslips are counted after the conversion, from the database this call opened.
    run.stored = Scalar("select count(*) from payslip").toInt();
    window.hide();
  }
  Interaction::setCurrent(nullptr);
  DataModule1 = nullptr;
  return run;
}

bool ensureWorkbook(const QString &path, int rows) {
  // An existing file is reused as it is; the row count is part of the path, so each size gets its
  // own file.
  if (QFileInfo::exists(path)) return true;
  std::printf("writing %s ...\n", qPrintable(path));
  // stdout is flushed so the message appears before the generator's own output.
  std::fflush(stdout);
  return QProcess::execute(QStringLiteral("/usr/bin/python3"),
                           {QStringLiteral(KORVANE_BENCH_DIR "/make_payroll.py"),
                            QString::number(rows), path}) == 0;
}

// For an even count this takes the upper middle value: {3,1,4,2} sorts to {1,2,3,4} and gives 3.
// An empty list gives 0.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}
}  // namespace

int main(int argc, char *argv[]) {
  // The platform is set before QApplication exists, so the windows need no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  QString dataDir = QDir::currentPath() + QStringLiteral("/bench-data");
  int rows = 10000;
  int runs = 3;
  const QStringList args = app.arguments().mid(1);
  // Arguments are taken in pairs, so an unknown flag skips its value and a lone trailing flag is
  // ignored. For example, "--rows 500 --runs 0" gives 500 rows and 1 run.
  for (int i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--data")) dataDir = args[i + 1];
    if (args[i] == QLatin1String("--rows")) rows = args[i + 1].toInt();
    if (args[i] == QLatin1String("--runs")) runs = std::max(1, args[i + 1].toInt());
  }
  QDir().mkpath(dataDir);
  std::printf("%d employees x 30 columns, median of %d runs\n", rows, runs);
  for (const char *ext : {"xlsx", "xls"}) {
    // A .xls sheet ends at row 65,536; the payroll adds a title, two header rows and a total.
    if (qstrcmp(ext, "xls") == 0 && rows + 4 > 65536) {
      std::printf(".xls  skipped: a .xls sheet holds at most 65,536 rows\n");
      continue;
    }
    const QString path =
        dataDir + QStringLiteral("/payroll_%1.%2").arg(rows).arg(QLatin1String(ext));
    if (!ensureWorkbook(path, rows)) return 2;
    std::vector<double> wall, read, analysis, check, build, store, bareStore, bareScan;
    for (int i = 0; i < runs; ++i) {
      // Each command run stores into its own temporary folder, and the bare store reads that run's
      // payslip.mdb before the folder is removed.
      QTemporaryDir folder;
      const CliRun run = runCli(path, folder.path());
      if (!run.ok) return 2;
      bareStore.push_back(bareStoreMs(folder.filePath(QStringLiteral("payslip.mdb"))));
      // Only .xlsx gets a scan; for .xls bareScan stays empty, its median is 0, and only the store
      // floor is printed.
      if (qstrcmp(ext, "xlsx") == 0) bareScan.push_back(bareScanMs(path));
      wall.push_back(run.wallMs);
      read.push_back(run.readMs);
      analysis.push_back(run.analysisMs);
      check.push_back(run.checkMs);
      build.push_back(run.buildMs);
      store.push_back(run.storeMs);
    }
    const double cli = median(wall);
    std::printf(
        ".%-4s korvane-cli convert %7.0f ms  (read %.0f, analysis %.1f, check %.0f, build %.0f, "
        "store %.0f; the rest is process start and exit)\n",
        ext, cli, median(read), median(analysis), median(check), median(build), median(store));
    const double scanFloor = median(bareScan), storeFloor = median(bareStore);
    // A -1 from every run keeps a median at or below 0, which drops that floor line.
    if (scanFloor > 0 && storeFloor > 0) {
      std::printf(
          "      floor                %7.0f ms  (bare unzip+expat scan %.0f + SQLite alone "
          "inserting the stored payslips %.0f) = the command at %.2fx\n",
          scanFloor + storeFloor, scanFloor, storeFloor, cli / (scanFloor + storeFloor));
    } else if (storeFloor > 0) {
      std::printf(
          "      store floor          %7.0f ms  (SQLite alone inserting the stored "
          "payslips) = the store at %.2fx\n",
          storeFloor, median(store) / storeFloor);
    }
    std::vector<double> total, wRead, prepare, convert;
    int paints = 0, stored = 0;
    for (int i = 0; i < runs; ++i) {
      const WindowRun run = runWindow(path);
      total.push_back(run.totalMs);
      wRead.push_back(run.readMs);
      prepare.push_back(run.prepareMs);
      convert.push_back(run.convertMs);
      // paints and stored come from the last window run, not a median.
      paints = run.paints;
      stored = run.stored;
    }
    const double window = median(total);
    // The max with 1e-9 keeps the ratio finite when the command's median is 0.
    std::printf(
        ".%-4s conversion window   %7.0f ms  (read %.0f, prepare %.0f, convert and "
        "store %.0f; %d payslips, status panel painted %d times) = %.2fx the command\n",
        ext, window, median(wRead), median(prepare), median(convert), stored, paints,
        window / std::max(cli, 1e-9));
  }
  return 0;
}
