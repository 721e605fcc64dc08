/*
 * Turns the host text of a URL into its serialized form by one of three routes in parse_host. A
 * leading "[" means IPv6, the opaque flag means a check and percent-encoding, and anything else is
 * decoded and goes through domain_to_ascii before the IPv4 test. Forbidden code points in a domain
 * are looked for in its final ASCII form, so those that decoding or mapping brings in are caught
 * too.
 */
#include "url/host.hpp"

#include "url/code_points.hpp"
#include "url/idna.hpp"
#include "url/ip_address.hpp"
#include "url/percent_encoding.hpp"
#include "url/utf8.hpp"

namespace kestrune::url {
namespace {

std::optional<std::string> parse_opaque_host(std::u32string_view input) {
    for (const char32_t c : input) {
        if (is_forbidden_host_code_point(c))
            return std::nullopt;
    }
    return percent_encode(input, EncodeSet::c0_control);
}

bool is_ascii(std::string_view text) {
    for (const char c : text) {
        // char may be signed, so the cast keeps bytes above 0x7F from comparing as negative.
        if (static_cast<unsigned char>(c) > 0x7F)
            return false;
    }
    return true;
}

std::string ascii_lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(to_ascii_lower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

bool is_forbidden_host_code_point(char32_t c) {
    switch (c) {
        case 0x00:
        case U'\t':
        case U'\n':
        case U'\r':
        case U' ':
        case U'#':
        case U'/':
        case U':':
        case U'<':
        case U'>':
        case U'?':
        case U'@':
        case U'[':
        case U'\\':
        case U']':
        case U'^':
        case U'|':
            return true;
        default:
            return false;
    }
}

bool is_forbidden_domain_code_point(char32_t c) {
    return is_forbidden_host_code_point(c) || is_c0_control(c) || c == U'%' || c == 0x7F;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    auto result = uts46_to_ascii(domain);
    if (!result) {
        // An all-ASCII domain that UTS #46 rejects (an "xn--" label that is not valid Punycode, for example)
        // is still a usable host name: it passes lowered, as long as it holds no forbidden code point.
        if (!is_ascii(domain))
            return std::nullopt;
        result = ascii_lowercase(domain);
    }
    // Mapping can remove characters (a lone soft hyphen maps to nothing), so the result is tested,
    // not the input.
    if (result->empty())
        return std::nullopt;
    // A "%" still present after decoding, as from "a%2541", is refused rather than decoded again.
    for (const char c : *result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return result;
}

std::optional<std::string> parse_host(std::u32string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == U'[') {
        if (input.size() < 2 || input.back() != U']')
            return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        std::string bracketed = "[";
        bracketed += serialize_ipv6(*address);
        bracketed += ']';
        return bracketed;
    }
    if (is_opaque)
        return parse_opaque_host(input);

    // Decoded bytes need not be UTF-8, so they are made valid before the domain conversion.
    const std::string domain = to_valid_utf8(percent_decode(encode_utf8(input)));
    auto ascii_domain = domain_to_ascii(domain);
    if (!ascii_domain)
        return std::nullopt;
    if (ends_in_a_number(*ascii_domain)) {
        const auto address = parse_ipv4(*ascii_domain);
        if (!address)
            return std::nullopt;
        return serialize_ipv4(*address);
    }
    return ascii_domain;
}

}  // namespace kestrune::url
