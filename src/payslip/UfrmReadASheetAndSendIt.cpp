/*
 * Converts one worksheet into payslip mails in a window. PrePareSend takes the workbook and its
 * layout, fills the analysis boxes and reads the payslip options. The preview then shows one
 * employee row at a time, as the stored mail would hold it. The navigation actions, the
 * orientation buttons, the e-mail tick and the options panel all re-render through RefreshPreview,
 * which gathers every setting through conversionOptions. The first-data-row and e-mail column
 * boxes are checked when the user leaves them. PrePareSend must run first, since conversionOptions
 * reads payroll_; RefreshPreview does nothing while AnExcel is null.
 */
#include "UfrmReadASheetAndSendIt.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "FooterFile.h"
#include "LayoutBounds.h"
#include "PayrollConversion.h"
#include "PayslipBatch.h"
#include "SheetConversion.h"
#include "SlipContent.h"
#include "SlipMailBuilder.h"
#include "SlipOptionsIni.h"
#include "SlipOptionsPanel.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "sending/MailOperations.h"
#include "widgets/Interaction.h"
#include "widgets/PayslipPreview.h"
#include "widgets/ScreenMetrics.h"
#include "widgets/WindowPlacement.h"
#include "workbook/RowAddress.h"
#include "workbook/SheetLayout.h"
#include "workbook/SpreadsheetInstance.h"

namespace {
// Appended to a database error message, after a carriage return.
const QString kCannotSend = QStringLiteral("无法群发继续操作！");

// Used for today's count, and for batch access while no conversion exists.
DbQuery &sharedQuery() { return DataModule1->ADOQueryAccessComm; }

void message(const QString &text) { Interaction::current().showMessage(text); }

// The validator accepts digits only, with empty text allowed. So toInt fails only on an empty box
// or on a number too large for int.
QLineEdit *digitsEdit(const char *name, QWidget *parent) {
  auto *edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
  edit->setMaximumWidth(60);
  return edit;
}
}  // namespace

// The actions come first because buildContent puts them on the menu bar and toolbar, and copies
// ActionSend's caption.
TFormReadASheetAndSendIt::TFormReadASheetAndSendIt(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormReadASheetAndSendIt"));
  buildActions();
  buildContent();
  resize(784, 562);
  // Centred on the desktop at the height the opener gives it.
  PlaceOnFirstShow(this, WindowPlacement::DesktopCentre);

  const QStringList footer = ReadFooterFile(ProgramFolder());
  Memo1->setPlainText(footer.join(QLatin1Char('\n')));
  const int sentToday = GetTodaySendCount(sharedQuery());
  // Closed right after the count, since the same query object is shared with other callers.
  sharedQuery().close();
  if (sentToday > 0) {
    progressPanel_->setText(QStringLiteral("今日已经发送工资条邮件") + QString::number(sentToday) +
                            QStringLiteral("封。"));
  }
}

TFormReadASheetAndSendIt::~TFormReadASheetAndSendIt() = default;

void TFormReadASheetAndSendIt::buildActions() {
  // QStyle::SP_CustomBase stands for "no icon" here, so those actions keep only their text.
  auto make = [this](QAction *&action, const char *name, const QString &text,
                     QStyle::StandardPixmap icon, auto slot) {
    action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    action->setToolTip(text);
    if (icon != QStyle::SP_CustomBase) action->setIcon(style()->standardIcon(icon));
    connect(action, &QAction::triggered, this, slot);
  };
  make(ActionFirst, "ActionFirst", QStringLiteral("第一条"), QStyle::SP_MediaSkipBackward,
       [this] { moveTo(FirstDataRowNumber); });
  // Stops at the first data row rather than wrapping to the last.
  make(ActionUp, "ActionUp", QStringLiteral("上一条"), QStyle::SP_MediaSeekBackward, [this] {
    int row = CurrentRowNumber;
    if (row > FirstDataRowNumber) --row;
    if (row < FirstDataRowNumber) row = FirstDataRowNumber;
    moveTo(row);
  });
  // Stops at MaxRowNumber. The jump back to the first data row happens only when the current row
  // already lies past MaxRowNumber; for example, current 12 with a maximum of 10 goes to the first
  // row.
  make(ActionDown, "ActionDown", QStringLiteral("下一条"), QStyle::SP_MediaSeekForward, [this] {
    int row = CurrentRowNumber;
    if (row < MaxRowNumber) ++row;
    if (row > MaxRowNumber) row = FirstDataRowNumber;
    moveTo(row);
  });
  make(ActionEnd, "ActionEnd", QStringLiteral("最后一条"), QStyle::SP_MediaSkipForward,
       [this] { moveTo(MaxRowNumber); });
  make(ActionSend, "ActionSend", QStringLiteral("群发工资条邮件&S"), QStyle::SP_CustomBase,
       &TFormReadASheetAndSendIt::sendPayslips);
  // Alt+S is the mnemonic of the button's caption; a shortcut of its own beside it made the
  // key ambiguous, and then it did nothing.
  make(ActionClose, "ActionClose", QStringLiteral("关闭"), QStyle::SP_CustomBase,
       [this] { close(); });
}

// The two filtered boxes are checked in eventFilter when they lose focus.
QWidget *TFormReadASheetAndSendIt::buildAnalysisGroup() {
  auto *group = new QGroupBox(QStringLiteral("工资表解析"), this);
  group->setObjectName(QStringLiteral("GroupBoxAnalysis"));
  EditFirstDataRowNumber = digitsEdit("EditFirstDataRowNumber", group);
  EditFirstDataRowNumber->setText(QStringLiteral("1"));
  EditFirstDataRowNumber->installEventFilter(this);
  LabelDataCnt = new QLabel(group);
  LabelDataCnt->setObjectName(QStringLiteral("LabelDataCnt"));
  EditNameCol = digitsEdit("EditNameCol", group);
  QFont bold = EditNameCol->font();
  bold.setBold(true);
  EditNameCol->setFont(bold);

  auto *row = new QHBoxLayout(group);
  row->addWidget(new QLabel(QStringLiteral("数据自第"), group));
  row->addWidget(EditFirstDataRowNumber);
  row->addWidget(new QLabel(QStringLiteral("行开始，"), group));
  row->addWidget(LabelDataCnt);
  row->addStretch();
  row->addWidget(new QLabel(QStringLiteral("姓名位于第"), group));
  row->addWidget(EditNameCol);
  row->addWidget(new QLabel(QStringLiteral("列"), group));
  EditEmailCol = digitsEdit("EditEmailCol", group);
  EditEmailCol->installEventFilter(this);
  // textEdited fires only on the user's typing, so PrePareSend's setText leaves emailColumnEdited_
  // false.
  connect(EditEmailCol, &QLineEdit::textEdited, this, [this] { emailColumnEdited_ = true; });
  row->addSpacing(12);
  row->addWidget(new QLabel(QStringLiteral("电子邮件位于第"), group));
  row->addWidget(EditEmailCol);
  row->addWidget(new QLabel(QStringLiteral("列"), group));
  return group;
}

// slipOptions_ is created here, and buildContent relies on it for the mail text box, so this must
// run before that box is placed.
QWidget *TFormReadASheetAndSendIt::buildStyleGroup() {
  auto *group = new QGroupBox(QStringLiteral("工资条样式"), this);
  group->setObjectName(QStringLiteral("GroupBoxStyle"));
  auto *orientation = new QGroupBox(QStringLiteral("工资条方向"), group);
  orientation->setObjectName(QStringLiteral("RadioGroup1"));
  horizontal_ = new QRadioButton(QStringLiteral("横向"), orientation);
  horizontal_->setObjectName(QStringLiteral("RadioGroup1Horizontal"));
  horizontal_->setChecked(true);
  vertical_ = new QRadioButton(QStringLiteral("纵向"), orientation);
  vertical_->setObjectName(QStringLiteral("RadioGroup1Vertical"));
  auto *choices = new QHBoxLayout(orientation);
  choices->addWidget(horizontal_);
  choices->addWidget(vertical_);
  for (QRadioButton *button : {horizontal_, vertical_})
    connect(button, &QRadioButton::clicked, this, &TFormReadASheetAndSendIt::RefreshPreview);

  CheckBoxShowEmail = new QCheckBox(QStringLiteral("显示电子邮箱"), group);
  CheckBoxShowEmail->setObjectName(QStringLiteral("CheckBoxShowEmail"));
  connect(CheckBoxShowEmail, &QCheckBox::clicked, this, &TFormReadASheetAndSendIt::RefreshPreview);
  LabeledEditEmailTitle = new QLineEdit(group);
  LabeledEditEmailTitle->setObjectName(QStringLiteral("LabeledEditEmailTitle"));

  slipOptions_ = new SlipOptionsPanel(group);
  connect(slipOptions_, &SlipOptionsPanel::changed, this,
          &TFormReadASheetAndSendIt::RefreshPreview);

  auto *row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("工资条样式："), group));
  row->addWidget(slipOptions_->styleChoice());
  row->addWidget(orientation);
  row->addWidget(CheckBoxShowEmail);
  row->addSpacing(12);
  row->addWidget(new QLabel(QStringLiteral("邮件标题"), group));
  row->addWidget(LabeledEditEmailTitle, 1);
  auto *rows = new QVBoxLayout(group);
  rows->setSpacing(2);
  rows->addLayout(row);
  rows->addWidget(slipOptions_);
  return group;
}

void TFormReadASheetAndSendIt::buildContent() {
  auto *menu = new QMenuBar(this);
  menu->setObjectName(QStringLiteral("MainMenu1"));
  menu->addAction(ActionClose);

  auto *tools = new QToolBar(this);
  tools->setObjectName(QStringLiteral("ToolBar1"));
  tools->addActions({ActionFirst, ActionUp, ActionDown, ActionEnd});

  // The style group makes the payslip options, whose mail text goes beside the footer.
  QWidget *styleGroup = buildStyleGroup();
  auto *previewGroup = new QGroupBox(QStringLiteral("工资条预览"), this);
  previewGroup->setObjectName(QStringLiteral("GroupBoxPreview"));
  WebBrowser1 = new PayslipPreview(previewGroup);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setToolTip(QStringLiteral("工资条样式预览"));
  auto *previewLayout = new QVBoxLayout(previewGroup);
  previewLayout->setContentsMargins(4, 4, 4, 4);
  previewLayout->addWidget(WebBrowser1);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setToolTip(QStringLiteral("提示：可在此更改邮件落款"));
  Memo1->setFixedHeight(72);
  auto *footerRow = new QHBoxLayout;
  footerRow->addWidget(new QLabel(QStringLiteral("邮件落款"), this), 0, Qt::AlignTop);
  footerRow->addWidget(Memo1, 1);
  // The options panel owns this box; it is only placed here, beside the footer.
  QPlainTextEdit *mailText = slipOptions_->mailTextEdit();
  mailText->setFixedHeight(72);
  footerRow->addWidget(new QLabel(QStringLiteral("邮件正文"), this), 0, Qt::AlignTop);
  footerRow->addWidget(mailText, 1);

  bottomPanel_ = new QWidget(this);
  bottomPanel_->setObjectName(QStringLiteral("PanelBottom"));
  bottomPanel_->setFixedHeight(44);
  // Filtered for its resizes, which keep the send button centred.
  bottomPanel_->installEventFilter(this);
  ButtonSend = new QPushButton(ActionSend->text(), bottomPanel_);
  ButtonSend->setObjectName(QStringLiteral("ButtonSend"));
  QFont bold = ButtonSend->font();
  bold.setBold(true);
  ButtonSend->setFont(bold);
  ButtonSend->setFixedSize(180, 34);
  // Enter in a box must not start a conversion.
  ButtonSend->setAutoDefault(false);
  // A starting position only; eventFilter re-centres the button on every resize of the panel.
  ButtonSend->move(0, 5);
  // The button forwards to the action, and the action's enabled state is copied to the button
  // whenever it changes, so disabling ActionSend disables both.
  connect(ButtonSend, &QPushButton::clicked, ActionSend, &QAction::trigger);
  connect(ActionSend, &QAction::changed, ButtonSend,
          [this] { ButtonSend->setEnabled(ActionSend->isEnabled()); });

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  summaryPanel_ = new QLabel(StatusBar1);
  summaryPanel_->setObjectName(QStringLiteral("StatusPanel0"));
  summaryPanel_->setFixedWidth(300);
  progressPanel_ = new QLabel(
      QStringLiteral("提示：您可以在此处确认工资条解析是否正确以及更改工资条样式。"), StatusBar1);
  progressPanel_->setObjectName(QStringLiteral("StatusPanel1"));
  progressBar_ = new QProgressBar(StatusBar1);
  progressBar_->setObjectName(QStringLiteral("ProgressBar1"));
  progressBar_->setMaximumWidth(160);
  progressBar_->hide();
  StatusBar1->addWidget(summaryPanel_);
  StatusBar1->addWidget(progressPanel_, 1);
  StatusBar1->addPermanentWidget(progressBar_);

  auto *layout = new QVBoxLayout(this);
  layout->setMenuBar(menu);
  layout->setContentsMargins(6, 0, 6, 0);
  layout->addWidget(buildAnalysisGroup());
  layout->addWidget(styleGroup);
  layout->addWidget(tools);
  layout->addWidget(previewGroup, 1);
  layout->addLayout(footerRow);
  layout->addWidget(bottomPanel_);
  layout->addWidget(StatusBar1);
}

bool TFormReadASheetAndSendIt::PrePareSend(SpreadsheetInstance &AnSalaryExcel,
                                           int FirstDataRowNumber_, int EmailCol,
                                           const QString &SalaryFileName_) {
  setWindowTitle(QStringLiteral("正在解析工资表：") + AnSalaryExcel.activeSheetName());
  // A new conversion object replaces any earlier one, and the layout it completes supplies the row
  // count, mail title and name column used below.
  payroll_ = std::make_unique<PayrollConversion>(DataModule1->ADOConnectionAccess, ProgramFolder(),
                                                 AnSalaryExcel);
  payroll_->takeLayout(FirstDataRowNumber_, EmailCol, SalaryFileName_);
  const SheetLayout &layout = payroll_->layout();
  EditFirstDataRowNumber->setText(QString::number(FirstDataRowNumber_));
  EmailColumnNumber = EmailCol;
  EditEmailCol->setText(QString::number(EmailCol));
  // The summary always counts from this row. A later edit of the first-data-row box changes
  // FirstDataRowNumber but leaves the summary's starting row as it was.
  preparedFirstRow_ = FirstDataRowNumber_;
  const QString summary = LayoutSummaryText(layout.MaxRowNumber, FirstDataRowNumber_, EmailCol);
  LabelDataCnt->setText(summary);
  summaryPanel_->setText(summary);
  AnExcel = &AnSalaryExcel;
  FirstDataRowNumber = FirstDataRowNumber_;
  MaxRowNumber = layout.MaxRowNumber;
  CurrentRowNumber = FirstDataRowNumber;
  SalaryFileName = SalaryFileName_;
  LabeledEditEmailTitle->setText(layout.MailTitle);
  // The saved options come from the payroll folder, together with the mask columns suggested for
  // this sheet.
  slipOptions_->setOptions(SlipOptionsIni::read(payroll_->folder()),
                           SuggestMaskColumns(AnSalaryExcel, FirstDataRowNumber_, EmailCol));

  // The batch is emptied by the conversion itself, in the transaction that stores the new one.
  bool result = true;
  QString errorText;
  // A failed open still fills the rest of the boxes; the caller learns of it only from the false
  // result.
  if (!OpenPayslipDatabase(errorText)) {
    message(QStringLiteral("打开数据库错误：") + errorText + QLatin1Char('\r') + kCannotSend);
    result = false;
  }
  // Cleared first, so an empty box (read as the default column by nameColumn) remains when the
  // layout found no name column.
  EditNameCol->clear();
  if (layout.NameColumnNumber > 0) EditNameCol->setText(QString::number(layout.NameColumnNumber));
  return result;
}

bool TFormReadASheetAndSendIt::ClearPaySlips(QString &errorText) {
  // Before PrePareSend there is no conversion object, so the batch is reached through the shared
  // query.
  if (!payroll_) return PayslipBatch(sharedQuery()).clear(errorText);
  return payroll_->clearBatch(errorText);
}

int TFormReadASheetAndSendIt::CountPaySlips(QString &errorText) {
  if (!payroll_) return PayslipBatch(sharedQuery()).count(errorText);
  return payroll_->batchCount(errorText);
}

// An empty box gives the default column. Other text goes through toInt, which yields 0 when the
// number does not fit in an int.
int TFormReadASheetAndSendIt::nameColumn() const {
  return EditNameCol->text().isEmpty() ? PayrollConversion::kDefaultNameColumn
                                       : EditNameCol->text().toInt();
}

QStringList TFormReadASheetAndSendIt::footerLines() const {
  const QString text = Memo1->toPlainText();
  // Splitting an empty string would give one empty line, so an empty memo yields no lines at all.
  return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The layout's options are overridden by what the window shows now. payroll_ must already exist.
ConversionOptions TFormReadASheetAndSendIt::conversionOptions() const {
  ConversionOptions o = payroll_->layoutOptions(FirstDataRowNumber, 0, EmailColumnNumber);
  o.MaxRowNumber = MaxRowNumber;
  o.emailColumnChosen = emailColumnEdited_;
  o.NameColumnNumber = nameColumn();  // as the box reads, even when it names no column
  o.vertical = vertical_->isChecked();
  o.showEmail = CheckBoxShowEmail->isChecked();
  o.footerLines = footerLines();
  o.slip = slipOptions_->options();
  return o;
}

void TFormReadASheetAndSendIt::RefreshPreview() {
  if (!AnExcel) return;
  const ConversionOptions o = conversionOptions();
  // As the batch will hold it: the chosen style, with the mail text above an inline payslip.
  const SlipMailBuilder mail(*AnExcel, o.FirstDataRowNumber, o.slip);
  WebBrowser1->showDocument(
      mail.storedDocument(BuildPayslipDocument(*AnExcel, o, CurrentRowNumber), CurrentRowNumber));
}

// processEvents lets the label paint during a long loop, and also lets other pending events run at
// that point.
void TFormReadASheetAndSendIt::ShowProgress(const QString &text) {
  progressPanel_->setText(text);
  QCoreApplication::processEvents();
}

void TFormReadASheetAndSendIt::moveTo(int row) {
  CurrentRowNumber = row;
  RefreshPreview();
}

// Spontaneous shows, such as restoring from minimised, keep the current row. A show by the program
// starts again at the first data row.
void TFormReadASheetAndSendIt::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (event->spontaneous()) return;
  CurrentRowNumber = FirstDataRowNumber;
  RefreshPreview();
}

bool TFormReadASheetAndSendIt::eventFilter(QObject *watched, QEvent *event) {
  if (watched == EditFirstDataRowNumber && event->type() == QEvent::FocusOut) {
    // Only when the user leaves the box, not when a message or another window takes over.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // A message box or popup taking focus does not count as leaving the box, so showing an error
    // cannot set off the check again.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) firstDataRowLeft();
  } else if (watched == EditEmailCol && event->type() == QEvent::FocusOut) {
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // The preview is redrawn only when the column was accepted; takeEmailColumn reports false for
    // an empty box and for a refused number.
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        takeEmailColumn(false))
      RefreshPreview();
  } else if (watched == bottomPanel_ && event->type() == QEvent::Resize) {
    // For example, with the panel 784 wide and the button 180 wide, the button is placed at x =
    // 302.
    ButtonSend->move((bottomPanel_->width() - ButtonSend->width()) / 2, ButtonSend->y());
  }
  // Every event continues on to the base filter, so the filter never swallows one.
  return QDialog::eventFilter(watched, event);
}

void TFormReadASheetAndSendIt::firstDataRowLeft() {
  // Guards against running again while the message box is open.
  if (checkingFirstRow_) return;
  bool ok = false;
  const int row = EditFirstDataRowNumber->text().toInt(&ok);
  // An empty box is ignored and leaves FirstDataRowNumber unchanged.
  if (!ok) return;
  // Beyond the last used row there is nothing to convert and no header to show.
  const QString outside = FirstDataRowOutOfRange(row, MaxRowNumber);
  if (outside.isEmpty()) {
    FirstDataRowNumber = row;
    RefreshPreview();
    return;
  }
  checkingFirstRow_ = true;
  message(outside);
  checkingFirstRow_ = false;
  // Posted rather than done at once, so that the focus returns only after the current focus change
  // has ended; set inside the FocusOut, it would be moved on at once.
  QTimer::singleShot(0, EditFirstDataRowNumber,
                     [edit = EditFirstDataRowNumber] { edit->setFocus(Qt::OtherFocusReason); });
}

bool TFormReadASheetAndSendIt::takeEmailColumn(bool required) {
  // Also refuses while its own message is open, and before PrePareSend has set AnExcel.
  if (checkingEmailColumn_ || !AnExcel) return false;
  const QString text = EditEmailCol->text();
  if (text.isEmpty() && !required) return false;
  bool ok = false;
  const int column = text.toInt(&ok);
  // Text that does not parse is checked as column 0.
  const QString problem = EmailColumnProblem(*AnExcel, ok ? column : 0);
  if (!problem.isEmpty()) {
    checkingEmailColumn_ = true;
    message(problem);
    checkingEmailColumn_ = false;
    QTimer::singleShot(0, EditEmailCol,
                       [edit = EditEmailCol] { edit->setFocus(Qt::OtherFocusReason); });
    return false;
  }
  // The summary is rebuilt only when the column changes. It still counts from preparedFirstRow_,
  // and an unchanged column still returns true.
  if (column != EmailColumnNumber) {
    EmailColumnNumber = column;
    const QString summary = LayoutSummaryText(MaxRowNumber, preparedFirstRow_, column);
    LabelDataCnt->setText(summary);
    summaryPanel_->setText(summary);
  }
  return true;
}
