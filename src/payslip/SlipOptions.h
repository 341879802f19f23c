#pragma once

#include <QString>

#include "PdfPassword.h"
#include "SlipFormat.h"

// Everything the user chose about how payslips look and travel, beside the orientation: the
// style and content options, the mail text above the payslip, and the PDF attachment with the
// rule of its password. The defaults give the mail the program has always sent.
struct SlipOptions {
  SlipFormat format;
  QString mailText;  // 邮件正文, with {{header}} fields; empty: the payslip alone
  bool pdf = false;  // 以PDF附件发送
  PdfPasswordRule password;

  bool isDefault() const {
    return format.style == SlipStyle::Standard && !format.content.any() && mailText.isEmpty() &&
           !pdf;
  }
};
