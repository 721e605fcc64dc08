// The opener refuses what is not an existing folder before the shell sees it, and passes the shell's own
// failure text on. (Opening a real link would start the host's browser, so no test does.)

#include <gtest/gtest.h>

#include "backends/win32/shell_opener.hpp"

namespace kestrune::win32 {
namespace {

TEST(ShellOpener, AMissingFolderIsRefused) {
    ShellOpener opener;
    const auto result = opener.open_folder(std::filesystem::temp_directory_path() / L"no such folder \u00e9");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The folder does not exist");
}

TEST(ShellOpener, ALinkWithoutAHandlerFailsWithTheSystemsText) {
    ShellOpener opener;
    const auto result = opener.open_link("kestrune-unhandled-scheme-for-tests:x");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
}

}  // namespace
}  // namespace kestrune::win32
