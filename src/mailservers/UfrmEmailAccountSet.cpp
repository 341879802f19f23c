/*
 * A dialog that enters one new sender account. It builds its controls in code and fills the
 * provider-name combo from the directory. When the focus leaves the e-mail field, it copies the
 * address into the login name and fills the server fields from the single matching directory row,
 * or starts a background refresh of the directory when none matches. Test hands the typed settings
 * to RunAccountTest. Save checks the server and sending fields, inserts the account through
 * SaveNewAccount, and then stores the limits, options and inbox against the new row's id on the
 * same shared query. An application-wide event filter turns Enter into a focus move and shows the
 * longer balloon hints.
 */
#include "UfrmEmailAccountSet.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

#include "AccountInsert.h"
#include "AccountSendingFields.h"
#include "ProviderDirectoryRefresh.h"
#include "ProviderLookup.h"
#include "UfrmTestSMTPServer.h"
#include "data/Data.h"
#include "threads/BackgroundThread.h"
#include "widgets/Interaction.h"
#include "widgets/WindowPlacement.h"

namespace {
// The balloon hints hide themselves after this long.
constexpr int kBalloonHintMs = 10000;
// The message both test and save show when the server field is empty.
const char kNoServer[] = "请录入SMTP服务器信息！";
}  // namespace

TFormEmailAccountSet::TFormEmailAccountSet(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEmailAccountSet"));
  setWindowTitle(QStringLiteral("邮箱账号设置"));
  setFont(QFont(QStringLiteral("宋体")));
  resize(784, 562);
  PlaceOnFirstShow(this, WindowPlacement::MainWindowCentre);
  buildControls();
  // Runs after buildControls, which creates the combo it fills.
  fillProviderNames();
  // Sees every key before the controls do, so Enter can move the focus as Tab does.
  qApp->installEventFilter(this);
}

// Removes the application-wide filter that the constructor installed.
TFormEmailAccountSet::~TFormEmailAccountSet() { qApp->removeEventFilter(this); }

void TFormEmailAccountSet::buildControls() {
  // Creates a line edit named for later lookup and stores it through the reference into the member
  // pointer.
  const auto edit = [this](QLineEdit *&field, const char *name) {
    field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
  };
  edit(LabeledEditEmail, "LabeledEditEmail");
  edit(LabeledEditLoginName, "LabeledEditLoginName");
  LabeledEditLoginName->setToolTip(QStringLiteral("SMTP服务器的登录名"));
  edit(LabeledEditPassword, "LabeledEditPassword");
  LabeledEditPassword->setEchoMode(QLineEdit::Password);
  LabeledEditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // '*'
  ComboBoxEmailType = new QComboBox(this);
  ComboBoxEmailType->setObjectName(QStringLiteral("ComboBoxEmailType"));
  ComboBoxEmailType->addItems({QStringLiteral("个人邮箱"), QStringLiteral("企业邮箱")});
  // No type is chosen until a look-up fills one or the user picks one; if neither happens, save
  // passes index -1.
  ComboBoxEmailType->setCurrentIndex(-1);
  ComboBoxEmailBoxName = new QComboBox(this);
  ComboBoxEmailBoxName->setObjectName(QStringLiteral("ComboBoxEmailBoxName"));
  ComboBoxEmailBoxName->setEditable(true);
  // Editable, so that a name outside the directory can be typed; NoInsert keeps typed names out of
  // the list.
  ComboBoxEmailBoxName->setInsertPolicy(QComboBox::NoInsert);
  edit(LabeledEditSMTP, "LabeledEditSMTP");
  LabeledEditSMTP->setToolTip(QStringLiteral("用户邮箱的SMTP服务器地址，例如smtp.qq.com"));
  ComboBoxPort = new QComboBox(this);
  ComboBoxPort->setObjectName(QStringLiteral("ComboBoxPort"));
  ComboBoxPort->setEditable(true);
  ComboBoxPort->setInsertPolicy(QComboBox::NoInsert);
  ComboBoxPort->addItem(QStringLiteral("25"));
  ComboBoxPort->setEditText(QStringLiteral("25"));
  ComboBoxPort->setToolTip(QStringLiteral("用户邮箱的SMTP端口，例如25"));
  CheckBoxNeedLogin = new QCheckBox(QStringLiteral("需要登陆验证"), this);
  CheckBoxNeedLogin->setObjectName(QStringLiteral("CheckBoxNeedLogin"));
  CheckBoxNeedLogin->setChecked(true);
  CheckBoxNeedLogin->setToolTip(QStringLiteral("发送邮件服务器是否登录验证，一般都是需要的。"));
  sendingFields_ = new AccountSendingFields(this);
  // What is known of the provider is proposed as soon as its server is there, typed or filled in.
  connect(LabeledEditSMTP, &QLineEdit::textChanged, sendingFields_,
          &AccountSendingFields::proposeFor);
  Memo2 = new QPlainTextEdit(this);
  Memo2->setObjectName(QStringLiteral("Memo2"));
  Memo2->setReadOnly(true);
  // With tool-tip colours, read-only and no focus, the memo reads as a note rather than as a
  // field.
  QPalette memoPalette = Memo2->palette();
  memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
  memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
  Memo2->setPalette(memoPalette);

  auto *grid = new QGridLayout;
  int row = 0;
  // Adds one grid row: the label in column 0, the field in column 1 and an optional companion in
  // column 2, then moves on to the next row.
  const auto labeled = [&](const QString &label, QWidget *field, QWidget *beside = nullptr) {
    grid->addWidget(new QLabel(label, this), row, 0);
    grid->addWidget(field, row, 1);
    if (beside) grid->addWidget(beside, row, 2);
    ++row;
  };
  labeled(QStringLiteral("邮箱地址"), LabeledEditEmail);
  labeled(QStringLiteral("登录名"), LabeledEditLoginName);
  labeled(QStringLiteral("密码"), LabeledEditPassword);
  labeled(QStringLiteral("邮箱类型"), ComboBoxEmailType, ComboBoxEmailBoxName);
  labeled(QStringLiteral("发送服务器（SMTP）"), LabeledEditSMTP);
  labeled(QStringLiteral("端口"), ComboBoxPort);
  grid->addWidget(CheckBoxNeedLogin, row++, 1);
  // The sending fields and the memo each span all three columns.
  grid->addWidget(sendingFields_, row++, 0, 1, 3);
  grid->addWidget(Memo2, row++, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  // Creates a dialog-wide action bound to a member slot. The buttons below only trigger these
  // actions, so the slots run the same way from a button or a shortcut.
  const auto command = [this](QAction *&action, const char *name, const QString &text,
                              void (TFormEmailAccountSet::*slot)()) {
    action = new QAction(text, this);
    action->setObjectName(QLatin1String(name));
    connect(action, &QAction::triggered, this, slot);
    addAction(action);
  };
  command(ActionTest, "ActionTest", QStringLiteral("测试&T"), &TFormEmailAccountSet::test);
  command(ActionSave, "ActionSave", QStringLiteral("保存&S"), &TFormEmailAccountSet::save);
  command(ActionCancel, "ActionCancel", QStringLiteral("取消&C"), &QDialog::reject);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  // The tab chain runs through the fixed fields into sendingFields_'s own order, and the loop
  // below continues it from that order's last control to the three buttons.
  QWidget *previous = sendingFields_->lastInTabOrder();
  setTabOrder(LabeledEditEmail, LabeledEditLoginName);
  setTabOrder(LabeledEditLoginName, LabeledEditPassword);
  setTabOrder(LabeledEditPassword, ComboBoxEmailType);
  setTabOrder(ComboBoxEmailType, ComboBoxEmailBoxName);
  setTabOrder(ComboBoxEmailBoxName, LabeledEditSMTP);
  setTabOrder(LabeledEditSMTP, ComboBoxPort);
  setTabOrder(ComboBoxPort, CheckBoxNeedLogin);
  setTabOrder(CheckBoxNeedLogin, sendingFields_->firstInTabOrder());
  Memo2->setFocusPolicy(Qt::NoFocus);
  for (auto [action, name] :
       {std::pair{ActionTest, "ButtonTest"}, std::pair{ActionSave, "ButtonSave"},
        std::pair{ActionCancel, "ButtonCancel"}}) {
    auto *button = new QPushButton(action->text(), this);
    button->setObjectName(QLatin1String(name));
    // With autoDefault off, a focused button does not become the dialog's default for Enter, which
    // the event filter uses to move the focus.
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    buttons->addWidget(button);
    setTabOrder(previous, button);
    previous = button;
  }
  buttons->addStretch();

  auto *layout = new QVBoxLayout(this);
  layout->addLayout(grid, 1);
  layout->addLayout(buttons);
}

void TFormEmailAccountSet::fillProviderNames() {
  QStringList names;
  QString error;
  const bool ok = ReadProviderNames(names, error);
  // The combo is emptied even when reading fails, so a failed read leaves no stale names.
  ComboBoxEmailBoxName->clear();
  if (!ok) {
    Interaction::current().showError(error);
    return;
  }
  ComboBoxEmailBoxName->addItems(names);
  // On success nothing is selected and no name is shown until a look-up or the user fills it.
  ComboBoxEmailBoxName->setCurrentIndex(-1);
  ComboBoxEmailBoxName->setEditText(QString());
}

bool TFormEmailAccountSet::eventFilter(QObject *watched, QEvent *event) {
  auto *widget = qobject_cast<QWidget *>(watched);
  // The filter sees every event in the application; it acts only on this dialog and the widgets
  // inside it.
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  switch (event->type()) {
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent *>(event)->key();
      // Return and Enter move the focus to the next control and are consumed, so no control and no
      // button acts on them.
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
      focusNextChild();
      return true;
    }
    case QEvent::FocusOut: {
      // Only a move to another control counts, not the window losing the focus.
      const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
      // For example, switching to another application or opening a popup does not start a look-up.
      if (widget == LabeledEditEmail && reason != Qt::ActiveWindowFocusReason &&
          reason != Qt::PopupFocusReason)
        LabeledEditEmailExit();
      // The event still goes on, so the field's own focus handling runs.
      return false;
    }
    case QEvent::ToolTip:
      // These three controls keep their hint up for kBalloonHintMs; the others use the default
      // tool-tip timing.
      if (widget == LabeledEditLoginName || widget == LabeledEditSMTP ||
          widget == CheckBoxNeedLogin) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), widget->toolTip(), widget,
                           QRect(), kBalloonHintMs);
        return true;
      }
      return false;
    default:
      return false;
  }
}

void TFormEmailAccountSet::LabeledEditEmailExit() {
  // The login name is overwritten with the address on every exit, before the look-up and whatever
  // its outcome.
  LabeledEditLoginName->setText(LabeledEditEmail->text());
  ProviderFill fill;
  QString error;
  // Failed and Ambiguous leave the fields as typed, with no message. Unreadable shows which text
  // did not unscramble.
  switch (LookUpProvider(DomainOfAddress(LabeledEditEmail->text()), fill, error)) {
    case LookupOutcome::Failed:
    case LookupOutcome::Ambiguous:
      return;
    case LookupOutcome::Unreadable:
      Interaction::current().showError(error);
      return;
    case LookupOutcome::NotFound:
      // The editor neither waits for the update nor repeats the look-up afterwards.
      StartBackgroundThread("provider-directory",
                            [] { RefreshProviderDirectory(ProviderDirectoryMode::Always); });
      return;
    case LookupOutcome::Found:
      break;
  }
  // Only a Found outcome reaches this point, and every server field is overwritten with the
  // directory's values, even ones the user already typed.
  Memo2->setPlainText(fill.memo);
  // personal selects the first item and anything else the second, matching the order in which
  // buildControls added them.
  ComboBoxEmailType->setCurrentIndex(fill.personal ? 0 : 1);
  ComboBoxEmailBoxName->setEditText(fill.serverName);
  // Setting a different host text fires textChanged, so sendingFields_ proposes for the new host
  // before proposeInbox below.
  LabeledEditSMTP->setText(fill.host);
  ComboBoxPort->setEditText(fill.port);
  CheckBoxNeedLogin->setChecked(fill.login);
  sendingFields_->proposeInbox(fill.imapHost, fill.imapPort);
}

void TFormEmailAccountSet::test() {
  if (LabeledEditSMTP->text().isEmpty()) {
    Interaction::current().showMessage(QString::fromUtf8(kNoServer));
    return;
  }
  // The port text is converted by TestPortFromText. The inbox and CA file come from sendingFields_
  // as they stand, without being saved.
  RunAccountTest(this, {LabeledEditSMTP->text(), TestPortFromText(ComboBoxPort->currentText()),
                        CheckBoxNeedLogin->isChecked(), LabeledEditLoginName->text(),
                        LabeledEditPassword->text(), sendingFields_->inbox(),
                        sendingFields_->options().caFile});
}

void TFormEmailAccountSet::save() {
  if (LabeledEditSMTP->text().isEmpty()) {
    Interaction::current().showMessage(QString::fromUtf8(kNoServer));
    return;
  }
  // The sending fields are checked before anything is written, so a bad value there inserts no
  // account.
  if (const QString problem = sendingFields_->checkText(); !problem.isEmpty()) {
    Interaction::current().showMessage(QStringLiteral("保存失败!") + problem);
    return;
  }
  AccountFields fields;
  fields.serverName = ComboBoxEmailBoxName->currentText();
  fields.host = LabeledEditSMTP->text();
  fields.loginName = LabeledEditLoginName->text();
  fields.password = LabeledEditPassword->text();
  fields.portText = ComboBoxPort->currentText();
  fields.needLogin = CheckBoxNeedLogin->isChecked();
  fields.email = LabeledEditEmail->text();
  fields.typeIndex = ComboBoxEmailType->currentIndex();
  QString error;
  DbQuery &query = DataModule1->ADOQueryAccessComm;
  // Both writes go through the shared query, and saveSendingFields runs right after SaveNewAccount
  // because it reads the new row's id from the last insert.
  if (!SaveNewAccount(fields, query, error) || !saveSendingFields(query, error)) {
    Interaction::current().showMessage(QStringLiteral("保存失败!") + error);
    return;
  }
  Interaction::current().showMessage(QStringLiteral("保存成功!"));
  // The dialog closes only after both writes succeed; on failure it stays open with the typed
  // values.
  accept();
}

bool TFormEmailAccountSet::saveSendingFields(DbQuery &query, QString &errorText) {
  // Nothing beyond the smtp_server row while the fields are left empty.
  if (sendingFields_->limits().isEmpty() && sendingFields_->options().isEmpty() &&
      !sendingFields_->inbox().isSet())
    return true;
  // SQLite's last_insert_rowid reports the latest insert on this connection, which here has to be
  // the smtp_server row SaveNewAccount just made.
  if (!SqlOpen(QStringLiteral("select last_insert_rowid()"), query, errorText)) return false;
  const int serverId = query.field(0).toInt();
  query.close();
  return sendingFields_->save(query, serverId, errorText);
}
