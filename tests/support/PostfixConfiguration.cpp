/*
 * Writes a Postfix configuration of its own from PostfixServer::Options. main.cf routes only the
 * test domain into virtual maildirs under the instance folder and bounces every other destination.
 * master.cf holds one smtpd listener on the chosen loopback port plus daemons that run without
 * chroot. A texthash table lists the mailboxes. The three files are written in that order, and
 * write stops at the first failure. MailboxUsers adds postmaster, so the mailbox table and
 * PostfixServer's folder preparation share one list of users.
 */
#include "PostfixConfiguration.h"

#include "ServerProcesses.h"

QStringList MailboxUsers(const PostfixServer::Options &options) {
  QStringList users = options.users;
  // Postfix sends the notices that cannot be returned to postmaster.
  if (!users.contains(QStringLiteral("postmaster"))) users << QStringLiteral("postmaster");
  return users;
}

bool PostfixConfiguration::write(const PostfixServer::Options &options, QString *error) const {
  const QString config = folder + QStringLiteral("/config/");
  return WriteConfigFile(config + QStringLiteral("main.cf"), mainCf(options), error) &&
         WriteConfigFile(config + QStringLiteral("master.cf"), masterCf(options), error) &&
         WriteConfigFile(config + QStringLiteral("mailboxes"), mailboxTable(options), error);
}

QString PostfixConfiguration::mainCf(const PostfixServer::Options &options) const {
  // An "error:" transport makes each message routed to it bounce with this text, e.g. "the test
  // server delivers only to korvane.test".
  const QString refusal =
      QStringLiteral("error:5.7.1 the test server delivers only to %1").arg(options.domain);
  // Each setting points into folder, so the queue, data, mail and log of one instance never touch
  // another. The rate limits come from options, and the time unit gets an "s" suffix: 60 becomes
  // "60s".
  QStringList lines{
      QStringLiteral("compatibility_level = 3.6"),
      QStringLiteral("queue_directory = %1/queue").arg(folder),
      QStringLiteral("data_directory = %1/data").arg(folder),
      QStringLiteral("syslog_name = postfix-%1").arg(instanceName),
      // Our own log file instead of the system's syslog (the postlog service in master.cf).
      QStringLiteral("maillog_file = %1/maillog").arg(folder),
      QStringLiteral("maillog_file_prefixes = %1").arg(folder),
      QStringLiteral("myhostname = mail.%1").arg(options.domain),
      QStringLiteral("mydomain = %1").arg(options.domain),
      QStringLiteral("myorigin = %1").arg(options.domain),
      QStringLiteral("inet_interfaces = 127.0.0.1"),
      QStringLiteral("inet_protocols = ipv4"),
      QStringLiteral("smtpd_peername_lookup = no"),
      QStringLiteral("biff = no"),
      // No local Unix users and no /etc/aliases: the domain's users are virtual mailboxes.
      QStringLiteral("mydestination ="),
      QStringLiteral("alias_maps ="),
      QStringLiteral("alias_database ="),
      QStringLiteral("local_recipient_maps ="),
      QStringLiteral("virtual_mailbox_domains = %1").arg(options.domain),
      QStringLiteral("virtual_mailbox_base = %1/mail").arg(folder),
      QStringLiteral("virtual_mailbox_maps = texthash:%1/config/mailboxes").arg(folder),
      QStringLiteral("virtual_uid_maps = static:%1").arg(mailboxUid),
      QStringLiteral("virtual_gid_maps = static:%1").arg(mailboxGid),
      QStringLiteral("virtual_minimum_uid = 1"),
      // Nothing leaves the machine: every other destination is a bounce.
      QStringLiteral("default_transport = %1").arg(refusal),
      QStringLiteral("relay_transport = %1").arg(refusal),
      QStringLiteral("local_transport = %1").arg(refusal),
      QStringLiteral("smtpd_reject_unlisted_recipient = %1")
          .arg(options.unknownRecipients == PostfixServer::UnknownRecipients::Reject
                   ? QStringLiteral("yes")
                   : QStringLiteral("no")),
      // Postfix exempts its own networks from the throttles by default; a test wants them.
      QStringLiteral("smtpd_client_event_limit_exceptions ="),
      QStringLiteral("smtpd_client_message_rate_limit = %1").arg(options.messageRateLimit),
      QStringLiteral("smtpd_client_connection_rate_limit = %1").arg(options.connectionRateLimit),
      QStringLiteral("smtpd_client_recipient_rate_limit = %1").arg(options.recipientRateLimit),
      QStringLiteral("anvil_rate_time_unit = %1s").arg(options.rateTimeUnitSeconds),
  };
  // An empty mynetworks means no loopback client is trusted by address, and recipients are refused
  // unless the client has authenticated, so every message needs a login.
  if (options.authRequired) {
    lines << QStringLiteral("mynetworks =")
          << QStringLiteral(
                 "smtpd_relay_restrictions = permit_sasl_authenticated, "
                 "reject_unauth_destination")
          << QStringLiteral("smtpd_recipient_restrictions = permit_sasl_authenticated, reject");
  } else {
    // Loopback clients may send without a login, while an authenticated client is still accepted.
    lines << QStringLiteral("mynetworks = 127.0.0.0/8")
          << QStringLiteral(
                 "smtpd_relay_restrictions = permit_mynetworks, "
                 "permit_sasl_authenticated, reject_unauth_destination");
  }
  // SASL is offered only when a socket is given; it is Dovecot's auth-postfix listener, as the
  // dovecot type needs.
  if (!options.saslSocket.isEmpty()) {
    lines << QStringLiteral("smtpd_sasl_auth_enable = yes")
          << QStringLiteral("smtpd_sasl_type = dovecot")
          << QStringLiteral("smtpd_sasl_path = %1").arg(options.saslSocket);
  }
  // STARTTLS is offered but not required on the port, and AUTH is offered only after TLS, so a
  // login over plain text is not possible.
  if (options.tls != PostfixServer::Tls::None) {
    lines << QStringLiteral("smtpd_tls_security_level = may")
          << QStringLiteral("smtpd_tls_cert_file = %1/server.pem").arg(tlsFolder)
          << QStringLiteral("smtpd_tls_key_file = %1/server.key").arg(tlsFolder)
          << QStringLiteral("smtpd_tls_auth_only = yes")
          << QStringLiteral("smtpd_tls_loglevel = 1");
  }
  // The test's own lines come last; Postfix keeps the last definition of a parameter, so they can
  // override the defaults above.
  lines << options.settings;
  return lines.join(u'\n') + u'\n';
}

QString PostfixConfiguration::masterCf(const PostfixServer::Options &options) const {
  QString smtpd = QStringLiteral("127.0.0.1:%1 inet n - n - - smtpd").arg(port);
  // Wrapper mode speaks TLS from the first byte, and the encrypt level refuses any session without
  // TLS.
  if (options.tls == PostfixServer::Tls::Implicit)
    smtpd += QStringLiteral(" -o smtpd_tls_wrappermode=yes -o smtpd_tls_security_level=encrypt");
  // Debian's services without chroot (the queue folder is no prepared jail) and without local
  // delivery to Unix users; postlog writes maillog_file.
  return smtpd + QStringLiteral(R"(
pickup    unix  n       -       n       60      1       pickup
cleanup   unix  n       -       n       -       0       cleanup
qmgr      unix  n       -       n       300     1       qmgr
tlsmgr    unix  -       -       n       1000?   1       tlsmgr
rewrite   unix  -       -       n       -       -       trivial-rewrite
bounce    unix  -       -       n       -       0       bounce
defer     unix  -       -       n       -       0       bounce
trace     unix  -       -       n       -       0       bounce
verify    unix  -       -       n       -       1       verify
flush     unix  n       -       n       1000?   0       flush
proxymap  unix  -       -       n       -       -       proxymap
showq     unix  n       -       n       -       -       showq
error     unix  -       -       n       -       -       error
retry     unix  -       -       n       -       -       error
discard   unix  -       -       n       -       -       discard
virtual   unix  -       n       n       -       -       virtual
anvil     unix  -       -       n       -       1       anvil
scache    unix  -       -       n       -       1       scache
postlog   unix-dgram n  -       n       -       1       postlogd
)");
}

QString PostfixConfiguration::mailboxTable(const PostfixServer::Options &options) const {
  // "user@domain domain/user/": the trailing slash makes Postfix deliver into a maildir.
  QString table;
  for (const QString &user : MailboxUsers(options))
    table += QStringLiteral("%1@%2 %2/%1/\n").arg(user, options.domain);
  return table;
}
