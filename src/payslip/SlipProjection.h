#pragma once

#include <memory>

#include "SlipFormat.h"

class SpreadsheetInstance;

// The header rows and one employee row of the active worksheet as a small worksheet of their
// own, shaped by the content options: the columns 隐藏为0或空 leaves out are gone (merged header
// blocks shrink to the columns that stay, and go with their last one), the masked cells of the
// employee row hold their masked text. Any builder renders it as it renders a worksheet, so the
// options work alike for every style and orientation, and the full text of a masked cell never
// reaches a builder.
struct ProjectedSlip {
  std::unique_ptr<SpreadsheetInstance> excel;
  int firstDataRowNumber = 1;  // the header rows keep their numbers
  int row = 1;                 // the employee row, right below them
  int emailColumnNumber = 0;   // renumbered; 0 when the e-mail column is left out
};

ProjectedSlip ProjectSlip(const SpreadsheetInstance &excel, int firstDataRowNumber, int row,
                          int emailColumnNumber, const SlipContentOptions &content);
