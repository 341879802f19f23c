/*
 * Turns the send window's control texts into SendOptions, decides from the account count whether a
 * send may start, and formats the end-of-pass line.
 */
#include "SendOptions.h"

#include "MailOperations.h"
#include "data/SqlText.h"

QString IntegerConversionError(const QString &text) {
  return QLatin1Char('\'') + text + QStringLiteral("'不是有效的整数值");
}

namespace {
bool wholeNumber(const QString &text, int &value, QString &errorText) {
  // Blanks around the digits are forgiven: a typed " 30" means 30.
  if (ReadWholeNumber(text.trimmed(), value)) return true;
  // The error quotes the text as typed, blanks included.
  errorText = IntegerConversionError(text);
  return false;
}
}  // namespace

bool ReadSendOptions(const SendOptionTexts &texts, SendOptions &options, QString &errorText) {
  // Fills a local copy and assigns it only at the end, so on any failed conversion the caller's
  // options stay unchanged.
  SendOptions o;
  if (!wholeNumber(texts.interval, o.sendInterval, errorText)) return false;
  o.inTurn = texts.inTurn;
  if (!wholeNumber(texts.sendCnt, o.afterSendCnt, errorText)) return false;
  if (!wholeNumber(texts.waitSecond, o.waitSecond, errorText)) return false;
  o.serverId = 0;
  if (!texts.serverId.isEmpty() && !wholeNumber(texts.serverId, o.serverId, errorText))
    return false;
  o.waitSecondRandom = texts.random;
  o.addNameToTitle = texts.addName;
  o.emailTitle = texts.emailTitle;
  options = o;
  return true;
}

AccountCheck CheckSendAccounts(DbQuery &query, bool inTurn, bool accountChosen) {
  // Rotation only needs at least one account to exist.
  if (inTurn) return GetSMTPServerCount(query) != 0 ? AccountCheck::Go : AccountCheck::NoAccount;
  if (accountChosen) return AccountCheck::Go;
  // Without rotation and with no account chosen, the user is asked to choose one only when
  // accounts exist.
  return GetSMTPServerCount(query) != 0 ? AccountCheck::ChooseAccount : AccountCheck::NoAccount;
}

QString SendTexts::EndOfPass(int sent, int failed) {
  // EndOfPass(10, 2) gives "发送完毕!成功10条,失败2条!".
  if (failed > 0)
    return QStringLiteral("发送完毕!成功") + QString::number(sent) + QStringLiteral("条,失败") +
           QString::number(failed) + QStringLiteral("条!");
  return QStringLiteral("发送完毕!共发送") + QString::number(sent) + QStringLiteral("条");
}
