#include "bridge/upload_headers.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/raw_input.hpp"
#include "bridge/sample_id.hpp"

namespace kestrune::bridge {
namespace {

constexpr std::string_view kId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
constexpr std::uint64_t kEightMiB = 8 * 1024 * 1024;

struct UploadCase {
    std::string name;
    std::string_view command;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t total;
    std::optional<std::string_view> refusal;  // nullopt: the upload may go on
};

class UploadHeadersTest : public ::testing::TestWithParam<UploadCase> {};

// The rules run on the command table's own input rules, in the frame's order, so the first part gets the
// reply the complete call would get.
TEST_P(UploadHeadersTest, SettleWhatTheHeadersAloneDecide) {
    const CommandSpec* spec = find_command(GetParam().command);
    ASSERT_NE(spec, nullptr);
    const auto checked =
        check_upload_headers(spec->input, base::Headers(GetParam().headers), GetParam().total);
    if (GetParam().refusal) {
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().message, *GetParam().refusal);
    } else {
        EXPECT_TRUE(checked.has_value()) << checked.error().message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uploads, UploadHeadersTest,
    ::testing::Values(
        UploadCase{"SaveWithName", "save_sample", {{"x-file-name", "kick.wav"}}, kEightMiB, std::nullopt},
        UploadCase{"SaveWithNameInOtherCase", "save_sample", {{"X-File-Name", "kick.wav"}}, 1, std::nullopt},
        UploadCase{"SaveWithoutName", "save_sample", {}, kEightMiB, kMissingFileName},
        // A byte beyond visible ASCII makes the header absent (Chromium sends Latin-1 as one byte).
        UploadCase{"SaveWithLatin1Name",
                   "save_sample",
                   {{"x-file-name", "caf\xe9.wav"}},
                   kEightMiB,
                   kMissingFileName},
        UploadCase{"SaveWithEmptyName", "save_sample", {{"x-file-name", ""}}, kEightMiB, std::nullopt},
        // The size rule comes first and answers once the call is dispatched; nothing is settled here.
        UploadCase{"OversizedWithoutName", "save_sample", {}, kMaxBodySize + 1, std::nullopt},
        UploadCase{"EmptyWithoutName", "save_sample", {}, 0, std::nullopt},
        UploadCase{"LargestWithoutName", "save_sample", {}, kMaxBodySize, kMissingFileName},
        UploadCase{"DragWithIdAndName",
                   "prepare_drag",
                   {{"x-sample-id", std::string(kId)}, {"x-file-name", "k.wav"}},
                   kEightMiB,
                   std::nullopt},
        UploadCase{"DragWithBadId",
                   "prepare_drag",
                   {{"x-sample-id", "{" + std::string(kId) + "}"}, {"x-file-name", "k.wav"}},
                   kEightMiB,
                   kMissingSampleId},
        // The sample id rule runs before the file name's.
        UploadCase{
            "DragWithBadIdAndNoName", "prepare_drag", {{"x-sample-id", "nope"}}, kEightMiB, kMissingSampleId},
        UploadCase{"DragWithIdAndNoName",
                   "prepare_drag",
                   {{"x-sample-id", std::string(kId)}},
                   kEightMiB,
                   kMissingFileName},
        UploadCase{"OversizedDragWithBadId", "prepare_drag", {}, kMaxBodySize + 1, std::nullopt},
        // A command without a raw body has nothing here to settle (its page check refuses the body).
        UploadCase{"JsonCommand", "get_settings", {}, kEightMiB, std::nullopt}),
    [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace kestrune::bridge
