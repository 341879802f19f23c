/*
 * Parses a mail text once into literal pieces and {{field}} pieces bound to worksheet columns,
 * then renders it per employee row. The constructor matches field names against the header texts
 * above firstDataRowNumber, and render reads only the bound columns. PlainTextToHtml and
 * PutMailTextAbove turn that plain text into a block inserted after the document's body tag.
 */
#include "MailText.h"

#include <QRegularExpression>

#include "SlipContent.h"
#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

MailTextTemplate::MailTextTemplate(const QString &text, const SpreadsheetInstance &excel,
                                   int firstDataRowNumber) {
  if (TrimmedView(text).isEmpty()) return;  // a blank text is no mail text
  // The leftmost column of each header text.
  QHash<QString, int> columns;
  // Walks right to left so the leftmost column wins: with 姓名 in columns 5 and 2, column 5 is
  // inserted first and column 2 then overwrites it.
  for (int c = excel.usedLastColumn(); c >= 1; --c) {
    const QString header = ColumnHeaderText(excel, firstDataRowNumber, c);
    if (!header.isEmpty()) columns.insert(header, c);
  }
  // No brace may stand inside a field, so in "{{{姓名}}}" only the inner "{{姓名}}" matches and the
  // outer braces stay literal.
  static const QRegularExpression field(QStringLiteral("\\{\\{([^{}]*)\\}\\}"));
  qsizetype at = 0;
  auto literal = [&](qsizetype end) {
    if (end > at) pieces_.append(Piece{text.mid(at, end - at), 0, false});
  };
  for (auto it = field.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    const QString name = TrimmedText(m.captured(1));
    literal(m.capturedStart());
    // An empty or unmatched name gets column 0, so it renders as typed and unknownFields lists it.
    pieces_.append(Piece{m.captured(0), name.isEmpty() ? 0 : columns.value(name), true});
    at = m.capturedEnd();
  }
  literal(text.size());
}

QStringList MailTextTemplate::unknownFields() const {
  QStringList unknown;
  for (const Piece &p : pieces_)
    if (p.field && p.column == 0) unknown << p.text;
  return unknown;
}

QString MailTextTemplate::render(const SpreadsheetInstance &excel, int row,
                                 const SlipContentOptions &content,
                                 const QList<int> &withheldColumns) const {
  QString out;
  for (const Piece &p : pieces_) {
    if (p.column == 0) {
      out += p.text;
      continue;
    }
    const QString value = TrimmedText(excel.cellText(row, p.column));
    // The withheld check comes before masking, so a column that is both shows only stars, one per
    // CharacterStarts entry of the value.
    if (withheldColumns.contains(p.column))
      out += QString(static_cast<qsizetype>(CharacterStarts(value).size()), QLatin1Char('*'));
    else if (content.masks(p.column))
      out += MaskedText(value);
    else
      out += value;
  }
  return out;
}

QString PlainTextToHtml(const QString &text) {
  QString html = text.toHtmlEscaped();
  // \r\n is replaced first; otherwise a Windows line break would become two <br>.
  html.replace(QLatin1String("\r\n"), QLatin1String("<br>"));
  html.replace(QLatin1Char('\r'), QLatin1String("<br>"));
  html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
  return html;
}

QString PutMailTextAbove(const QString &document, const QString &mailTextHtml) {
  if (mailTextHtml.isEmpty()) return document;
  const QString block =
      QStringLiteral(
          "<div style=\"padding:12px 12px 4px 12px;font-family:'Microsoft YaHei',"
          "'PingFang SC','WenQuanYi Micro Hei','Noto Sans CJK SC',Arial,sans-serif;"
          "font-size:14px;line-height:22px;color:#222222\">") +
      mailTextHtml + QStringLiteral("</div>");
  // After the body's start tag (which may carry attributes), else in front of everything.
  static const QRegularExpression body(QStringLiteral("<body[^>]*>"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = body.match(document);
  QString out = document;
  out.insert(m.hasMatch() ? m.capturedEnd() : 0, block);
  return out;
}
