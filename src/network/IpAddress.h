#pragma once

#include <QString>
#include <array>

// A numeric IPv4 or IPv6 address as people and resolvers write it, read without a network
// library: the program's window should not wait for one to be loaded.
struct IpAddress {
  enum class Kind { None, V4, V6 };
  Kind kind = Kind::None;
  std::array<unsigned char, 16> bytes{};  // network order; IPv4 in the first four

  bool isNull() const { return kind == Kind::None; }
  // ::ffff:a.b.c.d is the IPv4 host a.b.c.d; any other address is itself.
  IpAddress unmapped() const;
  // Within prefix/length, both of this address's kind.
  bool isIn(const IpAddress &prefix, int length) const;
  bool isLoopback() const;
  // The usual form ("127.0.0.1", "fe80::1"); empty for None.
  QString toString() const;
};

// Surrounding blanks ignored; IPv4 also in the short and hexadecimal forms that inet_aton
// reads ("127.1", "0x7f.0.0.1"); IPv6 with a zone ("fe80::1%eth0"). Anything else: None.
IpAddress ParseIpAddress(const QString &text);
