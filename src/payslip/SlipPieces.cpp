#include "SlipPieces.h"

#include <QLocale>
#include <algorithm>

#include "workbook/CellText.h"
#include "workbook/TrimmedText.h"

namespace slip {
namespace {
void appendNumber(QString &out, int value) {
  char16_t digits[12];
  int n = 0;
  unsigned v = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char16_t>(u'0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) out += u'-';
  while (n > 0) out += QChar(digits[--n]);
}

// Cell text as text, not markup: "<" in a remark must not open a tag (or a comment that swallows
// the rest of the payslip). Runs without a markup character are appended whole.
void appendEscaped(QString &out, QStringView text) {
  // The markup characters as bits: every one lies at or below '>', most cell text above it
  // (letters, CJK) or beside them (digits, '.', '-').
  constexpr quint64 kMarkup =
      (quint64{1} << '"') | (quint64{1} << '&') | (quint64{1} << '<') | (quint64{1} << '>');
  const char16_t *const begin = text.utf16();
  const char16_t *const end = begin + text.size();
  const char16_t *run = begin;
  for (const char16_t *p = begin; p != end; ++p) {
    if (*p > u'>' || !((kMarkup >> *p) & 1)) continue;
    QStringView entity;
    switch (*p) {
      case u'&':
        entity = u"&amp;";
        break;
      case u'<':
        entity = u"&lt;";
        break;
      case u'>':
        entity = u"&gt;";
        break;
      default:  // '"', the last one the mask lets through
        entity = u"&quot;";
        break;
    }
    out.append(QStringView(run, p));
    out.append(entity);
    run = p + 1;
  }
  out.append(QStringView(run, end));
}
}  // namespace

QStringView Cell::trimmed() const { return TrimmedView(text); }

const std::vector<int> &StoredRowsByColumn::rows(int column) const {
  if (rows_.empty()) {
    rows_.resize(static_cast<size_t>(std::max(0, lastColumn_)) + 1);
    // Cells come in row-major order, so each column's rows come out ascending.
    for (const Worksheet::Entry &e : sheet_.cells()) {
      if (e.row > lastRow_) break;
      if (e.column <= lastColumn_) rows_[static_cast<size_t>(e.column)].push_back(e.row);
    }
  }
  return rows_[static_cast<size_t>(column)];
}

Cell ReadCell(const Worksheet &sheet, int row, int column) {
  return Cell{CellValueText(sheet, sheet.value(row, column)), sheet.mergeArea(row, column)};
}

HeaderKey MakeHeaderKey(const Worksheet &sheet, int headerRows, int columns, int emailColumn,
                        bool showEmail) {
  return HeaderKey{sheet.identity(), headerRows, columns, emailColumn, showEmail, QLocale().name()};
}

qsizetype EstimatedSize(qsizetype cellCount, const QStringList &footerLines,
                        const QString &adText) {
  qsizetype size = 320 + cellCount * 40 + adText.size();
  for (const QString &line : footerLines) size += line.size() + 12;
  // A mistyped first data row can ask for millions of header cells: let such a string grow.
  constexpr qsizetype kMaxReserve = 4 * 1024 * 1024;
  return std::min(size, kMaxReserve);
}

void AppendSpans(QString &out, bool merged, int colspan, int rowspan) {
  if (!merged) return;
  out += u" colspan=\"";
  appendNumber(out, colspan);
  out += u"\" rowspan=\"";
  appendNumber(out, rowspan);
  out += u'"';
}

void AppendHeaderCell(QString &out, const Cell &cell, int colspan, int rowspan, bool upright) {
  out += u"<th";
  AppendSpans(out, cell.area.merged(), colspan, rowspan);
  out += u'>';
  if (upright) out += u"<div class=\"shuli\">";
  appendEscaped(out, cell.trimmed());
  if (upright) out += u"</div>";
  out += u"</th>";
}

void AppendEmployeeCell(QString &out, const Cell &cell, int colspan, int rowspan) {
  out += u"<td align=\"right\"";
  AppendSpans(out, cell.area.merged(), colspan, rowspan);
  out += u'>';
  const QStringView text = cell.trimmed();
  if (text.isEmpty())
    out += u"&nbsp;";
  else
    appendEscaped(out, text);
  out += u"</td>";
}

void AppendTail(QString &out, const QStringList &footerLines, const QString &adText) {
  for (const QString &line : footerLines) {
    out += u"<a>";
    out += line;
    out += u"</a><br>";
  }
  out += adText;
  out += u"\r</body>\r</html>";
}

}  // namespace slip
