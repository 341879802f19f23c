#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;

// "发送记录": the sent payslips (slip) and the record of mails with what their mailboxes said,
// browsed by month and name; entries older than a number of years are removed only when the
// user asks and confirms.
class TFormArchive : public QDialog {
  Q_OBJECT

 public:
  explicit TFormArchive(QWidget *parent = nullptr);

  // Lists the entries of the chosen month and name again.
  void reload();

 private:
  void fillMonths();
  void purge();

  QComboBox *ComboBoxMonth = nullptr;
  QLineEdit *EditName = nullptr;
  QTableWidget *GridPayslips = nullptr;
  QTableWidget *GridMails = nullptr;
  QSpinBox *EditKeepYears = nullptr;
  QLabel *LabelCounts = nullptr;
};
