/*
 * Turns a bounce or delay report into a DeliveryReason HR can read: a status code, a Chinese
 * summary and the server's text on one line. ExplainDelivery takes the code from the Status field,
 * else from the server text, then tries kPhrases in order. A specific phrase wins whatever the
 * code; a vague one counts only when the code is missing, not in kCodes, or ends in ".0". Without
 * a phrase, the summary comes from kCodes, then from the code's subject number, then from whether
 * the notice is temporary. DeliveryAdvice maps a status and code to one line of next steps.
 */
#include "DeliveryReasons.h"

#include <QRegularExpression>
#include <array>
#include <vector>

namespace {
struct CodeMeaning {
  const char *code;  // "X.1.1": the class is left open
  const char16_t *summary;
};

// RFC 3463's codes that mail servers really use, and the few that large providers added.
constexpr std::array<CodeMeaning, 36> kCodes{{
    {"X.0.0", u"投递失败"},
    {"X.1.0", u"收件人地址有误"},
    {"X.1.1", u"用户不存在"},
    {"X.1.2", u"收件人域名不存在"},
    {"X.1.3", u"收件人地址格式错误"},
    {"X.1.4", u"收件人地址不唯一"},
    {"X.1.6", u"收件人邮箱已迁移"},
    {"X.1.10", u"收件人地址不存在或不接收邮件"},
    {"X.2.0", u"收件人邮箱不可用"},
    {"X.2.1", u"收件人邮箱已停用"},
    {"X.2.2", u"邮箱已满"},
    {"X.2.3", u"邮件超过对方大小限制"},
    {"X.2.4", u"邮件列表投递失败"},
    {"X.3.0", u"对方邮件系统故障"},
    {"X.3.1", u"对方邮件系统存储已满"},
    {"X.3.2", u"对方邮件系统暂不接收邮件"},
    {"X.3.4", u"邮件超过对方大小限制"},
    {"X.3.5", u"对方邮件系统配置错误"},
    {"X.4.0", u"网络或路由故障"},
    {"X.4.1", u"对方服务器无应答"},
    {"X.4.2", u"连接中断"},
    {"X.4.3", u"域名解析失败"},
    {"X.4.4", u"无法找到收件服务器"},
    {"X.4.5", u"对方邮件系统繁忙"},
    {"X.4.6", u"邮件路由循环"},
    {"X.4.7", u"投递超时"},
    {"X.5.0", u"投递协议错误"},
    {"X.5.3", u"收件人过多"},
    {"X.6.0", u"邮件内容被拒收"},
    {"X.7.0", u"被对方拒收（安全策略）"},
    {"X.7.1", u"被对方拒收"},
    {"X.7.23", u"发件人SPF验证失败"},
    {"X.7.25", u"发件服务器反向解析失败"},
    {"X.7.26", u"发件人域名认证失败（SPF/DKIM/DMARC）"},
    {"X.7.27", u"发件人域名不接收邮件"},
    {"X.7.28", u"被判为垃圾邮件"},
}};

// What a code's class and subject say when the detail is not in the table.
const char16_t *subjectMeaning(int subject) {
  // Subjects 1 to 7 each have a summary; anything else gets the generic failure. For example,
  // 4.0.5 is not in kCodes and lands on the default.
  switch (subject) {
    case 1:
      return u"收件人地址有误";
    case 2:
      return u"收件人邮箱不可用";
    case 3:
      return u"对方邮件系统故障";
    case 4:
      return u"网络或路由故障";
    case 5:
      return u"投递协议错误";
    case 6:
      return u"邮件内容被拒收";
    case 7:
      return u"被对方拒收";
    default:
      return u"投递失败";
  }
}

struct Phrase {
  const char *pattern;  // case-insensitive, searched anywhere in the server's text
  const char *code;     // "X.1.1"
  const char16_t *summary;
  // A specific phrase names the cause whatever the code; a vague one ("blocked", "timed out")
  // only speaks when the code says nothing more precise.
  bool specific = true;
};

// Known phrases of Postfix, Exim, Exchange/Microsoft 365, Gmail, QQ / Exmail, NetEase and
// Aliyun, in the order they are tried: the specific before the general.
constexpr std::array<Phrase, 13> kPhrases{{
    {"mailbox (is )?full|quota exceeded|over ?quota|exceeded (the )?storage|insufficient "
     "(system )?storage|mailbox size limit|邮箱(空间)?已满|空间不足|容量(不足|已满)|超过(了)?配额",
     "X.2.2", u"邮箱已满"},
    {"(account|mailbox|user) (has been |is )?(disabled|suspended|frozen|inactive|locked)|"
     "(已|被)(停用|冻结|禁用|注销)|帐号异常|账号异常",
     "X.2.1", u"收件人邮箱已停用"},
    {"user ?unknown|unknown user|no such (user|mailbox|recipient)|user (not found|doesn.?t exist)|"
     "recipient ?not ?found|recipientnotfound|address (couldn.?t|could not) be found|"
     "(mailbox|address|account|user|recipient)[^.;\\n]{0,30}(does not|doesn.?t) exist|"
     "mailbox not found|invalid (recipient|mailbox)|recipient address rejected: access denied|"
     "(用户|收件人|邮箱|地址|帐户|账户|帐号|账号)[^，。\\n]{0,12}不存在|查无此(人|用户)",
     "X.1.1", u"用户不存在"},
    {"host or domain name not found|domain (not found|does not exist)|no mx (record|host)|"
     "name service error|nxdomain|(域名|收件域)[^，。\\n]{0,6}不存在",
     "X.1.2", u"收件人域名不存在"},
    {"(message|mail)[^.;\\n]{0,20}(too (large|big)|size exceeds|exceeds[^.;\\n]{0,20}size)|"
     "邮件(大小)?(过大|超过)",
     "X.3.4", u"邮件超过对方大小限制"},
    {"dt:spm|\\bspam\\b|junk mail|content (rejected|denied)|mail content denied|"
     "inappropriate (words|content)|垃圾邮件|内容(被拒|违规|不合法)",
     "X.7.1", u"被判为垃圾邮件"},
    {"\\b(spf|dkim|dmarc)\\b|unauthenticated (email|sender)", "X.7.26",
     u"发件人域名认证失败（SPF/DKIM/DMARC）"},
    {"relay(ing)? (access )?(denied|not permitted)|not allowed to relay", "X.7.1", u"对方拒绝转发"},
    {"blocked|blacklist|block ?list|rejected by policy|拒收|黑名单", "X.7.1", u"被对方拒收", false},
    {"connection refused|连接被拒绝", "X.4.1", u"对方服务器拒绝连接", false},
    {"(delivery|retry) (time(out)?|period) (expired|exceeded)|message expired|"
     "delivery time expired|timed? ?out|投递超时|超时",
     "X.4.7", u"投递超时", false},
    {"(temporarily|temporary) (deferred|rejected|unavailable)|try again later|"
     "greylist|稍后(再|重)试",
     "X.4.5", u"对方邮件系统繁忙", false},
    {"mailbox unavailable|邮箱不可用", "X.2.0", u"收件人邮箱不可用", false},
}};

// Replaces the leading X with the class: withClass("X.2.2", '4') gives "4.2.2".
QString withClass(const char *code, QChar klass) {
  return klass + QString::fromLatin1(code).mid(1);
}

const CodeMeaning *meaningOf(const QString &code) {
  // Putting X in the class position lets 4.1.1 and 5.1.1 share one row; the search is linear over
  // the table.
  const QString key = QLatin1Char('X') + code.mid(1);
  for (const CodeMeaning &m : kCodes) {
    if (key == QLatin1String(m.code)) return &m;
  }
  return nullptr;
}

QString oneLine(const QString &text) {
  return text.simplified().left(500);  // a server's reason, never a whole message
}
}  // namespace

QString DeliveryReason::text() const {
  QString out = code.isEmpty() ? summary : code + QLatin1Char(' ') + summary;
  if (!serverText.isEmpty()) out += QStringLiteral("（") + serverText + QStringLiteral("）");
  return out;
}

QString EnhancedStatusCode(const QString &text) {
  // The lookarounds refuse a code that is part of a longer dotted number: in "10.5.1.1.3" no
  // three-part run qualifies, because each candidate has a digit or dot before it or a ".digit"
  // after it.
  static const QRegularExpression code(
      QStringLiteral("(?<![0-9.])([245])\\.([0-9]{1,3})\\.([0-9]{1,3})(?![0-9]|\\.[0-9])"));
  // Only the first 4000 characters are searched, and only the first match is used: if its subject
  // is above 7 the result is empty, even when a valid code follows.
  const QRegularExpressionMatch m = code.match(text.left(4000));
  if (!m.hasMatch() || m.captured(2).toInt() > 7) return {};
  // Reprinting through toInt drops leading zeros, so "5.01.001" becomes "5.1.1".
  return m.captured(1) + QLatin1Char('.') + QString::number(m.captured(2).toInt()) +
         QLatin1Char('.') + QString::number(m.captured(3).toInt());
}

DeliveryReason ExplainDelivery(const QString &status, const QString &serverText, bool temporary) {
  DeliveryReason reason;
  reason.serverText = oneLine(serverText);
  // Only the first 20 characters of the Status field are read; the server text is searched only
  // when the field gives no code.
  reason.code = EnhancedStatusCode(status.left(20));
  if (reason.code.isEmpty()) reason.code = EnhancedStatusCode(reason.serverText);

  const CodeMeaning *meaning = meaningOf(reason.code);
  // A code counts as precise when kCodes knows it and it is not a ".0" catch-all; "X.1.10" ends in
  // "10", so it is precise.
  const bool preciseCode = meaning && !QLatin1String(meaning->code).endsWith(QLatin1String(".0"));
  // Compiled once on first use; entry i belongs to kPhrases[i].
  static const std::vector<QRegularExpression> compiled = [] {
    std::vector<QRegularExpression> list;
    for (const Phrase &phrase : kPhrases)
      list.emplace_back(QString::fromUtf8(phrase.pattern),
                        QRegularExpression::CaseInsensitiveOption);
    return list;
  }();
  for (std::size_t i = 0; i < kPhrases.size(); ++i) {
    const Phrase &phrase = kPhrases[i];
    // The loop stops at the first vague phrase, so every vague entry must stay after all specific
    // ones in kPhrases.
    if (!phrase.specific && preciseCode) break;
    if (!compiled[i].match(reason.serverText).hasMatch()) continue;
    // A phrase supplies a code only when none was found: class 4 for temporary notices, else 5, so
    // "mailbox full" on a delay gives 4.2.2. A found code is kept, so 5.7.1 with "quota exceeded"
    // stays 5.7.1 but reads 邮箱已满.
    if (reason.code.isEmpty())
      reason.code = withClass(phrase.code, temporary ? QLatin1Char('4') : QLatin1Char('5'));
    reason.summary = QString::fromUtf16(phrase.summary);
    return reason;
  }
  // Without a matching phrase, the summary comes from the exact code, then its subject number,
  // then whether the notice is temporary.
  if (meaning) {
    reason.summary = QString::fromUtf16(meaning->summary);
  } else if (!reason.code.isEmpty()) {
    reason.summary =
        QString::fromUtf16(subjectMeaning(reason.code.section(QLatin1Char('.'), 1, 1).toInt()));
  } else {
    reason.summary = temporary ? QStringLiteral("投递延迟") : QStringLiteral("投递失败");
  }
  return reason;
}

QString DeliveryAdvice(DeliveryStatus status, const QString &code) {
  // Dropping the class gives 4.x and 5.x codes the same advice.
  const QString detail = code.mid(1);  // ".1.1"
  switch (status) {
    case DeliveryStatus::Unsent:
      return QStringLiteral("尚未发送");
    case DeliveryStatus::Sent:
      return QStringLiteral("已发出，尚未收到员工确认");
    case DeliveryStatus::Confirmed:
      return {};
    case DeliveryStatus::Failed:
      return QStringLiteral("请按原因处理后重新发送");
    case DeliveryStatus::Deferred:
      return QStringLiteral("对方暂未接收，发件服务器会自动重试，暂不需要处理");
    case DeliveryStatus::Bounced:
      // Only Bounced goes on to the code rules; every other status answers without looking at the
      // code.
      break;
  }
  if (detail.startsWith(QLatin1String(".1.")))
    return QStringLiteral("请核对员工的邮箱地址，更正后重新发送");
  if (detail == QLatin1String(".2.2")) return QStringLiteral("请提醒员工清理邮箱后重新发送");
  if (detail == QLatin1String(".2.1"))
    return QStringLiteral("员工邮箱已停用，请向员工索取新的邮箱地址");
  if (detail == QLatin1String(".2.3") || detail == QLatin1String(".3.4"))
    return QStringLiteral("请精简工资条内容后重新发送");
  // Must come before the general ".7." test below, which would otherwise catch 7.23 and 7.26.
  if (detail == QLatin1String(".7.23") || detail == QLatin1String(".7.26"))
    return QStringLiteral("请为发件域名设置SPF/DKIM记录，或改用服务商邮箱发送");
  if (detail.startsWith(QLatin1String(".7.")))
    return QStringLiteral("请修改标题或页脚、避免链接后重新发送，或请员工将发件人加入白名单");
  // Reached by any bounce code the rules above do not name, including one without a detail.
  return QStringLiteral("请核对邮箱地址，稍后重新发送");
}
