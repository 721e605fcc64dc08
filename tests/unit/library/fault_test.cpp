// Faults from outside while samples and settings are written: a full disk, folders that vanish or are files,
// a process killed in the middle of a settings write, and another program racing for the same file name.
// In each, nothing the user had is lost and the reply is one clear sentence.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <variant>
#include <vector>

#include "bridge/part_assembler.hpp"
#include "fakes/fake_work_queue.hpp"
#include "library/received_body.hpp"
#include "library/save_sample.hpp"
#include "library/settings_text.hpp"
#include "library/store_sample_file.hpp"
#include "library_fixture.hpp"
#include "unit/bridge/budget_probe.hpp"

namespace kestrune::library::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kSmallDiskBytes = 64 * 1024;

// The kill test's settings, numbered; the padding makes each write long enough for the kill to land inside
// it now and then.
nlohmann::json settings_of(int n) {
    return nlohmann::json{{"n", n}, {"padding", std::string(64 * 1024 + n % 7, 'p')}};
}

class FaultTest : public LibraryTest {
  protected:
    bridge::CommandOutcome save(std::string_view content, std::string file_name) {
        base::RawInput raw;
        raw.body = base::Bytes::copy_of(bytes_of(content));
        raw.headers.add("X-File-Name", std::move(file_name));
        return save_in_two_steps(store, std::move(raw));
    }
    void choose_folder(const fs::path& folder) {
        write_settings(nlohmann::json{{"download_dir", folder.string()}}.dump());
    }
    // After a kill: the settings file holds one whole write, old or new, and the store reads it back; the
    // next round's writer then starts from a known value.
    void expect_one_whole_write(int round) {
        const std::string text = settings_on_disk();
        const auto parsed = parse_settings_text(text);
        ASSERT_TRUE(parsed.has_value()) << "round " << round << ": settings.json does not parse";
        ASSERT_TRUE(parsed->contains("n") && (*parsed)["n"].is_number_integer());
        const int n = (*parsed)["n"].get<int>();
        EXPECT_EQ(*parsed, settings_of(n)) << "round " << round << " holds a mix of two writes";
        EXPECT_EQ(store.load_settings(), *parsed);
        ASSERT_TRUE(store.save_settings(settings_of(0)).has_value());
    }
};

// ---- a full disk ----

TEST_F(FaultTest, ASampleThatDoesNotFitTheDiskKeepsTheUsersFilesAndLeavesNoPartOfItself) {
    const fs::path library = temp.path() / "small-library";
    std::string why_not;
    const auto disk = SmallDisk::mount(library, kSmallDiskBytes, why_not);
    if (!disk) {
        GTEST_SKIP() << why_not;
    }
    write_file(library / "kick.wav", std::string(8 * 1024, 'k'));
    choose_folder(library);

    const auto reply = save(std::string(256 * 1024, 's'), "kick.wav");

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Couldn't save file: No space left on device");
    EXPECT_EQ(names_in(library),
              std::vector<std::string>{"kick.wav"});  // no cut-short "kick (1).wav", no probe
    EXPECT_EQ(read_file(library / "kick.wav"), std::string(8 * 1024, 'k'));
    // Once there is room again the same save goes through.
    EXPECT_EQ(save("small", "kick.wav").value(), (library / "kick (1).wav").string());
}

TEST_F(FaultTest, SettingsThatDoNotFitTheDiskKeepTheOldFileWhole) {
    std::string why_not;
    const auto disk = SmallDisk::mount(roaming, kSmallDiskBytes, why_not);
    if (!disk) {
        GTEST_SKIP() << why_not;
    }
    const std::string old_text = R"({"download_dir": "/music", "duplicates": "reuse_identical"})";
    write_settings(old_text);
    disk->fill("filler");

    auto changed = store.load_settings();
    changed["duplicates"] = "keep_both";
    const auto saved = store.save_settings(changed);

    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "Couldn't save settings: No space left on device");
    EXPECT_EQ(settings_on_disk(), old_text);
    EXPECT_EQ(names_in(settings_path().parent_path()), std::vector<std::string>{"settings.json"});
    EXPECT_EQ(store.duplicate_mode(), DuplicateMode::reuse_identical);
}

// ---- a full disk under a large body received into an unnamed file, on each disk file system ----

#ifndef _WIN32

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kPartBytes = 8 * kMiB;

// A different byte on every page, so a page left out or put in the wrong place shows.
std::vector<std::uint8_t> large_body() {
    std::vector<std::uint8_t> body(kFileBodyMinimum);
    for (std::size_t page = 0; page < body.size(); page += 4096) {
        std::fill_n(body.begin() + static_cast<std::ptrdiff_t>(page), 4096,
                    static_cast<std::uint8_t>(page / 4096 * 131 + 7));
    }
    return body;
}

class FullDiskTest : public FaultTest, public ::testing::WithParamInterface<DiskKind> {
  protected:
    void SetUp() override {
        // Each at about the smallest size its mkfs makes, with room for one large body.
        const std::uint64_t size = GetParam() == DiskKind::xfs ? 320 * kMiB : 192 * kMiB;
        std::string why_not;
        auto mounted = SmallDisk::mount(mount_point, size, why_not, GetParam());
        if (!mounted) {
            GTEST_SKIP() << why_not;
        }
        disk.emplace(std::move(*mounted));
        fs::create_directories(library);
        choose_folder(library);
    }

    // Sends `body` to save_sample as the transport does: the first part places it on the library worker
    // (where save_sample's placement puts it), then `after_placing` runs, then every part is received through
    // the part assembler and written by the worker, and the whole body is saved. Gives the reply, or the
    // refusal of the first part that failed.
    bridge::CommandOutcome receive_and_save(const std::vector<std::uint8_t>& body,
                                            const std::function<void()>& after_placing) {
        fakes::FakeWorkQueue worker;
        bridge::PartAssembler assembler;
        const auto now = bridge::PartAssembler::Clock::now();
        const bridge::Admission admit = [] { return base::Result<void>{}; };
        const bridge::BodyStorage storage = [this, &worker](std::uint64_t total) {
            return ReceivedBody::start(
                worker, total, [this] { return saving_folder(store); }, Durability::saved);
        };
        std::optional<base::Bytes> whole;
        for (std::uint64_t offset = 0; offset < body.size(); offset += kPartBytes) {
            const bridge::PartId part{"call", offset, body.size()};
            const std::uint64_t length = std::min<std::uint64_t>(kPartBytes, body.size() - offset);
            auto into = assembler.begin_part(part, length, now, admit, storage);
            if (!into) {
                return std::unexpected(into.error());
            }
            if (offset == 0) {
                worker.run_next();
                after_placing();
            }
            std::copy_n(body.begin() + static_cast<std::ptrdiff_t>(offset), length, into->begin());
            auto outcome = assembler.finish_part(part, length, now);
            worker.run_all();
            if (!outcome) {
                EXPECT_EQ(bridge::free_budget(assembler), bridge::kInFlightBudget);
                return std::unexpected(outcome.error());
            }
            if (auto* complete = std::get_if<bridge::BodyComplete>(&*outcome)) {
                whole = std::move(complete->body);
            }
        }
        EXPECT_TRUE(whole.has_value());
        auto* received = dynamic_cast<ReceivedBody*>(whole->backing());
        placed_in_file = received != nullptr && received->file() != nullptr;
        base::RawInput raw;
        raw.body = std::move(*whole);
        raw.headers.add("X-File-Name", "big.wav");
        return save_in_two_steps(store, std::move(raw));
    }

    fs::path mount_point = temp.path() / "disk";
    fs::path library = mount_point / "library";  // beside what mkfs puts at the top (lost+found)
    std::optional<SmallDisk> disk;
    bool placed_in_file = false;
};

TEST_P(FullDiskTest, ABodyLargerThanTheFreeSpaceFailsWithTheSystemsTextAndLeavesNothing) {
    write_file(library / "kick.wav", std::string(8 * 1024, 'k'));
    disk->fill_leaving("filler", 16 * kMiB);
    const auto body = large_body();

    const auto reply = receive_and_save(body, [] {});

    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().message, "Couldn't save file: No space left on device");
    EXPECT_EQ(names_in(library), std::vector<std::string>{"kick.wav"});
    EXPECT_EQ(read_file(library / "kick.wav"), std::string(8 * 1024, 'k'));
    // Once there is room the same save goes through, into the file it arrived in, which is then named.
    fs::remove(mount_point / "filler");
    const auto again = receive_and_save(body, [] {});
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_TRUE(placed_in_file);
    EXPECT_EQ(*again, (library / "big.wav").string());
    EXPECT_TRUE(read_file(library / "big.wav") == std::string(body.begin(), body.end()));
}

// The body's file got its space, then another program took the rest of the disk while the parts arrived.
// Where the allocation holds (ext4, xfs) the save goes through; where a write can still need new space
// (btrfs copies on write) the part that meets the full disk fails. Either way no signal ends the process,
// a failure is the system's text, and no file is left cut short.
TEST_P(FullDiskTest, ADiskThatRunsFullWhileTheBodyArrivesEndsInAWholeFileOrAnError) {
    disk->fill_leaving("filler", 96 * kMiB);
    const auto body = large_body();

    const auto reply = receive_and_save(body, [this] { disk->fill_leaving("taken", 8 * kMiB); });

    EXPECT_TRUE(placed_in_file);
    if (reply.has_value()) {
        EXPECT_EQ(*reply, (library / "big.wav").string());
        EXPECT_EQ(names_in(library), std::vector<std::string>{"big.wav"});
        EXPECT_TRUE(read_file(library / "big.wav") == std::string(body.begin(), body.end()));
    } else {
        EXPECT_EQ(reply.error().message, "Couldn't save file: No space left on device");
        EXPECT_TRUE(names_in(library).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(DiskFileSystems, FullDiskTest,
                         ::testing::Values(DiskKind::ext4, DiskKind::xfs, DiskKind::btrfs),
                         [](const ::testing::TestParamInfo<DiskKind>& kind) {
                             return kind_name(kind.param);
                         });

#endif

// ---- folders that vanish or are files ----

TEST_F(FaultTest, ALibraryFolderRemovedAfterItsWriteTestIsNeitherWrittenNorMadeAgain) {
    const fs::path library = temp.path() / "library";
    fs::create_directories(library);
    ASSERT_TRUE(store.can_write_folder(library));
    fs::remove_all(library);  // between the checks and the write

    const auto stored = store_sample_file(library, "kick.wav", bytes_of("RIFF"), DuplicateMode::keep_both);

    ASSERT_FALSE(stored.has_value());
    EXPECT_EQ(stored.error().message, "Couldn't save file: " + missing_folder_text());
    EXPECT_FALSE(fs::exists(library));
}

TEST_F(FaultTest, AFileWhereTheSettingsFolderBelongsIsNeverTouched) {
    const fs::path settings_folder = settings_path().parent_path();
    fs::create_directories(roaming);
    write_file(settings_folder, "the user's own file");

    EXPECT_EQ(store.load_settings(), nlohmann::json::object());
    const auto saved = store.save_settings(nlohmann::json{{"duplicates", "keep_both"}});

    ASSERT_FALSE(saved.has_value());
    EXPECT_TRUE(saved.error().message.starts_with("Couldn't save settings: ")) << saved.error().message;
    EXPECT_GT(saved.error().message.size(), std::string_view("Couldn't save settings: ").size());
    EXPECT_EQ(read_file(settings_folder), "the user's own file");
    EXPECT_EQ(names_in(roaming), std::vector<std::string>{std::string(kApplicationId)});
}

TEST_F(FaultTest, AReadOnlyLibraryFolderRefusesTheWriteAndKeepsItsFiles) {
    const fs::path library = temp.path() / "library";
    fs::create_directories(library);
    write_file(library / "kick.wav", "the user's kick");
    std::string why_not;
    const auto locked = LockedFolder::lock(library, why_not);
    if (!locked) {
        GTEST_SKIP() << why_not;
    }
    EXPECT_FALSE(store.can_write_folder(library));
    const auto stored = store_sample_file(library, "kick.wav", bytes_of("RIFF"), DuplicateMode::keep_both);

    ASSERT_FALSE(stored.has_value());
    EXPECT_TRUE(stored.error().message.starts_with("Couldn't save file: ")) << stored.error().message;
    EXPECT_EQ(names_in(library), std::vector<std::string>{"kick.wav"});
    EXPECT_EQ(read_file(library / "kick.wav"), "the user's kick");
}

// ---- another program at the same name ----

TEST_F(FaultTest, AFileAppearingAtTheChosenNameDuringTheSaveIsNeverReplaced) {
    // Another program creates "kick.wav" just as the sample is stored under that name: both start together,
    // one of them after a varying head start of the other, so the other's file appears before the check,
    // between the check and the naming, or after the save. Whichever comes first keeps the name; the other
    // program's bytes are never written over.
    using Clock = std::chrono::steady_clock;
    const auto wait_for = [](Clock::duration pause) {
        for (const auto until = Clock::now() + pause; Clock::now() < until;) {
        }
    };
    // The head starts spread over about three saves' time, measured here: a save is much slower on some
    // systems (under a compatibility layer, on a busy machine) than on others.
    Clock::duration one_save{};
    for (int i = 0; i < 5; ++i) {
        const fs::path folder = temp.path() / ("measure-" + std::to_string(i));
        fs::create_directories(folder);
        const auto started = Clock::now();
        ASSERT_TRUE(store_sample_file(folder, "kick.wav", bytes_of("ours"), DuplicateMode::reuse_identical));
        one_save = std::max(one_save, Clock::now() - started);
        fs::remove_all(folder);
    }
    std::mt19937 random(13);
    int theirs_first = 0;
    int ours_first = 0;
    // Rounds go on until each order was seen a few times (a busy machine may take more of them).
    for (int round = 0; round < 2000 && (theirs_first < 5 || ours_first < 5); ++round) {
        const fs::path folder = temp.path() / ("round-" + std::to_string(round));
        fs::create_directories(folder);
        const Clock::duration head_start = one_save * 3 * static_cast<int>(random() % 1000) / 1000;
        const bool they_wait = random() % 2 == 0;
        std::atomic<bool> go = false;
        bool theirs_created = false;
        std::thread other([&] {
            while (!go.load()) {
            }
            if (they_wait) {
                wait_for(head_start);
            }
            theirs_created = create_new_file(folder / "kick.wav", "theirs");
        });
        go.store(true);
        if (!they_wait) {
            wait_for(head_start);
        }
        const auto stored =
            store_sample_file(folder, "kick.wav", bytes_of("ours"), DuplicateMode::reuse_identical);
        other.join();

        ASSERT_TRUE(stored.has_value()) << stored.error().message;
        EXPECT_EQ(read_file(stored->path), "ours");
        if (theirs_created) {
            ++theirs_first;
            EXPECT_EQ(read_file(folder / "kick.wav"), "theirs") << "round " << round;
            EXPECT_EQ(stored->path, folder / "kick (1).wav");
        } else {
            ++ours_first;
            EXPECT_EQ(stored->path, folder / "kick.wav");
        }
        fs::remove_all(folder);
    }
    // Both orders happened, or the race was not run at all.
    EXPECT_GT(theirs_first, 0);
    EXPECT_GT(ours_first, 0);
}

// ---- a process killed while it writes settings ----

#ifndef _WIN32
// Runs `work` over and over in a child process and kills it with SIGKILL at a random moment, up to 20 ms
// after the child began.
void kill_midway(std::mt19937& random, std::function<void()> work) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        (void)::write(ready[1], "r", 1);
        for (;;) {
            work();
        }
    }
    ::close(ready[1]);
    char signal_byte = 0;
    ASSERT_EQ(::read(ready[0], &signal_byte, 1), 1);
    ::close(ready[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST_F(FaultTest, SettingsSurviveAKillAtAnyMomentOfAWriteLoopHoldingTheOldOrTheNewValue) {
    ASSERT_TRUE(store.save_settings(settings_of(0)).has_value());
    std::mt19937 random(13);

    for (int round = 0; round < 20; ++round) {
        ASSERT_NO_FATAL_FAILURE(
            kill_midway(random, [&, n = 0]() mutable { (void)store.save_settings(settings_of(++n)); }));

        ASSERT_NO_FATAL_FAILURE(expect_one_whole_write(round));
    }
}

// The same for samples: whatever moment the kill lands on, every sample file under a name the user sees
// is whole (a hidden temporary file may be left, never a cut-short sample).
TEST_F(FaultTest, SamplesSurviveAKillAtAnyMomentOfASaveLoopWholeOrNotAtAll) {
    const fs::path folder = temp.path() / "library";
    fs::create_directories(folder);
    // Large enough for a kill to land inside a write most of the time.
    std::string content(1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        content[i] = static_cast<char>('a' + i % 23);
    }
    const auto bytes = bytes_of(content);
    std::mt19937 random(29);
    int whole_files = 0;

    for (int round = 0; round < 20; ++round) {
        ASSERT_NO_FATAL_FAILURE(kill_midway(
            random, [&] { (void)store_sample_file(folder, "kick.wav", bytes, DuplicateMode::keep_both); }));

        for (const std::string& name : names_in(folder)) {
            if (name.starts_with('.')) {
                continue;
            }
            ++whole_files;
            ASSERT_EQ(fs::file_size(folder / name), content.size()) << "round " << round << ": " << name;
            ASSERT_TRUE(read_file(folder / name) == content) << "round " << round << ": " << name;
        }
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // The loop did save files between the kills, so the check above saw some.
    EXPECT_GT(whole_files, 0);
}
#else
// Windows has no fork: the writer is this test program started again to run only the writer below, which
// is disabled so that it runs only when started that way. Its roaming folder and the name of the event it
// sets once it writes come through its environment.
constexpr wchar_t kWriterRoaming[] = L"KESTRUNE_TEST_WRITER_ROAMING";
constexpr wchar_t kWriterReady[] = L"KESTRUNE_TEST_WRITER_READY";

TEST(SettingsWriter, DISABLED_SavesSettingsInALoopUntilKilled) {
    const wchar_t* roaming_folder = _wgetenv(kWriterRoaming);
    const wchar_t* ready_name = _wgetenv(kWriterReady);
    ASSERT_TRUE(roaming_folder != nullptr && ready_name != nullptr) << "started by the kill test only";
    const fakes::FakeKnownFolders folders(std::nullopt, std::filesystem::path(roaming_folder));
    SettingsStore store(folders, "com.example.kestrune", "1.2.3");
    const HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, ready_name);
    ASSERT_NE(ready, nullptr);
    SetEvent(ready);
    for (int n = 1;; ++n) {
        (void)store.save_settings(settings_of(n));
    }
}

TEST_F(FaultTest, SettingsSurviveAKillAtAnyMomentOfAWriteLoopHoldingTheOldOrTheNewValue) {
    ASSERT_TRUE(store.save_settings(settings_of(0)).has_value());
    std::wstring program(MAX_PATH, L'\0');
    program.resize(GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    ASSERT_FALSE(program.empty());
    std::wstring command = L"\"" + program +
                           L"\" --gtest_filter=SettingsWriter.DISABLED_SavesSettingsInALoopUntilKilled"
                           L" --gtest_also_run_disabled_tests --gtest_brief=1";
    ASSERT_TRUE(SetEnvironmentVariableW(kWriterRoaming, roaming.c_str()));
    std::mt19937 random(13);

    for (int round = 0; round < 20; ++round) {
        const std::wstring ready_name =
            L"kestrune-test-writer-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(round);
        const HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ready_name.c_str());
        ASSERT_NE(ready, nullptr);
        ASSERT_TRUE(SetEnvironmentVariableW(kWriterReady, ready_name.c_str()));
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION child{};
        ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                                   nullptr, nullptr, &startup, &child));
        const DWORD started = WaitForSingleObject(ready, 60'000);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
        TerminateProcess(child.hProcess, 9);
        WaitForSingleObject(child.hProcess, INFINITE);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        CloseHandle(ready);
        ASSERT_EQ(started, WAIT_OBJECT_0) << "round " << round << ": the writer did not start";

        ASSERT_NO_FATAL_FAILURE(expect_one_whole_write(round));
    }
    SetEnvironmentVariableW(kWriterRoaming, nullptr);
    SetEnvironmentVariableW(kWriterReady, nullptr);
}
#endif

}  // namespace
}  // namespace kestrune::library::testing
