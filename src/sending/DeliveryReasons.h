#pragma once

#include <QString>

#include "DeliveryStatus.h"

// Why a mail was returned or delayed, in the words HR reads: an enhanced status code (RFC 3463)
// when one is known, its meaning in Chinese, and the server's own text kept after it.
struct DeliveryReason {
  QString code;        // "5.1.1"; empty when neither the report nor the text gave one
  QString summary;     // "用户不存在"
  QString serverText;  // the server's own words on one line, as it gave them

  // "5.1.1 用户不存在（550 5.1.1 <a@b.c>: Recipient address rejected: User unknown）"; without
  // a code the summary leads, without a server text the brackets are left out.
  QString text() const;
};

// The reason for a report's Status field and Diagnostic-Code (or a provider's free text): the
// code is the report's, else the first enhanced code in the text, else the one a known phrase
// stands for ("User unknown", "邮箱已满", "DT:SPM" …). A known phrase also names the summary,
// since servers say more in their words than in their codes ("550 5.4.1 Recipient address
// rejected: Access denied" is a missing user); otherwise the code's meaning is the summary.
// `temporary` picks class 4 for a code inferred from a phrase (a delay notice).
DeliveryReason ExplainDelivery(const QString &status, const QString &serverText,
                               bool temporary = false);

// The enhanced status code at the start of a Status field or inside a text ("5.1.1"); empty when
// there is none. Each of the three numbers is checked against RFC 3463's ranges.
QString EnhancedStatusCode(const QString &text);

// One line of advice for the results: what HR does next for a mail in this state.
QString DeliveryAdvice(DeliveryStatus status, const QString &code);
