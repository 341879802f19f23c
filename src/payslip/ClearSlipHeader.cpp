#include "ClearSlipHeader.h"

#include <algorithm>

#include "workbook/SpreadsheetInstance.h"
#include "workbook/TrimmedText.h"

namespace {
constexpr QChar kLabelJoin(0x00B7);  // "·"
}

ClearSlipHeader::ClearSlipHeader(const SpreadsheetInstance &excel, int firstDataRowNumber,
                                 std::vector<int> shownColumns)
    : excel_(excel),
      sheet_(excel.activeSheet()),
      headerRows_(std::max(0, std::min(firstDataRowNumber - 1, excel.usedLastRow()))),
      shown_(std::move(shownColumns)) {
  // Per header row: how many texts cover it, and the one that did when there is just one. A
  // walk over the stored cells and the merged blocks, never over every cell of the rows.
  struct Cover {
    int texts = 0;
    MergeArea block;
  };
  std::vector<Cover> cover(static_cast<size_t>(headerRows_) + 1);
  auto count = [&](const MergeArea &block) {
    const int bottom = std::min(block.bottom(), headerRows_);
    for (int r = block.top; r <= bottom; ++r) {
      Cover &c = cover[static_cast<size_t>(r)];
      ++c.texts;
      c.block = block;
    }
  };
  const int lastColumn = shown_.empty() ? 0 : shown_.back();
  for (const MergeArea &m : sheet_.merges()) {
    if (m.top > headerRows_ || position(m.left) >= static_cast<int>(shown_.size()) ||
        shown_[static_cast<size_t>(position(m.left))] > m.right())
      continue;
    if (!TrimmedView(excel_.cellText(m.top, m.left)).isEmpty()) count(m);
  }
  for (const Worksheet::Entry &e : sheet_.cells()) {
    if (e.row > headerRows_) break;
    if (e.column > lastColumn || sheet_.isMerged(e.row, e.column)) continue;
    if (!std::binary_search(shown_.begin(), shown_.end(), e.column)) continue;
    if (!TrimmedView(excel_.cellText(e.row, e.column)).isEmpty())
      count(MergeArea{e.row, e.column, 1, 1});
  }

  captionRow_.assign(static_cast<size_t>(headerRows_) + 1, false);
  const int firstShown = shown_.empty() ? 0 : shown_.front();
  for (int r = 1; r < headerRows_; ++r) {
    const Cover &c = cover[static_cast<size_t>(r)];
    captionRow_[static_cast<size_t>(r)] =
        c.texts == 0 || (c.texts == 1 && c.block.left <= firstShown &&
                         c.block.right() >= firstShown && c.block.bottom() < headerRows_);
  }
  for (int r = 1; r <= headerRows_; ++r) {
    if (!isCaptionRow(r)) {
      tableRows_.push_back(r);
      continue;
    }
    const Cover &c = cover[static_cast<size_t>(r)];
    if (c.texts == 1 && c.block.top == r)
      captions_ << TrimmedText(excel_.cellText(c.block.top, c.block.left));
  }
}

bool ClearSlipHeader::isCaptionRow(int row) const {
  return row >= 1 && row <= headerRows_ && captionRow_[static_cast<size_t>(row)];
}

int ClearSlipHeader::position(int column) const {
  return static_cast<int>(std::lower_bound(shown_.begin(), shown_.end(), column) - shown_.begin());
}

int ClearSlipHeader::tableRowIndex(int row) const {
  return static_cast<int>(std::lower_bound(tableRows_.begin(), tableRows_.end(), row) -
                          tableRows_.begin());
}

MergeArea ClearSlipHeader::headerBlock(int row, int column) const {
  MergeArea block = sheet_.mergeArea(row, column);
  if (!block.merged()) return MergeArea{row, column, 1, 1};
  block.rows = std::min(block.bottom(), headerRows_) - block.top + 1;
  return block;
}

QString ClearSlipHeader::blockText(const MergeArea &block) const {
  if (isCaptionRow(block.top)) return {};
  return TrimmedText(excel_.cellText(block.top, block.left));
}

std::vector<ClearSlipHeader::Cell> ClearSlipHeader::rowCells(int tableRow) const {
  std::vector<Cell> cells;
  const int row = tableRows_[static_cast<size_t>(tableRow)];
  const int count = static_cast<int>(shown_.size());
  for (int p = 0; p < count;) {
    const MergeArea block = headerBlock(row, shown_[static_cast<size_t>(p)]);
    const int end = std::min(position(block.right() + 1), count);  // past its last shown column
    // A block is written in the first table row it reaches; below that it is covered.
    if (tableRowIndex(block.top) == tableRow) {
      Cell cell;
      cell.text = blockText(block);
      cell.firstPosition = p;
      cell.columnSpan = end - p;
      cell.rowSpan = tableRowIndex(block.bottom() + 1) - tableRow;
      cell.merged = block.merged();
      cells.push_back(cell);
    }
    p = end;
  }
  return cells;
}

QString ClearSlipHeader::label(int position) const {
  const int column = shown_[static_cast<size_t>(position)];
  QStringList parts;
  // Block by block down the column: a block merged down many rows costs one step.
  for (int t = 0; t < static_cast<int>(tableRows_.size());) {
    const MergeArea block = headerBlock(tableRows_[static_cast<size_t>(t)], column);
    const QString text = blockText(block);
    if (!text.isEmpty() && (parts.isEmpty() || parts.back() != text)) parts << text;
    t = std::max(t + 1, tableRowIndex(block.bottom() + 1));
  }
  return parts.join(kLabelJoin);
}
