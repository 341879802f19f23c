#include "ForeignFile.h"

#include <QStringDecoder>

#include "CsvReader.h"
#include "WorkbookErrors.h"

namespace {
// The beginning as text: UTF-16 when its byte order mark says so, else the bytes themselves
// (the markup and separators looked for are ASCII in every 8-bit code page).
QString asText(const QByteArray &head) {
  if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF")) {
    QStringDecoder decode(head.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                      : QStringConverter::Utf16BE);
    return QString(decode(head.mid(2)));
  }
  const QByteArray bytes = head.startsWith("\xEF\xBB\xBF") ? head.mid(3) : head;
  return QString::fromLatin1(bytes);
}

bool isPlainText(const QString &text) {
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != 0x1A) return false;
  }
  return true;
}

bool startsWithMarkup(const QString &lower) {
  // Excel's own "web page" files start with <html xmlns:x=...>; exporters often with a
  // document type, a comment or the bare table.
  for (const char *start :
       {"<!doctype html", "<html", "<table", "<head", "<body", "<meta", "<style", "<!--", "<div"})
    if (lower.startsWith(QLatin1String(start))) return true;
  return false;
}
}  // namespace

TextWorkbookKind SniffTextWorkbook(const QByteArray &head, bool whole, const QString &suffix) {
  const QString text = asText(head).trimmed();
  const QString lower = text.toLower();
  if (lower.isEmpty()) return TextWorkbookKind::None;
  const bool xml = lower.startsWith(QLatin1String("<?xml"));
  if ((xml || lower.startsWith(QLatin1String("<workbook")) ||
       lower.startsWith(QLatin1String("<ss:workbook")) ||
       lower.startsWith(QLatin1String("<!--"))) &&
      (lower.contains(QLatin1String("urn:schemas-microsoft-com:office:spreadsheet")) ||
       lower.contains(QLatin1String("progid=\"excel.sheet\""))))
    return TextWorkbookKind::XmlSpreadsheet;
  // A page may also begin with a script or a title before its table.
  if (startsWithMarkup(lower) ||
      (lower.startsWith(QLatin1Char('<')) &&
       (lower.contains(QLatin1String("<html")) || lower.contains(QLatin1String("<table")))))
    return TextWorkbookKind::Html;
  if (!isPlainText(text) || xml) return TextWorkbookKind::None;
  if (ChooseCsvSeparator(text, whole).tabular) return TextWorkbookKind::Csv;
  for (const char *plain : {"csv", "tsv", "txt"})
    if (suffix.compare(QLatin1String(plain), Qt::CaseInsensitive) == 0)
      return TextWorkbookKind::Csv;
  return TextWorkbookKind::None;
}

QString ForeignFileReason(const QByteArray &head) {
  const QString lower = asText(head).trimmed().toLower();
  if (lower.startsWith(QLatin1String("mime-version:")) &&
      lower.contains(QLatin1String("text/html")))
    return ReasonWebArchiveFile();
  return ReasonNotAWorkbook();
}
