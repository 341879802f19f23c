#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// The command-line PDF tools the tests read PDFs with: qpdf (decrypt, show the encryption) and
// poppler-utils (pdftotext, pdffonts, pdfinfo, pdftoppm).
struct ToolRun {
  int exitCode = -1;
  QString output;  // stdout
  QString errors;  // stderr
};

inline QString MissingPdfTools() {
  QStringList missing;
  for (const char *tool : {"qpdf", "pdftotext", "pdffonts", "pdfinfo", "pdftoppm"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      missing << QString::fromLatin1(tool);
  if (missing.isEmpty()) return {};
  return missing.join(QStringLiteral(", ")) +
         QStringLiteral(" missing (scripts/install-deps installs qpdf and poppler-utils)");
}

inline ToolRun RunTool(const QString &program, const QStringList &arguments) {
  QProcess process;
  process.start(program, arguments);
  ToolRun run;
  if (!process.waitForFinished(60000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.output = QString::fromUtf8(process.readAllStandardOutput());
  run.errors = QString::fromUtf8(process.readAllStandardError());
  return run;
}

// The text of a PDF laid out as on the page ("-" when it cannot be read).
inline QString PdfText(const QString &path, const QString &password = QString()) {
  QStringList arguments{QStringLiteral("-layout")};
  if (!password.isEmpty()) arguments << QStringLiteral("-upw") << password;
  const ToolRun run =
      RunTool(QStringLiteral("pdftotext"), arguments << path << QStringLiteral("-"));
  return run.exitCode == 0 ? run.output : QStringLiteral("-");
}
