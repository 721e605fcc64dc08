/*
 * Checks which call input is accepted as file data. check_body_size decides on a length alone,
 * while checked_raw_input first needs the raw kind of input and then a usable size, and yields a
 * pointer to the body already held by the call.
 */
#include "bridge/raw_input.hpp"

#include <gtest/gtest.h>

#include "header_list.hpp"

#include <cstdint>
#include <limits>

namespace kestrune::bridge {
namespace {

struct SizeCase {
    std::uint64_t length;
    bool accepted;
};

class BodySizeTest : public ::testing::TestWithParam<SizeCase> {};

// Both ends are accepted: 1 and 1073741824, which is 1024 * 1024 * 1024.
TEST_P(BodySizeTest, OneByteToOneGibibyteInclusive) {
    const auto result = check_body_size(GetParam().length);
    EXPECT_EQ(result.has_value(), GetParam().accepted);
    // The error may be read only when there is no value.
    if (!GetParam().accepted) {
        EXPECT_EQ(result.error().message, "File is empty or too large");
    }
}

// Values sit on both sides of each limit, and the largest 64-bit length shows that nothing wraps
// round into the accepted range.
INSTANTIATE_TEST_SUITE_P(Lengths, BodySizeTest,
                         ::testing::Values(SizeCase{0, false}, SizeCase{1, true}, SizeCase{4096, true},
                                           SizeCase{1073741823, true}, SizeCase{1073741824, true},
                                           SizeCase{1073741825, false},
                                           SizeCase{std::numeric_limits<std::uint64_t>::max(), false}));

TEST(CheckedRawInput, JsonArgumentsAreNotFileData) {
    const base::CallInput input = base::JsonInput{R"({"name":"kick.wav"})"};
    const auto result = checked_raw_input(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "Expected file data");
}

// Empty and oversized bodies share one message, so the page cannot tell them apart by the text.
TEST(CheckedRawInput, EmptyBodyIsRefused) {
    const base::CallInput input = base::RawInput{};
    const auto result = checked_raw_input(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "File is empty or too large");
}

TEST(CheckedRawInput, OversizedBodyIsRefusedWithoutBeingBuffered) {
    base::RawInput raw;
    // The flag alone reports the excess; no large body has to exist for the refusal.
    raw.oversized = true;
    const base::CallInput input = std::move(raw);
    const auto result = checked_raw_input(input);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "File is empty or too large");
}

TEST(CheckedRawInput, GivesTheCallsOwnBody) {
    const std::uint8_t byte = 0x42;
    const base::CallInput input =
        base::RawInput{base::Bytes::copy_of({&byte, 1}), headers_of({{"x-file-name", "a.wav"}})};
    const auto result = checked_raw_input(input);
    ASSERT_TRUE(result.has_value());
    // Comparing addresses proves the body is not copied. The pointer is therefore good only as
    // long as the input lives.
    EXPECT_EQ(*result, &std::get<base::RawInput>(input));
    EXPECT_EQ((*result)->body.size(), 1u);
}

}  // namespace
}  // namespace kestrune::bridge
