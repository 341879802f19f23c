/*
 * Builds the IMAP form: host, port, a security combo, and a login and password laid out in two
 * grid rows. Each line edit and the combo emit edited on user changes. inbox() reads the widgets
 * into an AccountInbox and load() writes one back; checkText validates host and port. propose
 * fills in a provider's server only while hostTyped_ is false; typing into the host sets that
 * flag, clearing the host unsets it, and load sets it from whether the loaded inbox has a host.
 */
#include "AccountInboxFields.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <algorithm>
#include <iterator>

#include "SmtpHostName.h"
#include "SmtpPort.h"

namespace {
// The security choices in the order of the combo box.
constexpr InboxSecurity kSecurities[] = {InboxSecurity::Tls, InboxSecurity::StartTls,
                                         InboxSecurity::Plain};
}  // namespace

AccountInboxFields::AccountInboxFields(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("AccountInboxFields"));
  // textEdited fires only on user edits, not on setText, so load and propose emit no edited.
  const auto edit = [this](QLineEdit *&field, const char *name) {
    field = new QLineEdit(this);
    field->setObjectName(QLatin1String(name));
    connect(field, &QLineEdit::textEdited, this, &AccountInboxFields::edited);
  };
  edit(host_, "EditImapHost");
  host_->setToolTip(
      QStringLiteral("用于检查退信和回执的收件服务器（IMAP），例如imap.qq.com；"
                     "只读取，不删除、不移动、不标记已读"));
  // Clearing the host by hand makes the field open to proposals again.
  connect(host_, &QLineEdit::textEdited, this,
          [this](const QString &text) { hostTyped_ = !text.isEmpty(); });
  edit(port_, "EditImapPort");
  // Empty, or up to seven digits; the range is checked in checkText.
  port_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,7}")), this));
  port_->setFixedWidth(fontMetrics().averageCharWidth() * 8 + 12);
  port_->setText(QStringLiteral("993"));
  security_ = new QComboBox(this);
  security_->setObjectName(QStringLiteral("ComboBoxImapSecurity"));
  security_->addItems(
      {QStringLiteral("SSL/TLS"), QStringLiteral("STARTTLS"), QStringLiteral("不加密")});
  // The port follows the security while it is the usual one of the previous choice.
  connect(security_, &QComboBox::activated, this, [this](int index) {
    // Only a port equal to some choice's usual one is replaced. With 993 shown and STARTTLS chosen
    // it becomes 143, while a custom 2993 stays. activated fires only on the user's choice.
    for (InboxSecurity s : kSecurities) {
      if (port_->text() == QString::number(DefaultInboxPort(s)))
        port_->setText(QString::number(DefaultInboxPort(kSecurities[index])));
    }
    emit edited();
  });
  edit(user_, "EditImapUser");
  user_->setPlaceholderText(QStringLiteral("同发送登录名"));
  edit(password_, "EditImapPassword");
  password_->setEchoMode(QLineEdit::Password);
  password_->setPlaceholderText(QStringLiteral("同发送密码"));

  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("收件服务器（IMAP）"), this), 0, 0);
  grid->addWidget(host_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("端口"), this), 0, 2);
  grid->addWidget(port_, 0, 3);
  grid->addWidget(security_, 0, 4);
  grid->addWidget(new QLabel(QStringLiteral("收件登录名"), this), 1, 0);
  grid->addWidget(user_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("收件密码"), this), 1, 2);
  // The password field spans columns 3 and 4, under the port and the security.
  grid->addWidget(password_, 1, 3, 1, 2);
  grid->setColumnStretch(1, 1);
  setTabOrder(host_, port_);
  setTabOrder(port_, security_);
  setTabOrder(security_, user_);
  setTabOrder(user_, password_);
}

QWidget *AccountInboxFields::firstInTabOrder() const { return host_; }
QWidget *AccountInboxFields::lastInTabOrder() const { return password_; }

AccountInbox AccountInboxFields::inbox() const {
  AccountInbox inbox;
  inbox.host = host_->text().trimmed();
  // currentIndex is -1 when nothing is selected; qBound keeps the index within kSecurities' three
  // entries.
  inbox.security = kSecurities[qBound(0, security_->currentIndex(), 2)];
  // An empty port takes the usual port of the chosen security.
  inbox.port = port_->text().isEmpty() ? DefaultInboxPort(inbox.security) : port_->text().toInt();
  inbox.user = user_->text().trimmed();
  inbox.password = password_->text();
  return inbox;
}

void AccountInboxFields::load(const AccountInbox &inbox) {
  host_->setText(inbox.host);
  hostTyped_ = inbox.isSet();
  security_->setCurrentIndex(
      int(std::find(std::begin(kSecurities), std::end(kSecurities), inbox.security) -
          std::begin(kSecurities)));
  // An unset inbox shows its security's usual port instead of the stored one.
  port_->setText(QString::number(inbox.isSet() ? inbox.port : DefaultInboxPort(inbox.security)));
  user_->setText(inbox.user);
  password_->setText(inbox.password);
}

QString AccountInboxFields::checkText() const {
  const AccountInbox i = inbox();
  if (!i.isSet()) return QString();
  if (!IsValidSmtpHost(i.host)) return InvalidHostText(i.host);
  // Seven digits at most, so toLongLong cannot overflow. An empty port passes, because inbox()
  // then uses the default.
  if (!port_->text().isEmpty() && !IsValidSmtpPort(port_->text().toLongLong()))
    return InvalidPortText(port_->text());
  return QString();
}

void AccountInboxFields::propose(const QString &host, int port) {
  // Once the user has typed a host, proposals are ignored.
  if (hostTyped_) return;
  host_->setText(host);
  // An empty proposal clears the host but leaves the port and the security as they are.
  if (host.isEmpty()) return;
  security_->setCurrentIndex(0);
  // Index 0 is Tls. A port of 0 or less means none was known, so propose("imap.qq.com", 0) shows
  // 993.
  port_->setText(QString::number(port > 0 ? port : DefaultInboxPort(InboxSecurity::Tls)));
}
