#pragma once
// The host parser: bracketed IPv6 addresses, opaque hosts of non-special URLs, and domains (made ASCII by
// UTS #46) that become IPv4 addresses when they end in a number. Results are serialized hosts.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::url {

bool is_forbidden_host_code_point(char32_t c);
// A forbidden host code point, a C0 control, "%" or U+007F.
bool is_forbidden_domain_code_point(char32_t c);

// A UTF-8 domain in its ASCII form; nullopt when UTS #46 fails on a domain that is not all ASCII, the result
// is empty or it holds a forbidden domain code point.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// The serialized host ("[v6]" for IPv6 addresses), or nullopt on failure. Non-special URLs parse with
// is_opaque set: their hosts keep their case and are only percent-encoded.
std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque);

}  // namespace kestrune::url
