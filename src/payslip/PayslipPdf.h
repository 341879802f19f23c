#pragma once

#include <QByteArray>
#include <QString>

// Payslips as PDF, laid out by Qt's text document and PDF writer: no window, no browser. The
// fonts are embedded (a CJK face, WenQuanYi Micro Hei or Noto Sans CJK SC, for every text), the
// tables keep their borders and spans. Pages are A4 portrait; a table wider than that goes on
// landscape pages (A4, or as wide as the table in the same proportions): no column is cut
// off. Callable from any thread once a QGuiApplication runs.

// Empty when this program can lay out PDFs; otherwise why not: the fonts need a
// QGuiApplication (on the offscreen platform where there is no screen).
QString PdfRenderingProblem();

// The payslip document (any style) as a PDF. False with a reason when it cannot be laid out.
bool RenderPayslipPdf(const QString &document, QByteArray &pdf, QString &errorText);

// The PDF encrypted with AES-256 (PDF 2.0, revision 6) under the password, which opens it for
// reading and printing; nothing else opens it. An empty password is refused.
bool EncryptPdf(const QByteArray &pdf, const QString &password, QByteArray &encrypted,
                QString &errorText);
