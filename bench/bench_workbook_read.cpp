// Reads realistic payroll workbooks (10,000 and 50,000 rows × 30 columns, .xlsx and .xls, and
// the same payroll exported as CSV, HTML and XML Spreadsheet 2003) the way the import and the
// payslip builders do: open, then every cell's text and merge state of the sheet. Prints wall
// time, cells per second and peak memory, side by side with `korvane-cli cells` and openpyxl
// (.xlsx), xlrd (.xls, formatting_info on) and the floor of each format: a bare unzip + expat
// scan, a bare read of
// the CSV file, a libxml2 HTML parse without handlers, an expat scan of the XML file; each in
// its own process so that peak memory is its own.
//
// With --instructions, the .xlsx reader and its floor are counted instead under callgrind
// (Debian's valgrind), which does not depend on what else the machine runs: the instructions of
// the calling thread (which parses the sheet pieces the worker does not take) and of all
// threads together.
//
// --formats xlsx,csv keeps to those files (all five by default).
//
//   bench_workbook_read [--data DIR] [--rows 10000,50000] [--formats LIST] [--instructions]
#include <expat.h>
#include <fcntl.h>
#include <libxml/HTMLparser.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "workbook/WorkbookAccess.h"

namespace {
const char *kPython = "/usr/bin/python3";

// Our engine: open + every cell's text and merge state. Prints "<seconds> <cells>".
int readWithEngine(const QString &path) {
  QElapsedTimer timer;
  timer.start();
  std::unique_ptr<SpreadsheetInstance> book;
  QString message;
  if (!OpenWorkbook(path, book, message)) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    return 2;
  }
  book->activate(1);
  if (qEnvironmentVariableIsSet("KORVANE_BENCH_SPLIT"))
    std::fprintf(stderr, "open %.3f s\n", timer.nsecsElapsed() / 1e9);
  const int lastRow = book->usedLastRow(), lastColumn = book->usedLastColumn();
  qint64 cells = 0, checksum = 0;
  for (int r = 1; r <= lastRow; ++r)
    for (int c = 1; c <= lastColumn; ++c) {
      checksum += book->cellText(r, c).size();
      if (book->cellMerged(r, c))
        checksum += book->mergeAreaRows(r, c) + book->mergeAreaColumns(r, c);
      ++cells;
    }
  std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e9,
              static_cast<long long>(cells + (checksum & 0)));
  return 0;
}

// The floor: inflate the sheet and string parts and run expat over them with no handlers
// beyond counting the cells.
void XMLCALL countCell(void *data, const XML_Char *name, const XML_Char **) {
  if (name[0] == 'c' && name[1] == 0) ++*static_cast<qint64 *>(data);
}
int bareScan(const QString &path) {
  QElapsedTimer timer;
  timer.start();
  int error = 0;
  zip_t *z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
  if (!z) return 2;
  qint64 cells = 0;
  for (const char *part : {"xl/sharedStrings.xml", "xl/worksheets/sheet1.xml"}) {
    zip_file_t *f = zip_fopen(z, part, 0);
    if (!f) continue;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &cells);
    XML_SetStartElementHandler(parser, countCell);
    char buffer[64 * 1024];
    zip_int64_t n;
    while ((n = zip_fread(f, buffer, sizeof buffer)) > 0)
      XML_Parse(parser, buffer, static_cast<int>(n), XML_FALSE);
    XML_Parse(parser, nullptr, 0, XML_TRUE);
    XML_ParserFree(parser);
    zip_fclose(f);
  }
  zip_discard(z);
  std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e9, static_cast<long long>(cells));
  return 0;
}

// The floors of the exported text: the file read in the chunks the readers take, and the
// parse of it by the parser the reader uses, with no handlers beyond counting.
template <typename Chunk>
int scanFile(const QString &path, Chunk chunk) {
  QElapsedTimer timer;
  timer.start();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return 2;
  QByteArray buffer(256 * 1024, Qt::Uninitialized);
  qint64 count = 0, n = 0;
  while ((n = file.read(buffer.data(), buffer.size())) > 0) count += chunk(buffer.constData(), n);
  count += chunk(nullptr, 0);
  std::printf("%.3f %lld\n", timer.nsecsElapsed() / 1e9, static_cast<long long>(count));
  return 0;
}

int bareRead(const QString &path) {
  return scanFile(path, [](const char *data, qint64 n) {
    return static_cast<qint64>(std::count(data, data + n, ','));  // about the cells
  });
}

void countTd(void *data, const xmlChar *name, const xmlChar **) {
  if (name[0] == 't' && name[1] == 'd' && name[2] == 0) ++*static_cast<qint64 *>(data);
}
int bareHtmlParse(const QString &path) {
  htmlSAXHandler sax{};
  sax.startElement = countTd;
  qint64 cells = 0;
  htmlParserCtxtPtr parser =
      htmlCreatePushParserCtxt(&sax, &cells, nullptr, 0, nullptr, XML_CHAR_ENCODING_UTF8);
  htmlCtxtUseOptions(
      parser, HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
  const int status = scanFile(path, [&](const char *data, qint64 n) {
    const qint64 before = cells;
    htmlParseChunk(parser, data, static_cast<int>(n), data == nullptr);
    return cells - before;
  });
  htmlFreeParserCtxt(parser);
  return status;
}

void XMLCALL countXmlCell(void *data, const XML_Char *name, const XML_Char **) {
  if (std::strcmp(name, "Cell") == 0) ++*static_cast<qint64 *>(data);
}
int bareXmlScan(const QString &path) {
  XML_Parser parser = XML_ParserCreate(nullptr);
  qint64 cells = 0;
  XML_SetUserData(parser, &cells);
  XML_SetStartElementHandler(parser, countXmlCell);
  const int status = scanFile(path, [&](const char *data, qint64 n) {
    const qint64 before = cells;
    XML_Parse(parser, data, static_cast<int>(n), data == nullptr);
    return cells - before;
  });
  XML_ParserFree(parser);
  return status;
}

struct Run {
  bool ok = false;
  double seconds = 0;
  long long cells = 0;
  double peakMb = 0;
};

// Runs a child to the end and takes its own timing from its output and its peak memory
// from the kernel.
Run runChild(const QString &program, const QStringList &args) {
  Run run;
  std::vector<QByteArray> storage;
  storage.push_back(QFile::encodeName(program));
  for (const QString &a : args) storage.push_back(a.toUtf8());
  std::vector<char *> argv;
  for (QByteArray &s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  QByteArray out;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const QList<QByteArray> fields = out.trimmed().split(' ');
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && fields.size() == 2) {
    run.ok = true;
    run.seconds = fields[0].toDouble();
    run.cells = fields[1].toLongLong();
    run.peakMb = usage.ru_maxrss / 1024.0;
  }
  return run;
}

// korvane-cli cells FILE with its JSON thrown away: the reader plus the JSON text of every cell.
// Timed from the start of the process to its end, so the start of a Qt program is included.
Run runCells(const QString &path, long long cells) {
  Run run;
  const QByteArray program = QByteArrayLiteral(KORVANE_CLI);
  const QByteArray file = QFile::encodeName(path);
  QElapsedTimer timer;
  timer.start();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(program.constData(), program.constData(), "cells", file.constData(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    run.ok = true;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.cells = cells;
    run.peakMb = usage.ru_maxrss / 1024.0;
  }
  return run;
}

bool ensureWorkbook(const QString &path, int rows);

struct Count {
  bool ok = false;
  double mainThread = 0;  // 10^9 instructions
  double allThreads = 0;
};

// Runs this program's --read or --scan of the file under callgrind, one output file per thread.
Count countInstructions(const QString &valgrind, const QString &self, const QString &mode,
                        const QString &path) {
  Count count;
  QTemporaryDir dir;
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(valgrind,
                {QStringLiteral("--tool=callgrind"), QStringLiteral("--separate-threads=yes"),
                 QStringLiteral("--callgrind-out-file=") + dir.filePath(QStringLiteral("cg")), self,
                 mode, path});
  if (!process.waitForFinished(-1) || process.exitCode() != 0) return count;
  for (const QFileInfo &file : QDir(dir.path()).entryInfoList(QDir::Files)) {
    QFile part(file.filePath());
    if (!part.open(QIODevice::ReadOnly)) return count;
    int thread = 0;
    double instructions = 0;
    for (const QByteArray &line : part.readAll().split('\n')) {
      if (line.startsWith("thread: ")) thread = line.mid(8).trimmed().toInt();
      if (line.startsWith("summary: ")) instructions = line.mid(9).trimmed().toDouble() / 1e9;
    }
    count.allThreads += instructions;
    if (thread <= 1) count.mainThread += instructions;
  }
  count.ok = count.allThreads > 0;
  return count;
}

int countAll(const QString &self, const QString &dataDir, const QList<int> &rowCounts) {
  const QString valgrind = QStandardPaths::findExecutable(QStringLiteral("valgrind"));
  if (valgrind.isEmpty()) {
    std::fprintf(stderr, "bench_workbook_read: --instructions needs valgrind\n");
    return 1;
  }
  std::printf("%-24s %-22s %14s %14s %12s\n", "reader", "file", "main thread", "all threads",
              "main vs floor");
  for (int rows : rowCounts) {
    const QString name = QStringLiteral("payroll_%1.xlsx").arg(rows);
    const QString path = dataDir + QLatin1Char('/') + name;
    if (!ensureWorkbook(path, rows)) return 2;
    const Count floor = countInstructions(valgrind, self, QStringLiteral("--scan"), path);
    const Count ours = countInstructions(valgrind, self, QStringLiteral("--read"), path);
    for (const auto &[reader, count] :
         {std::pair{"korvane", ours}, std::pair{"bare unzip+expat scan", floor}}) {
      if (!count.ok) {
        std::printf("%-24s %-22s failed\n", reader, qPrintable(name));
        continue;
      }
      std::printf("%-24s %-22s %12.3f G %12.3f G %11.3fx\n", reader, qPrintable(name),
                  count.mainThread, count.allThreads,
                  floor.ok ? count.mainThread / floor.mainThread : 0.0);
      std::fflush(stdout);
    }
  }
  return 0;
}

void print(const char *reader, const QString &file, const Run &run, double ours) {
  if (!run.ok) {
    std::printf("%-24s %-22s failed\n", reader, qPrintable(file));
    return;
  }
  std::printf("%-24s %-22s %8.3f s %12.0f cells/s %8.1f MB %9.2fx\n", reader, qPrintable(file),
              run.seconds, run.cells / std::max(run.seconds, 1e-9), run.peakMb,
              ours > 0 ? run.seconds / ours : 0.0);
  std::fflush(stdout);
}

bool ensureWorkbook(const QString &path, int rows) {
  if (QFileInfo::exists(path)) return true;
  std::printf("writing %s ...\n", qPrintable(path));
  std::fflush(stdout);
  return QProcess::execute(QString::fromLatin1(kPython),
                           {QStringLiteral(KORVANE_BENCH_DIR "/make_payroll.py"),
                            QString::number(rows), path}) == 0;
}
}  // namespace

int main(int argc, char *argv[]) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.size() == 2 && args[0] == QLatin1String("--read")) return readWithEngine(args[1]);
  if (args.size() == 2 && args[0] == QLatin1String("--scan")) return bareScan(args[1]);
  if (args.size() == 2 && args[0] == QLatin1String("--read-file")) return bareRead(args[1]);
  if (args.size() == 2 && args[0] == QLatin1String("--html-parse")) return bareHtmlParse(args[1]);
  if (args.size() == 2 && args[0] == QLatin1String("--xml-scan")) return bareXmlScan(args[1]);

  QString dataDir = QDir::currentPath() + QStringLiteral("/bench-data");
  QList<int> rowCounts{10000, 50000};
  QStringList formats{"xlsx", "xls", "csv", "html", "xml"};
  bool instructions = false;
  for (int i = 0; i < args.size(); ++i)
    if (args[i] == QLatin1String("--instructions")) instructions = true, args.removeAt(i--);
  for (int i = 0; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--data")) dataDir = args[i + 1];
    if (args[i] == QLatin1String("--rows")) {
      rowCounts.clear();
      for (const QString &n : args[i + 1].split(QLatin1Char(','))) rowCounts.append(n.toInt());
    }
    if (args[i] == QLatin1String("--formats")) formats = args[i + 1].split(QLatin1Char(','));
  }
  QDir().mkpath(dataDir);
  const QString self = app.applicationFilePath();
  if (instructions) return countAll(self, dataDir, rowCounts);
  std::printf("%-24s %-22s %10s %18s %11s %10s\n", "reader", "file", "wall", "throughput", "peak",
              "vs ours");
  for (int rows : rowCounts) {
    for (const char *ext : {"xlsx", "xls", "csv", "html", "xml"}) {
      if (!formats.contains(QLatin1String(ext))) continue;
      const QString name = QStringLiteral("payroll_%1.%2").arg(rows).arg(QLatin1String(ext));
      const QString path = dataDir + QLatin1Char('/') + name;
      if (!ensureWorkbook(path, rows)) return 2;
      const Run ours = runChild(self, {QStringLiteral("--read"), path});
      print("korvane", name, ours, ours.seconds);
      if (QLatin1String(ext) == QLatin1String("xlsx")) {
        print("korvane-cli cells", name, runCells(path, ours.cells), ours.seconds);
        print("bare unzip+expat scan", name, runChild(self, {QStringLiteral("--scan"), path}),
              ours.seconds);
        print("openpyxl", name,
              runChild(QString::fromLatin1(kPython),
                       {QStringLiteral(KORVANE_BENCH_DIR "/read_openpyxl.py"), path}),
              ours.seconds);
      } else if (QLatin1String(ext) == QLatin1String("csv")) {
        print("bare file read", name, runChild(self, {QStringLiteral("--read-file"), path}),
              ours.seconds);
      } else if (QLatin1String(ext) == QLatin1String("html")) {
        print("bare libxml2 HTML parse", name,
              runChild(self, {QStringLiteral("--html-parse"), path}), ours.seconds);
      } else if (QLatin1String(ext) == QLatin1String("xml")) {
        print("bare expat scan", name, runChild(self, {QStringLiteral("--xml-scan"), path}),
              ours.seconds);
      } else {
        print("xlrd formatting_info", name,
              runChild(QString::fromLatin1(kPython),
                       {QStringLiteral(KORVANE_BENCH_DIR "/read_xlrd.py"), path}),
              ours.seconds);
      }
    }
  }
  return 0;
}
