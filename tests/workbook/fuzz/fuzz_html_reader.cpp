// libFuzzer target for the HTML table reader over libxml2's HTML parser: any bytes must be read
// or refused, never crash, hang or allocate without bound.
#include "FuzzText.h"
#include "support/FuzzModule.h"
#include "workbook/HtmlReader.h"
#include "workbook/ReadersModule.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  RequireModule(Readers);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  ReadTextBytes(data, size, [](QIODevice &in, std::vector<Worksheet> &sheets, QString &reason) {
    return ReadHtmlWorkbook(in, QStringLiteral("fuzz"), sheets, reason);
  });
  return 0;
}
