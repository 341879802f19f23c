/*
 * Shows the send archive in a dialog. A month list and a name filter decide what reload() reads
 * through SendArchive on DataModule1's Access connection, into a payslip grid and a mail grid with
 * a count line beneath. Each query opens its own SendArchive on that connection, so no archive
 * object is kept between calls. Purging first counts what lies before the keep-years cut-off, asks
 * for confirmation with those counts, then deletes and rebuilds both the month list and the grids,
 * because purged months must drop out of the combo box.
 */
#include "UfrmArchive.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "SendArchive.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"

namespace {
// Makes a read-only table whose clicks select whole rows, with one column per title, the last
// column stretched, no row numbers, and rows one text line plus 8 pixels high.
QTableWidget *grid(const char *name, const QStringList &titles, QWidget *parent) {
  auto *table = new QTableWidget(0, static_cast<int>(titles.size()), parent);
  table->setObjectName(QLatin1String(name));
  table->setHorizontalHeaderLabels(titles);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->setVisible(false);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 8);
  return table;
}

// Sizes the table to the given rows and puts one new item per string, then fits the columns to the
// new text.
void fill(QTableWidget *table, const QList<QStringList> &rows) {
  table->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < rows.size(); ++r)
    for (int c = 0; c < rows[r].size(); ++c) {
      // A long reason is cut off in its cell; the tooltip holds it whole.
      auto *item = new QTableWidgetItem(rows[r][c]);
      item->setToolTip(rows[r][c]);
      table->setItem(r, c, item);
    }
  table->resizeColumnsToContents();
}

// The first month item; reload() treats it as no month filter by comparing the combo's text with
// it.
const QString kAllMonths = QStringLiteral("全部");
}  // namespace

TFormArchive::TFormArchive(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormArchive"));
  setWindowTitle(QStringLiteral("发送记录"));
  PlaceOnFirstShow(this, WindowPlacement::MainWindowCentre);
  resize(860, 560);

  ComboBoxMonth = new QComboBox(this);
  ComboBoxMonth->setObjectName(QStringLiteral("ComboBoxMonth"));
  ComboBoxMonth->setMinimumWidth(110);
  EditName = new QLineEdit(this);
  EditName->setObjectName(QStringLiteral("EditName"));
  EditName->setPlaceholderText(QStringLiteral("姓名或其中几个字"));
  EditName->setClearButtonEnabled(true);
  auto *search = new QPushButton(QStringLiteral("查询"), this);
  search->setObjectName(QStringLiteral("ButtonSearch"));
  // Not an auto-default button, so Enter in the name box runs reload once through returnPressed
  // rather than also pressing this button.
  search->setAutoDefault(false);
  // Search, Enter in the name box and choosing a month all run the same reload with the filters as
  // they stand.
  connect(search, &QPushButton::clicked, this, &TFormArchive::reload);
  connect(EditName, &QLineEdit::returnPressed, this, &TFormArchive::reload);
  connect(ComboBoxMonth, &QComboBox::activated, this, &TFormArchive::reload);
  auto *filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("月份"), this));
  filters->addWidget(ComboBoxMonth);
  filters->addSpacing(16);
  filters->addWidget(new QLabel(QStringLiteral("姓名"), this));
  filters->addWidget(EditName, 1);
  filters->addWidget(search);

  auto *tabs = new QTabWidget(this);
  tabs->setObjectName(QStringLiteral("TabsArchive"));
  GridPayslips =
      grid("GridPayslips",
           {QStringLiteral("日期"), QStringLiteral("姓名"), QStringLiteral("电子邮箱")}, tabs);
  GridMails = grid("GridMails",
                   {QStringLiteral("发送时间"), QStringLiteral("姓名"), QStringLiteral("电子邮箱"),
                    QStringLiteral("发送账户"), QStringLiteral("邮件标题"), QStringLiteral("状态"),
                    QStringLiteral("说明")},
                   tabs);
  tabs->addTab(GridPayslips, QStringLiteral("已发工资条"));
  tabs->addTab(GridMails, QStringLiteral("邮件记录"));

  LabelCounts = new QLabel(this);
  LabelCounts->setObjectName(QStringLiteral("LabelCounts"));
  EditKeepYears = new QSpinBox(this);
  EditKeepYears->setObjectName(QStringLiteral("EditKeepYears"));
  // The keep period runs from 1 to 50 years and starts at the archive's default.
  EditKeepYears->setRange(1, 50);
  EditKeepYears->setValue(SendArchive::kDefaultKeepYears);
  EditKeepYears->setSuffix(QStringLiteral("年"));
  EditKeepYears->setToolTip(QStringLiteral("工资支付记录至少保存两年"));
  auto *purgeButton = new QPushButton(QStringLiteral("清除早于此期限的记录"), this);
  purgeButton->setObjectName(QStringLiteral("ButtonPurge"));
  purgeButton->setAutoDefault(false);
  connect(purgeButton, &QPushButton::clicked, this, &TFormArchive::purge);
  auto *close = new QPushButton(QStringLiteral("关闭"), this);
  close->setObjectName(QStringLiteral("ButtonClose"));
  close->setAutoDefault(false);
  connect(close, &QPushButton::clicked, this, &QDialog::reject);
  auto *bottom = new QHBoxLayout;
  bottom->addWidget(LabelCounts, 1);
  bottom->addWidget(new QLabel(QStringLiteral("保留"), this));
  bottom->addWidget(EditKeepYears);
  bottom->addWidget(purgeButton);
  bottom->addSpacing(16);
  bottom->addWidget(close);

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(tabs, 1);
  layout->addLayout(bottom);

  // Months first, so reload reads with 全部 chosen and lists everything.
  fillMonths();
  reload();
}

// Rebuilds the month list from the archive and keeps the chosen month when it is still there;
// otherwise, for example after a purge removed it, index 0 (全部) is chosen.
void TFormArchive::fillMonths() {
  const QString chosen = ComboBoxMonth->currentText();
  ComboBoxMonth->clear();
  ComboBoxMonth->addItem(kAllMonths);
  ComboBoxMonth->addItems(SendArchive(DataModule1->ADOConnectionAccess).months());
  const int at = ComboBoxMonth->findText(chosen);
  ComboBoxMonth->setCurrentIndex(at < 0 ? 0 : at);
}

// A blank name box gives an empty, trimmed name filter; 全部 leaves the month unset.
void TFormArchive::reload() {
  ArchiveFilter filter;
  if (ComboBoxMonth->currentText() != kAllMonths) filter.month = ComboBoxMonth->currentText();
  filter.name = EditName->text().trimmed();
  SendArchive archive(DataModule1->ADOConnectionAccess);
  QList<ArchivedPayslip> payslips;
  QList<RecordedMail> mails;
  QString error;
  // Mails are read only when the payslips were read; on either failure the shared error text is
  // shown and both grids keep their old contents.
  if (!archive.payslips(filter, payslips, error) || !archive.mails(filter, mails, error)) {
    Interaction::current().showError(error);
    return;
  }
  QList<QStringList> rows;
  for (const ArchivedPayslip &p : payslips) rows << QStringList{p.date, p.name, p.address};
  fill(GridPayslips, rows);
  rows.clear();
  for (const RecordedMail &m : mails)
    rows << QStringList{m.sentAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                        m.name,
                        m.recipient,
                        m.account,
                        m.subject,
                        DeliveryStatusLabel(m.status),
                        m.reason};
  fill(GridMails, rows);
  // The counts are those of the filtered lists, not of the whole archive.
  LabelCounts->setText(
      QStringLiteral("工资条%1份，邮件%2封").arg(payslips.size()).arg(mails.size()));
}

// Counts before deleting so the user confirms real numbers; the same years and today go to both
// the count and the purge, so the cut-off date shown is the one used.
void TFormArchive::purge() {
  SendArchive archive(DataModule1->ADOConnectionAccess);
  const int years = EditKeepYears->value();
  const QDate today = Clock::instance().today();
  ArchivePurge counted;
  QString error;
  if (!archive.countOlderThan(years, today, counted, error)) {
    Interaction::current().showError(error);
    return;
  }
  const QString before = counted.before.toString(QStringLiteral("yyyy年M月d日"));
  // Nothing older than the cut-off: only a message, no confirmation and no delete.
  if (counted.payslips == 0 && counted.mails == 0) {
    Interaction::current().showMessage(before + QStringLiteral("之前没有记录。"));
    return;
  }
  // Answering No leaves the archive untouched.
  if (!Interaction::current().confirm(
          QStringLiteral("将删除%1之前的工资条%2份、邮件记录%3封，删除后无法恢复。确定删除吗？")
              .arg(before)
              .arg(counted.payslips)
              .arg(counted.mails),
          QStringLiteral("清除发送记录"), Interaction::Icon::Warning, Interaction::Buttons::YesNo))
    return;
  // The purge refills counted; a failure is shown and the lists are not refreshed.
  if (!archive.purgeOlderThan(years, today, counted, error)) {
    Interaction::current().showError(error);
    return;
  }
  // Months before reload: a purged month must leave the list so the filter falls back to 全部
  // instead of reading a month that is gone.
  fillMonths();
  reload();
}
