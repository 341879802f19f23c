#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class DbConnection;

// One payslip of a batch as the check sees it: where it came from and where it goes.
struct BatchRecipient {
  int row = 0;      // the worksheet row
  QString name;     // f2
  QString address;  // one plain address (CheckMailAddress)
};

// What the check before sending can find. The numbers are stored in batch_finding.
enum class FindingKind {
  InvalidAddress = 1,         // the row is left out of the batch
  SeveralAddresses = 2,       // the row is left out of the batch
  AddressOutsideColumn = 3,   // the row's address came from another column
  SeveralAddressColumns = 4,  // the sheet has addresses in more than one column
  SameAddress = 5,
  EmptyName = 6,
  AddressChanged = 7,        // the name had another address in the archive
  AddressOfAnotherName = 8,  // the archive has the address under another name
  NoPdfPassword = 9,         // the row's PDF has no password: the row is left out of the batch
};

struct BatchFinding {
  FindingKind kind = FindingKind::InvalidAddress;
  int row = 0;  // 0: the worksheet as a whole
  QString name;
  QString text;

  // Rows left out of the batch are only shown; everything else needs the user's word.
  bool needsConfirmation() const {
    return kind != FindingKind::InvalidAddress && kind != FindingKind::SeveralAddresses;
  }
};

// The most recent archived address of every name, and name of every address.
class ArchiveIndex {
 public:
  // Reads the archive up to payslip_id lastId (every row when lastId < 0).
  bool load(DbConnection &connection, int lastId, QString &errorText);
  struct Address {
    QString stored;  // as archived
    QString key;     // the one address it stands for, lower case (ArchivedAddressKey)
  };
  // Null when the archive does not know the name (or the address, given in lower case).
  const Address *addressOf(const QString &name) const;
  QString nameOf(const QString &lowerCaseAddress) const {
    return nameOfAddress_.value(lowerCaseAddress);
  }

 private:
  QHash<QString, Address> addressOfName_;  // trimmed name -> its most recent address
  QHash<QString, QString> nameOfAddress_;  // address key -> trimmed name

  bool loadKept(DbConnection &connection, QString &errorText);
  bool loadSlip(DbConnection &connection, int lastId, QString &errorText);
};

// "邮箱不在第N列，取自第M列"
QString AddressOutsideColumnText(int emailColumn, int column);
// "第3列和第4列都有邮箱地址，请确认邮箱所在列" (more columns joined by "、")
QString SeveralAddressColumnsText(const QList<int> &columns);

// The check of a batch before it is sent: the findings of the conversion (rows left out, the
// columns the addresses came from) together with the same address on several rows, empty
// names and the changes against the archive, ordered by row (the sheet's own first).
QList<BatchFinding> CheckBatch(const QList<BatchRecipient> &recipients, const ArchiveIndex &archive,
                               const QList<BatchFinding> &conversionFindings);

bool NeedsConfirmation(const QList<BatchFinding> &findings);
// "第5行 张三：" + text; the sheet's own findings are their text alone.
QString FindingLine(const BatchFinding &finding);
QStringList FindingLines(const QList<BatchFinding> &findings);
// Row number ("-" for the sheet), name and text, separated by tabs: korvane-cli's form.
QString FindingTabLine(const BatchFinding &finding);
