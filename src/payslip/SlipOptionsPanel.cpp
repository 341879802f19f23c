/*
 * Implements the payslip options row of the conversion window. setOptions loads stored options
 * with signals blocked, options() reads the controls back into a SlipOptions, and problem() checks
 * that result against the sheet's width. Toggling a checkbox re-runs updateEnabled before changed
 * is emitted, so the column and password edits work only while their checkbox is on.
 */
#include "SlipOptionsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <algorithm>

namespace {
// The validator is owned by the edit. The patterns admit only digits (and commas), so an empty
// edit reads as 0 through toInt.
QLineEdit *numberEdit(const char *name, const QString &pattern, int width, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
  edit->setMaximumWidth(width);
  return edit;
}

// Writes the same comma list that SlipOptionsIni stores, e.g. {5, 6} gives "5,6".
QString columnsText(const QList<int> &columns) {
  QStringList parts;
  for (int column : columns) parts << QString::number(column);
  return parts.join(QLatin1Char(','));
}
}  // namespace

SlipOptionsPanel::SlipOptionsPanel(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PanelSlipOptions"));
  style_ = new QComboBox(this);
  style_->setObjectName(QStringLiteral("ComboBoxSlipStyle"));
  // Each item's data is the style key, which options() parses back. The order Standard, Clear
  // gives the indexes 0 and 1 that setOptions uses.
  for (SlipStyle style : {SlipStyle::Standard, SlipStyle::Clear})
    style_->addItem(SlipStyleCaption(style), SlipStyleKey(style));
  style_->setToolTip(QStringLiteral("清晰：适合手机、网页邮箱和Outlook阅读"));

  hideEmpty_ = new QCheckBox(QStringLiteral("隐藏为0或空的项目"), this);
  hideEmpty_->setObjectName(QStringLiteral("CheckBoxHideEmpty"));
  mask_ = new QCheckBox(QStringLiteral("部分隐藏"), this);
  mask_->setObjectName(QStringLiteral("CheckBoxMask"));
  mask_->setToolTip(QStringLiteral("所选列只显示前3位和后4位，其余显示为*"));
  maskColumns_ = numberEdit("EditMaskColumns", QStringLiteral("[0-9,]*"), 70, this);
  maskColumns_->setToolTip(QStringLiteral("列号，多列以逗号分隔"));

  pdf_ = new QCheckBox(QStringLiteral("以PDF附件发送"), this);
  pdf_->setObjectName(QStringLiteral("CheckBoxPdf"));
  pdf_->setToolTip(QStringLiteral("工资条作为加密PDF附件发送，邮件中只说明密码的构成"));
  passwordColumn_ = numberEdit("EditPdfPasswordCol", QStringLiteral("[0-9]*"), 36, this);
  passwordColumn_->setToolTip(QStringLiteral("密码取自该列，如身份证号所在列"));
  passwordLast_ = numberEdit("EditPdfPasswordLast", QStringLiteral("[0-9]*"), 30, this);
  passwordLast_->setToolTip(QStringLiteral("只取该列的后N位；空则取全部"));
  fixedPassword_ = new QLineEdit(this);
  fixedPassword_->setObjectName(QStringLiteral("EditPdfFixedPassword"));
  fixedPassword_->setEchoMode(QLineEdit::Password);
  fixedPassword_->setMaximumWidth(90);
  fixedPassword_->setToolTip(QStringLiteral("不填密码列时所有人使用此密码；此密码不会保存"));

  // Parented to the window rather than to this panel and left out of the row layout, so the window
  // places it itself.
  mailText_ = new QPlainTextEdit(parent);
  mailText_->setObjectName(QStringLiteral("MemoMailText"));
  mailText_->setPlaceholderText(QStringLiteral("{{姓名}}您好，以下是您的工资条。"));
  mailText_->setToolTip(QStringLiteral("邮件正文，显示在工资条上方；可用{{表头文字}}引用本行数据"));

  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(hideEmpty_);
  row->addSpacing(8);
  row->addWidget(mask_);
  row->addWidget(new QLabel(QStringLiteral("第"), this));
  row->addWidget(maskColumns_);
  row->addWidget(new QLabel(QStringLiteral("列"), this));
  row->addSpacing(8);
  row->addWidget(pdf_);
  row->addWidget(new QLabel(QStringLiteral("密码为第"), this));
  row->addWidget(passwordColumn_);
  row->addWidget(new QLabel(QStringLiteral("列后"), this));
  row->addWidget(passwordLast_);
  row->addWidget(new QLabel(QStringLiteral("位，或固定密码"), this));
  row->addWidget(fixedPassword_);
  row->addStretch();

  connect(style_, &QComboBox::currentIndexChanged, this, &SlipOptionsPanel::changed);
  for (QCheckBox *box : {hideEmpty_, mask_, pdf_}) {
    // updateEnabled runs before changed is emitted, so listeners see the edits already enabled or
    // disabled.
    connect(box, &QCheckBox::toggled, this, [this] {
      updateEnabled();
      emit changed();
    });
  }
  // The mask columns report on editingFinished rather than on every keystroke.
  connect(maskColumns_, &QLineEdit::editingFinished, this, &SlipOptionsPanel::changed);
  connect(mailText_, &QPlainTextEdit::textChanged, this, &SlipOptionsPanel::changed);
  updateEnabled();
}

void SlipOptionsPanel::updateEnabled() {
  maskColumns_->setEnabled(mask_->isChecked());
  for (QLineEdit *edit : {passwordColumn_, passwordLast_, fixedPassword_})
    edit->setEnabled(pdf_->isChecked());
}

void SlipOptionsPanel::setOptions(const SlipOptions &options, const QList<int> &suggested) {
  // Blocks the signals so that loading does not emit changed; maskColumns_ needs no blocker
  // because setText does not emit editingFinished.
  const QSignalBlocker blockers[] = {QSignalBlocker(style_), QSignalBlocker(hideEmpty_),
                                     QSignalBlocker(mask_), QSignalBlocker(pdf_),
                                     QSignalBlocker(mailText_)};
  style_->setCurrentIndex(options.format.style == SlipStyle::Clear ? 1 : 0);
  hideEmpty_->setChecked(options.format.content.hideEmpty);
  const QList<int> &masked = options.format.content.maskColumns;
  mask_->setChecked(!masked.isEmpty());
  // When nothing is stored, the suggested columns fill the edit but mask_ stays unchecked, so they
  // apply only after the user checks it.
  maskColumns_->setText(columnsText(masked.isEmpty() ? suggested : masked));
  pdf_->setChecked(options.pdf);
  // 0 stands for no column and is shown as an empty edit.
  passwordColumn_->setText(options.password.column > 0 ? QString::number(options.password.column)
                                                       : QString());
  passwordLast_->setText(options.password.lastCharacters > 0
                             ? QString::number(options.password.lastCharacters)
                             : QString());
  fixedPassword_->setText(options.password.fixedPassword);
  mailText_->setPlainText(options.mailText);
  // The blocked setChecked calls fired no toggled signal, so the enabled state is brought up to
  // date here.
  updateEnabled();
}

QList<int> SlipOptionsPanel::maskColumns() const {
  QList<int> columns;
  // Parts that fail toInt, such as too many digits, read as 0 and are dropped along with repeats.
  // Example: "6,,5,6" gives {5, 6}.
  for (const QString &part : maskColumns_->text().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const int column = part.toInt();
    if (column > 0 && !columns.contains(column)) columns << column;
  }
  std::sort(columns.begin(), columns.end());
  return columns;
}

SlipOptions SlipOptionsPanel::options() const {
  SlipOptions o;
  o.format.style = SlipStyleFromKey(style_->currentData().toString());
  o.format.content.hideEmpty = hideEmpty_->isChecked();
  // An unchecked mask_ stores no columns, whatever the edit holds.
  if (mask_->isChecked()) o.format.content.maskColumns = maskColumns();
  // Mail text that is only whitespace becomes empty, which means the payslip alone.
  o.mailText = mailText_->toPlainText().trimmed();
  o.pdf = pdf_->isChecked();
  if (o.pdf) {
    o.password.column = passwordColumn_->text().toInt();
    // A password column takes the last-N count (empty edit gives 0), and only without one is the
    // fixed password kept.
    if (o.password.column > 0)
      o.password.lastCharacters = passwordLast_->text().toInt();
    else
      o.password.fixedPassword = fixedPassword_->text();
  }
  return o;
}

// Checks run in order and the first failing one is returned. Example: with lastColumn 8, a mask
// column 9 is reported even if the PDF password is also missing.
QString SlipOptionsPanel::problem(int lastColumn) const {
  const SlipOptions o = options();
  for (int column : o.format.content.maskColumns)
    if (column > lastColumn)
      return QStringLiteral("部分隐藏的第") + QString::number(column) +
             QStringLiteral("列超出了工资表的范围，请重新填写");
  if (!o.pdf) return {};
  // Column 0 means a fixed password is used, so at least one of the two must be given.
  if (o.password.column == 0 && o.password.fixedPassword.isEmpty())
    return QStringLiteral("以PDF附件发送时请填写密码所在列或固定密码");
  if (o.password.column > lastColumn)
    return QStringLiteral("PDF密码所在的第") + QString::number(o.password.column) +
           QStringLiteral("列超出了工资表的范围，请重新填写");
  return {};
}
