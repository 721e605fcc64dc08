/*
 * Checks how a sample id is read from the request headers. sample_id_from takes the first
 * x-sample-id header, accepts only the hyphenated 36-character UUID form and returns it in lower
 * case. An absent header and a malformed one give the same error, so the caller has a single
 * failure to handle.
 */
#include "bridge/sample_id.hpp"

#include <gtest/gtest.h>

#include "header_list.hpp"

#include <optional>
#include <string>

namespace kestrune::bridge {
namespace {

struct SampleIdCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    std::string name;
    std::optional<std::string> header;    // nullopt: no header at all
    std::optional<std::string> accepted;  // the lower-case id, or nullopt for "Missing sample id"
};

class SampleIdTest : public ::testing::TestWithParam<SampleIdCase> {};

TEST_P(SampleIdTest, FollowsTheUuidTextForm) {
    base::Headers headers;
    // Skipping the add keeps a missing header distinct from one with an empty value.
    if (GetParam().header) {
        headers.add("x-sample-id", *GetParam().header);
    }
    const auto result = sample_id_from(headers);
    if (GetParam().accepted) {
        ASSERT_TRUE(result.has_value()) << result.error().message;
        EXPECT_EQ(*result, *GetParam().accepted);
    } else {
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "Missing sample id");
    }
}

// Groups of 8, 4, 4, 4 and 12 digits, with hyphens at offsets 8, 13, 18 and 23.
const std::string kId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";

// Several refused rows keep the full length of 36, so a length check alone would let them through:
// the shifted hyphens (7 and 5 digits, or 9 and 3, in the first two groups), the trailing space,
// which is not trimmed, and the two-byte character that takes the place of two digits.
INSTANTIATE_TEST_SUITE_P(
    Ids, SampleIdTest,
    ::testing::Values(
        SampleIdCase{"LowerCase", kId, kId},
        SampleIdCase{"UpperCaseIsLowered", "3F2504E0-4F89-11D3-9A0C-0305E82C3301", kId},
        SampleIdCase{"MixedCaseIsLowered", "3F2504e0-4f89-11D3-9a0C-0305E82c3301", kId},
        SampleIdCase{"AllDigits", "00000000-0000-0000-0000-000000000000",
                     "00000000-0000-0000-0000-000000000000"},
        SampleIdCase{"Missing", std::nullopt, std::nullopt}, SampleIdCase{"Empty", "", std::nullopt},
        SampleIdCase{"ThirtyTwoDigitsWithoutHyphens", "3f2504e04f8911d39a0c0305e82c3301", std::nullopt},
        SampleIdCase{"InBraces", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}", std::nullopt},
        SampleIdCase{"WithUrnPrefix", "urn:uuid:3f2504e0-4f89-11d3-9a0c-0305e82c3301", std::nullopt},
        SampleIdCase{"HyphenOnePlaceEarly", "3f2504e-04f89-11d3-9a0c-0305e82c3301", std::nullopt},
        SampleIdCase{"HyphenOnePlaceLate", "3f2504e04-f89-11d3-9a0c-0305e82c3301", std::nullopt},
        SampleIdCase{"LetterBeyondF", "3f2504e0-4f89-11d3-9a0c-0305e82c330g", std::nullopt},
        SampleIdCase{"UpperLetterBeyondF", "3F2504E0-4F89-11D3-9A0C-0305E82C330G", std::nullopt},
        SampleIdCase{"NonAsciiCharacter", "3f2504e0-4f89-11d3-9a0c-0305e82c33\xc3\xa9", std::nullopt},
        SampleIdCase{"OneShort", "3f2504e0-4f89-11d3-9a0c-0305e82c330", std::nullopt},
        SampleIdCase{"OneLong", "3f2504e0-4f89-11d3-9a0c-0305e82c33011", std::nullopt},
        SampleIdCase{"TrailingSpace", "3f2504e0-4f89-11d3-9a0c-0305e82c330 ", std::nullopt},
        SampleIdCase{"UnderscoresForHyphens", "3f2504e0_4f89_11d3_9a0c_0305e82c3301", std::nullopt}),
    [](const auto& param_info) { return param_info.param.name; });

// The header's name is matched without regard to case, and its value is lowered as well.
TEST(SampleId, HeaderNameInMixedCaseIsRead) {
    base::Headers headers = headers_of({{"X-Sample-Id", "3F2504E0-4F89-11D3-9A0C-0305E82C3301"}});
    EXPECT_EQ(sample_id_from(headers), kId);
}

// There is no search for a usable value: a bad first header settles the result.
TEST(SampleId, TheFirstHeaderCountsEvenWhenALaterOneIsWellFormed) {
    base::Headers headers = headers_of({{"x-sample-id", "not-an-id"}, {"x-sample-id", kId}});
    EXPECT_FALSE(sample_id_from(headers).has_value());
}

}  // namespace
}  // namespace kestrune::bridge
