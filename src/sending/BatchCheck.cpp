/*
 * Checks a batch before sending. CheckBatch starts from the conversion's findings, adds
 * same-address findings across rows, then empty-name and archive comparisons for each recipient
 * against an ArchiveIndex, and stable-sorts by row. ArchiveIndex::load must run first: it fills
 * two hashes, name to latest address and address key to latest name, either from the kept archive
 * tables or by scanning slip in payslip_id order. The remaining functions format findings as
 * dialog lines or tab-separated lines.
 */
#include "BatchCheck.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

#include "ArchiveRecipients.h"
#include "MailAddress.h"
#include "data/DbConnection.h"

namespace {
QString rowText(int row) {
  return QStringLiteral("第") + QString::number(row) + QStringLiteral("行");
}

QString columnText(int column) {
  return QStringLiteral("第") + QString::number(column) + QStringLiteral("列");
}

// "a", "a和b", "a、b和c"
QString joined(const QStringList &parts) {
  // Empty gives "", one part gives itself; {"a","b","c"} gives "a、b" joined with "和c".
  if (parts.size() < 2) return parts.join(QString());
  return parts.first(parts.size() - 1).join(QStringLiteral("、")) + QStringLiteral("和") +
         parts.last();
}

// keys runs parallel to recipients, one lower-case address per index.
void addSameAddressFindings(const QList<BatchRecipient> &recipients, const QStringList &keys,
                            QList<BatchFinding> &out) {
  // Counted first: only the few addresses that repeat get the list of their rows.
  QHash<QString, int> uses;
  uses.reserve(keys.size());
  for (int i = 0; i < recipients.size(); ++i) ++uses[keys[i]];
  QHash<QString, QList<int>> rowsOfAddress;  // indices into recipients
  for (int i = 0; i < recipients.size(); ++i)
    if (uses.value(keys[i]) > 1) rowsOfAddress[keys[i]] << i;
  for (int i = 0; i < recipients.size(); ++i) {
    const auto found = rowsOfAddress.constFind(keys[i]);
    if (found == rowsOfAddress.constEnd()) continue;
    const QList<int> &group = found.value();
    QStringList others;
    // Each member lists the others: row 7 reads "与第3行、第9行使用同一邮箱地址：…".
    for (int j : group)
      if (j != i) others << rowText(recipients[j].row);
    out.append({FindingKind::SameAddress, recipients[i].row, recipients[i].name,
                QStringLiteral("与") + others.join(QStringLiteral("、")) +
                    QStringLiteral("使用同一邮箱地址：") + recipients[i].address});
  }
}

void addNameAndArchiveFindings(const BatchRecipient &r, const QString &key,
                               const ArchiveIndex &archive, QList<BatchFinding> &out) {
  // Trimmed, because the archive's names are stored trimmed.
  const QString name = r.name.trimmed();
  if (name.isEmpty()) {
    out.append({FindingKind::EmptyName, r.row, r.name, QStringLiteral("姓名为空")});
  } else if (const ArchiveIndex::Address *before = archive.addressOf(name);
             before && before->key != key) {
    out.append({FindingKind::AddressChanged, r.row, r.name,
                QStringLiteral("邮箱与上次发送时不同（上次：") + before->stored +
                    QStringLiteral("，本次：") + r.address + QStringLiteral("）")});
  }
  // Runs even for an empty name: an address the archive knows then also gets AddressOfAnotherName,
  // since any owner differs from "".
  const QString owner = archive.nameOf(key);
  if (!owner.isEmpty() && owner != name) {
    out.append({FindingKind::AddressOfAnotherName, r.row, r.name,
                QStringLiteral("此邮箱上次发给了") + owner + QStringLiteral("：") + r.address});
  }
}
}  // namespace

bool ArchiveIndex::load(DbConnection &connection, int lastId, QString &errorText) {
  // Cleared first so that a reload never mixes two archive states.
  addressOfName_.clear();
  nameOfAddress_.clear();
  if (!connection.ensureOpen(errorText)) return false;
  // The most recent rows kept beside the archive, when they can be brought up to date and
  // nothing was archived after lastId; else (a read-only file, another connection writing, a
  // batch partly sent since its conversion) every archived row up to lastId.
  QString notWritable;
  qint64 keptUpTo = 0;
  // The kept tables are used only when they could be updated and hold nothing past lastId; e.g.
  // lastId 120 with keptUpTo 150 scans slip up to 120 instead. The update's error text is dropped:
  // a failure only means falling back to slip.
  if (UpdateArchiveRecipients(connection, keptUpTo, notWritable) &&
      (lastId < 0 || lastId >= keptUpTo))
    return keptUpTo == 0 || loadKept(connection, errorText);
  return loadSlip(connection, lastId, errorText);
}

bool ArchiveIndex::loadKept(DbConnection &connection, QString &errorText) {
  QSqlQuery query(connection.database());
  query.setForwardOnly(true);
  // Each table has one row per name or key, so nothing is overwritten while reading.
  if (!RunSql(query, QStringLiteral("select name,address,address_key from archive_name"),
              errorText))
    return false;
  while (query.next())
    addressOfName_.insert(query.value(0).toString(),
                          {query.value(1).toString(), query.value(2).toString()});
  if (!RunSql(query, QStringLiteral("select address_key,name from archive_address"), errorText))
    return false;
  while (query.next()) nameOfAddress_.insert(query.value(0).toString(), query.value(1).toString());
  return true;
}

bool ArchiveIndex::loadSlip(DbConnection &connection, int lastId, QString &errorText) {
  QString sql = QStringLiteral("select f2,email_address from slip");
  // With lastId 120 the scan reads rows up to payslip_id 120; a negative lastId reads every row.
  if (lastId >= 0) sql += QStringLiteral(" where payslip_id<=") + QString::number(lastId);
  QSqlQuery query(connection.database());
  query.setForwardOnly(true);  // read once, not cached: the archive grows every month
  // In archive order, so that the most recent row of a name or an address stays.
  if (!RunSql(query, sql + QStringLiteral(" order by payslip_id"), errorText)) return false;
  while (query.next()) {
    const QString name = query.value(0).toString().trimmed();
    const QString address = query.value(1).toString();
    // Rows without a name are skipped, as in archive_name.
    if (name.isEmpty()) continue;
    const QString key = ArchivedAddressKey(address);
    addressOfName_.insert(name, {address, key});
    nameOfAddress_.insert(key, name);
  }
  return true;
}

const ArchiveIndex::Address *ArchiveIndex::addressOf(const QString &name) const {
  const auto it = addressOfName_.constFind(name);
  // Points into the hash, so it stays valid only until the next load clears it.
  return it == addressOfName_.constEnd() ? nullptr : &it.value();
}

QString AddressOutsideColumnText(int emailColumn, int column) {
  return QStringLiteral("邮箱不在") + columnText(emailColumn) + QStringLiteral("，取自") +
         columnText(column);
}

// Example: {3, 4} gives "第3列和第4列都有邮箱地址，请确认邮箱所在列".
QString SeveralAddressColumnsText(const QList<int> &columns) {
  QStringList parts;
  for (int c : columns) parts << columnText(c);
  return joined(parts) + QStringLiteral("都有邮箱地址，请确认邮箱所在列");
}

QList<BatchFinding> CheckBatch(const QList<BatchRecipient> &recipients, const ArchiveIndex &archive,
                               const QList<BatchFinding> &conversionFindings) {
  // Copied first so that, after the stable sort, conversion findings come before the findings
  // added here for the same row.
  QList<BatchFinding> findings = conversionFindings;
  QStringList keys;  // each recipient's address in lower case, compared everywhere
  keys.reserve(recipients.size());
  // Only lowered, not passed through ArchivedAddressKey, since each recipient already holds one
  // plain address.
  for (const BatchRecipient &r : recipients) keys << r.address.toLower();
  addSameAddressFindings(recipients, keys, findings);
  for (qsizetype i = 0; i < recipients.size(); ++i)
    addNameAndArchiveFindings(recipients[i], keys[i], archive, findings);
  // Stable, so findings with the same row keep the order they were added in; row 0 ones come
  // first.
  std::stable_sort(findings.begin(), findings.end(),
                   [](const BatchFinding &a, const BatchFinding &b) { return a.row < b.row; });
  return findings;
}

bool NeedsConfirmation(const QList<BatchFinding> &findings) {
  // True when any finding is of a kind other than InvalidAddress or SeveralAddresses.
  return std::any_of(findings.begin(), findings.end(),
                     [](const BatchFinding &f) { return f.needsConfirmation(); });
}

QString FindingLine(const BatchFinding &finding) {
  // Row 0 marks a sheet-wide finding, shown without row or name.
  if (finding.row <= 0) return finding.text;
  return rowText(finding.row) + QLatin1Char(' ') + finding.name + QStringLiteral("：") +
         finding.text;
}

QStringList FindingLines(const QList<BatchFinding> &findings) {
  QStringList lines;
  for (const BatchFinding &f : findings) lines << FindingLine(f);
  return lines;
}

QString FindingTabLine(const BatchFinding &finding) {
  // A cell text may hold tabs and line breaks; each finding must stay one line of three fields.
  auto field = [](QString text) {
    for (QChar &c : text)
      if (c.unicode() < 32) c = QLatin1Char(' ');
    return text;
  };
  // The sheet's own findings get "-" in place of a row number.
  return (finding.row > 0 ? QString::number(finding.row) : QStringLiteral("-")) +
         QLatin1Char('\t') + field(finding.name) + QLatin1Char('\t') + field(finding.text);
}
