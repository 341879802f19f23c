#include "SmtpHostName.h"

#include <QStringList>

#include "network/IpAddress.h"

namespace {
constexpr qsizetype kMaxHostLength = 253;  // the longest name DNS can carry

// Letters of any script (an internationalised name), digits, '-' and '_' between the dots.
bool isNameCharacter(QChar c) {
  return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_');
}
}  // namespace

bool IsValidSmtpHost(const QString &host) {
  if (host.isEmpty() || host.size() > kMaxHostLength) return false;
  // An IPv6 address is written bare (the client adds the brackets); a zone would need escaping.
  if (!host.contains(QLatin1Char('%')) && !ParseIpAddress(host).isNull()) return true;
  for (const QString &label : host.split(QLatin1Char('.'))) {
    if (label.isEmpty()) return false;
    for (QChar c : label)
      if (!isNameCharacter(c)) return false;
  }
  return true;
}

QString InvalidHostText(const QString &host) {
  return QStringLiteral("服务器地址无效：") + host +
         QStringLiteral("（只填写服务器的主机名或IP地址，例如smtp.qq.com；端口请填在端口栏）");
}
