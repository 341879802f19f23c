// libFuzzer target for the CSV reader and the sniffing of exported text: any bytes must be
// read or refused, never crash, hang or allocate without bound.
#include <algorithm>

#include "FuzzText.h"
#include "workbook/CsvReader.h"
#include "workbook/ForeignFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray head(
      reinterpret_cast<const char *>(data),
      static_cast<qsizetype>(std::min<std::size_t>(size, kForeignFileSniffBytes)));
  (void)SniffTextWorkbook(head, size < kForeignFileSniffBytes, QStringLiteral("csv"));
  ReadTextBytes(data, size, [](QIODevice &in, std::vector<Worksheet> &sheets, QString &reason) {
    return ReadCsvWorkbook(in, QStringLiteral("fuzz"), sheets, reason);
  });
  return 0;
}
