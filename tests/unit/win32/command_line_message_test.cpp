// The hand-over frame of a later start: what goes in comes out, and anything that is not exactly one
// well-formed frame is refused.

#include <gtest/gtest.h>

#include "backends/win32/command_line_message.hpp"

namespace kestrune::win32 {
namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> out;
    for (int value : values) {
        out.push_back(static_cast<std::uint8_t>(value));
    }
    return out;
}

TEST(CommandLineMessage, RoundTripsNonAsciiAndEmptyTexts) {
    const HandedCommandLine cases[] = {
        {"C:\\Users\\Zoë", {"C:\\Program Files\\KESTRUNE\\kestrune.exe", "kestrune://auth?code=ü€😀"}},
        {"", {"kestrune.exe"}},
        {"D:\\", {"kestrune.exe", "", "two words", std::string("nul\0inside", 10)}},
    };
    for (const HandedCommandLine& command_line : cases) {
        EXPECT_EQ(decode_command_line(encode_command_line(command_line)), command_line);
    }
}

TEST(CommandLineMessage, RefusesMalformedFrames) {
    const std::vector<std::uint8_t> good = encode_command_line({"C:\\", {"kestrune.exe", "x"}});
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    const std::vector<std::uint8_t> cases[] = {
        {},
        bytes({2, 0, 0}),                                         // count cut short
        bytes({0, 0, 0, 0}),                                      // no texts at all
        bytes({1, 0, 0, 0, 0, 0, 0, 0}),                          // a folder but no program path
        bytes({0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0}),              // a forged count
        bytes({2, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f}),  // a text longer than the frame
        bytes({2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 'a'}),         // a text cut short
        trailing,
        truncated,
    };
    EXPECT_TRUE(decode_command_line(good).has_value());
    for (const auto& frame : cases) {
        EXPECT_FALSE(decode_command_line(frame).has_value()) << ::testing::PrintToString(frame);
    }
}

}  // namespace
}  // namespace kestrune::win32
