/*
 * Decides, for the connection test, what to log and what to send in answer to each chunk the SMTP
 * server sends. A 220 greeting is answered with a HELO line. A 250 either ends the test when no
 * login is needed or asks for AUTH LOGIN. A 334 is answered with the Base64 login name and
 * password, and a 235 or 535 ends the dialogue. handleChunk is const and judges each chunk by its
 * first three characters alone. The answer carries the log lines, the bytes to send and whether
 * the log should scroll to its end.
 */
#include "SmtpDialogueScript.h"

#include "data/CodePage.h"

namespace {
const QByteArray kCrLf("\r\n");
}

// The text goes through the ANSI code page before Base64, and the result is cut into 76-character
// pieces. CR LF follows only a full piece: 100 encoded characters give 76, CR LF, then 24.
QByteArray SmtpDialogueScript::encodeCredential(const QString &text) {
  const QByteArray encoded = ToAnsiCodePage(text).toBase64();
  QByteArray lines;
  for (qsizetype at = 0; at < encoded.size(); at += 76) {
    lines += encoded.mid(at, 76);
    if (at + 76 <= encoded.size()) lines += kCrLf;
  }
  return lines;
}

SmtpDialogueAnswer SmtpDialogueScript::handleChunk(const QByteArray &chunk) const {
  SmtpDialogueAnswer answer;
  const QString text = FromAnsiCodePage(chunk);
  const QString code = text.left(3);
  // A 502 reply is kept out of the log entirely; every other reply is logged verbatim before its
  // own message.
  if (code != QLatin1String("502")) answer.logEntries << text;

  if (code == QLatin1String("220")) {
    answer.logEntries << QStringLiteral("服务就绪!");
    answer.toSend = "HELO /EHLO" + kCrLf;
  } else if (code == QLatin1String("250") && !NeedLogin) {
    // Nothing to log in with: the server answered, and that is the whole test. (Asking for AUTH
    // anyway ended the log on the server's refusal of the command.)
    answer.logEntries << QStringLiteral("请求邮件动作正确!")
                      << QStringLiteral("连接测试成功（该服务器无需验证）");
    answer.scrollToEnd = true;
  } else if (code == QLatin1String("250")) {
    answer.logEntries << QStringLiteral("请求邮件动作正确!");
    answer.toSend = "auth login" + kCrLf;
  } else if (code == QLatin1String("334") && NeedLogin) {
    answer.logEntries << QStringLiteral("开始验证!");
    answer.toSend = encodeCredential(LoginName) + kCrLf + encodeCredential(Password) + kCrLf;
  } else if (code == QLatin1String("235")) {
    answer.logEntries << QStringLiteral("验证成功!");
    answer.scrollToEnd = true;
  } else if (code == QLatin1String("535")) {
    answer.logEntries << QStringLiteral("授权码或者登陆密码错误!");
    answer.scrollToEnd = true;
  }
  return answer;
}
