/*
 * Runs decode_argument over a table of commands and inputs and compares the whole result, text or
 * error message, with the expected one. Each case looks its command up with find_command and wraps
 * its text as JSON input, or uses a raw body when it has no text. The table shows that a string
 * member is passed on without judging its content, and that commands taking no JSON argument yield
 * an empty string whatever the input.
 */
#include "bridge/json_arguments.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kestrune::bridge {
namespace {

struct ArgumentCase {
    // Becomes the suffix of the test's name, so it must be unique in the suite and hold only
    // letters, digits or underscores.
    std::string name;
    std::string command;
    std::optional<std::string> json;  // nullopt: a raw body instead
    base::Result<std::string> expected;
};

class DecodeArgumentTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(DecodeArgumentTest, Decodes) {
    const CommandSpec* command = find_command(GetParam().command);
    // Stops the case here on an unknown command name, as the pointer is dereferenced below.
    ASSERT_NE(command, nullptr);
    const base::CallInput input = GetParam().json ? base::CallInput(base::JsonInput{*GetParam().json})
                                                  : base::CallInput(base::RawInput{});
    EXPECT_EQ(decode_argument(*command, input), GetParam().expected);
}

// Turns plain text into a success value of the same type that the failing entries convert to.
base::Result<std::string> ok(std::string text) {
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, DecodeArgumentTest,
    ::testing::Values(
        ArgumentCase{"ModeAsSent", "set_duplicate_mode", R"({"mode":"keep_both"})", ok("keep_both")},
        ArgumentCase{"ModeInCapitalsIsNotTheBridgesBusiness", "set_duplicate_mode", R"({"mode":"KEEP_BOTH"})",
                     ok("KEEP_BOTH")},
        ArgumentCase{"ExtraMembersIgnored", "set_duplicate_mode", R"({"mode":"reuse_identical","x":1})",
                     ok("reuse_identical")},
        ArgumentCase{"EscapesDecoded", "open_external", R"({"url":"https://a.example/\u00e9?q=\"x\""})",
                     ok("https://a.example/\xc3\xa9?q=\"x\"")},
        ArgumentCase{"SampleIdAsSentHere", "has_drag_file", R"({"sampleId":"ABC"})", ok("ABC")},
        ArgumentCase{"EmptyString", "open_external", R"({"url":""})", ok("")},
        ArgumentCase{"MissingKey", "set_duplicate_mode", R"({})",
                     base::fail("Invalid args for command set_duplicate_mode: missing required key mode")},
        ArgumentCase{"KeyInOtherCase", "has_drag_file", R"({"sampleid":"abc"})",
                     base::fail("Invalid args for command has_drag_file: missing required key sampleId")},
        ArgumentCase{"Number", "set_duplicate_mode", R"({"mode":1})",
                     base::fail("Invalid args for command set_duplicate_mode: key mode must be a string")},
        ArgumentCase{"Null", "open_external", R"({"url":null})",
                     base::fail("Invalid args for command open_external: key url must be a string")},
        ArgumentCase{"Array", "start_sample_drag", R"({"sampleId":["a"]})",
                     base::fail("Invalid args for command start_sample_drag: key sampleId must be a string")},
        ArgumentCase{"Boolean", "start_sample_drag", R"({"sampleId":true})",
                     base::fail("Invalid args for command start_sample_drag: key sampleId must be a string")},
        ArgumentCase{
            "NotAnObject", "set_duplicate_mode", R"(["keep_both"])",
            base::fail("Invalid args for command set_duplicate_mode: expected a JSON object of arguments")},
        ArgumentCase{
            "NotJson", "set_duplicate_mode", R"({"mode":)",
            base::fail("Invalid args for command set_duplicate_mode: expected a JSON object of arguments")},
        ArgumentCase{
            "EmptyText", "open_external", "",
            base::fail("Invalid args for command open_external: expected a JSON object of arguments")},
        ArgumentCase{
            "InvalidUtf8", "open_external", "{\"url\":\"\xff\"}",
            base::fail("Invalid args for command open_external: expected a JSON object of arguments")},
        ArgumentCase{
            "RawBodyForJsonCommand", "has_drag_file", std::nullopt,
            base::fail("Invalid args for command has_drag_file: expected a JSON object of arguments")},
        ArgumentCase{"NoArgumentsCommandIgnoresInput", "get_settings", "not json", ok("")},
        ArgumentCase{"NoArgumentsCommandIgnoresRawBody", "take_auth_code", std::nullopt, ok("")},
        ArgumentCase{"RawCommandLeavesInputToTheFrame", "save_sample", "not json", ok("")}),
    [](const auto& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace kestrune::bridge
