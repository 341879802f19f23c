// The send window's options beyond the classic ones, and the estimate shown before a send.
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include "InboxOptions.h"
#include "MailLedger.h"
#include "MapCombo.h"
#include "SendEstimate.h"
#include "SendLimitOptions.h"
#include "UfrmSend.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "data/ProgramFolder.h"
#include "widgets/Interaction.h"

// Both boxes start from one read of the stored limit options. The read-receipt box is built here
// too, into the same row. The estimate label comes last.
QWidget *TFormSend::buildLimitsRow(QWidget *group) {
  auto *row = new QWidget(group);
  CheckBoxDeferOnLimits = new QCheckBox(QStringLiteral("遇到发送限制时暂停该账户"), row);
  CheckBoxDeferOnLimits->setObjectName(QStringLiteral("CheckBoxDeferOnLimits"));
  CheckBoxDeferOnLimits->setToolTip(
      QStringLiteral("邮件服务商限制发送频率或每日数量时，该账户暂停一段时间，"
                     "未发出的工资条稍后由其他账户或暂停结束后再发送。"));
  const SendLimitOptions stored = ReadSendLimitOptions(ProgramFolder());
  CheckBoxDeferOnLimits->setChecked(stored.deferOnLimits);
  CheckBoxParallel = new QCheckBox(QStringLiteral("多个账户同时发送"), row);
  CheckBoxParallel->setObjectName(QStringLiteral("CheckBoxParallel"));
  CheckBoxParallel->setToolTip(
      QStringLiteral("轮流使用多个邮件服务器时，各账户按各自的时间间隔同时发送，"
                     "每个账户的发送频率不变，整批用时大为缩短。"));
  CheckBoxParallel->setChecked(stored.parallel);
  LabelEstimate = new QLabel(row);
  LabelEstimate->setObjectName(QStringLiteral("LabelEstimate"));
  // A long estimate (several accounts' day limits) wraps in the room left of the options; as
  // one line it would widen the window when it appears.
  LabelEstimate->setWordWrap(true);
  auto *layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(CheckBoxDeferOnLimits);
  layout->addWidget(CheckBoxParallel);
  layout->addWidget(buildReadReceiptBox(row));
  layout->addSpacing(16);
  // Stretch factor 1 gives the label all width the three boxes leave over, which lets its word
  // wrap take effect.
  layout->addWidget(LabelEstimate, 1);
  return row;
}

// Every control that feeds the estimate re-runs showEstimate. The two combo boxes are watched
// through their edit text, because the typed text is what showEstimate reads. The controls must
// exist before this runs.
void TFormSend::wireEstimate() {
  connect(EditInteval, &QSpinBox::valueChanged, this, [this] { showEstimate(); });
  connect(CheckBoxInTurn, &QCheckBox::toggled, this, [this] { showEstimate(); });
  connect(CheckBoxParallel, &QCheckBox::toggled, this, [this] { showEstimate(); });
  connect(CheckBoxRandom, &QCheckBox::toggled, this, [this] { showEstimate(); });
  connect(wwDBComboBoxSMTPServer, &QComboBox::currentIndexChanged, this,
          [this] { showEstimate(); });
  connect(ComboBoxSendCnt, &QComboBox::editTextChanged, this, [this] { showEstimate(); });
  connect(ComboBoxWait, &QComboBox::editTextChanged, this, [this] { showEstimate(); });
}

// "本批120封，预计需要约14分钟；QQ账户今日还可发送380封", for the selected rows and the options
// as they stand; empty while an option is no whole number or no account is chosen.
void TFormSend::showEstimate() {
  // showSelectionCount calls this too, and it can run before buildLimitsRow has made the label.
  // The null check skips the estimate until then.
  if (!LabelEstimate) return;
  SendOptionTexts texts;
  texts.interval = EditInteval->text();
  texts.inTurn = CheckBoxInTurn->isChecked();
  texts.sendCnt = ComboBoxSendCnt->currentText();
  texts.waitSecond = ComboBoxWait->currentText();
  texts.serverId = MapComboValue(wwDBComboBoxSMTPServer);
  texts.random = CheckBoxRandom->isChecked();
  SendOptions options;
  QString error;
  // The label is cleared when nothing is selected, when an option fails to read as a whole number,
  // or when accounts are not used in turn and no account is chosen (serverId 0).
  if (list_.selectedCount() == 0 || !ReadSendOptions(texts, options, error) ||
      (!options.inTurn && options.serverId == 0)) {
    LabelEstimate->clear();
    return;
  }
  // Parallel sending is not part of the option texts, so it is set after the read. It changes the
  // estimate for accounts that send in turn.
  options.parallel = CheckBoxParallel->isChecked();
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  LabelEstimate->setText(
      SendEstimateText(EstimateSend(query, Clock::instance(), options, list_.selectedCount())));
  // Closing the shared query leaves no result held open after the estimate, as send() also does
  // before a pass.
  query.close();
}

// The inbox options are read first and only their read-receipt flag is replaced, so their other
// settings, such as the check delay, keep their stored values. A failed first write skips the
// second, and the error is shown once.
void TFormSend::writeLimitOptions() {
  SendLimitOptions options;
  options.deferOnLimits = CheckBoxDeferOnLimits->isChecked();
  options.parallel = CheckBoxParallel->isChecked();
  InboxOptions inbox = ReadInboxOptions(ProgramFolder());
  inbox.readReceipt = CheckBoxReadReceipt->isChecked();
  QString error;
  if (!WriteSendLimitOptions(ProgramFolder(), options, error) ||
      !WriteInboxOptions(ProgramFolder(), inbox, error))
    Interaction::current().showError(error);
}

// Rows an interrupted pass left under way may or may not have gone out: the user says which.
void TFormSend::settleUnconfirmedMails() {
  // One list dialog decides for every row. "重新发送" passes false to SettleUnconfirmedMail and
  // "标记为已发送" passes true.
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  const QList<InFlightMail> mails = UnconfirmedMails(query);
  if (mails.isEmpty()) return;
  QStringList items;
  for (const InFlightMail &m : mails)
    items << QStringLiteral("待确认  ") + m.name + QLatin1Char('(') + m.address +
                 QStringLiteral(")  ") + m.accountName;
  const bool resend = Interaction::current().confirmList(
      QStringLiteral("上次发送中断时以下工资条正在发送，无法确定是否已经发出。"
                     "重新发送这些工资条，还是将其标记为已发送？"),
      QStringLiteral("待确认"), items, QStringLiteral("重新发送"), QStringLiteral("标记为已发送"));
  for (const InFlightMail &m : mails) {
    QString error;
    // The first failure stops the loop, so the rows after it stay unsettled and are listed again
    // the next time this runs.
    if (!SettleUnconfirmedMail(query, m.payslipId, !resend, error)) {
      Interaction::current().showError(error);
      return;
    }
  }
}
