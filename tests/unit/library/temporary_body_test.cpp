// Receiving a sample body straight into an unnamed file on the library folder's disk, and saving it by naming
// that file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/vfs.h>
#include <unistd.h>
#endif

#include "fakes/fake_platform.hpp"
#include "library/save_sample.hpp"
#include "library/store_sample_file.hpp"
#include "library_fixture.hpp"
#include "library_test_support.hpp"
#include "os/file_identity.hpp"
#include "os/temporary_body.hpp"

namespace kestrune::library::testing {
namespace {

#ifndef _WIN32

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// A body that does not end on a page boundary, so two parts share a page of the file.
std::string body_text() {
    std::string text(3 * 4096 + 123, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

class TemporaryBodyTest : public ::testing::Test {
  protected:
    // An unnamed file holding `content`, received and stored part by part as the transport does it.
    std::unique_ptr<os::TemporaryBody> filled(const std::filesystem::path& in, const std::string& content) {
        auto body = os::TemporaryBody::create(in, content.size());
        if (!body) {
            return nullptr;
        }
        const std::size_t part = 5000;
        for (std::size_t offset = 0; offset < content.size(); offset += part) {
            const std::size_t length = std::min(part, content.size() - offset);
            const auto into = body->receive(offset, length);
            EXPECT_EQ(into.size(), length);
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), length, into.begin());
            const auto stored = body->store(offset);
            EXPECT_TRUE(stored.has_value()) << stored.error().message;
        }
        return body;
    }

    void SetUp() override {
        if (!os::TemporaryBody::create(folder, 1)) {
            GTEST_SKIP()
                << "the temporary folder's file system cannot hold an unnamed file with reserved space";
        }
    }

    fakes::TempDir temp;
    std::filesystem::path folder = temp.path();
    const std::string text = body_text();
};

TEST_F(TemporaryBodyTest, TheFileHasNoNameUntilNamedAndThenHoldsEveryByte) {
    auto body = filled(folder, text);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(names_in(folder).empty());
    // Stored bytes are readable through the body.
    EXPECT_EQ(text_of(body->bytes()), text);

    ASSERT_TRUE(body->name_as(folder / "kick.wav").has_value());
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"kick.wav"});
    EXPECT_EQ(read_file(folder / "kick.wav"), text);
    EXPECT_EQ(os::identity_at(folder / "kick.wav"), body->identity());

    // Named once only: a second name would be a second way to the same file.
    const auto again = body->name_as(folder / "again.wav");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), std::errc::invalid_argument);
    body.reset();
    EXPECT_EQ(read_file(folder / "kick.wav"), text);
}

TEST_F(TemporaryBodyTest, NamingNeverReplacesWhatIsAtThePath) {
    write_file(folder / "kick.wav", "precious");
    std::filesystem::create_directory(folder / "folder.wav");
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.wav");
    auto body = filled(folder, text);
    ASSERT_NE(body, nullptr);
    for (const char* taken : {"kick.wav", "folder.wav", "dangling.wav"}) {
        const auto named = body->name_as(folder / taken);
        ASSERT_FALSE(named.has_value()) << taken;
        EXPECT_EQ(named.error(), std::errc::file_exists) << taken;
    }
    EXPECT_EQ(read_file(folder / "kick.wav"), "precious");
    EXPECT_FALSE(std::filesystem::exists(folder / "nowhere"));
    // Still unnamed, so a free name takes it.
    ASSERT_TRUE(body->name_as(folder / "kick (1).wav").has_value());
    EXPECT_EQ(read_file(folder / "kick (1).wav"), text);
}

TEST_F(TemporaryBodyTest, AnUnnamedFileLeavesNothingBehind) {
    filled(folder, text).reset();
    EXPECT_TRUE(names_in(folder).empty());
}

TEST_F(TemporaryBodyTest, NoFileWithoutAFolderOrABody) {
    EXPECT_EQ(os::TemporaryBody::create(folder / "missing", 10), nullptr);
    EXPECT_EQ(os::TemporaryBody::create(folder, 0), nullptr);
    write_file(folder / "plain", "x");
    EXPECT_EQ(os::TemporaryBody::create(folder / "plain", 10), nullptr);
}

// The space is reserved before anything is read into the file: where it cannot be had (here a cap on file
// sizes stands in for a full disk), there is no file and the body stays in memory.
TEST_F(TemporaryBodyTest, NoFileWhenTheSpaceCannotBeReserved) {
    std::string why_not;
    auto limit = FileSizeLimit::cap(4096, why_not);
    ASSERT_TRUE(limit.has_value()) << why_not;
    auto body = os::TemporaryBody::create(folder, 1 << 20);
    limit.reset();
    EXPECT_EQ(body, nullptr);
    EXPECT_TRUE(names_in(folder).empty());
}

// A part that cannot be written (here a cap on file sizes stands in for a disk that runs full after the
// space was allocated, as btrfs can) fails with the system's text instead of a signal, and what was received
// so far stays unnamed.
TEST_F(TemporaryBodyTest, APartThatCannotBeWrittenFailsWithTheSystemsText) {
    auto body = os::TemporaryBody::create(folder, 3 * 4096);
    ASSERT_NE(body, nullptr);
    std::string why_not;
    auto limit = FileSizeLimit::cap(4096, why_not);
    ASSERT_TRUE(limit.has_value()) << why_not;
    std::fill_n(body->receive(0, 4096).begin(), 4096, std::uint8_t{'a'});
    const auto first = body->store(0);
    std::fill_n(body->receive(8192, 4096).begin(), 4096, std::uint8_t{'c'});
    const auto beyond = body->store(8192);
    limit.reset();
    ASSERT_TRUE(first.has_value()) << first.error().message;
    ASSERT_FALSE(beyond.has_value());
    EXPECT_EQ(beyond.error().message, "Couldn't save file: File too large");
    // A part is stored once: its buffer is gone.
    EXPECT_FALSE(body->store(8192).has_value());
    EXPECT_EQ(body->bytes()[0], 'a');
    EXPECT_TRUE(names_in(folder).empty());
    body.reset();
    EXPECT_TRUE(names_in(folder).empty());
}

// Memory file systems would zero the whole size up front on the caller's thread, and the body would gain
// nothing there.
TEST(TemporaryBodyMemoryTest, NoFileOnAMemoryFileSystem) {
    constexpr long kTmpfs = 0x01021994;
    struct statfs status {};
    if (::statfs("/dev/shm", &status) != 0 || static_cast<long>(status.f_type) != kTmpfs) {
        GTEST_SKIP() << "/dev/shm is not a memory file system here";
    }
    EXPECT_EQ(os::TemporaryBody::create("/dev/shm", 4096), nullptr);
}

// ---- saving by naming the prepared file ----

class StorePreparedTest : public TemporaryBodyTest {
  protected:
    base::Result<StoredFile> store(const std::filesystem::path& in, DuplicateMode mode) {
        prepared = filled(staging, text);
        const auto bytes = bytes_of(text);
        return store_sample_file(in, "kick.wav", bytes, mode, prepared.get());
    }
    // The prepared file lives on the same disk as `folder`, in a folder of its own.
    std::filesystem::path staging = [this] {
        std::filesystem::create_directory(temp.path() / "staging");
        return temp.path() / "staging";
    }();
    std::filesystem::path library = [this] {
        std::filesystem::create_directory(temp.path() / "library");
        return temp.path() / "library";
    }();
    std::unique_ptr<os::TemporaryBody> prepared;
};

TEST_F(StorePreparedTest, TheFirstFreeNameIsGivenToThePreparedFile) {
    write_file(library / "kick.wav", "older");
    for (const char* expected : {"kick (1).wav", "kick (2).wav"}) {
        const auto stored = store(library, DuplicateMode::keep_both);
        ASSERT_TRUE(stored.has_value()) << stored.error().message;
        EXPECT_EQ(*stored, (StoredFile{library / expected, true, prepared->identity()}));
        EXPECT_EQ(read_file(library / expected), text);
    }
    EXPECT_EQ(read_file(library / "kick.wav"), "older");
    EXPECT_TRUE(names_in(staging).empty());
}

TEST_F(StorePreparedTest, AnIdenticalFileIsReusedAndThePreparedOneLeftUnnamed) {
    write_file(library / "kick.wav", text);
    const auto before = os::identity_at(library / "kick.wav");
    const auto stored = store(library, DuplicateMode::reuse_identical);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(*stored, (StoredFile{library / "kick.wav", false, before}));
    EXPECT_EQ(names_in(library), std::vector<std::string>{"kick.wav"});
    // The prepared file was never named, so it can still take one.
    EXPECT_TRUE(prepared->name_as(library / "check.wav").has_value());
}

TEST_F(StorePreparedTest, OnAnotherDiskTheBytesAreWrittenInstead) {
    const std::filesystem::path other = "/dev/shm";
    if (!std::filesystem::is_directory(other) ||
        os::identity_at(other)->device == os::identity_at(library)->device) {
        GTEST_SKIP() << "no folder on another disk";
    }
    const auto elsewhere = other / ("kestrune-test-" + std::to_string(::getpid()));
    std::filesystem::create_directory(elsewhere);
    const auto stored = store(elsewhere, DuplicateMode::keep_both);
    const std::string written = read_file(elsewhere / "kick.wav");
    std::filesystem::remove_all(elsewhere);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(stored->path, elsewhere / "kick.wav");
    EXPECT_NE(stored->identity, prepared->identity());
    EXPECT_EQ(written, text);
}

TEST_F(StorePreparedTest, AMissingFolderGivesTheSystemsTextAsAWriteWould) {
    const auto stored = store(library / "gone", DuplicateMode::keep_both);
    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: No such file or directory");
}

// ---- where save_sample receives its body ----

class PlaceSampleBodyTest : public LibraryTest {};

TEST_F(PlaceSampleBodyTest, ALargeBodyGoesOntoTheDiskOfAnExistingLibraryFolderAndIsSavedByName) {
    std::filesystem::create_directories(default_folder());
    auto placed = place_sample_body(store, kFileBodyMinimum);
    if (!placed) {
        GTEST_SKIP() << "the temporary folder's file system cannot hold an unnamed file with reserved space";
    }
    auto* prepared = dynamic_cast<os::TemporaryBody*>(placed->backing());
    ASSERT_NE(prepared, nullptr);
    ASSERT_EQ(placed->size(), kFileBodyMinimum);
    // A mark on every page, received in 8 MiB parts; the named file is the same file, so the marks are read
    // back from the disk.
    constexpr std::size_t kPart = std::size_t{8} << 20;
    for (std::size_t part = 0; part < placed->size(); part += kPart) {
        const auto into = prepared->receive(part, kPart);
        for (std::size_t offset = 0; offset < kPart; offset += 4096) {
            into[offset] = static_cast<std::uint8_t>((part + offset) / 4096 % 251 + 1);
        }
        ASSERT_TRUE(prepared->store(part).has_value());
    }
    EXPECT_EQ(placed->data()[4096], 2);

    base::RawInput input;
    input.body = std::move(*placed);
    input.headers.add("X-File-Name", "kick.wav");
    const auto reply = save_in_two_steps(store, input);
    ASSERT_TRUE(reply.has_value()) << reply.error().message;
    EXPECT_EQ(*reply, (default_folder() / "kick.wav").string());
    EXPECT_EQ(os::identity_at(default_folder() / "kick.wav"), prepared->identity());
    EXPECT_EQ(std::filesystem::file_size(default_folder() / "kick.wav"), kFileBodyMinimum);
    std::ifstream saved(default_folder() / "kick.wav", std::ios::binary);
    for (const std::uint64_t page : {std::uint64_t{0}, std::uint64_t{1}, kFileBodyMinimum / 4096 - 1}) {
        saved.seekg(static_cast<std::streamoff>(page * 4096));
        EXPECT_EQ(saved.get(), static_cast<int>(page % 251 + 1)) << "page " << page;
    }
}

TEST_F(PlaceSampleBodyTest, ASmallBodyOrAMissingLibraryFolderKeepsTheBodyInMemory) {
    std::filesystem::create_directories(default_folder());
    EXPECT_FALSE(place_sample_body(store, kFileBodyMinimum - 1).has_value());
    std::filesystem::remove(default_folder());
    EXPECT_FALSE(place_sample_body(store, kFileBodyMinimum).has_value());
    // The folder is not created for it.
    EXPECT_FALSE(std::filesystem::exists(default_folder()));
}

#else

TEST(TemporaryBodyTest, WindowsKeepsBodiesInMemory) {
    fakes::TempDir temp;
    EXPECT_EQ(os::TemporaryBody::create(temp.path(), 100), nullptr);
}

#endif

}  // namespace
}  // namespace kestrune::library::testing
