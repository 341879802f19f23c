/*
 * Builds the account editor's extra sending fields and moves their values between the widgets and
 * the account_limit, account_option and inbox tables. load fills the fields and marks stored
 * limits as typed. proposeFor then fills only the untyped limit fields from the provider table.
 * save writes each part only when there is something to store or a stored value to overwrite. User
 * edits raise edited, and the typed flags decide which limit fields a later proposal may change.
 */
#include "AccountSendingFields.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "AccountInboxFields.h"
#include "KnownProviders.h"
#include "data/DbQuery.h"
#include "widgets/Interaction.h"

namespace {
// Empty text reads as 0, the no-limit value.
int numberIn(const QLineEdit *field) { return field->text().toInt(); }
// Zero or a negative number shows as an empty field, so "no limit" never appears as 0.
QString textOf(int number) { return number > 0 ? QString::number(number) : QString(); }
}  // namespace

AccountSendingFields::AccountSendingFields(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AccountSendingFields"));
  // Accepts up to seven digits, or nothing. Both limit fields share this one validator, which this
  // widget owns.
  auto *digits =
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), this);
  const auto number = [&](QLineEdit *&field, const char *name, bool &typed) {
    field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    field->setValidator(digits);
    field->setFixedWidth(fontMetrics().averageCharWidth() * 8 + 12);
    // An emptied field counts as untouched again, so a proposal may fill it.
    connect(field, &QLineEdit::textEdited, this, [this, &typed](const QString &text) {
      typed = !text.isEmpty();
      emit edited();
    });
  };
  number(dailyLimit_, "EditDailyLimit", dailyTyped_);
  number(minInterval_, "EditMinInterval", intervalTyped_);
  relay_ = new QCheckBox(QStringLiteral("作为中继服务器（共用连接）"), this);
  relay_->setObjectName(QStringLiteral("CheckBoxRelay"));
  connect(relay_, &QCheckBox::clicked, this, &AccountSendingFields::edited);
  caFile_ = new QLineEdit(this);
  caFile_->setObjectName(QStringLiteral("EditCaFile"));
  connect(caFile_, &QLineEdit::textEdited, this, &AccountSendingFields::edited);
  auto *browse = new QPushButton(QStringLiteral("浏览..."), this);
  browse_ = browse;
  browse->setObjectName(QStringLiteral("ButtonBrowseCaFile"));
  browse->setAutoDefault(false);
  connect(browse, &QPushButton::clicked, this, &AccountSendingFields::browse);

  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("每日发送上限"), this), 0, 0);
  grid->addWidget(dailyLimit_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("最短间隔（秒）"), this), 0, 2);
  grid->addWidget(minInterval_, 0, 3);
  grid->addWidget(relay_, 0, 4, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("证书文件"), this), 1, 0);
  grid->addWidget(caFile_, 1, 1, 1, 4);
  grid->addWidget(browse, 1, 5);
  inbox_ = new AccountInboxFields(this);
  connect(inbox_, &AccountInboxFields::edited, this, &AccountSendingFields::edited);
  grid->addWidget(inbox_, 2, 0, 1, 6);
  grid->setColumnStretch(4, 1);
  setTabOrder(dailyLimit_, minInterval_);
  setTabOrder(minInterval_, relay_);
  setTabOrder(relay_, caFile_);
  setTabOrder(caFile_, browse);
  setTabOrder(browse, inbox_->firstInTabOrder());
}

QWidget *AccountSendingFields::firstInTabOrder() const { return dailyLimit_; }
QWidget *AccountSendingFields::lastInTabOrder() const { return inbox_->lastInTabOrder(); }

AccountInbox AccountSendingFields::inbox() const { return inbox_->inbox(); }

void AccountSendingFields::proposeInbox(const QString &host, int port) {
  inbox_->propose(host, port);
}

AccountLimits AccountSendingFields::limits() const {
  return {numberIn(dailyLimit_), numberIn(minInterval_)};
}

AccountOptions AccountSendingFields::options() const {
  AccountOptions o;
  o.relay = relay_->isChecked();
  o.caFile = caFile_->text().trimmed();
  return o;
}

void AccountSendingFields::load(DbQuery &query, int serverId) {
  const AccountLimits l = ReadAccountLimits(query).value(serverId);
  dailyLimit_->setText(textOf(l.dailyLimit));
  minInterval_->setText(textOf(l.minIntervalSeconds));
  // A stored limit counts as typed, so a later proposal for the host keeps it.
  dailyTyped_ = l.dailyLimit > 0;
  intervalTyped_ = l.minIntervalSeconds > 0;
  const AccountOptions o = ReadAccountOptions(query, serverId);
  relay_->setChecked(o.relay);
  caFile_->setText(o.caFile);
  inbox_->load(ReadAccountInbox(query, serverId));
}

bool AccountSendingFields::save(DbQuery &query, int serverId, QString &errorText) const {
  const AccountLimits l = limits();
  // A limit row is written when there is a limit or when one is stored already. For example,
  // clearing a stored 500 writes 0 rather than leaving 500 in place.
  if ((!l.isEmpty() || ReadAccountLimits(query).contains(serverId)) &&
      !SaveAccountLimits(query, serverId, l, errorText))
    return false;
  const AccountOptions o = options();
  // The save is skipped only when both the typed and the stored options are empty. Unticking a
  // stored relay therefore writes relay off.
  if (!(o.isEmpty() && ReadAccountOptions(query, serverId).isEmpty()) &&
      !SaveAccountOptions(query, serverId, o, errorText))
    return false;
  // An emptied server removes a stored inbox; none stored and none typed makes no table.
  return SaveAccountInbox(query, serverId, inbox(), errorText);
}

QString AccountSendingFields::checkText() const {
  const QString file = options().caFile;
  // A certificate problem is reported before any inbox problem, and only one text is returned.
  if (!file.isEmpty() && !QFileInfo(file).isReadable())
    return QStringLiteral("无法读取证书文件：") + file;
  return inbox_->checkText();
}

void AccountSendingFields::proposeFor(const QString &host) {
  const KnownProvider *known = FindKnownProvider(host);
  // With no provider known, an untyped field is emptied. This withdraws a proposal made for an
  // earlier host.
  if (!dailyTyped_) dailyLimit_->setText(textOf(known ? known->dailyLimit : 0));
  if (!intervalTyped_) minInterval_->setText(textOf(known ? known->minIntervalSeconds : 0));
}

void AccountSendingFields::browse() {
  const QString file = Interaction::current().openFileName(
      this, QStringLiteral("证书文件"),
      QStringLiteral("证书文件 (*.pem *.crt *.cer);;所有文件 (*)"));
  // An empty name means the dialog was cancelled, so the field keeps its text and no edit is
  // signalled.
  if (file.isEmpty()) return;
  caFile_->setText(file);
  emit edited();
}
