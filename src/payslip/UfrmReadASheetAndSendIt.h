#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <memory>

class PayrollConversion;
class PayslipPreview;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class SlipOptionsPanel;
class SpreadsheetInstance;
struct ConversionOptions;

// The conversion window of one worksheet: shows how the sheet was understood, lets the user
// correct the first data row and the name column, choose the payslip style, edit the subject
// and the footer and page through the payslips; "群发工资条邮件&S" converts the sheet into the
// payslip batch and hands it to the send window.
class TFormReadASheetAndSendIt : public QDialog {
  Q_OBJECT

 public:
  // Loads the footer from tail.txt and shows today's count. The batch of an earlier conversion
  // stays in the table until this window's conversion replaces it.
  explicit TFormReadASheetAndSendIt(QWidget *parent = nullptr);
  ~TFormReadASheetAndSendIt() override;

  // Completes the layout of the active worksheet and fills the boxes. True when the window may
  // be shown (the database can be opened).
  bool PrePareSend(SpreadsheetInstance &AnSalaryExcel, int FirstDataRowNumber, int EmailCol,
                   const QString &SalaryFileName);

  bool ClearPaySlips(QString &errorText);
  // The rows of the batch, or -1 with the error text.
  int CountPaySlips(QString &errorText);
  // The payslip of CurrentRowNumber into the preview.
  void RefreshPreview();
  // The text in the second status panel, painted at once.
  void ShowProgress(const QString &text);

  SpreadsheetInstance *AnExcel = nullptr;
  int FirstDataRowNumber = 1;
  int MaxRowNumber = 0;
  int EmailColumnNumber = 1;
  int CurrentRowNumber = 1;
  QString SalaryFileName;

 protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 public slots:
  void done(int result) override;

 private:
  void buildActions();
  void buildContent();
  QWidget *buildAnalysisGroup();
  QWidget *buildStyleGroup();

  ConversionOptions conversionOptions() const;
  int nameColumn() const;
  QStringList footerLines() const;
  void firstDataRowLeft();
  // Takes the e-mail column box's number; a number outside the used columns is refused with a
  // message and the focus back in the box. An empty box is refused only when required.
  bool takeEmailColumn(bool required);
  void moveTo(int row);
  void sendPayslips();
  bool keepBatch();
  bool convertSheet(int &rowsWithoutAddress);
  void handOver(int rowsWithoutAddress, int keptBatch);
  void setConverting(bool on);
  void setBusy(bool on);
  void askToStopConversion();
  void saveFooter();

  QAction *ActionFirst = nullptr;
  QAction *ActionUp = nullptr;
  QAction *ActionDown = nullptr;
  QAction *ActionEnd = nullptr;
  QAction *ActionSend = nullptr;
  QAction *ActionClose = nullptr;
  QLineEdit *EditFirstDataRowNumber = nullptr;
  QLabel *LabelDataCnt = nullptr;
  QLineEdit *EditNameCol = nullptr;
  QLineEdit *EditEmailCol = nullptr;
  QRadioButton *horizontal_ = nullptr;
  QRadioButton *vertical_ = nullptr;
  QCheckBox *CheckBoxShowEmail = nullptr;
  SlipOptionsPanel *slipOptions_ = nullptr;
  QLineEdit *LabeledEditEmailTitle = nullptr;
  PayslipPreview *WebBrowser1 = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  QWidget *bottomPanel_ = nullptr;
  QPushButton *ButtonSend = nullptr;
  QStatusBar *StatusBar1 = nullptr;
  QLabel *summaryPanel_ = nullptr;
  QLabel *progressPanel_ = nullptr;
  QProgressBar *progressBar_ = nullptr;

  bool converting_ = false;
  bool converted_ = false;  // the table holds this window's batch (see sendPayslips)
  bool busy_ = false;
  bool closeAfterConversion_ = false;  // the user chose to stop the running conversion
  bool asking_ = false;
  bool checkingFirstRow_ = false;
  bool checkingEmailColumn_ = false;
  bool emailColumnEdited_ = false;  // the user typed in the e-mail column box
  int preparedFirstRow_ = 1;        // the first data row the summary counts from
  int invalidRows_ = 0;             // of the last conversion
  int rowsWithoutPassword_ = 0;     // likewise
  QElapsedTimer lastPaint_;
  // The conversion of the prepared worksheet; null until PrePareSend.
  std::unique_ptr<PayrollConversion> payroll_;
};
