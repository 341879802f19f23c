// The send window's test mail: the current row's payslip, under "[测试]" and its subject, to an
// address the user gives (the account's own, proposed). No row, archive or count changes.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSpinBox>

#include "MailAddress.h"
#include "MailTransport.h"
#include "MapCombo.h"
#include "PdfStore.h"
#include "SendOptions.h"
#include "TestMail.h"
#include "UfrmSend.h"
#include "data/Clock.h"
#include "data/Data.h"
#include "widgets/Interaction.h"

void TFormSend::sendTestMail() {
  if (isSending()) return;
  Interaction &ui = Interaction::current();
  const int index = currentRow();
  if (index < 0) {
    ui.showMessage(QStringLiteral("发送列表中没有工资条，无法发送测试邮件！"));
    return;
  }
  // The account and options as the send command would take them.
  SendOptions options;
  if (!readSendOptions(options)) return;
  QString error;
  SmtpAccount account;
  if (!GetSMTPServerInfo(DataModule1->ADOQueryAccessComm, Clock::instance(), options.serverId,
                         options.inTurn, account, error)) {
    ui.showMessage(TestMailResultText(false, QString(), error));
    return;
  }

  QString typed = account.emailAddress;
  if (!ui.askText(QStringLiteral("发送测试邮件"),
                  QStringLiteral("将当前工资条作为测试邮件发送到以下邮箱："), typed))
    return;
  QString address;
  const MailAddressProblem problem = CheckMailAddress(typed, address);
  if (problem != MailAddressProblem::None) {
    ui.showMessage(MailAddressProblemText(problem, typed));
    return;
  }

  MimeMessage message;
  PrepareTestMail(message, list_.row(index), options, account.emailAddress, address);
  // A PDF batch is tried as it will go out: with its encrypted attachment.
  QString pdfError;
  DbQuery pdfQuery(DataModule1->ADOConnectionAccess);
  if (!UseStoredPdfMail(pdfQuery, list_.row(index).payslipId, message, pdfError)) {
    ui.showMessage(TestMailResultText(false, address, pdfError));
    return;
  }
  testMailBusy_ = true;
  ActionSend->setEnabled(false);
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QPointer<TFormSend> self(this);
  transport_->send(message, account, [self, address](bool sent, const QString &errorText) {
    if (self) self->testMailDone(sent, address, errorText);
  });
}

void TFormSend::testMailDone(bool sent, const QString &address, const QString &errorText) {
  testMailBusy_ = false;
  QApplication::restoreOverrideCursor();
  ActionSend->setEnabled(true);
  Interaction::current().showMessage(TestMailResultText(sent, address, errorText));
  if (closeAfterPass_ && !isSending()) {
    closeAfterPass_ = false;
    done(QDialog::Rejected);
  }
}
