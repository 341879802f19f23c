// Starts the tests' real mail servers for trying the program by hand: Postfix for the domain
// korvane.test, which bounces mail for unknown users back to the sender, and Dovecot serving
// every user's mailbox over IMAP. Both run from a temporary folder of their own on free loopback
// ports until the program is ended (Ctrl-C); it prints what to enter in the account editor.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>

#include "support/DovecotServer.h"
#include "support/PostfixServer.h"

namespace {
int signalPipe[2];
void onSignal(int) { (void)::write(signalPipe[1], "x", 1); }
}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  const QString missing = PostfixServer::missingPrerequisite().isEmpty()
                              ? DovecotServer::missingPrerequisite()
                              : PostfixServer::missingPrerequisite();
  if (!missing.isEmpty()) {
    QTextStream(stderr) << missing << '\n';
    return 1;
  }
  // hr sends; the employees' mailboxes are the users after it. Anyone else bounces.
  QStringList users = app.arguments().mid(1);
  if (users.isEmpty())
    users = {QStringLiteral("hr"), QStringLiteral("alice"), QStringLiteral("bob"),
             QStringLiteral("carol")};
  const QString password = QStringLiteral("secret");

  PostfixServer postfix;
  DovecotServer dovecot;
  DovecotServer::Options imap;
  imap.mailRoot = postfix.mailRoot();
  for (const QString &user : users) imap.users.append({postfix.address(user), password});
  if (!dovecot.start(imap)) return 1;
  PostfixServer::Options smtp;
  smtp.users = users;
  smtp.unknownRecipients = PostfixServer::UnknownRecipients::Bounce;
  smtp.tls = PostfixServer::Tls::StartTls;
  smtp.saslSocket = dovecot.authSocketPath();
  smtp.authRequired = true;
  if (!postfix.start(smtp)) return 1;

  out << "SMTP " << postfix.host() << ':' << postfix.port() << " (STARTTLS, CA "
      << postfix.caCertificatePath() << ")\n"
      << "IMAP " << dovecot.host() << ':' << dovecot.imapsPort() << " (TLS, CA "
      << dovecot.caCertificatePath() << ")\n"
      << "users (password " << password << "): " << users.join(u' ') << " @" << postfix.domain()
      << "\nCtrl-C ends both.\n";
  out.flush();

  if (::pipe(signalPipe) != 0) return 1;
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
  return app.exec();
}
