// libFuzzer target for the XML Spreadsheet 2003 reader: any bytes must be read or refused,
// never crash, hang or allocate without bound.
#include "FuzzText.h"
#include "workbook/XmlSpreadsheetReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  ReadTextBytes(data, size, [](QIODevice &in, std::vector<Worksheet> &sheets, QString &reason) {
    return ReadXmlSpreadsheet(in, sheets, reason);
  });
  return 0;
}
