#include "XlsxSheetReader.h"

#include <algorithm>

#include "Worksheet.h"
#include "XlsxParts.h"
#include "XlsxSheetHandler.h"
#include "XlsxSheetPieces.h"
#include "XmlParser.h"
#include "ZipArchive.h"

bool ReadXlsxSheet(const ZipArchive &zip, qint64 index, const XlsxBook &book, ReadBudget &budget,
                   SharedStringSlots &stringSlots, Worksheet &sheet, QString &reason,
                   const XlsxPieceOptions &pieces) {
  // Compressed sheet XML takes at least about 4 bytes per value cell: reserving that much
  // (within the allowance) spares growing the store; the pages are touched only when used.
  const qint64 compressed = zip.compressedSize(index);
  const auto cells = static_cast<size_t>(std::min<qint64>(compressed / 4, budget.cells));
  sheet.reserveCells(cells);
  // A sheet uses no more strings than it has cells; growing the pool cost as many page faults
  // as the strings themselves.
  sheet.reserveStrings(std::min(cells, book.sharedStrings.size()));
  if (compressed >= pieces.fromCompressedBytes) {
    const Worksheet::FillMark mark = sheet.fillMark();
    const std::int64_t cellsLeft = budget.cells, mergesLeft = budget.merges;
    XlsxSheetHandler handler(book, budget, &stringSlots, sheet);
    XmlParser parser(handler);
    switch (ReadXlsxSheetInPieces(zip, index, book, handler, parser, pieces.pieceBytes, reason)) {
      case SheetPiecesOutcome::ReadInPieces:
        if (pieces.partsReadInPieces) ++*pieces.partsReadInPieces;
        return true;
      case SheetPiecesOutcome::ReadWhole:
        return true;
      case SheetPiecesOutcome::FailedWhole:
        return false;
      case SheetPiecesOutcome::Redo:
        break;
    }
    sheet.rewind(mark);
    budget.cells = cellsLeft;
    budget.merges = mergesLeft;
    budget.stringChars.fetch_add(handler.stringCharges(), std::memory_order_relaxed);
    reason.clear();
  }
  XlsxSheetHandler handler(book, budget, &stringSlots, sheet);
  XmlParser parser(handler);
  return parser.parsePart(zip, index, ReadLimits::kLargePartBytes, reason);
}
