#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "drag/drag_files.hpp"
#include "drag_test_support.hpp"
#include "fakes/fake_platform.hpp"
#include "library_test_support.hpp"

namespace kestrune::drag {
namespace {

namespace fs = std::filesystem;

class DragFilesTest : public ::testing::Test {
  protected:
    fs::path make_file(const std::string& name) {
        const fs::path file = temp_.path() / name;
        testing::write_file(file, name);
        return file;
    }
    fakes::TempDir temp_;
    DragFiles files_;
};

TEST_F(DragFilesTest, FindsAnEntryWhoseFileExists) {
    const auto file = make_file("a.wav");
    files_.insert("id", {file, true, false, std::nullopt});
    EXPECT_EQ(files_.find_existing("id"), file);
}

TEST_F(DragFilesTest, KeysAreComparedExactly) {
    files_.insert("abc", {make_file("a.wav"), true, false, std::nullopt});
    EXPECT_FALSE(files_.find_existing("ABC").has_value());
    EXPECT_FALSE(files_.find_existing("abc ").has_value());
}

TEST_F(DragFilesTest, AnEntryWhoseFileIsGoneIsNotFoundButStays) {
    const fs::path file = temp_.path() / "never-written.wav";
    files_.insert("id", {file, true, false, std::nullopt});
    EXPECT_FALSE(files_.find_existing("id").has_value());
    EXPECT_TRUE(files_.entry("id").has_value());
}

TEST_F(DragFilesTest, AFolderAtThePathCountsAsSomethingThere) {
    const fs::path folder = temp_.path() / "folder";
    fs::create_directory(folder);
    files_.insert("id", {folder, true, false, std::nullopt});
    EXPECT_EQ(files_.find_existing("id"), folder);
}

TEST_F(DragFilesTest, ADanglingLinkCountsAsNothingThere) {
    const fs::path link = temp_.path() / "link.wav";
    std::string why_not;
    if (!library::testing::create_link(temp_.path() / "missing.wav", link, why_not)) {
        GTEST_SKIP() << why_not;
    }
    files_.insert("id", {link, true, false, std::nullopt});
    EXPECT_FALSE(files_.find_existing("id").has_value());
}

TEST_F(DragFilesTest, InsertReplacesTheWholeEntryAndLeavesTheOldFile) {
    const auto old_file = make_file("old.wav");
    const auto new_file = make_file("new.wav");
    files_.insert("id", {old_file, true, true, std::nullopt});

    files_.insert("id", {new_file, false, false, std::nullopt});

    EXPECT_EQ(files_.entry("id"), (DragFileEntry{new_file, false, false, std::nullopt}));
    EXPECT_TRUE(fs::exists(old_file));
}

TEST_F(DragFilesTest, MarkDroppedOutOnlyMarks) {
    const auto file = make_file("a.wav");
    files_.insert("id", {file, true, false, std::nullopt});
    EXPECT_TRUE(files_.mark_dropped_out("id"));
    EXPECT_EQ(files_.entry("id"), (DragFileEntry{file, true, true, std::nullopt}));
    EXPECT_FALSE(files_.mark_dropped_out("other"));
    EXPECT_FALSE(files_.entry("other").has_value());
}

TEST_F(DragFilesTest, ConcurrentInsertsAndLookupsKeepEveryEntry) {
    const auto file = make_file("shared.wav");
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                files_.insert(id, {file, false, false, std::nullopt});
                EXPECT_EQ(files_.find_existing(id), file);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(files_.find_existing("3-199"), file);
}

}  // namespace
}  // namespace kestrune::drag
