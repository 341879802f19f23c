/*
 * Splits the text of a delivery or disposition report into blocks of named fields, and strips a
 * leading "type;" from a field value. ParseReportFields reads the body one line at a time while it
 * holds one open field and one open block. A line with a colon starts a field, an indented line
 * continues it, and a blank line closes the block. endBlock always calls endField first, so a
 * field that is still open goes into the block it was read in before that block is stored.
 */
#include "DeliveryStatusReport.h"

#include "data/CodePage.h"

namespace {
constexpr int kMaxBlocks = 100;
constexpr int kMaxFields = 100;

// Only a space or a tab marks a line as the continuation of the field above it.
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Names are compared byte for byte and stored in lower case, so callers must pass a lower-case
// name. The first match wins, and a field that is absent gives an empty string.
QString ReportFields::value(QByteArrayView name) const {
  for (const Field &f : fields) {
    if (f.name == name) return f.value;
  }
  return {};
}

QList<ReportFields> ParseReportFields(QByteArrayView body) {
  QList<ReportFields> blocks;
  ReportFields current;
  QByteArray name;
  QByteArray value;
  // A field without a name is dropped, and so is every field after the 100th in a block.
  // simplified() collapses the unfolding spaces and any runs of whitespace into single spaces.
  auto endField = [&] {
    if (!name.isEmpty() && current.fields.size() < kMaxFields)
      current.fields.append({name.toLower(), DecodeUtf8OrCodePage(value).simplified()});
    name.clear();
    value.clear();
  };
  // Blocks with no fields, such as the gap left by two blank lines in a row, are never stored.
  auto endBlock = [&] {
    endField();
    if (!current.fields.isEmpty() && blocks.size() < kMaxBlocks) blocks << current;
    current = ReportFields();
  };
  qsizetype at = 0;
  while (at < body.size() && blocks.size() < kMaxBlocks) {
    qsizetype end = body.indexOf('\n', at);
    if (end < 0) end = body.size();
    QByteArrayView line = body.sliced(at, end - at);
    at = end + 1;
    if (line.endsWith('\r')) line.chop(1);
    if (line.trimmed().isEmpty()) {
      endBlock();
    } else if (isBlank(line[0])) {
      // A continuation line with no open field is ignored. The size check comes before the append,
      // so a value stops growing only after it passes 4096 bytes.
      if (!name.isEmpty() && value.size() < 4096) value += ' ' + line.trimmed().toByteArray();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0 && colon < 80) {
      endField();
      name = line.first(colon).trimmed().toByteArray();
      const QByteArrayView rest = line.sliced(colon + 1).trimmed();
      value = rest.first(qMin<qsizetype>(rest.size(), 4096)).toByteArray();
    }
  }
  // Stores the last block even when the body does not end with a blank line.
  endBlock();
  return blocks;
}

QString WithoutTypePrefix(const QString &value) {
  const qsizetype semicolon = value.indexOf(QLatin1Char(';'));
  // Only a semicolon within the first 21 characters counts as a type prefix. Otherwise the whole
  // value is returned, trimmed.
  if (semicolon < 0 || semicolon > 20) return value.trimmed();
  return value.mid(semicolon + 1).trimmed();
}
