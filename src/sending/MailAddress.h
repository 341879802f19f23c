#pragma once

#include <QString>

// Whether the text is one plain ASCII address that may stand in MAIL FROM or RCPT TO: a
// dot-atom local part, an "@", and a domain of at least two letter-digit-hyphen labels (the
// last holding a letter), at most 254 characters in all. Nothing is trimmed or converted.
bool IsPlainMailAddress(const QString &address);

// What is wrong with the address text of a payslip row.
enum class MailAddressProblem { None, Invalid, Several };

// The one address a cell text stands for: trimmed of every control, format and space character
// at either end (the ideographic space too), and an internationalised domain turned into its
// ASCII form as QUrl::toAce does. Several when the text holds more than one address, Invalid
// for anything else that is not one plain address; address is set only with None.
MailAddressProblem CheckMailAddress(const QString &text, QString &address);

// "邮箱地址无效：" or "一个单元格内有多个邮箱地址：", then the text.
QString MailAddressProblemText(MailAddressProblem problem, const QString &text);
