#pragma once

#include <QByteArray>
#include <QString>

// How much of a file's beginning the sniffing below looks at.
inline constexpr qint64 kForeignFileSniffBytes = 4096;

// What HR and ERP systems export, often under a .xls name, that is read as a workbook though it
// is neither an OLE2 nor a zip file: comma-, tab- or semicolon-separated text, an HTML page
// with tables, an XML Spreadsheet 2003 document.
enum class TextWorkbookKind { None, Csv, Html, XmlSpreadsheet };

// Which of them a file is by its beginning (head; whole when that is the whole file). Plain
// text that splits into no columns reads as CSV only under a .csv, .tsv or .txt name (suffix).
TextWorkbookKind SniffTextWorkbook(const QByteArray &head, bool whole, const QString &suffix);

// The reason for refusing a file that is none of the formats read: a single-file web page
// (MIME) is named with what to do; anything else is no workbook.
QString ForeignFileReason(const QByteArray &head);
