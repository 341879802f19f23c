/*
 * Classifies a failed send's error text into a kind, a Chinese cause, the server's line and
 * advice. When the text starts with a reply code, providers' known phrases are checked first, and
 * the reply and enhanced codes only when no phrase matches. Without a reply code, the text is
 * treated as a stage text plus the transport's reason and matched against connection cases. A
 * throttled failure also gets the wait it names, and the advice can draw on the known provider for
 * the host. ExplainedFailureText joins the parts into one line.
 */
#include "SmtpFailure.h"

#include <QRegularExpression>

#include "mailservers/KnownProviders.h"

namespace {
using Kind = SmtpFailureKind;

bool containsAny(const QString &text, std::initializer_list<const char *> needles) {
  for (const char *needle : needles)
    if (text.contains(QString::fromUtf8(needle), Qt::CaseInsensitive)) return true;
  return false;
}

// The providers' own words, checked before the codes: they answer a frequency limit with 550 or
// 554 as readily as with 421.
Kind kindFromProviderText(const QString &text) {
  // The order decides mixed texts. A reply holding both "spam message" and "rate limit" is Spam,
  // and a reply holding both "daily limit" and "try again later" is DailyQuota.
  if (containsAny(text, {"DT:SPM", "inappropriate words", "content denied", "垃圾邮件",
                         "judged as spam", "spam message"}))
    return Kind::Spam;
  if (containsAny(text, {"sending quota", "quota exceeded", "QuotaExceeded", "MI:STC", "当天",
                         "今日", "每天", "daily limit", "daily sending"}))
    return Kind::DailyQuota;
  if (containsAny(text,
                  {"frequency limited", "频次", "频率", "过于频繁", "过快", "MI:SFQ", "RP:QRC",
                   "ANTISPAM_BAT", "too much mail", "too many messages", "rate limit",
                   "submission rate", "thread limit", "try again later", "temporarily deferred"}))
    return Kind::Throttled;
  return Kind::Other;
}

Kind kindFromCodes(int code, const QString &enhanced) {
  // Recipient is tested first. "550 5.1.1" is Recipient, and so are 553 and 501 even without an
  // enhanced code.
  if (enhanced.startsWith(QLatin1String("5.1.")) || enhanced == QLatin1String("5.2.2") ||
      enhanced == QLatin1String("4.2.2") || code == 553 || code == 501)
    return Kind::Recipient;
  if (code == 535 || enhanced == QLatin1String("5.7.8") || enhanced == QLatin1String("5.7.9"))
    return Kind::LoginRefused;
  if (enhanced == QLatin1String("5.4.5")) return Kind::DailyQuota;
  // 421 is always Throttled, while 450 to 452 are Throttled only with a 4.7.x code. Example: "451
  // 4.7.1" is Throttled, but "451 4.3.0" is Other.
  if (code == 421 ||
      ((code == 450 || code == 451 || code == 452) && enhanced.startsWith(QLatin1String("4.7."))))
    return Kind::Throttled;
  return Kind::Other;
}

QString causeOf(Kind kind) {
  switch (kind) {
    case Kind::Recipient:
      return QStringLiteral("收件人地址被拒绝");
    case Kind::Throttled:
      return QStringLiteral("发送过于频繁，邮件服务器暂时限制了该账户");
    case Kind::DailyQuota:
      return QStringLiteral("该账户今日的发送数量已达上限");
    case Kind::Spam:
      return QStringLiteral("邮件被判定为垃圾邮件");
    case Kind::LoginRefused:
      return QStringLiteral("登录被拒绝");
    case Kind::Connection:
      return QStringLiteral("无法连接邮件服务器");
    case Kind::Other:
      break;
  }
  // Other falls through to the general refusal text.
  return QStringLiteral("邮件服务器拒绝了邮件");
}

// Without a reply the transport's reason (curl's, after our stage text) tells what failed.
void classifyConnection(const QString &text, SmtpFailure &failure) {
  struct Case {
    std::initializer_list<const char *> needles;
    const char *cause;
    const char *advice;
  };
  // The first matching case wins. A certificate error that also mentions SSL counts as a
  // certificate failure, and a time-out that mentions TLS counts as a time-out. A text that
  // matches no case keeps kind Other with an empty cause and advice, which the caller then fills.
  static const Case cases[] = {
      {{"Connection refused"}, "连接被拒绝", "请检查服务器地址和端口是否正确"},
      {{"无法解析", "resolve"},
       "无法解析服务器地址",
       "请检查服务器地址是否拼写正确，以及网络是否可用"},
      {{"certificate", "证书"},
       "服务器证书无法验证",
       "如服务器使用公司自己签发的证书，请在账户中指定证书文件"},
      {{"超时", "timed out", "timeout"}, "连接超时", "请检查网络连接和防火墙是否允许该端口"},
      {{"TLS", "SSL"}, "加密连接失败", "请检查端口与加密方式是否匹配"},
      {{"连接邮件服务器失败", "Failed to connect", "Couldn't connect"},
       "无法连接邮件服务器",
       "请检查服务器地址、端口和网络连接"},
  };
  for (const Case &c : cases) {
    if (!containsAny(text, c.needles)) continue;
    failure.kind = Kind::Connection;
    failure.cause = QString::fromUtf8(c.cause);
    failure.advice = QString::fromUtf8(c.advice);
    return;
  }
}

// "try again in 5 minutes", "retry after 120 seconds", "请10分钟后再试".
int retryAfterSeconds(const QString &text) {
  static const QRegularExpression english(
      QStringLiteral("(?:try again|retry)\\D{0,20}?(\\d+)\\s*(second|sec|minute|min|hour)"),
      QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression chinese(QStringLiteral("(\\d+)\\s*(秒|分钟|小时)后"));
  QRegularExpressionMatch m = english.match(text);
  if (!m.hasMatch()) m = chinese.match(text);
  if (!m.hasMatch()) return 0;
  const int n = m.captured(1).toInt();
  const QString unit = m.captured(2).toLower();
  // Example: "minute" gives 5 × 60 = 300, and "请10分钟后再试" gives 600. "second" and "sec" fall
  // through and return the number unchanged.
  if (unit.startsWith(QLatin1String("min")) || unit == QStringLiteral("分钟")) return n * 60;
  if (unit == QLatin1String("hour") || unit == QStringLiteral("小时")) return n * 3600;
  return n;
}

QString adviceFor(Kind kind, const KnownProvider *provider) {
  switch (kind) {
    case Kind::LoginRefused:
      // A provider's own login advice takes precedence over the general text.
      if (provider && !provider->loginAdvice.isEmpty()) return provider->loginAdvice;
      return QStringLiteral("请检查登录名和密码");
    case Kind::Spam:
      return QStringLiteral("请修改邮件主题或页脚，避免使用链接");
    case Kind::DailyQuota:
      // The known daily limit is quoted with the provider's name; a limit of 0 or less falls back
      // to the general text.
      if (provider && provider->dailyLimit > 0)
        return provider->name + QStringLiteral("每个账户每天最多发送约") +
               QString::number(provider->dailyLimit) +
               QStringLiteral("封，请明天再发或改用其他账户");
      return QStringLiteral("请明天再发，或改用其他账户");
    case Kind::Throttled:
      return QStringLiteral("请加大发送间隔，或使用多个账户轮流发送");
    // Recipient, Connection and Other get no advice here; Connection's advice comes from
    // classifyConnection.
    default:
      return {};
  }
}
}  // namespace

SmtpFailure ClassifySmtpFailure(const QString &errorText, const QString &host) {
  SmtpFailure failure;
  const QString text = errorText.trimmed();
  // The reply code must open the trimmed text, followed by a space, a hyphen or nothing. "550-…"
  // matches, but "Error 550" does not.
  static const QRegularExpression reply(QStringLiteral("^([2-5]\\d\\d)(?:[ -]|$)"));
  static const QRegularExpression enhanced(QStringLiteral("\\b([245]\\.\\d{1,3}\\.\\d{1,3})\\b"));
  const QRegularExpressionMatch codeMatch = reply.match(text);
  failure.serverText = text;
  if (codeMatch.hasMatch()) {
    failure.code = codeMatch.captured(1).toInt();
    const QRegularExpressionMatch e = enhanced.match(text);
    // The enhanced code is searched anywhere in the text, but only once a reply code has matched.
    if (e.hasMatch()) failure.enhancedCode = e.captured(1);
    failure.kind = kindFromProviderText(text);
    if (failure.kind == Kind::Other)
      failure.kind = kindFromCodes(failure.code, failure.enhancedCode);
  } else {
    // Our own texts put a Chinese stage before the transport's reason: the reason is the line
    // worth keeping.
    const int colon = text.indexOf(QStringLiteral("："));
    // The cut is made only at a full-width colon after a non-ASCII first character.
    // "连接邮件服务器失败：Couldn't connect" keeps "Couldn't connect" as serverText, while classification
    // still reads the whole text.
    if (colon > 0 && text.at(0).unicode() > 0x7f) failure.serverText = text.mid(colon + 1);
    if (text.startsWith(QStringLiteral("登录验证失败")))
      failure.kind = Kind::LoginRefused;
    else
      classifyConnection(text, failure);
  }
  // A wait is extracted only for throttling; for every other kind retryAfterSeconds stays 0.
  if (failure.kind == Kind::Throttled) failure.retryAfterSeconds = retryAfterSeconds(text);
  // A cause already set by classifyConnection is kept; only an empty cause is filled from the
  // kind.
  if (failure.cause.isEmpty()) failure.cause = causeOf(failure.kind);
  if (failure.advice.isEmpty()) failure.advice = adviceFor(failure.kind, FindKnownProvider(host));
  return failure;
}

QString ExplainedFailureText(const SmtpFailure &failure) {
  QString text = failure.cause;
  // Example: cause "登录被拒绝", serverText "535 Error" and advice "请检查登录名和密码" give "登录被拒绝：535 Error
  // 建议：请检查登录名和密码".
  if (!failure.serverText.isEmpty()) text += QStringLiteral("：") + failure.serverText;
  if (!failure.advice.isEmpty()) text += QStringLiteral(" 建议：") + failure.advice;
  return text;
}
