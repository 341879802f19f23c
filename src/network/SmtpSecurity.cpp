/*
 * Decides which ports speak TLS from the first byte and whether a login may go without TLS, which
 * is allowed only for loopback or private-network addresses. The free functions ask a
 * default-constructed SmtpPolicy, so they follow its defaults.
 */
#include "SmtpSecurity.h"

#include "IpAddress.h"

namespace {
struct Subnet {
  const char *prefix;
  int length;
};

bool inAnyOf(const IpAddress &address, std::initializer_list<Subnet> subnets) {
  for (const Subnet &subnet : subnets) {
    if (address.isIn(ParseIpAddress(QLatin1String(subnet.prefix)), subnet.length)) return true;
  }
  return false;
}
}  // namespace

bool SmtpPolicy::isImplicitTls(int port) const { return implicitTlsPorts.contains(port); }

bool SmtpPolicy::mayLogInWithoutTls(const QString &text) const {
  if (!IsLocalNetworkAddress(text)) return false;
  return loopbackIsPrivate || !ParseIpAddress(text).isLoopback();
}

bool IsImplicitTlsPort(int port) { return SmtpPolicy().isImplicitTls(port); }

bool MayLogInWithoutTls(const QString &address) { return SmtpPolicy().mayLogInWithoutTls(address); }

bool IsLocalNetworkAddress(const QString &text) {
  const IpAddress address = ParseIpAddress(text).unmapped();
  switch (address.kind) {
    case IpAddress::Kind::V4:
      return inAnyOf(address, {{"127.0.0.0", 8},
                               {"10.0.0.0", 8},
                               {"172.16.0.0", 12},
                               {"192.168.0.0", 16},
                               {"169.254.0.0", 16}});
    case IpAddress::Kind::V6:
      return inAnyOf(address, {{"::1", 128}, {"fe80::", 10}, {"fc00::", 7}});
    case IpAddress::Kind::None:
      return false;
  }
  return false;
}
