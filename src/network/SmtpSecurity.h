#pragma once

#include <QList>
#include <QString>

// What a mail connection trusts and how long it waits. The defaults are the product's; tests
// pass their own (a test CA, a test port that speaks TLS from the first byte, short time-outs).
struct SmtpPolicy {
  // The CA bundle trusted instead of the system's; empty in the product.
  QString caBundle;
  // Ports whose servers expect TLS from the first byte (smtps); on every other port the mail
  // client upgrades with STARTTLS whenever the server offers it.
  QList<int> implicitTlsPorts{465, 994};
  // false judges loopback servers as if they were on the internet, so that a test server can
  // stand in for a distant one.
  bool loopbackIsPrivate = true;
  int connectTimeoutMs = 30000;
  // A reply that does not come within this time, and content the server takes no byte of for
  // as long, end the session.
  int readTimeoutMs = 30000;

  bool isImplicitTls(int port) const;
  // Whether the client may log in without TLS to the server at this address (as curl reports
  // the address the connection used): only on a local network, where nobody between the two
  // can strip STARTTLS from the server's reply.
  bool mayLogInWithoutTls(const QString &address) const;
};

// The product's policy for these two questions.
bool IsImplicitTlsPort(int port);
bool MayLogInWithoutTls(const QString &address);

// Whether an address lies on this computer or on a private network: loopback, the private
// ranges of RFC 1918, link-local, IPv6 unique-local. An IPv4 address mapped into IPv6 is
// judged as the IPv4 address; anything else (public, unspecified, invalid) is not local.
bool IsLocalNetworkAddress(const QString &address);
