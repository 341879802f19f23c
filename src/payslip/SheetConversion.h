#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "PaySlipInsert.h"
#include "SlipMailBuilder.h"
#include "SlipOptions.h"
#include "data/DbQuery.h"
#include "sending/BatchCheck.h"

class DbConnection;
class SpreadsheetInstance;

// What the conversion of one worksheet needs besides the sheet: the layout as the user left it
// in the conversion window and the payslip style.
struct ConversionOptions {
  int FirstDataRowNumber = 1;
  int MaxRowNumber = 0;
  int EmailColumnNumber = 1;
  // The user chose the e-mail column: addresses in other columns as well are no finding.
  bool emailColumnChosen = false;
  int NameColumnNumber = 2;  // the column stored as f2
  bool vertical = false;
  bool showEmail = false;
  QStringList footerLines;
  QString adText;  // the advertisement block (ReadAdText), read once for the whole batch
  // Style, content options, mail text and PDF attachment; the defaults change nothing.
  SlipOptions slip;
};

// The payslip document of a row, by the builder of the chosen orientation and style.
QString BuildPayslipDocument(const SpreadsheetInstance &sheet, const ConversionOptions &options,
                             int row);

// The steps of one row, in the order they are reported.
enum class ConversionStep { Parsing, AddressFound, Converting, Storing };
// The status text of a step: "正在解析表格的第" + row + "行" and so on.
QString ConversionStepText(ConversionStep step, int row, const QString &address);

// Called before every step of every row; the address is set from AddressFound on.
using ConversionProgress =
    std::function<void(ConversionStep step, int row, const QString &address)>;

struct ConversionResult {
  int rowCount = 0;             // N: the rows from the first data row to the last
  int rowsWithoutAddress = 0;   // K
  int invalidRows = 0;          // rows whose address cell holds no single valid address
  int rowsWithoutPassword = 0;  // left out: their PDF could not be encrypted
  int storedRows = 0;
  int failedRow = 0;            // the row that could not be stored, 0 when none
  bool refused = false;         // the layout or the batch check refused it; nothing was changed
  bool emptyingFailed = false;  // the old batch could not be deleted; nothing was changed
  QString errorText;
  // Time spent building documents (address search, cell texts, builder) and storing them.
  qint64 buildNs = 0;
  qint64 storeNs = 0;
};

// "共转换" + N + "条数据." and, when some rows had no address or no valid one, how many were
// left out.
QString ConversionSummaryText(int rowCount, int rowsWithoutAddress, int invalidRows = 0);
// "其中N条数据无法生成PDF密码，不会发送。" after the summary of a PDF batch; empty for none.
QString PdfPasswordSummaryText(int rowsWithoutPassword);

// What the rows' address cells say, before anything is built or stored.
struct SheetRecipients {
  QList<BatchRecipient> recipients;  // the rows that become payslips, in row order
  // Rows left out for their address, rows whose address came from another column, and a
  // sheet with addresses in several columns.
  QList<BatchFinding> findings;
  int rowsWithoutAddress = 0;
  int invalidRows = 0;
  int rowsWithoutPassword = 0;
};

// A payslip larger than this is almost always a stray value far outside the table, which
// gives every payslip thousands of empty cells.
constexpr qsizetype kLargePayslipBytes = 2 * 1024 * 1024;
// "工资条过大：…": the used range and the size, and whether to go on.
QString LargePayslipQuestion(const SpreadsheetInstance &sheet, int row, qsizetype bytes);
// "A", "Z", "AA", … "XFD".
QString ColumnLetters(int column);

// Called inside the conversion's transaction once every row is stored (the new rows are visible
// on the conversion's connection): false, with a reason, refuses the batch.
using BatchGate = std::function<bool(QString &reason)>;

// Converts the employee rows of the active worksheet into the payslip batch: every row from
// the first data row to the last that holds an address becomes one payslip row of the table
// payslip, in one transaction on the given connection. A first data row outside the sheet's
// used rows is refused before anything is read or written.
class SheetConversion {
 public:
  SheetConversion(const SpreadsheetInstance &sheet, ConversionOptions options,
                  DbConnection &connection);

  const ConversionOptions &options() const { return options_; }

  // The payslip document of a row, by the builder of the chosen orientation.
  QString buildDocument(int row) const;
  // The row's html_str: the document, with the mail text above it when it travels inline.
  QString storedDocument(int row) const;
  // The size in UTF-8 bytes of the first data row's payslip, as it would be stored and mailed;
  // 0 when there is no data row.
  qsizetype firstPayslipBytes() const;

  // Every row's address by the e-mail column (read once, then kept).
  const SheetRecipients &recipients();
  // The check before sending of the batch this conversion stores, against the archive in slip;
  // costs no payslip. False with the database's error when the archive cannot be read.
  bool check(QList<BatchFinding> &findings, QString &errorText);

  // Converts and stores every row that has one valid address beside what the table holds, and
  // beside the batch the findings of its addresses (StoreBatchCheck). False when a row could not
  // be stored (the rows before it are committed and stay) or the batch could not be committed;
  // result says how far it came.
  bool run(const ConversionProgress &progress, ConversionResult &result);
  // A new batch in place of the old one: the old rows are deleted in the same transaction as
  // the new ones are stored, and any failure or refusal (a row that cannot be stored, the
  // gate, the commit) rolls back both, so the old batch stays exactly as it was.
  bool replaceBatch(const ConversionProgress &progress, ConversionResult &result,
                    const BatchGate &gate = nullptr);

 private:
  bool convert(bool replace, const ConversionProgress &progress, const BatchGate &gate,
               ConversionResult &result);
  bool storeRows(const ConversionProgress &progress, ConversionResult &result);

  const SpreadsheetInstance &sheet_;
  ConversionOptions options_;
  DbConnection &connection_;
  DbQuery query_;
  PaySlipInsert insert_;
  SlipMailBuilder mailBuilder_;
  std::optional<SheetRecipients> recipients_;
};
