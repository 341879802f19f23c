/*
 * Maps each DeliveryStatus to a stored name and a Chinese label through one table, and ranks
 * notice statuses so a recorded status only moves up from Sent through Deferred and Bounced to
 * Confirmed.
 */
#include "DeliveryStatus.h"

#include <array>

namespace {
struct StatusTexts {
  DeliveryStatus status;
  const char *name;
  const char16_t *label;
};

// textsOf indexes this table by the enum's integer value, so row i must hold the status whose
// value is i.
constexpr std::array<StatusTexts, 6> kTexts{{
    {DeliveryStatus::Unsent, "unsent", u"未发送"},
    {DeliveryStatus::Sent, "sent", u"已发送"},
    {DeliveryStatus::Failed, "failed", u"发送失败"},
    {DeliveryStatus::Deferred, "deferred", u"延迟"},
    {DeliveryStatus::Bounced, "bounced", u"退信"},
    {DeliveryStatus::Confirmed, "confirmed", u"已确认"},
}};

const StatusTexts &textsOf(DeliveryStatus status) {
  return kTexts[static_cast<std::size_t>(status)];
}

int weight(DeliveryStatus status) {
  switch (status) {
    case DeliveryStatus::Sent:
      return 1;
    case DeliveryStatus::Deferred:
      return 2;
    case DeliveryStatus::Bounced:
      return 3;
    case DeliveryStatus::Confirmed:
      return 4;
    default:
      return 0;
  }
}
}  // namespace

QString DeliveryStatusName(DeliveryStatus status) {
  return QString::fromLatin1(textsOf(status).name);
}

bool DeliveryStatusFromName(const QString &name, DeliveryStatus &status) {
  for (const StatusTexts &t : kTexts) {
    // Names compare case-sensitively; on no match, status is left unchanged.
    if (name == QLatin1String(t.name)) {
      status = t.status;
      return true;
    }
  }
  return false;
}

QString DeliveryStatusLabel(DeliveryStatus status) {
  return QString::fromUtf16(textsOf(status).label);
}

DeliveryStatus StatusAfterNotice(DeliveryStatus current, DeliveryStatus notice) {
  // Unsent and Failed weigh 0 and never change the status. Otherwise the heavier wins and equal
  // weights keep current: Deferred after Bounced is ignored, Confirmed replaces Bounced, and any
  // notice replaces Failed.
  if (weight(notice) == 0) return current;
  return weight(notice) > weight(current) ? notice : current;
}
