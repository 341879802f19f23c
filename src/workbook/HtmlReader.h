#pragma once

#include <QString>
#include <vector>

#include "Worksheet.h"

class QIODevice;

// Reads the tables of an HTML page, what the "export to Excel" buttons of web systems write,
// as worksheets (HtmlTables says how), through libxml2's lenient HTML parser (ReadersModule.h):
// unclosed and misplaced tags are mended as a browser would, entities decoded. The text's encoding:
// its byte-order mark, else the charset its meta element declares, else as DetectTextEncoding
// decides. baseName names the sheet of a page with one table. A page without a table is no
// workbook. On failure: false and a reason from WorkbookErrors.h.
bool ReadHtmlWorkbook(QIODevice &in, const QString &baseName, std::vector<Worksheet> &sheets,
                      QString &reason);
