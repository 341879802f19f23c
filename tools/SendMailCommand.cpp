/*
 * Sends one HTML file as a single mail over SMTP with exactly six positional arguments. The first
 * is passed as the server and the second must parse as the port. The next three go to HtmlMail,
 * and the sixth names the HTML file. With --login, its value is passed to SendEmailBySMTP and the
 * password is read from the first line of stdin.
 */
#include <QFile>

#include "CliCommands.h"
#include "CliInput.h"
#include "CliOutput.h"
#include "CommandLine.h"
#include "data/Clock.h"
#include "sending/MailOperations.h"
#include "sending/MimeMessage.h"
#include "sending/SmtpClient.h"

int RunSendMailCommand(const QStringList &args) {
  CommandLine line(QStringLiteral("send-mail"));
  int status = 0;
  if (!line.parse(args, 6, 6, status)) return status;
  const QStringList pos = line.positional();
  bool portOk = false;
  const int port = pos.at(1).toInt(&portOk);
  // A port that does not parse is a usage error, reported before the file is opened.
  if (!portOk) return line.usageError(QStringLiteral("not a port: ") + pos.at(1));
  QFile html(pos.at(5));
  if (!html.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + pos.at(5));

  const bool login = line.isSet(QStringLiteral("login"));
  QString password;
  if (login) {
    // The password comes from stdin rather than from the argument list.
    const std::optional<QString> typed = ReadStdinLine();
    if (!typed) return Fail(QStringLiteral("cannot read stdin"));
    password = *typed;
  }

  const MimeMessage message =
      HtmlMail(pos.at(2), pos.at(3), pos.at(4), QString::fromUtf8(html.readAll()));

  SmtpClient client(Clock::instance());
  QString error;
  if (!SendEmailBySMTP(client, message, pos.at(0), line.value(QStringLiteral("login")), password,
                       port, login, error))
    return Fail(error);
  WriteOut(QStringLiteral("sent\n"));
  return 0;
}
