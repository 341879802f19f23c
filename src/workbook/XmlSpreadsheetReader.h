#pragma once

#include <QString>
#include <vector>

#include "Worksheet.h"

class QIODevice;

// Reads an XML Spreadsheet 2003 document (<Workbook xmlns="urn:schemas-microsoft-com:office:
// spreadsheet">) through expat: its worksheets in order with their hidden state, rows and cells
// placed by ss:Index where the writer skipped some, ss:MergeAcross/ss:MergeDown as merged
// blocks, and values by ss:Type: Number (a date or currency amount when its style's number
// format says so, as in the other formats), DateTime, Boolean, Error and String. A document
// with a DTD is refused, as every XML part is. On failure: false and a reason from
// WorkbookErrors.h.
bool ReadXmlSpreadsheet(QIODevice &in, std::vector<Worksheet> &sheets, QString &reason);
