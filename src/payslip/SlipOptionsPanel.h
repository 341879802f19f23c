#pragma once

#include <QList>
#include <QWidget>

#include "SlipOptions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

// The conversion window's payslip options in one row of compact controls: "工资条样式" (标准 /
// 清晰) goes beside the orientation, then "隐藏为0或空的项目", "部分隐藏" with its columns, and
// "以PDF附件发送" with the password's column and "后N位", or one fixed password. The mail text
// ("邮件正文") is an edit of its own, which the window puts beside the footer.
class SlipOptionsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit SlipOptionsPanel(QWidget *parent = nullptr);

  QComboBox *styleChoice() const { return style_; }
  QPlainTextEdit *mailTextEdit() const { return mailText_; }

  // The stored options; suggested: the columns "部分隐藏" proposes when none were stored.
  void setOptions(const SlipOptions &options, const QList<int> &suggested);
  // As chosen (the fixed password only while the PDF goes without a password column).
  SlipOptions options() const;
  // What keeps the options from being used with a worksheet of lastColumn columns, or empty.
  QString problem(int lastColumn) const;

 signals:
  void changed();

 private:
  QList<int> maskColumns() const;
  void updateEnabled();

  QComboBox *style_ = nullptr;
  QCheckBox *hideEmpty_ = nullptr;
  QCheckBox *mask_ = nullptr;
  QLineEdit *maskColumns_ = nullptr;
  QCheckBox *pdf_ = nullptr;
  QLineEdit *passwordColumn_ = nullptr;
  QLineEdit *passwordLast_ = nullptr;
  QLineEdit *fixedPassword_ = nullptr;
  QPlainTextEdit *mailText_ = nullptr;
};
