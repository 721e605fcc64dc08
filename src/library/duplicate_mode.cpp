/*
 * Converts a duplicate mode to its text and back through the same two constants, so a mode that
 * was written reads back as itself.
 */
#include "library/duplicate_mode.hpp"

namespace kestrune::library {

namespace {
constexpr std::string_view kKeepBoth = "keep_both";
constexpr std::string_view kReuseIdentical = "reuse_identical";
}  // namespace

std::string_view to_text(DuplicateMode mode) {
    switch (mode) {
        case DuplicateMode::keep_both:
            return kKeepBoth;
        case DuplicateMode::reuse_identical:
            return kReuseIdentical;
    }
    return kKeepBoth;
}

std::optional<DuplicateMode> duplicate_mode_from_text(std::string_view text) {
    if (text == kKeepBoth) {
        return DuplicateMode::keep_both;
    }
    if (text == kReuseIdentical) {
        return DuplicateMode::reuse_identical;
    }
    // Empty text or "Keep_Both" ends here, which leaves the choice of a default to the caller.
    return std::nullopt;
}

}  // namespace kestrune::library
