/*
 * Picks a workbook file's reader from its first bytes. Compound-file or raw BIFF headers go to the
 * .xls reader, and a head starting "PK" is opened as a zip and tested for .xlsx, then .ods parts.
 * Any other head is sniffed as exported text, or gets the reason ForeignFileReason gives. Only the
 * zip path runs inside GuardedRead here; the .xls and text readers guard themselves.
 */
#include "WorkbookFile.h"

#include <QFile>
#include <QFileInfo>

#include "CsvReader.h"
#include "ForeignFile.h"
#include "HtmlReader.h"
#include "OdsReader.h"
#include "ReadGuard.h"
#include "WorkbookErrors.h"
#include "XlsReader.h"
#include "XlsxReader.h"
#include "XmlSpreadsheetReader.h"
#include "ZipArchive.h"

namespace {
bool readZip(const ZipArchive &zip, std::vector<Worksheet> &sheets, QString &reason) {
  // The .xlsx test comes first, so a package passing both tests is read as .xlsx.
  if (IsXlsxPackage(zip)) return ReadXlsxPackage(zip, sheets, reason);
  if (IsOdsPackage(zip)) return ReadOdsPackage(zip, sheets, reason);
  reason = ReasonNotAWorkbook();
  return false;
}

// A sheet named after the file, as Excel names the sheet of a CSV file: the name without its
// folder and extension, cut to the 31 characters a sheet name may have.
QString sheetNameOf(const QString &path) {
  QString name = QFileInfo(path).completeBaseName();
  // When the 31st character starts a surrogate pair, a cut at 31 would split the pair, so the name
  // keeps 30 characters instead.
  if (name.size() > 31) name.truncate(name.at(30).isHighSurrogate() ? 30 : 31);
  return name;
}

bool readTextWorkbook(const QString &path, TextWorkbookKind kind, std::vector<Worksheet> &sheets,
                      QString &reason) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    reason = ReasonCannotRead();
    return false;
  }
  switch (kind) {
    case TextWorkbookKind::Csv:
      return ReadCsvWorkbook(file, sheetNameOf(path), sheets, reason);
    case TextWorkbookKind::Html:
      return ReadHtmlWorkbook(file, sheetNameOf(path), sheets, reason);
    case TextWorkbookKind::XmlSpreadsheet:
      return ReadXmlSpreadsheet(file, sheets, reason);
    case TextWorkbookKind::None:
      break;
  }
  // TextWorkbookKind::None, or any value outside the cases, ends as not a workbook.
  reason = ReasonNotAWorkbook();
  return false;
}
}  // namespace

bool ReadWorkbookFile(const QString &path, std::vector<Worksheet> &sheets, QString &reason) {
  // The outputs are cleared first, so a failure leaves no sheets or reason from an earlier call.
  sheets.clear();
  reason.clear();
  QByteArray head;
  {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      reason = ReasonCannotRead();
      return false;
    }
    // Only the sniffing head is read here. The file is closed at the block's end, before a reader
    // opens it again by path.
    head = file.read(kForeignFileSniffBytes);
  }
  static const QByteArray ole2("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  // Old single-sheet .xls files (BIFF2-4) carry no OLE2 container, only their records.
  if (head.startsWith(ole2) || LooksLikeRawBiff(head.left(8)))
    return ReadXlsWorkbook(path, sheets, reason);  // guarded within
  if (!head.startsWith("PK")) {
    // A head shorter than the sniff size tells the sniffer it holds the whole file; the file's
    // suffix is passed along as well.
    const TextWorkbookKind kind =
        SniffTextWorkbook(head, head.size() < kForeignFileSniffBytes, QFileInfo(path).suffix());
    if (kind != TextWorkbookKind::None)
      return readTextWorkbook(path, kind, sheets, reason);  // guarded within
    // A head that is neither zip, compound file nor recognised text gets the foreign-file reason
    // chosen from its bytes.
    reason = ForeignFileReason(head);
    return false;
  }
  return GuardedRead(sheets, reason, [&] {
    ZipArchive zip;
    return zip.openFile(path, reason) && readZip(zip, sheets, reason);
  });
}

bool ReadZipWorkbookBytes(const void *data, size_t size, std::vector<Worksheet> &sheets,
                          QString &reason) {
  sheets.clear();
  reason.clear();
  // The in-memory path skips sniffing: the bytes are taken as a zip package outright.
  return GuardedRead(sheets, reason, [&] {
    ZipArchive zip;
    return zip.openMemory(data, size, reason) && readZip(zip, sheets, reason);
  });
}
