#pragma once

#include <QString>
#include <QStringView>
#include <vector>

#include "Worksheet.h"

class QIODevice;

// The separator of comma-, tab- or semicolon-separated text, judged from its beginning: the
// one that splits most records (quoted fields kept whole, line breaks in them too) into the
// same number of fields. tabular: at least two fields in three records of four, or at least
// three fields in half of them.
struct CsvSeparator {
  char separator = ',';
  bool tabular = false;
};
// whole: the text is the whole file (else its last record may be cut off).
CsvSeparator ChooseCsvSeparator(QStringView text, bool whole);

// Reads comma-, tab- or semicolon-separated text (RFC 4180 quoting) as one worksheet of that
// name: every field a text cell exactly as written, "001" and long ID numbers included; an
// Excel text formula ="001" reads as the text it shows. A first line "sep=;" names the
// separator, as Excel reads it. Encodings as DetectTextEncoding tells.
// On failure: false and a reason from WorkbookErrors.h.
bool ReadCsvWorkbook(QIODevice &in, const QString &sheetName, std::vector<Worksheet> &sheets,
                     QString &reason);
