/*
 * Turns the worksheet's data rows into the stored payslip batch. recipients() scans every row once
 * for its address, name and PDF password and keeps the result together with its findings. check()
 * sets those findings against the archive. convert() opens one transaction, empties the old batch
 * when replacing, and lets storeRows() build and insert each recipient's document. It then stores
 * the batch check and either commits or rolls back. run appends to the table and replaceBatch
 * replaces it, optionally behind a gate. The free functions build the status, summary and warning
 * texts the conversion window shows.
 */
#include "SheetConversion.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <algorithm>

#include "DocumentsAhead.h"
#include "LayoutBounds.h"
#include "PayslipPdf.h"
#include "SlipDocument.h"
#include "data/BatchJournal.h"
#include "data/DbConnection.h"
#include "data/FileWriteback.h"
#include "data/TextWidth.h"
#include "sending/BatchCheckStore.h"
#include "sending/MailAddress.h"
#include "sending/PdfStore.h"
#include "workbook/RowAddress.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
// Below this many payslips a thread that builds ahead costs more than it saves.
constexpr qsizetype kDocumentsAheadRows = 32;
// Stored bytes between two starts of the writing to disk: each start costs a system call.
constexpr qint64 kWritebackBytes = 16 << 20;

// The name as the check reports it: the f2 the row gets.
QString rowName(const SpreadsheetInstance &sheet, int row, int nameColumn) {
  // The name is cut to its first 50 characters. A name column below 1 gives an empty name.
  return nameColumn >= 1 ? FirstCharacters(sheet.cellText(row, nameColumn), 50) : QString();
}
}  // namespace

QString ConversionStepText(ConversionStep step, int row, const QString &address) {
  const QString number = QString::number(row);
  switch (step) {
    case ConversionStep::Parsing:
      return QStringLiteral("正在解析表格的第") + number + QStringLiteral("行");
    case ConversionStep::AddressFound:
      return QStringLiteral("从第") + number + QStringLiteral("行获取到电子邮件地址：") + address;
    case ConversionStep::Converting:
      return QStringLiteral("正在转换表格的第") + number + QStringLiteral("行为HTML格式");
    case ConversionStep::Storing:
      return QStringLiteral("正在处理表格的第") + number + QStringLiteral("行");
  }
  return {};
}

QString ConversionSummaryText(int rowCount, int rowsWithoutAddress, int invalidRows) {
  QString text = QStringLiteral("共转换") + QString::number(rowCount) + QStringLiteral("条数据.");
  // Example: with rowCount 10, 2 rows without an address and 1 invalid row, the text ends
  // "…2条数据无电子邮件地址，1条数据的电子邮件地址无效，无法转换，实际转换7条数据用于发送。". Rows without a password are not subtracted
  // here; PdfPasswordSummaryText reports them.
  if (invalidRows > 0) {
    text += QStringLiteral("其中");
    if (rowsWithoutAddress > 0)
      text += QString::number(rowsWithoutAddress) + QStringLiteral("条数据无电子邮件地址，");
    text += QString::number(invalidRows) +
            QStringLiteral("条数据的电子邮件地址无效，无法转换，实际转换") +
            QString::number(rowCount - rowsWithoutAddress - invalidRows) +
            QStringLiteral("条数据用于发送。");
  } else if (rowsWithoutAddress > 0) {
    text += QStringLiteral("其中") + QString::number(rowsWithoutAddress) +
            QStringLiteral("条数据无电子邮件地址，无法转换，实际转换") +
            QString::number(rowCount - rowsWithoutAddress) + QStringLiteral("条数据用于发送。");
  }
  return text;
}

QString PdfPasswordSummaryText(int rowsWithoutPassword) {
  if (rowsWithoutPassword <= 0) return {};
  return QStringLiteral("其中") + QString::number(rowsWithoutPassword) +
         QStringLiteral("条数据无法生成PDF密码，不会发送。");
}

// Columns are numbered from 1 in base 26 with no zero digit. For 28: (27 % 26) gives 'B', c
// becomes 1, (0 % 26) gives 'A', then c becomes 0, giving "AB". A column of 0 or less gives an
// empty string.
QString ColumnLetters(int column) {
  QString letters;
  for (int c = column; c > 0; c = (c - 1) / 26)
    letters.prepend(QLatin1Char(static_cast<char>('A' + (c - 1) % 26)));
  return letters;
}

QString LargePayslipQuestion(const SpreadsheetInstance &sheet, int row, qsizetype bytes) {
  // The size is shown in MiB with one decimal, so 3,145,728 bytes gives "3.0".
  const QString size = QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
  const QString range = QStringLiteral("A1:") + ColumnLetters(sheet.usedLastColumn()) +
                        QString::number(sheet.usedLastRow());
  return QStringLiteral("工资条过大：第") + QString::number(row) + QStringLiteral("行的工资条有") +
         size + QStringLiteral(" MB，工作表的使用区域为") + range +
         QStringLiteral(
             "。表格右侧或下方远处可能有误录入的内容，每张工资条都会带上这些空白的行列。") +
         QLatin1Char('\r') + QStringLiteral("仍要继续转换吗？");
}

// insert_ is built on query_ and mailBuilder_ reads options_ after the move, so both depend on the
// member declaration order in the header.
SheetConversion::SheetConversion(const SpreadsheetInstance &sheet, ConversionOptions options,
                                 DbConnection &connection)
    : sheet_(sheet),
      options_(std::move(options)),
      connection_(connection),
      query_(connection),
      insert_(query_),
      mailBuilder_(sheet, options_.FirstDataRowNumber, options_.slip) {}

QString BuildPayslipDocument(const SpreadsheetInstance &sheet, const ConversionOptions &o,
                             int row) {
  return BuildSlipDocument(sheet, o.FirstDataRowNumber, row, o.footerLines, o.EmailColumnNumber,
                           o.showEmail, o.adText, o.vertical, o.slip.format);
}

QString SheetConversion::buildDocument(int row) const {
  return BuildPayslipDocument(sheet_, options_, row);
}

QString SheetConversion::storedDocument(int row) const {
  return mailBuilder_.storedDocument(buildDocument(row), row);
}

// The scan runs once and is cached, so check() and storeRows() see the same rows and findings.
const SheetRecipients &SheetConversion::recipients() {
  if (recipients_) return *recipients_;
  const ConversionOptions &o = options_;
  SheetRecipients found;
  QList<int> sharedColumns;  // the columns of rows that hold addresses in several cells
  for (int row = o.FirstDataRowNumber; row <= o.MaxRowNumber; ++row) {
    const RowAddress cell = FindRowAddress(sheet_, row, o.EmailColumnNumber);
    if (!cell.found()) {
      ++found.rowsWithoutAddress;
      continue;
    }
    // Rows with addresses in several cells record those columns, and the sheet-wide finding below
    // is built from them.
    if (cell.addressColumns.size() > 1) {
      for (int c : cell.addressColumns)
        if (!sharedColumns.contains(c)) sharedColumns << c;
    }
    BatchRecipient r{row, rowName(sheet_, row, o.NameColumnNumber), QString()};
    const MailAddressProblem problem = CheckMailAddress(cell.text, r.address);
    // A row without exactly one valid address is counted and reported, and it gets no payslip.
    if (problem != MailAddressProblem::None) {
      ++found.invalidRows;
      found.findings.append({problem == MailAddressProblem::Several ? FindingKind::SeveralAddresses
                                                                    : FindingKind::InvalidAddress,
                             row, r.name, MailAddressProblemText(problem, cell.text)});
      continue;
    }
    // An address found outside the chosen column still gives a payslip; it is only reported.
    if (cell.column != o.EmailColumnNumber) {
      found.findings.append({FindingKind::AddressOutsideColumn, row, r.name,
                             AddressOutsideColumnText(o.EmailColumnNumber, cell.column)});
    }
    // Without its password the PDF cannot be made: the row is not sent.
    const QString passwordProblem = mailBuilder_.passwordProblem(row);
    // The password is checked only for rows with a valid address, so a row is counted under one
    // reason at most.
    if (!passwordProblem.isEmpty()) {
      ++found.rowsWithoutPassword;
      found.findings.append({FindingKind::NoPdfPassword, row, r.name, passwordProblem});
      continue;
    }
    found.recipients << r;
  }
  // The first address cell fixed the column: a manager's column left of the employee's must
  // not be taken silently.
  if (!sharedColumns.isEmpty() && !o.emailColumnChosen) {
    std::sort(sharedColumns.begin(), sharedColumns.end());
    found.findings.prepend({FindingKind::SeveralAddressColumns, 0, QString(),
                            SeveralAddressColumnsText(sharedColumns)});
  }
  recipients_ = found;
  return *recipients_;
}

bool SheetConversion::check(QList<BatchFinding> &findings, QString &errorText) {
  const SheetRecipients &found = recipients();
  ArchiveIndex archive;
  // If the archive cannot be read, the function returns false and leaves findings as they were.
  if (!archive.load(connection_, -1, errorText)) return false;
  findings = CheckBatch(found.recipients, archive, found.findings);
  return true;
}

qsizetype SheetConversion::firstPayslipBytes() const {
  if (!FirstDataRowOutOfRange(options_.FirstDataRowNumber, options_.MaxRowNumber).isEmpty())
    return 0;
  // The document is built afresh on each call and measured as stored, with the inline mail text
  // included when there is one.
  return storedDocument(options_.FirstDataRowNumber).toUtf8().size();
}

bool SheetConversion::run(const ConversionProgress &progress, ConversionResult &result) {
  return convert(false, progress, nullptr, result);
}

bool SheetConversion::replaceBatch(const ConversionProgress &progress, ConversionResult &result,
                                   const BatchGate &gate) {
  return convert(true, progress, gate, result);
}

bool SheetConversion::convert(bool replace, const ConversionProgress &progress,
                              const BatchGate &gate, ConversionResult &result) {
  result = ConversionResult();
  // rowCount is set before any refusal, so the caller can always show it.
  result.rowCount = options_.MaxRowNumber - options_.FirstDataRowNumber + 1;
  const QString outside =
      FirstDataRowOutOfRange(options_.FirstDataRowNumber, options_.MaxRowNumber);
  if (!outside.isEmpty()) {
    result.refused = true;
    result.errorText = outside;
    return false;
  }
  // PDF rendering is checked before the database is touched; refused tells the caller that nothing
  // was changed.
  if (options_.slip.pdf) {
    const QString problem = PdfRenderingProblem();
    if (!problem.isEmpty()) {
      result.refused = true;
      result.errorText = problem;
      return false;
    }
  }

  QString errorText;
  // A connection that cannot be opened is not a refusal: only errorText is set.
  if (!connection_.ensureOpen(errorText)) {
    result.errorText = errorText;
    return false;
  }
  QSqlDatabase db = connection_.database();
  const BatchJournal journal(connection_);
  // One transaction for the whole batch: a commit per row would cost a disk sync per payslip.
  if (!db.transaction()) {
    result.errorText = EngineMessage(db.lastError());
    return false;
  }
  // rollBack finishes the insert and closes the query before rolling back, as the commit path does
  // too. storedRows becomes 0 because none of the stored rows remain.
  auto rollBack = [&] {
    insert_.finish();
    query_.close();
    db.rollback();
    result.storedRows = 0;
    return false;
  };
  PdfStore pdfStore(connection_);
  // The payslip rows and the stored PDFs are both emptied inside this transaction, so a later
  // rollback brings both back.
  if (replace && (!query_.exec(QStringLiteral("delete from payslip"), errorText) ||
                  !pdfStore.clear(errorText))) {
    result.emptyingFailed = true;
    result.errorText = errorText;
    return rollBack();
  }
  // When appending, the rows already in the table are counted so that StoreBatchCheck receives the
  // batch's total. For example, 40 rows kept plus 25 stored gives 65.
  qint64 rowsBefore = 0;  // the rows kept when appending
  if (!replace) {
    if (!query_.open(QStringLiteral("select count(*) from payslip"), errorText)) {
      result.errorText = errorText;
      return rollBack();
    }
    rowsBefore = query_.field(0).toLongLong();
    query_.close();
  }

  bool stored = storeRows(progress, result);
  if (stored && !StoreBatchCheck(connection_, recipients().findings, rowsBefore + result.storedRows,
                                 errorText)) {
    stored = false;
    result.errorText = errorText;
  }
  // When replacing, any failure rolls back. When appending, a failed row falls through to the
  // commit so that the rows before it stay.
  if (replace && !stored) return rollBack();
  // The gate is asked only when every row was stored. Its reason becomes errorText, and a refusal
  // rolls back the new rows.
  if (stored && gate && !gate(result.errorText)) {
    result.refused = true;
    return rollBack();
  }

  // Appending, also after a failing row: the payslips stored before it stay in the batch.
  QElapsedTimer clock;
  clock.start();
  insert_.finish();
  query_.close();
  const bool committed = db.commit();
  result.storeNs += clock.nsecsElapsed();
  if (!committed) {
    const QString commitError = EngineMessage(db.lastError());
    rollBack();
    // If the rows were stored, the commit error is reported. Otherwise the error of the failed row
    // is kept, because it is the cause.
    result.errorText = stored ? commitError : result.errorText;
    return false;
  }
  // After an append whose row failed and whose commit succeeded, the function returns false with
  // the earlier rows committed.
  return stored;
}

bool SheetConversion::storeRows(const ConversionProgress &progress, ConversionResult &result) {
  // Parsing is reported for every row, and the other steps only for rows that became recipients.
  auto report = [&](ConversionStep step, int row, const QString &address) {
    if (progress) progress(step, row, address);
  };
  QString errorText;
  QElapsedTimer clock;
  clock.start();
  const SheetRecipients &found = recipients();
  // buildNs also counts the address scan on the first call; later calls find it cached.
  result.buildNs += clock.nsecsElapsed();
  result.rowsWithoutAddress = found.rowsWithoutAddress;
  result.invalidRows = found.invalidRows;
  result.rowsWithoutPassword = found.rowsWithoutPassword;
  PdfStore pdfStore(connection_);
  // HTML payslips of a larger batch are built on a thread of their own while the ones before
  // are stored; PDFs are laid out here, as the text document wants.
  std::optional<DocumentsAhead> ahead;
  // Documents are built ahead only for HTML batches of at least 32 recipients. For example, 31
  // recipients are built inline.
  if (!options_.slip.pdf && found.recipients.size() >= kDocumentsAheadRows) {
    std::vector<int> rows;
    rows.reserve(static_cast<size_t>(found.recipients.size()));
    for (const BatchRecipient &r : found.recipients) rows.push_back(r.row);
    // The rows are handed over in recipient order. The loop calls next() exactly once per
    // recipient, so each document returned matches the current row.
    ahead.emplace([this](int row) { return storedDocument(row); }, std::move(rows));
  }
  // The stored pages go to disk as they come rather than all in the commit's sync.
  FileWriteback writeback(connection_.database().databaseName());
  qint64 unwritten = 0;
  qsizetype next = 0;  // the next recipient, in row order
  for (int row = options_.FirstDataRowNumber; row <= options_.MaxRowNumber; ++row) {
    report(ConversionStep::Parsing, row, QString());
    // recipients are in row order, so a single index steps through them while every sheet row is
    // walked.
    if (next >= found.recipients.size() || found.recipients[next].row != row) continue;
    const QString address = found.recipients[next++].address;
    report(ConversionStep::AddressFound, row, address);
    report(ConversionStep::Converting, row, address);
    clock.start();  // with the documents built ahead: the wait for the next one
    QByteArray aheadDocument;
    QString document;
    if (ahead)
      aheadDocument = ahead->next();
    else
      document = buildDocument(row);
    StoredPdfMail pdfMail;
    // PDF batches are never built ahead, so document is always set when pdfMail needs it. HTML
    // rows need no extra build.
    const bool built =
        !options_.slip.pdf || mailBuilder_.pdfMail(document, row, pdfMail, errorText);
    result.buildNs += clock.nsecsElapsed();
    report(ConversionStep::Storing, row, address);
    clock.start();
    const int nameColumn = options_.NameColumnNumber;
    // This counts the document's size toward the writeback threshold: bytes when it was built
    // ahead, QString length otherwise.
    unwritten += ahead ? aheadDocument.size() : document.size();
    // The payslip row is inserted before its PDF because saveForLastPayslip attaches the PDF to
    // the row just inserted.
    const bool stored =
        built &&
        (ahead ? insert_.save(sheet_, row, nameColumn, address, std::move(aheadDocument), errorText)
               : insert_.save(sheet_, row, nameColumn, address,
                              mailBuilder_.storedDocument(document, row), errorText)) &&
        (!options_.slip.pdf || pdfStore.saveForLastPayslip(pdfMail, errorText));
    result.storeNs += clock.nsecsElapsed();
    // On failure, the rows before this one remain in the open transaction; convert decides whether
    // they are committed or rolled back.
    if (!stored) {
      result.failedRow = row;
      result.errorText = errorText;
      return false;
    }
    ++result.storedRows;
    // Every 16 MiB counted starts writing the database file to disk, and the counter restarts.
    if (unwritten >= kWritebackBytes) {
      writeback.start();
      unwritten = 0;
    }
  }
  return true;
}
