// Payslips as encrypted PDF mails: 1,000 employees of a 30-column payroll (bench/make_payroll.py)
// in the clear style with the content options on, each laid out as PDF, encrypted with AES-256
// under the last six characters of the employee's bank account, and put into a MIME message
// with the mail text. Printed beside the floor of the same run (the HTML documents alone) and
// its parts (layout, qpdf alone), on one thread and on two; then the mail sizes, and the size of
// the clear style for a 60-column payroll.
//
//   build/bench/bench_payslip_pdf [--count N]
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <thread>

#include "payslip/MailText.h"
#include "payslip/PayslipPdf.h"
#include "payslip/PdfPassword.h"
#include "payslip/PdfPayslipMail.h"
#include "payslip/SlipContent.h"
#include "payslip/SlipDocument.h"
#include "sending/MimeMessage.h"
#include "workbook/SheetLayout.h"
#include "workbook/WorkbookAccess.h"

namespace {
const QStringList kFooter = {QStringLiteral("人事部"), QStringLiteral("2026年12月1日")};
// main turns this into a MailTextTemplate against the payroll's heading rows, and each mail
// renders it for its own row.
const QString kMailText = QStringLiteral("{{姓名}}您好：\n附件是您2026年11月的工资条，请查收。");

// Filled once in main, then only read by buildMail, including from several threads at once.
struct Payroll {
  std::unique_ptr<SpreadsheetInstance> excel;
  int firstDataRow = 0;
  int emailColumn = 0;
  SlipFormat format;
  PdfPasswordRule password;
  MailTextTemplate mailText;
  QString hint;
};

double msSince(const QElapsedTimer &timer) {
  return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// One employee's mail, start to end; its size in bytes, 0 when it failed.
qsizetype buildMail(const Payroll &p, int row) {
  // The true argument sits where the 60-column test passes its vertical flag.
  const QString document = BuildSlipDocument(*p.excel, p.firstDataRow, row, kFooter, p.emailColumn,
                                             false, QString(), true, p.format);
  QString password, problem, errorText;
  // A row without a usable password yields 0 without a message; main counts such rows as failed.
  if (!PdfPasswordOf(*p.excel, p.firstDataRow, row, p.password, password, problem)) return 0;
  const QString text = p.mailText.render(*p.excel, row, p.format.content, {p.password.column});
  PdfPayslipMail pdfMail;
  if (!BuildPdfPayslipMail(document, password, QStringLiteral("2026年11月工资条"),
                           PlainTextToHtml(text), p.hint, pdfMail, errorText)) {
    std::printf("row %d: %s\n", row, qPrintable(errorText));
    return 0;
  }
  MimeMessage message;
  message.Subject = QStringLiteral("2026年11月工资条");
  message.From = QStringLiteral("hr@example.com");
  message.setRecipientsText(p.excel->cellText(row, p.emailColumn));
  SetPdfPayslipMail(message, pdfMail);
  // The message is rendered at the current time, so repeated runs can differ slightly in size.
  return message.render(QDateTime::currentDateTime()).size();
}

// The mails of rows first..first+count-1 on `threads` threads; the sizes per row.
double buildMails(const Payroll &p, int count, int threads, std::vector<qsizetype> &sizes) {
  // sizes is sized up front and each thread writes only its own indices, so no lock is needed.
  sizes.assign(static_cast<size_t>(count), 0);
  QElapsedTimer timer;
  timer.start();
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      // Rows are interleaved by thread: with 2 threads and count 5, thread 0 builds 0, 2, 4 and
      // thread 1 builds 1, 3.
      for (int i = t; i < count; i += threads)
        sizes[static_cast<size_t>(i)] = buildMail(p, p.firstDataRow + i);
    });
  for (std::thread &w : workers) w.join();
  return msSince(timer);
}

// Builds one employee at row 4 with numbers in columns 1 to columns-1 and the e-mail in the last
// column.
std::unique_ptr<SpreadsheetInstance> widePayroll(int columns) {
  Worksheet sheet(QStringLiteral("工资"));
  sheet.setText(1, 1, QStringLiteral("示例科技有限公司2026年11月工资表"));
  sheet.addMerge(1, 1, 1, columns);
  // Groups of five are merged only while c + 4 < columns: for 60 columns, c runs 1 to 51, giving
  // 11 groups over columns 1–55.
  for (int c = 1; c + 4 < columns; c += 5) {
    sheet.setText(2, c, QStringLiteral("项目组%1").arg(c / 5 + 1));
    sheet.addMerge(2, c, 2, c + 4);
  }
  for (int c = 1; c < columns; ++c) {
    sheet.setText(3, c, QStringLiteral("栏目名称%1").arg(c));
    sheet.setNumber(4, c, 10000 + c * 123.45);
  }
  sheet.setText(3, columns, QStringLiteral("邮箱"));
  sheet.setText(4, columns, QStringLiteral("employee@example.com"));
  sheet.finish();
  std::vector<Worksheet> sheets;
  sheets.push_back(std::move(sheet));
  return std::make_unique<SpreadsheetInstance>(QString(), std::move(sheets));
}
}  // namespace

int main(int argc, char *argv[]) {
  // offscreen is set only when the caller chose no platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addOption({QStringLiteral("count"), QStringLiteral("payslips (default 1000)"),
                    QStringLiteral("N"), QStringLiteral("1000")});
  parser.process(app);
  const int count = std::max(1, parser.value(QStringLiteral("count")).toInt());

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("payroll.xlsx"));
  QProcess python;
  python.start(
      QStringLiteral("/usr/bin/python3"),
      {QStringLiteral(KORVANE_BENCH_DIR "/make_payroll.py"), QString::number(count), path});
  if (!python.waitForFinished(300000) || python.exitCode() != 0) {
    std::printf("cannot write the payroll: %s\n", python.readAllStandardError().constData());
    return 1;
  }
  Payroll p;
  QString message;
  if (!OpenWorkbook(path, p.excel, message)) {
    std::printf("cannot read the payroll: %s\n", qPrintable(message));
    return 1;
  }
  p.firstDataRow = FindFirstEmailCell(*p.excel, p.emailColumn);
  p.format.style = SlipStyle::Clear;
  p.format.content.hideEmpty = true;
  // The first suggested mask column becomes the password column; QList::value gives 0 when the
  // list is empty.
  p.format.content.maskColumns = SuggestMaskColumns(*p.excel, p.firstDataRow, p.emailColumn);
  p.password.column = p.format.content.maskColumns.value(0);
  p.password.lastCharacters = 6;
  p.mailText = MailTextTemplate(kMailText, *p.excel, p.firstDataRow);
  p.hint = PdfPasswordHint(*p.excel, p.firstDataRow, p.password);
  std::printf(
      "payroll: %d employees x %d columns, first data row %d, masked columns %lld, "
      "password: %s (%d cores)\n",
      count, p.excel->usedLastColumn(), p.firstDataRow,
      static_cast<long long>(p.format.content.maskColumns.size()), qPrintable(p.hint),
      QThread::idealThreadCount());

  // The parts, each over the same rows: the HTML documents (the floor), their PDF layout, qpdf.
  const int sample = std::min(count, 100);
  QStringList documents;
  QList<QByteArray> pdfs;
  QElapsedTimer timer;
  timer.start();
  for (int i = 0; i < sample; ++i)
    documents << BuildSlipDocument(*p.excel, p.firstDataRow, p.firstDataRow + i, kFooter,
                                   p.emailColumn, false, QString(), true, p.format);
  const double htmlMs = msSince(timer);
  timer.start();
  for (const QString &document : documents) {
    QByteArray pdf;
    QString errorText;
    RenderPayslipPdf(document, pdf, errorText);
    pdfs << pdf;
  }
  const double layoutMs = msSince(timer);
  timer.start();
  for (const QByteArray &pdf : pdfs) {
    QByteArray encrypted;
    QString errorText;
    // Every part run uses one fixed password rather than each row's own.
    EncryptPdf(pdf, QStringLiteral("123456"), encrypted, errorText);
  }
  const double qpdfMs = msSince(timer);
  std::printf(
      "per payslip (%d): HTML document %.2f ms (floor) | PDF layout %.2f ms | "
      "qpdf AES-256 %.2f ms\n",
      sample, htmlMs / sample, layoutMs / sample, qpdfMs / sample);

  std::vector<qsizetype> sizes;
  // sizes is overwritten by each pass, so the size figures below come from the two-thread pass.
  for (int threads : {1, 2}) {
    const double ms = buildMails(p, count, threads, sizes);
    // A size of 0 marks a row whose mail failed.
    const auto failed = std::count(sizes.begin(), sizes.end(), qsizetype{0});
    std::printf("%d encrypted PDF mails, %d thread%s: %.1f s (%.1f ms each; goal 30 s)%s\n", count,
                threads, threads > 1 ? "s" : "", ms / 1000, ms / count,
                failed ? qPrintable(QStringLiteral(", %1 failed").arg(failed)) : "");
  }
  // Per-document HTML time scaled to count: 100 documents in 50 ms with count 1000 gives 0.05 s.
  std::printf("  floor, the same HTML documents alone: %.2f s\n", htmlMs / sample * count / 1000);
  // sizes always holds count ≥ 1 entries here, so max_element has an element to dereference.
  const qsizetype largest = *std::max_element(sizes.begin(), sizes.end());
  qsizetype total = 0;
  for (qsizetype s : sizes) total += s;
  std::printf("mail size: %.1f KB on average, %.1f KB at most (goal under 200 KB)\n",
              static_cast<double>(total) / count / 1024, static_cast<double>(largest) / 1024);

  const auto wide = widePayroll(60);
  for (bool vertical : {false, true}) {
    SlipFormat clear;
    clear.style = SlipStyle::Clear;
    // Row 4 is both the first data row and the row built, with the e-mail in column 60; sizes are
    // measured in UTF-8 bytes.
    const qsizetype clearBytes =
        BuildSlipDocument(*wide, 4, 4, kFooter, 60, false, QString(), vertical, clear)
            .toUtf8()
            .size();
    const qsizetype standardBytes =
        BuildSlipDocument(*wide, 4, 4, kFooter, 60, false, QString(), vertical, SlipFormat())
            .toUtf8()
            .size();
    std::printf("60 columns, %s: clear style %.1f KB (goal under 100 KB), standard %.1f KB\n",
                vertical ? "vertical" : "horizontal", static_cast<double>(clearBytes) / 1024,
                static_cast<double>(standardBytes) / 1024);
  }
  return 0;
}
