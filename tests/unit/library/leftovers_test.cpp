// What an abrupt end left of the application's temporary files is removed at the next start, and nothing
// else: not another program's files, not a name that only looks like ours, not a file a live writer holds.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "library/leftovers.hpp"
#include "library/pending_file.hpp"
#include "library_fixture.hpp"
#include "library_test_support.hpp"
#include "os/file_descriptor.hpp"

namespace kestrune::library::testing {
namespace {

namespace fs = std::filesystem;

struct NameCase {
    const char* name;
    TemporaryKind kind;
    bool ours;
};

TEST(TemporaryNames, OnlyTheWholeFormOfOurOwnNamesIsOurs) {
    const NameCase cases[] = {
        {".kestrune-0123456789abcdef.part", TemporaryKind::sample, true},
        {".kestrune-0123456789ABCDEF.part", TemporaryKind::sample, false},  // never made in upper case
        {".kestrune-0123456789abcde.part", TemporaryKind::sample, false},   // one digit short
        {".kestrune-0123456789abcdef.part.wav", TemporaryKind::sample, false},
        {"x.kestrune-0123456789abcdef.part", TemporaryKind::sample, false},
        {".kestrune-notes-here-ab.part", TemporaryKind::sample, false},
        {".kestrune-write-test", TemporaryKind::sample, false},
        {"take 3.part", TemporaryKind::sample, false},
        {"settings.json.tmp-0123456789ab", TemporaryKind::settings, true},
        {"settings.json.tmp-0123456789ab", TemporaryKind::sample, false},
        {".kestrune-0123456789abcdef.part", TemporaryKind::settings, false},
        {"settings.json.tmp-0123", TemporaryKind::settings, false},
        {"settings.json", TemporaryKind::settings, false},
        {"other.json.tmp-0123456789ab", TemporaryKind::settings, false},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(is_temporary_name(row.name, row.kind), row.ours) << row.name;
    }
}

class LeftoversTest : public LibraryTest {
  protected:
    // A file last changed an hour ago, as a crash's leftover is by the next start.
    void leave(const fs::path& path, std::string_view content = "cut short") {
        write_file(path, content);
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    fs::path library = [this] {
        fs::create_directories(default_folder() / "Dragged Samples");
        return default_folder();
    }();
};

TEST_F(LeftoversTest, OnlyTheApplicationsOwnIdleTemporariesGo) {
    leave(library / ".kestrune-0123456789abcdef.part");
    leave(library / "Dragged Samples" / ".kestrune-00000000000000ff.part");
    leave(library / "take 3.part", "the user's");
    leave(library / ".kestrune-notes.part", "the user's");
    leave(library / "kick.wav", "a sample");
    fs::create_directory(library / ".kestrune-1111111111111111.part");  // a folder is never ours
#ifndef _WIN32
    fs::create_symlink(library / "kick.wav", library / ".kestrune-2222222222222222.part");
#endif

    const Reclaimed reclaimed = reclaim_library_leftovers(library);

    EXPECT_EQ(reclaimed.removed.size(), 2u);
    EXPECT_TRUE(reclaimed.kept.empty());
    EXPECT_FALSE(fs::exists(library / ".kestrune-0123456789abcdef.part"));
    EXPECT_TRUE(names_in(library / "Dragged Samples").empty());
    EXPECT_EQ(read_file(library / "take 3.part"), "the user's");
    EXPECT_EQ(read_file(library / ".kestrune-notes.part"), "the user's");
    EXPECT_EQ(read_file(library / "kick.wav"), "a sample");
    EXPECT_TRUE(fs::is_directory(library / ".kestrune-1111111111111111.part"));
#ifndef _WIN32
    EXPECT_TRUE(fs::is_symlink(library / ".kestrune-2222222222222222.part"));
#endif
}

TEST_F(LeftoversTest, ASettingsTemporaryGoesAndTheSettingsStay) {
    write_settings(R"({"duplicates": "reuse_identical"})");
    const fs::path folder = settings_path().parent_path();
    leave(folder / "settings.json.tmp-0123456789ab");
    leave(folder / "settings.json.tmp-mine", "the user's");

    const Reclaimed reclaimed = reclaim_leftovers(folder, TemporaryKind::settings);

    EXPECT_EQ(reclaimed.removed, std::vector<fs::path>{folder / "settings.json.tmp-0123456789ab"});
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"settings.json", "settings.json.tmp-mine"}));
}

// Where the system keeps a hidden mark (Windows), a pending file's temporary carries it and the named file
// does not; elsewhere the leading dot of its name hides it.
TEST_F(LeftoversTest, APendingFilesTemporaryIsHiddenAndTheNamedFileIsNot) {
    auto pending = PendingFile::create(library);
    ASSERT_TRUE(pending.has_value());
    const auto hidden = pending->temporary_path();
    if (!hidden) {
        GTEST_SKIP() << "pending files here are unnamed";
    }
    EXPECT_TRUE(hidden->filename().string().starts_with("."));
    const auto mark = marked_hidden(*hidden);
    if (!mark) {
        GTEST_SKIP() << "this system keeps no hidden mark; the leading dot hides the file";
    }
    EXPECT_TRUE(*mark);
    ASSERT_TRUE(pending->name_as(library / "kick.wav").has_value());
    EXPECT_EQ(marked_hidden(library / "kick.wav"), false);
}

// A live writer's pending file (here one of this process, which holds its lock) is never removed, however
// old it looks; once it is gone, nothing is left either.
TEST_F(LeftoversTest, ATemporaryThatItsWriterHoldsStays) {
    auto pending = PendingFile::create(library);
    ASSERT_TRUE(pending.has_value());
    auto hidden = pending->temporary_path();
    if (!hidden) {
        // Where the file system has unnamed files, a pending file has no name to leave behind at all.
        EXPECT_TRUE(names_in(library).size() == 1u);  // only "Dragged Samples"
        GTEST_SKIP() << "pending files here are unnamed: there is no temporary for a writer to hold";
    }
    fs::last_write_time(*hidden, fs::file_time_type::clock::now() - std::chrono::hours(1));
    const Reclaimed reclaimed = reclaim_library_leftovers(library);
    EXPECT_TRUE(reclaimed.removed.empty());
    EXPECT_EQ(reclaimed.kept, std::vector<fs::path>{*hidden});
    EXPECT_TRUE(fs::exists(*hidden));
}

#ifndef _WIN32

// Another process's writer: its lock is held through an open file of its own.
TEST_F(LeftoversTest, ATemporaryLockedByAnotherOpenStays) {
    const fs::path held = library / ".kestrune-abcdefabcdefabcd.part";
    leave(held);
    const int writer = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX | LOCK_NB), 0);

    const Reclaimed reclaimed = reclaim_library_leftovers(library);
    EXPECT_EQ(reclaimed.kept, std::vector<fs::path>{held});
    EXPECT_TRUE(fs::exists(held));

    ::close(writer);  // the writer ended without tidying up
    EXPECT_EQ(reclaim_library_leftovers(library).removed, std::vector<fs::path>{held});
    EXPECT_FALSE(fs::exists(held));
}

#endif

TEST_F(LeftoversTest, AMissingFolderGivesNothing) {
    const Reclaimed reclaimed = reclaim_library_leftovers(temp.path() / "gone");
    EXPECT_TRUE(reclaimed.removed.empty());
    EXPECT_TRUE(reclaimed.kept.empty());
}

}  // namespace
}  // namespace kestrune::library::testing
