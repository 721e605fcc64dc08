// Saving on each file system users keep sample libraries on: the local disk file systems, tmpfs, and the
// FAT32, exFAT and NTFS of USB sticks and external drives through Debian's FUSE drivers, which have neither
// unnamed files nor (FAT32, exFAT) hard links or a rename that refuses to replace. On each: whole files under
// their plain and numbered names, an identical file reused, a staged file, a name another program takes
// during the save, and kills at random moments. Each file system is mounted for real (root); where this
// machine cannot, the case is skipped with the reason.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_work_queue.hpp"
#include "library/leftovers.hpp"
#include "library/pending_file.hpp"
#include "library/received_body.hpp"
#include "library/same_content.hpp"
#include "library/store_sample_file.hpp"
#include "library/write_probe.hpp"
#include "library_fixture.hpp"
#include "library_test_support.hpp"

namespace kestrune::library::testing {
namespace {

#ifndef _WIN32

namespace fs = std::filesystem;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A different byte on every page, so a page left out or put in the wrong place shows.
std::vector<std::uint8_t> sample_bytes(std::uint64_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t page = 0; page < bytes.size(); page += 4096) {
        std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(page),
                    std::min<std::size_t>(4096, bytes.size() - page),
                    static_cast<std::uint8_t>(page / 4096 * 131 + seed));
    }
    return bytes;
}

bool is_hidden_temporary(const std::string& name) {
    return is_temporary_name(name, TemporaryKind::sample);
}

class FileSystemsTest : public LibraryTest, public ::testing::WithParamInterface<DiskKind> {
  protected:
    void SetUp() override {
        std::string why_not;
        auto mounted = SmallDisk::mount(mount_point, 320 * kMiB, why_not, GetParam());
        if (!mounted) {
            GTEST_SKIP() << why_not;
        }
        disk.emplace(std::move(*mounted));
        fs::create_directories(library);
    }

    // A body received in 8 MiB parts, each written by the worker, as a large save arrives.
    base::Bytes received(const fs::path& in, const std::vector<std::uint8_t>& bytes, Durability durability) {
        auto body = ReceivedBody::start(
            worker, bytes.size(), [in] { return std::optional<fs::path>(in); }, durability);
        EXPECT_TRUE(body.has_value());
        auto* backing = dynamic_cast<ReceivedBody*>(body->backing());
        constexpr std::size_t kPart = 8 * kMiB;
        for (std::size_t offset = 0; offset < bytes.size(); offset += kPart) {
            const std::size_t length = std::min(kPart, bytes.size() - offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), length,
                        backing->receive(offset, length).begin());
            EXPECT_TRUE(backing->store(offset).has_value());
            worker.run_all();
        }
        EXPECT_NE(backing->file(), nullptr) << "the body did not reach the disk";
        return std::move(*body);
    }
    std::vector<std::string> visible_names(const fs::path& folder) const {
        std::vector<std::string> names;
        for (const auto& name : names_in(folder)) {
            if (!name.starts_with('.')) {
                names.push_back(name);
            }
        }
        return names;
    }
    // FAT32 and exFAT take a name with an empty placeholder first (pending_file.hpp): a kill in the instant
    // between that and the rename leaves the placeholder.
    bool names_through_a_placeholder() const {
        return GetParam() == DiskKind::fat32 || GetParam() == DiskKind::exfat;
    }

    fs::path mount_point = temp.path() / "disk";
    fs::path library = mount_point / "library";
    std::optional<SmallDisk> disk;
    fakes::FakeWorkQueue worker;
};

TEST_P(FileSystemsTest, SavesWholeFilesUnderTheirNamesReusesIdenticalOnesAndStages) {
    EXPECT_TRUE(can_write_folder(library));
    const auto small = sample_bytes(5 * kMiB, 7);
    const auto large = sample_bytes(100 * kMiB, 11);

    const auto first = store_sample_file(library, "kick.wav", small, DuplicateMode::keep_both);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(first->path, library / "kick.wav");

    const auto body = received(library, large, Durability::saved);
    const auto second = store_sample_body(library, "kick.wav", body, DuplicateMode::keep_both);
    ASSERT_TRUE(second.has_value()) << second.error().message;
    EXPECT_EQ(second->path, library / "kick (1).wav");

    const auto reused = store_sample_file(library, "kick.wav", small, DuplicateMode::reuse_identical);
    ASSERT_TRUE(reused.has_value()) << reused.error().message;
    EXPECT_EQ(*reused, (StoredFile{library / "kick.wav", false, first->identity}));

    const fs::path staging = library / "Dragged Samples";
    fs::create_directory(staging);
    const auto staged_body = received(staging, large, Durability::staged);
    const auto staged = store_sample_body(staging, "loop.wav", staged_body, DuplicateMode::reuse_identical,
                                          Durability::staged);
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    EXPECT_EQ(staged->path, staging / "loop.wav");

    EXPECT_EQ(names_in(library), (std::vector<std::string>{"Dragged Samples", "kick (1).wav", "kick.wav"}));
    EXPECT_EQ(names_in(staging), std::vector<std::string>{"loop.wav"});
    EXPECT_TRUE(file_has_content(library / "kick.wav", small));
    EXPECT_TRUE(file_has_content(library / "kick (1).wav", large));
    EXPECT_TRUE(file_has_content(staging / "loop.wav", large));
}

TEST_P(FileSystemsTest, ANameAnotherProgramTakesDuringTheSaveIsNeverReplaced) {
    auto pending = PendingFile::create(library);
    ASSERT_TRUE(pending.has_value()) << pending.error().message();
    ASSERT_TRUE(pending->write_all(sample_bytes(64 * 1024, 3)).has_value());
    ASSERT_TRUE(create_new_file(library / "kick.wav", "theirs"));

    const auto taken = pending->name_as(library / "kick.wav");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), std::errc::file_exists);
    EXPECT_EQ(read_file(library / "kick.wav"), "theirs");
    ASSERT_TRUE(pending->name_as(library / "kick (1).wav").has_value());
    EXPECT_EQ(names_in(library), (std::vector<std::string>{"kick (1).wav", "kick.wav"}));
    EXPECT_EQ(fs::file_size(library / "kick (1).wav"), 64u * 1024);
}

// A process saving sample after sample is killed at random moments. Every file the user can see is whole;
// the hidden temporaries it leaves are reclaimed once nobody holds them (and, where another machine might
// write the folder, once they have been idle long enough: aged here by hand).
TEST_P(FileSystemsTest, AKillAtAnyMomentLeavesNoVisibleFileCutShort) {
    const auto bytes = sample_bytes(4 * kMiB, 5);
    std::mt19937 random(std::random_device{}());
    for (int round = 0; round < 5; ++round) {
        const pid_t saver = ::fork();
        ASSERT_GE(saver, 0);
        if (saver == 0) {
            for (;;) {
                (void)store_sample_file(library, "loop.wav", bytes, DuplicateMode::keep_both);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        ::kill(saver, SIGKILL);
        int status = 0;
        ::waitpid(saver, &status, 0);
    }
    const auto names = visible_names(library);
    EXPECT_FALSE(names.empty()) << "no save finished before the kills";
    for (const auto& name : names) {
        const auto size = fs::file_size(library / name);
        if (size == 0 && names_through_a_placeholder()) {
            continue;  // the placeholder gap that these file systems leave (pending_file.hpp)
        }
        EXPECT_TRUE(file_has_content(library / name, bytes)) << name << " is cut short: " << size << " bytes";
    }
    // A FUSE driver releases a killed writer's files in its own time, and may stamp them as it does.
    ::sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (const auto& name : names_in(library)) {
        if (is_hidden_temporary(name)) {
            // Both times at once: these FUSE drivers ignore a change of the modification time alone.
            const auto hour_ago = static_cast<time_t>(std::time(nullptr) - 3600);
            const timespec times[2] = {{hour_ago, 0}, {hour_ago, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, (library / name).c_str(), times, 0), 0);
        }
    }
    const Reclaimed reclaimed = reclaim_library_leftovers(library);
    for (const auto& kept : reclaimed.kept) {
        ADD_FAILURE() << "kept " << kept << " after its writer was killed";
    }
    for (const auto& name : names_in(library)) {
        EXPECT_FALSE(is_hidden_temporary(name)) << name << " was left";
    }
}

INSTANTIATE_TEST_SUITE_P(UsersFileSystems, FileSystemsTest,
                         ::testing::Values(DiskKind::tmpfs, DiskKind::ext4, DiskKind::xfs, DiskKind::btrfs,
                                           DiskKind::fat32, DiskKind::exfat, DiskKind::ntfs),
                         [](const ::testing::TestParamInfo<DiskKind>& kind) {
                             return kind_name(kind.param);
                         });

#endif

}  // namespace
}  // namespace kestrune::library::testing
