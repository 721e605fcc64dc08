/*
 * Reads and writes the IPv4 and IPv6 addresses found in hosts. For IPv4, ends_in_a_number decides
 * whether a domain must be an address; parse_ipv4 then reads each part with parse_ipv4_number and
 * packs them into 32 bits. parse_ipv6 fills eight 16-bit pieces from the left and, once the input
 * ends, moves those after "::" to the right end. The serializers write one spelling per address,
 * so "127.1" and "0x7f.0.0.1" come out alike.
 */
#include "url/ip_address.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "url/code_points.hpp"

namespace kestrune::url {
namespace {

// Above any value an address can hold, yet low enough that one more digit cannot overflow: a value
// below 2^40 times 16 plus 15 stays below 2^44.
constexpr std::uint64_t kClamp = std::uint64_t{1} << 40;

// Returns at least one part, an empty one for empty text, so callers may use back() unchecked.
std::vector<std::string_view> split_on_dots(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (dot == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
}

bool is_radix_digit(char c, unsigned radix) {
    const auto code_point = static_cast<unsigned char>(c);
    switch (radix) {
        case 8:
            return code_point >= '0' && code_point <= '7';
        case 10:
            return is_ascii_digit(code_point);
        default:
            return is_ascii_hex_digit(code_point);
    }
}

}  // namespace

std::optional<std::uint64_t> parse_ipv4_number(std::string_view part) {
    if (part.empty())
        return std::nullopt;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    if (part.empty())
        return 0;
    std::uint64_t value = 0;
    for (const char c : part) {
        if (!is_radix_digit(c, radix))
            return std::nullopt;
        // Past the clamp the value stops growing, but the loop runs on so that a later bad digit
        // still fails.
        if (value < kClamp)
            value = value * radix + hex_value(static_cast<unsigned char>(c));
    }
    return value < kClamp ? value : kClamp;
}

bool ends_in_a_number(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    const std::string_view last = parts.back();
    bool all_digits = !last.empty();
    for (const char c : last)
        all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    // All digits is enough even if the number does not parse: "09" is bad octal, yet it marks the
    // domain as an address, which parse_ipv4 then rejects.
    if (all_digits)
        return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<Ipv4Address> parse_ipv4(std::string_view domain) {
    std::vector<std::string_view> parts = split_on_dots(domain);
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;

    std::vector<std::uint64_t> numbers;
    for (const std::string_view part : parts) {
        const auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    const std::uint64_t last = numbers.back();
    // The last part fills the bytes the others leave: "127.1" has two parts, so free_bytes is 3,
    // the last must be below 2^24, and the sum is (127 << 24) + 1.
    const unsigned free_bytes = 5 - static_cast<unsigned>(numbers.size());
    if (last >= (std::uint64_t{1} << (8 * free_bytes)))
        return std::nullopt;

    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return static_cast<Ipv4Address>(address);
}

std::string serialize_ipv4(Ipv4Address address) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0)
            out.push_back('.');
    }
    return out;
}

std::optional<Ipv6Address> parse_ipv6(std::u32string_view input) {
    Ipv6Address address{};
    std::size_t piece_index = 0;
    // The piece index just after "::", which itself counts as one piece and so stands for at least
    // one zero piece.
    std::optional<std::size_t> compress;
    std::size_t pointer = 0;
    const auto at = [&](std::size_t i) { return i < input.size() ? input[i] : kEndOfInput; };

    if (at(pointer) == U':') {
        if (at(pointer + 1) != U':')
            return std::nullopt;
        pointer += 2;
        compress = ++piece_index;
    }
    while (at(pointer) != kEndOfInput) {
        // Stops a ninth piece before it is written past the end of the array.
        if (piece_index == 8)
            return std::nullopt;
        // A piece consumes the colon after it, so a colon here belongs to a "::", and only one of
        // those is allowed.
        if (at(pointer) == U':') {
            if (compress)
                return std::nullopt;
            ++pointer;
            compress = ++piece_index;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        while (length < 4 && is_ascii_hex_digit(at(pointer))) {
            value = value * 0x10 + hex_value(at(pointer));
            ++pointer;
            ++length;
        }
        if (at(pointer) == U'.') {
            if (length == 0)
                return std::nullopt;
            // The digits just read as hex start a decimal number, so they are read again.
            pointer -= length;
            // The dotted tail takes two pieces, so it can start at piece 6 at the latest.
            if (piece_index > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (at(pointer) != kEndOfInput) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (at(pointer) == U'.' && numbers_seen < 4) {
                        ++pointer;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_ascii_digit(at(pointer)))
                    return std::nullopt;
                while (is_ascii_digit(at(pointer))) {
                    const unsigned number = hex_value(at(pointer));
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero is refused: "0" passes, "01" does not.
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255)
                        return std::nullopt;
                    ++pointer;
                }
                // Two numbers share one piece: 192 and 168 give 192 * 0x100 + 168 = 0xC0A8.
                address[piece_index] = static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece_index;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (at(pointer) == U':') {
            ++pointer;
            // A single colon at the end fails; "1::" passes because its second colon is still
            // ahead.
            if (at(pointer) == kEndOfInput)
                return std::nullopt;
        } else if (at(pointer) != kEndOfInput) {
            return std::nullopt;
        }
        address[piece_index] = static_cast<std::uint16_t>(value);
        ++piece_index;
    }
    if (compress) {
        // Pieces after the gap move to the end, last one first. "1::2" leaves 1, 0, 2 with
        // compress 2 and piece_index 3, so a single swap puts the 2 at index 7 and a zero in its
        // place.
        std::size_t swaps = piece_index - *compress;
        piece_index = 7;
        while (piece_index != 0 && swaps > 0) {
            std::swap(address[piece_index], address[*compress + swaps - 1]);
            --piece_index;
            --swaps;
        }
    } else if (piece_index != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialize_ipv6(const Ipv6Address& address) {
    // The first longest run of zero pieces, if it is at least two long.
    std::optional<std::size_t> compress;
    // Starting at 1 keeps a lone zero piece uncompressed, and the strict comparison below keeps
    // the first of equal runs.
    std::size_t best_length = 1;
    for (std::size_t i = 0; i < address.size();) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < address.size() && address[end] == 0)
            ++end;
        if (end - i > best_length) {
            best_length = end - i;
            compress = i;
        }
        i = end;
    }

    static constexpr char kHexLower[] = "0123456789abcdef";
    std::string out;
    bool ignore_zero = false;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (ignore_zero && address[i] == 0)
            continue;
        ignore_zero = false;
        if (compress == i) {
            // The piece before has already written one colon, so only a run at the very start
            // needs both.
            out += i == 0 ? "::" : ":";
            ignore_zero = true;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 0xF;
            // Leading zeros are dropped, but the lowest digit is written regardless, so a zero
            // piece gives "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHexLower[digit]);
                started = true;
            }
        }
        if (i != 7)
            out.push_back(':');
    }
    return out;
}

}  // namespace kestrune::url
