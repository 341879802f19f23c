/*
 * Implements the cells subcommand. It opens a workbook and streams one JSON object listing each
 * sheet, or only the sheet chosen with --sheet. For each sheet it gives the index, name, hidden
 * flag, used range, every cell as [row, column, text] and every merge area. JsonOut encodes text
 * as UTF-8 straight into one buffer and escapes it only when a string holds a character JSON
 * forbids. It writes the buffer out once it reaches about a megabyte. writeSheet emits one sheet
 * object, and RunCellsCommand wraps those in the outer object. The JsonOut is destroyed, and so
 * flushed, before the workbook application is quit.
 */
#include <QByteArray>
#include <QStringEncoder>
#include <algorithm>
#include <charconv>
#include <string_view>

#include "CliCommands.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "workbook/CellText.h"
#include "workbook/WorkbookAccess.h"

namespace {
// The JSON is built in one buffer and written out a block at a time: a cell costs no byte
// arrays of its own, and the output never waits for the whole sheet (a sheet's texts may add up
// to far more than its workbook holds in memory: one long shared string in many cells).
class JsonOut {
 public:
  // The capacity beyond one block leaves room for the text that piles up after the buffer passes
  // kBlock and before the next flush.
  JsonOut() { buffer_.reserve(kBlock + 64 * 1024); }
  // Whatever is still buffered goes out here, so the output is complete only once the object is
  // destroyed.
  ~JsonOut() { flush(); }

  JsonOut &raw(std::string_view text) {
    buffer_.append(text.data(), static_cast<qsizetype>(text.size()));
    return *this;
  }
  JsonOut &number(int n) {
    // Sixteen bytes hold any int; the longest, -2147483648, needs eleven. The ptr that to_chars
    // returns marks the end of the digits.
    char digits[16];
    return raw(std::string_view(digits, std::to_chars(digits, digits + sizeof digits, n).ptr));
  }
  JsonOut &string(QStringView text) {
    // Encoded straight into the buffer; escaped afterwards only in the rare text that needs it.
    const qsizetype start = buffer_.size();
    // Grows the buffer by the quote plus the encoder's worst-case size for the text; the resize
    // below shrinks it to what was really written. begin is taken after the growth, so a
    // reallocation cannot leave it pointing at freed memory.
    buffer_.resize(start + 1 + encoder_.requiredSpace(text.size()));
    buffer_[start] = '"';
    char *const begin = buffer_.data() + start + 1;
    char *const end = encoder_.appendToBuffer(begin, text);
    buffer_.resize(end - buffer_.constData());
    // Only the bytes just encoded are scanned. UTF-8 lead and continuation bytes are all 0x80 or
    // above, so multibyte characters never set off escaping.
    if (std::any_of(begin, end, needsEscape)) escapeFrom(start + 1);
    buffer_.append('"');
    // Flushing happens only here, after a whole string. Any raw and number output between strings
    // just accumulates, so the buffer can pass kBlock by one string and the text before it.
    if (buffer_.size() >= kBlock) flush();
    return *this;
  }
  void flush() {
    WriteOut(buffer_);
    buffer_.resize(0);  // keeps the capacity
  }

 private:
  static constexpr qsizetype kBlock = 1 << 20;
  static bool needsEscape(char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x20 || c == '"' || c == '\\';
  }
  void escapeFrom(qsizetype from) {
    // Copies the unescaped tail out and cuts the buffer back to where that tail began. It then
    // appends each byte again, escaped where needed; the three bytes a"b come back as a\"b.
    const QByteArray utf8 = buffer_.mid(from);
    buffer_.resize(from);
    for (char ch : utf8) {
      const auto c = static_cast<unsigned char>(ch);
      switch (c) {
        case '"':
          raw("\\\"");
          break;
        case '\\':
          raw("\\\\");
          break;
        case '\n':
          raw("\\n");
          break;
        case '\r':
          raw("\\r");
          break;
        case '\t':
          raw("\\t");
          break;
        default:
          if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            raw(std::string_view(escaped, sizeof escaped));
          } else {
            // Bytes from 0x20 up, including every byte of a multibyte character, are copied
            // unchanged.
            buffer_.append(ch);
          }
      }
    }
  }

  QByteArray buffer_;
  // Stateless: each appendToBuffer call encodes its text on its own, with no state carried from
  // one string into the next.
  QStringEncoder encoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
};

void writeSheet(JsonOut &out, const SpreadsheetInstance &book, int index) {
  const Worksheet &sheet = book.worksheet(index);
  out.raw("{\"index\": ").number(index).raw(", \"name\": ").string(sheet.name());
  out.raw(", \"hidden\": ").raw(sheet.hidden() ? "true" : "false");
  out.raw(", \"used_first_row\": ").number(sheet.usedFirstRow());
  out.raw(", \"used_first_col\": ").number(sheet.usedFirstColumn());
  out.raw(", \"used_last_row\": ").number(sheet.usedLastRow());
  out.raw(", \"used_last_col\": ").number(sheet.usedLastColumn()).raw(", \"cells\": [");
  bool first = true;
  for (const Worksheet::Entry &e : sheet.cells()) {
    // Each cell becomes a three-element array [row, column, text]. The first flag puts commas only
    // between elements.
    out.raw(first ? "[" : ", [").number(e.row).raw(", ").number(e.column).raw(", ");
    out.string(CellValueText(sheet, e.value, CellTextStyle::Neutral)).raw("]");
    first = false;
  }
  out.raw("], \"merges\": [");
  first = true;
  for (const MergeArea &m : sheet.merges()) {
    out.raw(first ? "[" : ", [").number(m.top).raw(", ").number(m.left).raw(", ");
    // A merge is written as [top, left, bottom, right], with the bottom and right edges taken from
    // the area's own methods.
    out.number(m.bottom()).raw(", ").number(m.right()).raw("]");
    first = false;
  }
  out.raw("]}");
}
}  // namespace

int RunCellsCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("cells"));
  int status = 0;
  // In the loop below, only == 0 selects every sheet; any other value selects that one sheet,
  // counted from 1.
  int only = 0;
  if (!line.parse(args, 1, 1, status) || !line.intValue(QStringLiteral("sheet"), 1, only, status))
    return status;
  const QString file = line.positional().first();
  std::unique_ptr<SpreadsheetInstance> book;
  QString message;
  if (!OpenWorkbook(file, book, message)) return Fail(message);
  // A sheet number beyond the workbook is refused before any JSON is written.
  if (only > book->worksheetCount())
    return Fail(QStringLiteral("the workbook has %1 sheets").arg(book->worksheetCount()));
  {
    // The inner scope destroys the JsonOut, flushing the last block, before QuitWorkbookApp runs.
    JsonOut out;
    out.raw("{\"file\": ").string(file).raw(", \"sheets\": [");
    bool first = true;
    for (int i = 1; i <= book->worksheetCount(); ++i) {
      if (only != 0 && i != only) continue;
      if (!first) out.raw(", ");
      writeSheet(out, *book, i);
      first = false;
    }
    out.raw("]}\n");
  }
  QuitWorkbookApp(book);
  return 0;
}
