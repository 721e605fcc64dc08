// File errors on Windows reach the page as the system's own sentence for the Win32 code, and the debug log
// as the step, the folder and the code; under wine the sentences are wine's.

#include <gtest/gtest.h>

#include <windows.h>

#include "fakes/fake_platform.hpp"
#include "library/path_text.hpp"
#include "library/store_sample_file.hpp"
#include "library_test_support.hpp"
#include "os/file_descriptor.hpp"

namespace kestrune::library::testing {
namespace {

namespace fs = std::filesystem;

// Another program (a virus scanner, say) holds the file open without sharing its deletion: Windows then
// renames it for nobody.
TEST(WindowsFileErrors, ASharingViolationKeepsItsCodeAndTheSystemsText) {
    fakes::TempDir temp;
    const fs::path from = temp.path() / ".kestrune-held.part";
    write_file(from, "RIFF");
    const HANDLE held = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const auto renamed = os::file_descriptor::rename_no_replace(from, temp.path() / "kick.wav");
    CloseHandle(held);
    ASSERT_FALSE(renamed.has_value());
    EXPECT_EQ(renamed.error().value(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(renamed.error().message(), windows_text(ERROR_SHARING_VIOLATION));
    EXPECT_NE(renamed.error().message(), "Permission denied");
    EXPECT_EQ(renamed.error(), std::errc::permission_denied) << "the portable condition still holds";
    EXPECT_NE(renamed.error(), std::errc::file_exists);
    EXPECT_FALSE(fs::exists(temp.path() / "kick.wav"));

    // Once the other program lets go, the name is free and nothing was replaced.
    EXPECT_TRUE(os::file_descriptor::rename_no_replace(from, temp.path() / "kick.wav").has_value());
    write_file(from, "other");
    const auto taken = os::file_descriptor::rename_no_replace(from, temp.path() / "kick.wav");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), std::errc::file_exists);
    EXPECT_EQ(read_file(temp.path() / "kick.wav"), "RIFF");
}

// A folder that refuses new files: on Windows through its access control list; wine enforces none, and
// this machine's tests run as root, so under wine the host's /sys, which refuses new files to everyone,
// stands in.
TEST(WindowsFileErrors, AFolderThatRefusesNewFilesGivesTheSystemsTextAndTheLogTheStepFolderAndCode) {
    fakes::TempDir temp;
    fs::path folder = temp.path() / "library";
    fs::create_directories(folder);
    std::string why_not;
    auto locked = LockedFolder::lock(folder, why_not);
    if (!locked) {
        folder = L"Z:\\sys";
        const HANDLE probe = CreateFileW((folder / "probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (probe != INVALID_HANDLE_VALUE) {
            CloseHandle(probe);
            GTEST_SKIP() << why_not << ", and no folder here refuses new files";
        }
        if (GetLastError() != ERROR_ACCESS_DENIED) {
            GTEST_SKIP() << why_not << ", and no folder here refuses new files";
        }
    }
    const auto stored = store_sample_file(folder, "kick.wav", bytes_of("RIFF"), DuplicateMode::keep_both);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: " + windows_text(ERROR_ACCESS_DENIED));
    EXPECT_EQ(stored.error().log_detail, "creating the file in " + path_text(folder) + ", win32 error 5");
}

}  // namespace
}  // namespace kestrune::library::testing
