/*
 * Exercises the routine that writes a sample under the first free name in a folder, along with the
 * two helpers it rests on: the numbering of names and the comparison with an existing file. Each
 * test plants what already occupies the names, stores through the fixture, then compares the
 * reported path, written flag and file identity with the disk. Names already taken by files,
 * folders or links must come through unchanged, and a failed write may remove only the file it
 * created itself.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "fakes/fake_platform.hpp"
#include "library/path_text.hpp"
#include "library/same_content.hpp"
#include "library/store_sample_file.hpp"
#include "library_test_support.hpp"

namespace kestrune::library::testing {
namespace {

// What the routine should report for the file now at `path`: its path, whether it was written, and its
// identity (the file itself, not whatever name it has).
StoredFile on_disk(const std::filesystem::path& path, bool written) {
    // The identity is read at the moment of the call, so this has to run after the store; before
    // it, the file may not exist yet.
    return StoredFile{path, written, os::identity_at(path)};
}

class StoreSampleFileTest : public ::testing::Test {
  protected:
    // Compared once the routine has run, so the identity is that of the file it left.
    static void expect_stored(const base::Result<StoredFile>& stored, const std::filesystem::path& path,
                              bool written) {
        // A failed ASSERT leaves only this helper, not the test that called it, but it does keep
        // the next line from reading a result that holds an error.
        ASSERT_TRUE(stored.has_value()) << stored.error().message;
        EXPECT_EQ(*stored, on_disk(path, written));
    }

    // Uses the current value of folder, so a test can redirect it before calling. The byte buffer
    // lives until the routine has returned.
    base::Result<StoredFile> store(std::string_view name, std::string_view content, DuplicateMode mode) {
        const auto bytes = bytes_of(content);
        return store_sample_file(folder, name, bytes, mode);
    }

    fakes::TempDir temp;
    // Has to stay below temp, because members are initialised in the order of declaration and this
    // one asks temp for its path.
    std::filesystem::path folder = temp.path();
};

struct NumberedCase {
    const char* name;
    int number;
    const char* expected;
};

class NumberedNameTest : public ::testing::TestWithParam<NumberedCase> {};

TEST_P(NumberedNameTest, SplitsAtTheLastFullStopUnlessItIsFirst) {
    EXPECT_EQ(numbered_name(GetParam().name, GetParam().number), GetParam().expected);
}

// The number goes before the last full stop, so "loop.tar.gz" splits into "loop.tar" and ".gz". In
// ".wav" the only full stop comes first and counts as part of the name, so the number goes at the
// end. "a." has an empty ending and keeps its full stop after the number.
INSTANTIATE_TEST_SUITE_P(Table, NumberedNameTest,
                         ::testing::Values(NumberedCase{"kick.wav", 1, "kick (1).wav"},
                                           NumberedCase{"kick.wav", 2, "kick (2).wav"},
                                           NumberedCase{"loop.tar.gz", 1, "loop.tar (1).gz"},
                                           NumberedCase{"noext", 1, "noext (1)"},
                                           NumberedCase{".wav", 1, ".wav (1)"},
                                           NumberedCase{"a.", 3, "a (3)."},
                                           NumberedCase{"kick.wav", 9999, "kick (9999).wav"}));

TEST_F(StoreSampleFileTest, KeepBothNumbersEachFurtherCopy) {
    for (const char* expected : {"kick.wav", "kick (1).wav", "kick (2).wav"}) {
        const auto stored = store("kick.wav", "same bytes", DuplicateMode::keep_both);
        ASSERT_TRUE(stored.has_value()) << stored.error().message;
        EXPECT_EQ(*stored, on_disk(folder / expected, true));
        EXPECT_EQ(read_file(folder / expected), "same bytes");
    }
}

TEST_F(StoreSampleFileTest, NumberedNamesOnDisk) {
    for (const char* name : {"loop.tar.gz", "noext", ".wav"}) {
        // With the plain name taken, the store has to use number 1, which tries the naming rule on
        // real files.
        write_file(folder / name, "taken");
        EXPECT_TRUE(store(name, "new", DuplicateMode::keep_both).has_value());
    }
    // A space sorts before a full stop, which is why "loop.tar (1).gz" stands ahead of
    // "loop.tar.gz".
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{".wav", ".wav (1)", "loop.tar (1).gz",
                                                          "loop.tar.gz", "noext", "noext (1)"}));
}

TEST_F(StoreSampleFileTest, ReuseIdenticalWritesOnceAndNeverComparesNumberedFiles) {
    const auto first = store("kick.wav", "AAAA", DuplicateMode::reuse_identical);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(*first, on_disk(folder / "kick.wav", true));
    const auto written_at = std::filesystem::last_write_time(folder / "kick.wav");
    // Gives the clock time to move on, so that a rewrite of the file would show as a different
    // time below.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    const auto again = store("kick.wav", "AAAA", DuplicateMode::reuse_identical);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, on_disk(folder / "kick.wav", false));
    EXPECT_EQ(std::filesystem::last_write_time(folder / "kick.wav"), written_at);  // not touched

    // "BBBB" differs from the "AAAA" in kick.wav and goes to number 1. The second time, number 1
    // already holds "BBBB", but only the plain name is compared, so another copy is written as
    // number 2.
    expect_stored(store("kick.wav", "BBBB", DuplicateMode::reuse_identical), folder / "kick (1).wav", true);
    expect_stored(store("kick.wav", "BBBB", DuplicateMode::reuse_identical), folder / "kick (2).wav", true);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"kick (1).wav", "kick (2).wav", "kick.wav"}));
    EXPECT_EQ(read_file(folder / "kick.wav"), "AAAA");
}

TEST_F(StoreSampleFileTest, ReuseIdenticalTreatsSameSizeOtherBytesAsDifferent) {
    // Both are four bytes long and differ only in the last, so comparing sizes is not enough to
    // tell them apart.
    write_file(folder / "kick.wav", "AAAB");
    expect_stored(store("kick.wav", "AAAA", DuplicateMode::reuse_identical), folder / "kick (1).wav", true);
    EXPECT_EQ(read_file(folder / "kick.wav"), "AAAB");
}

TEST_F(StoreSampleFileTest, KeepBothNeverReusesEvenIdenticalFiles) {
    write_file(folder / "kick.wav", "AAAA");
    expect_stored(store("kick.wav", "AAAA", DuplicateMode::keep_both), folder / "kick (1).wav", true);
}

TEST_F(StoreSampleFileTest, AFolderAtThePlainNameIsTakenNotReplaced) {
    std::filesystem::create_directory(folder / "kick.wav");
    // The reuse rule makes the routine compare with whatever sits at the plain name. A folder has
    // to count as different content, not as an error that ends the save.
    expect_stored(store("kick.wav", "x", DuplicateMode::reuse_identical), folder / "kick (1).wav", true);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "kick.wav"));
}

// A dangling link reads as "nothing there" to an existence test; opening it for writing would create its
// target outside the folder. Exclusive creation treats the name as taken instead.
TEST_F(StoreSampleFileTest, ADanglingLinkAtTheNameIsNeverWrittenThrough) {
    fakes::TempDir elsewhere;
    const auto outside = elsewhere.path() / "victim.wav";
    std::string why_not;
    if (!create_link(outside, folder / "kick.wav", why_not)) {
        GTEST_SKIP() << why_not;
    }

    const auto stored = store("kick.wav", "sample", DuplicateMode::keep_both);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(stored->path, folder / "kick (1).wav");
    // This test follows links, so it would be true if the write had gone through the link and
    // created the target.
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "kick.wav"));
}

// A link to an existing file outside the folder is taken too: that file is never replaced or cut short.
TEST_F(StoreSampleFileTest, ALinkToAnotherFileNeverReplacesIt) {
    fakes::TempDir elsewhere;
    const auto outside = elsewhere.path() / "precious.wav";
    write_file(outside, "precious");
    std::string why_not;
    // Both the plain name and number 1 lead to the same outside file, so the numbered attempts
    // must respect links just as the first one does.
    if (!create_link(outside, folder / "kick.wav", why_not) ||
        !create_link(outside, folder / "kick (1).wav", why_not)) {
        GTEST_SKIP() << why_not;
    }

    EXPECT_EQ(store("kick.wav", "new", DuplicateMode::keep_both)->path, folder / "kick (2).wav");
    EXPECT_EQ(read_file(outside), "precious");
}

TEST_F(StoreSampleFileTest, WhenEveryNameIsTakenNothingIsReplaced) {
    write_file(folder / "kick.wav", "plain");
    for (int number = 1; number <= kMaxDuplicateNumber; ++number) {
        // The temporary stream closes at the end of the statement, so thousands of files are never
        // open at once.
        std::ofstream(folder / numbered_name("kick.wav", number)) << "n";
    }
    const auto stored = store("kick.wav", "new", DuplicateMode::keep_both);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: every numbered name up to 9999 is already taken");
    EXPECT_EQ(read_file(folder / "kick.wav"), "plain");
    EXPECT_EQ(read_file(folder / "kick (9999).wav"), "n");
    // The plain name and numbers 1 to 9999 make 10000 entries, so nothing was added or removed by
    // the refused store.
    EXPECT_EQ(names_in(folder).size(), 10000u);
}

TEST_F(StoreSampleFileTest, AFailedWriteRemovesThePartialFileItCreated) {
    const std::string content(8192, 's');
    std::string why_not;
    auto limit = FileSizeLimit::cap(1000, why_not);  // the write stops after 1000 bytes
    if (!limit) {
        GTEST_SKIP() << why_not;
    }
    const auto stored = store("kick.wav", content, DuplicateMode::keep_both);
    // The cap is lifted before the checks so that it limits the store alone.
    limit.reset();
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: File too large");
    // The name was free, so the file cut off at the cap was this call's own and has to be gone.
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(StoreSampleFileTest, AFailedWriteOfANumberedCopyLeavesTheOthersAlone) {
    write_file(folder / "kick.wav", "first");
    std::string why_not;
    auto limit = FileSizeLimit::cap(1000, why_not);
    if (!limit) {
        GTEST_SKIP() << why_not;
    }
    // The plain name is taken, so the write that fails is the one to "kick (1).wav". The clean-up
    // must remove that file and not the one under the name the caller asked for.
    EXPECT_FALSE(store("kick.wav", std::string(4096, 's'), DuplicateMode::keep_both).has_value());
    limit.reset();
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"kick.wav"});
    EXPECT_EQ(read_file(folder / "kick.wav"), "first");
}

TEST_F(StoreSampleFileTest, AMissingFolderGivesTheSystemsText) {
    // The routine does not create its folder; a caller has to make sure that it exists.
    folder /= "gone";
    const auto stored = store("kick.wav", "x", DuplicateMode::keep_both);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: " + missing_folder_text());
}

TEST_F(StoreSampleFileTest, NonAsciiNamesAreWrittenAsUtf8) {
    EXPECT_EQ(store("\xC3\xA9t\xC3\xA9.wav", "x", DuplicateMode::keep_both)->path,
              folder / path_from_text("\xC3\xA9t\xC3\xA9.wav"));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"\xC3\xA9t\xC3\xA9.wav"});
}

// ---- comparing with an existing file in bounded chunks ----

class FileHasContentTest : public StoreSampleFileTest {
  protected:
    // Rewrites the same file for each call, so one test can try many pairs. A small chunk size
    // puts the boundaries inside short strings.
    bool compare(std::string_view on_disk, std::string_view bytes, std::size_t chunk) {
        write_file(folder / "f", on_disk);
        const auto data = bytes_of(bytes);
        return file_has_content(folder / "f", data, chunk);
    }
};

TEST_F(FileHasContentTest, ComparesAcrossChunkBoundaries) {
    // Chunks of 3 split the ten bytes into 3, 3, 3 and 1, so the last read is a short one. The
    // next two calls cover single bytes and a chunk larger than the file.
    EXPECT_TRUE(compare("abcdefghij", "abcdefghij", 3));
    EXPECT_TRUE(compare("abcdefghij", "abcdefghij", 1));
    EXPECT_TRUE(compare("abcdefghij", "abcdefghij", 64));
    EXPECT_FALSE(compare("abcdefghij", "abcdefghiX", 3));  // differs in the last, short chunk
    EXPECT_FALSE(compare("abcdefghij", "abcXefghij", 3));  // differs at a chunk's first byte
    // The nine given bytes fill exactly three chunks and all of them match, so only the file's
    // extra tenth byte makes the difference.
    EXPECT_FALSE(compare("abcdefghij", "abcdefghi", 3));   // sizes differ
    // The other way round, the whole file matches the start of the data, and the missing fourth
    // byte has to count.
    EXPECT_FALSE(compare("abc", "abcd", 3));
}

TEST_F(FileHasContentTest, MissingFilesAndFoldersNeverMatch) {
    const auto data = bytes_of("x");
    EXPECT_FALSE(file_has_content(folder / "missing", data));
    std::filesystem::create_directory(folder / "dir");
    EXPECT_FALSE(file_has_content(folder / "dir", data));
}

TEST_F(FileHasContentTest, FilesLargerThanOneChunkCompareWholly) {
    // Three full chunks and 17 bytes more, so the default chunk size also ends on a short read.
    std::string content(3 * kCompareChunkSize + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The values change from byte to byte and repeat only every 251 bytes: index 1 gives 31,
        // and index 9 gives 279 % 251 = 28.
        content[i] = static_cast<char>(i * 31 % 251);
    }
    write_file(folder / "big", content);
    auto data = bytes_of(content);
    EXPECT_TRUE(file_has_content(folder / "big", data));
    data.back() ^= 1;
    EXPECT_FALSE(file_has_content(folder / "big", data));
    // Flipping the same bit again restores the last byte, so the next comparison can fail only
    // because of the byte changed below.
    data.back() ^= 1;
    // The first byte of the second chunk, which a comparison that stopped after one chunk would
    // miss.
    data[kCompareChunkSize] ^= 1;
    EXPECT_FALSE(file_has_content(folder / "big", data));
}

}  // namespace
}  // namespace kestrune::library::testing
