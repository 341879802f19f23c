#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "SlipFormat.h"

class SpreadsheetInstance;

// The mail text above the payslip (邮件正文): a text typed once with fields from the employee's
// row in double braces, "{{姓名}}您好，以下是您2026年11月的工资条。". A field names a column by its
// header text (ColumnHeaderText: the lowest non-empty header cell, trimmed), the leftmost
// column of that name; blanks inside the braces do not count. A field that names no column
// stays as typed, braces and all.
class MailTextTemplate {
 public:
  MailTextTemplate() = default;
  MailTextTemplate(const QString &text, const SpreadsheetInstance &excel, int firstDataRowNumber);

  bool isEmpty() const { return pieces_.isEmpty(); }
  // The fields that name no column, in the order typed (for a warning before converting).
  QStringList unknownFields() const;

  // The text for one employee row, as plain text: a field shows the cell's text, trimmed;
  // masked as on the payslip for the content options' mask columns, and all "*" for the
  // withheld columns (the column a PDF password comes from: the mail must not carry it).
  QString render(const SpreadsheetInstance &excel, int row, const SlipContentOptions &content,
                 const QList<int> &withheldColumns = {}) const;

 private:
  struct Piece {
    QString text;    // the literal text, or the field as typed
    int column = 0;  // the field's column; 0 for literal text and unknown fields
    bool field = false;
  };
  QList<Piece> pieces_;
};

// A plain text as HTML: escaped, every line break a <br>.
QString PlainTextToHtml(const QString &text);
// The document with the mail text (already HTML) in a block of its own at the top of its body;
// the document alone when the mail text is empty.
QString PutMailTextAbove(const QString &document, const QString &mailTextHtml);
