/*
 * Parses numeric IPv4 and IPv6 text with the system's inet_pton and inet_aton into sixteen
 * network-order bytes tagged with a kind; prefix, loopback and text checks all work on that form,
 * and unparsable text gives None.
 */
#include "IpAddress.h"

#include <arpa/inet.h>

#include <cstring>

IpAddress ParseIpAddress(const QString &text) {
  IpAddress address;
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty() || trimmed.contains(QLatin1Char(' '))) return address;
  if (trimmed.contains(QLatin1Char(':'))) {
    // A colon means IPv6; the zone from the first % on is dropped before parsing and not kept.
    const QByteArray v6 = trimmed.section(QLatin1Char('%'), 0, 0).toLatin1();
    if (inet_pton(AF_INET6, v6.constData(), address.bytes.data()) == 1)
      address.kind = IpAddress::Kind::V6;
    return address;
  }
  // inet_aton stops at the first blank or control character and accepts what came before it.
  for (QChar c : trimmed)
    if (c.unicode() <= ' ' || c.unicode() > '~') return address;
  in_addr v4{};
  if (inet_aton(trimmed.toLatin1().constData(), &v4) != 0) {
    address.kind = IpAddress::Kind::V4;
    // s_addr is already in network order, so its four bytes copy straight across.
    std::memcpy(address.bytes.data(), &v4.s_addr, 4);
  }
  return address;
}

IpAddress IpAddress::unmapped() const {
  static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (kind != Kind::V6 || std::memcmp(bytes.data(), kMapped, sizeof kMapped) != 0) return *this;
  IpAddress v4;
  v4.kind = Kind::V4;
  std::memcpy(v4.bytes.data(), bytes.data() + 12, 4);
  return v4;
}

bool IpAddress::isIn(const IpAddress &prefix, int length) const {
  if (kind == Kind::None || kind != prefix.kind) return false;
  for (int bit = 0; bit < length; ++bit) {
    const int byte = bit / 8;
    // Bit 10 gives byte 1 and mask 0x80 >> 2 = 0x20; the first length bits must all match.
    const int mask = 0x80 >> (bit % 8);
    if ((bytes[byte] & mask) != (prefix.bytes[byte] & mask)) return false;
  }
  return true;
}

bool IpAddress::isLoopback() const {
  const IpAddress self = unmapped();
  if (self.kind == Kind::V4) return self.bytes[0] == 127;
  // The only IPv6 loopback is ::1, so all 128 bits must match.
  return self.isIn(ParseIpAddress(QStringLiteral("::1")), 128);
}

QString IpAddress::toString() const {
  if (kind == Kind::None) return {};
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(kind == Kind::V4 ? AF_INET : AF_INET6, bytes.data(), text, sizeof text);
  return QString::fromLatin1(text);
}
