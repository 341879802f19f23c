/*
 * Fuzzes the .xlsx reader and checks that a sheet read in small pieces matches a whole read
 * exactly. Input that begins with PK is opened as a zip in memory; any other input is wrapped as
 * the worksheet part of a small fixed package. readPackage reads the package twice, first with
 * default options and then with pieceBytes 48 and fromCompressedBytes 0. Any difference in
 * success, reason or sheets calls abort, which libFuzzer reports as a crash.
 */
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzPackage.h"
#include "FuzzRead.h"
#include "workbook/XlsxReader.h"
#include "workbook/ZipArchive.h"

namespace {
// Numbers are compared bit for bit with memcmp, so NaN equals NaN and -0 differs from 0, the
// opposite of what == would say.
bool sameSheet(const Worksheet &a, const Worksheet &b) {
  auto sameCell = [](const Worksheet::Entry &x, const Worksheet::Entry &y) {
    return x.row == y.row && x.column == y.column && x.value.type == y.value.type &&
           std::memcmp(&x.value.number, &y.value.number, sizeof(double)) == 0 &&
           x.value.text == y.value.text && x.value.secondDecimals == y.value.secondDecimals;
  };
  auto sameMerge = [](const MergeArea &x, const MergeArea &y) {
    return x.top == y.top && x.left == y.left && x.rows == y.rows && x.columns == y.columns;
  };
  if (a.name() != b.name() || a.hidden() != b.hidden() || a.stringCount() != b.stringCount())
    return false;
  for (std::uint32_t i = 0; i < a.stringCount(); ++i)
    if (a.string(i) != b.string(i)) return false;
  // The four-iterator std::equal also fails when the lists differ in length.
  return std::equal(a.cells().begin(), a.cells().end(), b.cells().begin(), b.cells().end(),
                    sameCell) &&
         std::equal(a.merges().begin(), a.merges().end(), b.merges().begin(), b.merges().end(),
                    sameMerge);
}

void readPackage(const void *data, std::size_t size) {
  ZipArchive zip;
  QString reason;
  // Bytes that are not a zip are dropped without any further read.
  if (!zip.openMemory(data, size, reason)) return;
  std::vector<Worksheet> sheets;
  const bool read = ReadXlsxPackage(zip, sheets, reason);
  // Every sheet part parsed in pieces of some dozens of bytes on two threads: the same sheets,
  // or the same reason.
  XlsxPieceOptions tiny;
  tiny.fromCompressedBytes = 0;
  tiny.pieceBytes = 48;
  std::vector<Worksheet> cut;
  QString cutReason;
  const bool cutRead = ReadXlsxPackage(zip, cut, cutReason, tiny);
  if (cutRead != read || cutReason != reason || cut.size() != sheets.size() ||
      !std::equal(sheets.begin(), sheets.end(), cut.begin(), sameSheet))
    std::abort();
  // Only the whole read's sheets are touched, since the piecewise ones were already found equal to
  // them.
  if (read) TouchEverything(sheets);
}

// Anything that is no zip is taken as the worksheet XML of a small package with shared
// strings and styles, which every cell kind can refer to.
QByteArray aroundSheet(const std::uint8_t *data, std::size_t size) {
  const char *rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  // One sheet named S. The shared strings hold plain text, rich text and a phonetic run, and the
  // styles give xf 1 the custom date format 164, so fuzzed cells that refer to strings or styles
  // reach each of these.
  return MakePackage({
      {"_rels/.rels", QByteArray("<Relationships><Relationship Id=\"r\" Type=\"") + rels +
                          "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
      {"xl/workbook.xml",
       "<workbook><workbookPr/><sheets><sheet name=\"S\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       QByteArray("<Relationships><Relationship Id=\"rId1\" Type=\"") + rels +
           "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/sharedStrings.xml",
       "<sst><si><t>a</t></si><si><r><t>b</t></r><rPh><t>c</t></rPh></si></sst>"},
      {"xl/styles.xml",
       "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
       "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/><xf "
       "numFmtId=\"7\"/></cellXfs></styleSheet>"},
      {"xl/worksheets/sheet1.xml",
       QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))},
  });
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // "PK" begins every zip signature; shorter or other input is wrapped as a sheet.
  if (size >= 2 && data[0] == 'P' && data[1] == 'K') {
    readPackage(data, size);
  } else {
    const QByteArray package = aroundSheet(data, size);
    // package lives until readPackage returns, so the zip can read its bytes in place.
    readPackage(package.constData(), static_cast<std::size_t>(package.size()));
  }
  return 0;
}
