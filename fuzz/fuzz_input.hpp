#pragma once
// Helpers shared by the fuzz targets: reading the fuzzer's bytes as text, splitting them into fields, and
// stopping the run with a message when an invariant breaks.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// The text split at every occurrence of `separator` (a text without it is one field).
inline std::vector<std::string_view> fields(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (;;) {
        const auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

// Stops the run: libFuzzer keeps the input that broke the invariant.
[[noreturn]] inline void broken(const char* invariant, std::string_view detail = {}) {
    std::fprintf(stderr, "invariant broken: %s\n  %.*s\n", invariant, static_cast<int>(detail.size()),
                 detail.data());
    std::abort();
}

inline void expect(bool holds, const char* invariant, std::string_view detail = {}) {
    if (!holds) {
        broken(invariant, detail);
    }
}

// Reads fixed-size numbers and bytes from the front of the input; zero once it runs out.
class Reader {
  public:
    Reader(const std::uint8_t* data, std::size_t size) : rest_(data, size) {}
    bool empty() const { return rest_.empty(); }
    std::uint8_t byte() {
        if (rest_.empty()) {
            return 0;
        }
        const std::uint8_t value = rest_.front();
        rest_ = rest_.subspan(1);
        return value;
    }
    std::uint64_t number(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value = (value << 8) | byte();
        }
        return value;
    }
    std::string_view text(std::size_t most) {
        const std::size_t length = std::min(most, rest_.size());
        const std::string_view taken(reinterpret_cast<const char*>(rest_.data()), length);
        rest_ = rest_.subspan(length);
        return taken;
    }

  private:
    std::span<const std::uint8_t> rest_;
};

}  // namespace kestrune::fuzz
