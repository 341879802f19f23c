#include <cstddef>
#include <cstdint>

#include "sending/ImapResponse.h"

// The first line is a response's text; each line after it is one of its literals.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
  const qsizetype end = bytes.indexOf('\n');
  ImapUntagged response;
  response.line = end < 0 ? bytes : bytes.left(end);
  if (end >= 0) response.literals = bytes.mid(end + 1).split('\n').mid(0, 8);
  ImapFetch fetch;
  (void)ParseImapFetch(response, fetch);
  (void)ParseImapSearch(response);
  (void)ParseImapExists(response);
  (void)ParseImapResponseCode(response, "UIDVALIDITY");
  (void)ParseImapDate(response.line);
  return 0;
}
