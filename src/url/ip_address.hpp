#pragma once
// IPv4 and IPv6 addresses in hosts: parsing every form the URL Standard accepts, and serializing.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrune::url {

using Ipv4Address = std::uint32_t;
using Ipv6Address = std::array<std::uint16_t, 8>;

// One dot-separated part: decimal, octal with a leading "0", hex after "0x"/"0X" ("0x" alone is 0). Values
// past 2^32 are clamped, which keeps them out of range without overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view part);

// True when the last label (ignoring one trailing dot) is all digits or parses as an IPv4 number; such a
// domain is an IPv4 address or nothing.
bool ends_in_a_number(std::string_view domain);

// One to four parts, the last filling the remaining bytes ("127.1" is 127.0.0.1).
std::optional<Ipv4Address> parse_ipv4(std::string_view domain);
std::string serialize_ipv4(Ipv4Address address);

// The text between the brackets, with "::" compression and an optional dotted IPv4 tail.
std::optional<Ipv6Address> parse_ipv6(std::u32string_view input);
// Lower-case hex pieces, the first longest run of two or more zero pieces compressed; no brackets.
std::string serialize_ipv6(const Ipv6Address& address);

}  // namespace kestrune::url
