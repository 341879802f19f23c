#pragma once

#include <QDialog>
#include <QString>
#include <memory>

#include "PayslipList.h"
#include "network/SmtpSecurity.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;
class SendEngine;
struct SendOptions;
class SendListModel;
class InboxCheckRunner;
class QTimer;
struct InboxCheckSummary;
class PayslipPreview;
class ThreadedMailTransport;
class TimerPacer;
struct SendPassResult;

// The send list window: the batch in payslip, the choice of rows, the send options kept in
// Mass.ini, and the send engine's log, progress and status. Opened modally by the conversion
// window after a worksheet was converted, and by the main window to continue a batch. Mails
// go out on a session thread and the waits are timers, so the window stays live during a pass
// and "终止发送&o" can stop it.
class TFormSend : public QDialog {
  Q_OBJECT

 public:
  // The mail policy: what the sessions trust and how long they wait (the product's by default).
  explicit TFormSend(QWidget *parent = nullptr, const SmtpPolicy &mailPolicy = SmtpPolicy());
  ~TFormSend() override;

  // The mail subject: read from Mass.ini at creation; a caller may overwrite it before showing.
  QString EmailTitle;
  // The name in the subject, as its check box says.
  bool AddNameToEmailTitleHead = false;

  // The first status panel: the conversion summary ("共转换…").
  void setSummaryText(const QString &text);

  QString GetCurrentName() const;
  QString GetTitleWithName() const;
  void ShowTitle();
  bool isSending() const;
  // Closing while a pass runs takes effect when the pass has finished; Mass.ini is written.
  void done(int result) override;

 public slots:
  // Reads the batch's results again (after a pass, after the mailboxes were read): each row's
  // status and the summary line. Without a record of the mails the window stays as it was.
  void refreshResults();
 signals:
  // An inbox check ended: mail_delivery may hold new bounces and confirmations.
  void inboxCheckFinished();

 protected:
  void showEvent(QShowEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  // UfrmSend.cpp: the controls and the settings.
  void buildActions();
  QWidget *buildOptions();
  QWidget *buildList();
  QWidget *buildBottom();
  void fillAccounts();
  void applyMassIni();
  void writeMassIni();
  void placeSendButtons();
  // UfrmSendCommands.cpp: the commands and the pass.
  void selectAll();
  void unselectAll();
  void reverseSelection();
  bool selectUnsent();
  void showSelectionCount();
  void toggleRow(int row);
  void moveTo(int row);
  int currentRow() const;
  void reloadPreview();
  void setServer();
  void send();
  // The account check and the options as the window shows them; false (and told) when either
  // stops the pass.
  bool readSendOptions(SendOptions &options);
  void stopSend();
  void sendAgain();
  void noAccount();
  void setSending(bool on);
  void wireEngine();
  void endOfPass(const SendPassResult &result);
  // UfrmSendLimits.cpp: "遇到发送限制时暂停该账户" and the estimate before a send.
  QWidget *buildLimitsRow(QWidget *group);
  void wireEstimate();
  void showEstimate();
  void writeLimitOptions();
  void settleUnconfirmedMails();
  QCheckBox *CheckBoxDeferOnLimits = nullptr;
  QCheckBox *CheckBoxParallel = nullptr;
  QLabel *LabelEstimate = nullptr;
  // UfrmSendResults.cpp: the row's statuses, the summary line and "导出发送结果".
  QWidget *buildResultsRow(QWidget *group);
  void exportResults();
  // "更正地址并重发": a bounced or failed row's address corrected, the row unsent again.
  void correctAddress();
  QWidget *resultsRow_ = nullptr;
  QLabel *LabelResults = nullptr;
  QAction *ActionExportResults = nullptr;
  QPushButton *ButtonExportResults = nullptr;
  QAction *ActionCorrectAddress = nullptr;
  QPushButton *ButtonCorrectAddress = nullptr;
  // UfrmSendInbox.cpp: "检查退信和回执", by the button and a while after each pass, and
  // "请求阅读回执".
  QCheckBox *buildReadReceiptBox(QWidget *parent);
  QPushButton *buildInboxCheck(QWidget *parent);
  void checkInbox(bool asked);
  void scheduleInboxCheck(const SendPassResult &result);
  void inboxChecked(bool ok, const InboxCheckSummary &summary, const QString &errorText);
  QCheckBox *CheckBoxReadReceipt = nullptr;
  QAction *ActionCheckInbox = nullptr;
  QPushButton *ButtonCheckInbox = nullptr;
  QTimer *inboxTimer_ = nullptr;
  InboxCheckRunner *inboxRunner_ = nullptr;
  bool inboxCheckAsked_ = false;  // by the button: the outcome is also shown in a message
  // UfrmSendTestMail.cpp: the current row's payslip to an address the user gives.
  void sendTestMail();
  void testMailDone(bool sent, const QString &address, const QString &errorText);

  bool ShowWeb = false;
  bool closeAfterPass_ = false;
  bool stopping_ = false;      // asked to stop: the status line says so until the pass ends
  bool testMailBusy_ = false;  // a test mail's session is out

  PayslipList list_;
  SendListModel *model_ = nullptr;
  std::unique_ptr<ThreadedMailTransport> transport_;
  std::unique_ptr<TimerPacer> pacer_;
  std::unique_ptr<SendEngine> engine_;

  QAction *ActionSelectAll = nullptr;
  QAction *ActionUnSelectAll = nullptr;
  QAction *ActionReverseSelection = nullptr;
  QAction *ActionSelectUnSend = nullptr;
  QAction *ActionSend = nullptr;
  QAction *ActionStopSend = nullptr;
  QAction *ActionSendAgain = nullptr;
  QAction *ActionShowWeb = nullptr;
  QAction *ActionSetServer = nullptr;
  QAction *ActionTestSend = nullptr;
  QList<QAction *> navigation_;

  QComboBox *wwDBComboBoxSMTPServer = nullptr;
  QCheckBox *CheckBoxInTurn = nullptr;
  QSpinBox *EditInteval = nullptr;
  QCheckBox *CheckBoxRandom = nullptr;
  QComboBox *ComboBoxSendCnt = nullptr;
  QComboBox *ComboBoxWait = nullptr;
  QCheckBox *CheckBoxAddNameToEmailTitle = nullptr;
  QTableView *grid_ = nullptr;
  QLabel *LabelTitle = nullptr;
  PayslipPreview *WebBrowser1 = nullptr;
  QPlainTextEdit *Memo1 = nullptr;
  QWidget *bottomPanel_ = nullptr;
  QPushButton *ButtonSend = nullptr;
  QPushButton *ButtonStopSend = nullptr;
  QPushButton *ButtonTestSend = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QLabel *statusPanel0_ = nullptr;
  QLabel *statusPanel1_ = nullptr;
};
