#include "PayslipPdf.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>
#include <cmath>

namespace {
// The page at 96 pixels per inch, the unit the document is laid out in.
constexpr qreal kDpi = 96;
constexpr qreal kMarginPx = 40;  // about 10.6 mm

// One CJK face for Latin and Chinese alike: one embedded font per PDF. Each face costs the PDF
// writer a pass over the whole character map, so a second (a bold cut) would double the time.
QFont pdfFont() {
  QFont font;
  font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("WenQuanYi Zen Hei")});
  font.setPixelSize(14);
  return font;
}
}  // namespace

QString PdfRenderingProblem() {
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return QStringLiteral("无法生成PDF：程序没有以图形方式启动（缺少QGuiApplication）");
  return {};
}

bool RenderPayslipPdf(const QString &document, QByteArray &pdf, QString &errorText) {
  errorText = PdfRenderingProblem();
  if (!errorText.isEmpty()) return false;

  QTextDocument text;
  text.setDefaultFont(pdfFont());
  text.setDocumentMargin(kMarginPx);
  text.setHtml(document);
  // Laid out without a width first, the document is as wide as its table with nothing wrapped
  // (as a browser shows it). What A4 cannot hold goes on landscape pages, A4 or wider.
  const QSizeF a4 = QPageSize(QPageSize::A4).sizePixels(static_cast<int>(kDpi));
  // (One pixel more: at exactly its ideal width the layout still wraps a cell.)
  const qreal natural = std::ceil(text.idealWidth()) + 1;
  QSizeF page = a4;
  if (natural > a4.width()) {
    const qreal width = std::max(a4.height(), natural);
    page = QSizeF(width, std::round(width * a4.width() / a4.height()));
  }
  text.setPageSize(page);

  pdf.clear();
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(static_cast<int>(kDpi));
  writer.setCreator(QStringLiteral("Korvane"));
  writer.setTitle(QStringLiteral("工资条"));
  writer.setPageSize(QPageSize(page * 72 / kDpi, QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  text.print(&writer);
  buffer.close();
  if (pdf.isEmpty()) {
    errorText = QStringLiteral("无法生成PDF");
    return false;
  }
  return true;
}
