/*
 * Keeps a fixed table of mail providers keyed by server domain, each with its name, login advice
 * and published limits, and looks a host up in it by domain suffix. The table is built once on
 * first use and lives for the rest of the program. The pointers FindKnownProvider returns into it
 * therefore stay valid.
 */
#include "KnownProviders.h"

#include <QList>
#include <utility>

namespace {
// The advice text, with where inserted as the name of the settings page.
QString turnOnSmtp(const QString &where) {
  return QStringLiteral("请在网页版“") + where +
         QStringLiteral("”中开启SMTP服务，并以生成的授权码代替登录密码");
}

// Host names (or the domain they end in) with what is known about them. Gmail and Outlook.com
// publish their day limits; Microsoft 365 publishes 10,000 recipients a day and 30 mails a
// minute.
const QList<std::pair<QString, KnownProvider>> &providers() {
  // Order matters because a lookup returns the first match, so a subdomain entry must come before
  // its parent. Otherwise smtp.exmail.qq.com would match qq.com. A limit of 0 means unknown.
  static const QList<std::pair<QString, KnownProvider>> list = {
      {QStringLiteral("exmail.qq.com"),
       {QStringLiteral("腾讯企业邮箱"),
        QStringLiteral("如已开启安全登录，请在企业邮箱“设置-客户端专用密码”中生成密码并填写"), 0,
        0}},
      {QStringLiteral("qq.com"),
       {QStringLiteral("QQ邮箱"), turnOnSmtp(QStringLiteral("设置-账号")), 0, 0}},
      {QStringLiteral("qiye.163.com"),
       {QStringLiteral("网易企业邮箱"),
        QStringLiteral("请由管理员允许客户端登录；开启安全登录后请填写授权码"), 0, 0}},
      {QStringLiteral("163.com"),
       {QStringLiteral("网易163邮箱"), turnOnSmtp(QStringLiteral("设置-POP3/SMTP/IMAP")), 0, 0}},
      {QStringLiteral("126.com"),
       {QStringLiteral("网易126邮箱"), turnOnSmtp(QStringLiteral("设置-POP3/SMTP/IMAP")), 0, 0}},
      {QStringLiteral("yeah.net"),
       {QStringLiteral("网易yeah.net邮箱"), turnOnSmtp(QStringLiteral("设置-POP3/SMTP/IMAP")), 0,
        0}},
      {QStringLiteral("sina.com"),
       {QStringLiteral("新浪邮箱"), turnOnSmtp(QStringLiteral("设置-客户端POP/IMAP/SMTP")), 0, 0}},
      {QStringLiteral("sina.cn"),
       {QStringLiteral("新浪邮箱"), turnOnSmtp(QStringLiteral("设置-客户端POP/IMAP/SMTP")), 0, 0}},
      {QStringLiteral("qiye.aliyun.com"),
       {QStringLiteral("阿里企业邮箱"),
        QStringLiteral("如已开启三方客户端安全密码，请填写该安全密码"), 0, 0}},
      {QStringLiteral("mxhichina.com"),
       {QStringLiteral("阿里企业邮箱"),
        QStringLiteral("如已开启三方客户端安全密码，请填写该安全密码"), 0, 0}},
      {QStringLiteral("aliyun.com"),
       {QStringLiteral("阿里邮箱"), turnOnSmtp(QStringLiteral("设置-账户-POP3/SMTP/IMAP")), 0, 0}},
      {QStringLiteral("gmail.com"),
       {QStringLiteral("Gmail"), QStringLiteral("请开启两步验证并以应用专用密码代替登录密码"), 500,
        0}},
      {QStringLiteral("office365.com"), {QStringLiteral("Microsoft 365"), QString(), 10000, 2}},
      {QStringLiteral("outlook.com"),
       {QStringLiteral("Outlook邮箱"), QStringLiteral("请开启两步验证并以应用密码代替登录密码"),
        300, 0}},
  };
  return list;
}
}  // namespace

const KnownProvider *FindKnownProvider(const QString &host) {
  QString name = host.trimmed().toLower();
  // One trailing dot is dropped, so a fully qualified name matches as well.
  if (name.endsWith(QLatin1Char('.'))) name.chop(1);
  for (const auto &[domain, provider] : providers()) {
    // A match is either the domain itself or a name ending in a dot plus the domain. For example,
    // smtp.qq.com matches qq.com, while fooqq.com does not.
    if (name == domain || name.endsWith(QLatin1Char('.') + domain)) return &provider;
  }
  return nullptr;
}
