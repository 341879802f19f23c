#pragma once

#include <QString>

// What became of one payslip mail, from the send pass and from what its sender's mailbox
// received afterwards.
enum class DeliveryStatus {
  Unsent,    // not sent yet
  Sent,      // the sender's server accepted it
  Failed,    // the sender's server refused it, or the session failed
  Deferred,  // held back (a sending limit), or a server reported the delivery as delayed
  Bounced,   // returned as undeliverable after it was accepted
  Confirmed  // the employee replied, or a read receipt came back
};

// The status as scripts read it: "unsent", "sent", "failed", "deferred", "bounced", "confirmed".
QString DeliveryStatusName(DeliveryStatus status);
// The reverse of DeliveryStatusName; false for any other text.
bool DeliveryStatusFromName(const QString &name, DeliveryStatus &status);
// The status as the user reads it: "未发送", "已发送", "发送失败", "延迟", "退信", "已确认".
QString DeliveryStatusLabel(DeliveryStatus status);

// A mail's status once a notice about it arrives: a confirmation outweighs everything (the
// employee has it), a bounce outweighs a delay or a plain "sent", a delay only a plain "sent".
// Notices never turn a mail back into unsent or failed.
DeliveryStatus StatusAfterNotice(DeliveryStatus current, DeliveryStatus notice);
