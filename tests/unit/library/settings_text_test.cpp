/*
 * Pins down the conversion between a settings object and its text without touching the disk. In
 * one direction settings_text gives an exact layout or an error; in the other parse_settings_text
 * accepts nothing but one whole JSON object.
 */
#include <gtest/gtest.h>

#include "library/settings_text.hpp"
#include "library_test_support.hpp"

namespace kestrune::library {
namespace {

TEST(SettingsText, EmptyObjectIsTwoBraces) {
    EXPECT_EQ(settings_text(nlohmann::json::object()).value(), "{}");
}

TEST(SettingsText, PrettyTwoSpacesKeysInByteOrderUtf8UnescapedNoFinalLineBreak) {
    // In a raw string the escapes reach the JSON parser unchanged, so the keys hold real
    // characters by the time they are written. Byte order gives Z (5A), _ (5F), a (61), b (62),
    // then the accented key (C3).
    const auto settings = nlohmann::json::parse(
        R"({"\u00e9t\u00e9": 1, "a": "x\ny\"z", "Z": true, "_": null, "b": {"y": [1, "two", {}], "x": []}})");
    const std::string expected =
        "{\n"
        "  \"Z\": true,\n"
        "  \"_\": null,\n"
        "  \"a\": \"x\\ny\\\"z\",\n"
        "  \"b\": {\n"
        "    \"x\": [],\n"
        "    \"y\": [\n"
        "      1,\n"
        "      \"two\",\n"
        "      {}\n"
        "    ]\n"
        "  },\n"
        "  \"\xC3\xA9t\xC3\xA9\": 1\n"
        "}";
    EXPECT_EQ(settings_text(settings).value(), expected);
}

TEST(SettingsText, ControlCharactersUseStandardEscapes) {
    const nlohmann::json settings = {{"k", std::string("tab\there\x01")}};
    EXPECT_EQ(settings_text(settings).value(), "{\n  \"k\": \"tab\\there\\u0001\"\n}");
}

TEST(SettingsText, InvalidUtf8FailsWithTheWritersText) {
    // FF can't occur in UTF-8. nlohmann throws on it when writing, and settings_text has to turn
    // that into an error result.
    const nlohmann::json settings = {{"k", std::string("\xFF")}};
    const auto text = settings_text(settings);
    ASSERT_FALSE(text.has_value());
    EXPECT_NE(text.error().message.find("invalid UTF-8"), std::string::npos) << text.error().message;
}

struct ParseCase {
    const char* label;
    std::string bytes;
    bool is_settings;
};

class ParseSettingsTextTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseSettingsTextTest, OnlyAWholeJsonObjectCounts) {
    const auto parsed = parse_settings_text(GetParam().bytes);
    EXPECT_EQ(parsed.has_value(), GetParam().is_settings) << GetParam().label;
}

// White space may follow the object, but a comment or second value may not. The byte-order mark
// needs its own row because nlohmann's parser skips one silently.
INSTANTIATE_TEST_SUITE_P(
    Table, ParseSettingsTextTest,
    ::testing::Values(ParseCase{"object", R"({"duplicates":"reuse_identical"})", true},
                      ParseCase{"object with white space after", "{}\r\n\t ", true},
                      ParseCase{"array", "[]", false}, ParseCase{"number", "42", false},
                      ParseCase{"null", "null", false}, ParseCase{"string", R"("x")", false},
                      ParseCase{"true", "true", false}, ParseCase{"empty", "", false},
                      ParseCase{"byte-order mark", "\xEF\xBB\xBF{}", false},
                      ParseCase{"broken", R"({"a":)", false}, ParseCase{"trailing garbage", "{} x", false},
                      ParseCase{"two values", "{}{}", false}, ParseCase{"comment", "{} // no", false},
                      ParseCase{"invalid UTF-8 in a string", "{\"a\":\"\xFF\"}", false}),
    [](const auto& param_info) { return testing::test_name(param_info.param.label); });

}  // namespace
}  // namespace kestrune::library
