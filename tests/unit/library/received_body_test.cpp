// Receiving a large sample body onto the disk of the folder it goes to, every file operation on the library
// worker, and saving it by naming the file it arrived in.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/file_system_rule.hpp"
#include "fakes/fake_platform.hpp"
#include "fakes/fake_work_queue.hpp"
#include "library/leftovers.hpp"
#include "library/received_body.hpp"
#include "library/save_sample.hpp"
#include "library/store_sample_file.hpp"
#include "library_fixture.hpp"
#include "library_test_support.hpp"
#include "os/file_identity.hpp"

namespace kestrune::library::testing {
namespace {

// A body that does not end on a page boundary, so two parts share a page of the file.
std::string body_text() {
    std::string text(3 * 4096 + 123, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char>('a' + i % 26);
    }
    return text;
}

// Marks the test's thread as the window's thread while it lives, and keeps what it was caught doing.
class WindowThread {
  public:
    WindowThread() {
        base::forbid_file_system_on_this_thread(
            [this](std::string_view operation) { caught_.emplace_back(operation); });
    }
    ~WindowThread() { base::forbid_file_system_on_this_thread({}); }
    const std::vector<std::string>& caught() const { return caught_; }

  private:
    std::vector<std::string> caught_;
};

class ReceivedBodyTest : public LibraryTest {
  protected:
    // A body for `folder`, its parts received and stored as the transport does it on the window's thread;
    // the worker's jobs are left for the test to run.
    base::Bytes received(const std::filesystem::path& in, const std::string& content,
                         Durability durability = Durability::saved) {
        WindowThread window;
        auto body = ReceivedBody::start(
            worker, content.size(), [in] { return std::optional<std::filesystem::path>(in); }, durability);
        EXPECT_TRUE(body.has_value());
        auto* backing = dynamic_cast<ReceivedBody*>(body->backing());
        const std::size_t part = 5000;
        for (std::size_t offset = 0; offset < content.size(); offset += part) {
            const std::size_t length = std::min(part, content.size() - offset);
            const auto into = backing->receive(offset, length);
            EXPECT_EQ(into.size(), length);
            std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(offset), length, into.begin());
            const auto stored = backing->store(offset);
            EXPECT_TRUE(stored.has_value()) << stored.error().message;
        }
        EXPECT_EQ(window.caught(), std::vector<std::string>{});
        return std::move(*body);
    }
    // The names in a folder but the hidden temporaries of pending files (which have names where the system
    // has no unnamed files).
    static std::vector<std::string> shown_in(const std::filesystem::path& folder) {
        std::vector<std::string> shown;
        for (auto& name : names_in(folder)) {
            if (!is_temporary_name(name, TemporaryKind::sample)) {
                shown.push_back(std::move(name));
            }
        }
        return shown;
    }
    static ReceivedBody& backing_of(const base::Bytes& body) {
        return *dynamic_cast<ReceivedBody*>(body.backing());
    }

    fakes::FakeWorkQueue worker;
    std::filesystem::path library = [this] {
        std::filesystem::create_directory(temp.path() / "library");
        return temp.path() / "library";
    }();
    const std::string text = body_text();
};

TEST_F(ReceivedBodyTest, PartsReachTheDiskOnlyOnTheWorkerAndTheSaveNamesThatFile) {
    const auto body = received(library, text);
    // Nothing has touched the folder yet: placing the body and every part are jobs of the worker.
    EXPECT_EQ(worker.queued(), 1 + (text.size() + 4999) / 5000);
    worker.run_all();
    ReceivedBody& backing = backing_of(body);
    ASSERT_NE(backing.file(), nullptr);
    EXPECT_TRUE(shown_in(library).empty());

    const auto stored = store_sample_body(library, "kick.wav", body, DuplicateMode::keep_both);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(stored->path, library / "kick.wav");
    EXPECT_EQ(os::identity_at(library / "kick.wav"), backing.file()->identity());
    EXPECT_EQ(names_in(library), std::vector<std::string>{"kick.wav"});
    EXPECT_EQ(read_file(library / "kick.wav"), text);
}

// The save's work follows the writes of every part stored before it: the worker runs it after them.
TEST_F(ReceivedBodyTest, WhatWaitsForTheBodyRunsAfterEveryPartIsWritten) {
    const auto body = received(library, text);
    std::size_t jobs_before = worker.queued();
    bool ran = false;
    ASSERT_TRUE(backing_of(body).when_stored([&] { ran = true; }));
    EXPECT_EQ(worker.queued(), jobs_before + 1);
    while (jobs_before-- > 0) {
        worker.run_next();
        EXPECT_FALSE(ran);
    }
    worker.run_next();
    EXPECT_TRUE(ran);
    EXPECT_EQ(store_sample_body(library, "kick.wav", body, DuplicateMode::keep_both).value().path,
              library / "kick.wav");
    EXPECT_EQ(read_file(library / "kick.wav"), text);
}

TEST_F(ReceivedBodyTest, TheFirstFreeNameIsTakenAndNothingTakenIsReplaced) {
    write_file(library / "kick.wav", "precious");
    std::filesystem::create_directory(library / "kick (1).wav");
#ifndef _WIN32
    std::filesystem::create_symlink(library / "nowhere", library / "kick (2).wav");
#endif
    const auto body = received(library, text);
    worker.run_all();
    const auto stored = store_sample_body(library, "kick.wav", body, DuplicateMode::keep_both);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
#ifndef _WIN32
    EXPECT_EQ(stored->path, library / "kick (3).wav");
    EXPECT_FALSE(std::filesystem::exists(library / "nowhere"));
#else
    EXPECT_EQ(stored->path, library / "kick (2).wav");
#endif
    EXPECT_EQ(read_file(library / "kick.wav"), "precious");
    EXPECT_EQ(read_file(stored->path), text);
}

TEST_F(ReceivedBodyTest, AnIdenticalFileIsReusedWithoutANewName) {
    write_file(library / "kick.wav", text);
    const auto before = os::identity_at(library / "kick.wav");
    const auto body = received(library, text);
    worker.run_all();
    const auto stored = store_sample_body(library, "kick.wav", body, DuplicateMode::reuse_identical);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(*stored, (StoredFile{library / "kick.wav", false, before}));
    EXPECT_EQ(shown_in(library), std::vector<std::string>{"kick.wav"});
    // Other bytes of the same size are not the same file.
    std::string other = text;
    other[other.size() - 1] = '!';
    const auto changed = received(library, other);
    worker.run_all();
    const auto again = store_sample_body(library, "kick.wav", changed, DuplicateMode::reuse_identical);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->path, library / "kick (1).wav");
    EXPECT_EQ(read_file(library / "kick (1).wav"), other);
}

TEST_F(ReceivedBodyTest, ABodyWithNoFolderToGoToIsPutTogetherInMemory) {
    const auto body = received(library / "missing", text);
    worker.run_all();
    ReceivedBody& backing = backing_of(body);
    EXPECT_EQ(backing.file(), nullptr);
    const auto bytes = backing.bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
    // Saved where a folder now is, from memory.
    const auto stored = store_sample_body(library, "kick.wav", body, DuplicateMode::keep_both);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(read_file(library / "kick.wav"), text);
}

TEST_F(ReceivedBodyTest, ABodyEndedOnTheWindowsThreadLeavesNothingAndTouchesNoFile) {
    {
        auto body = received(library, text);
        worker.run_all();
        ASSERT_NE(backing_of(body).file(), nullptr);
        WindowThread window;
        body = base::Bytes();  // the call ended on the window's thread (a reload, a refused part)
        EXPECT_EQ(window.caught(), std::vector<std::string>{});
    }
    // The pending file goes on a thread of its own; a hidden one is removed there.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!names_in(library).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(names_in(library).empty());
}

TEST_F(ReceivedBodyTest, AClosingWorkerTakesNoBodyAndNoPart) {
    auto body = received(library, text);
    worker.stop();
    EXPECT_FALSE(ReceivedBody::start(
                     worker, 10, [] { return std::optional<std::filesystem::path>(); }, Durability::saved)
                     .has_value());
    ReceivedBody& backing = backing_of(body);
    backing.receive(text.size(), 1);
    const auto refused = backing.store(text.size());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "Couldn't save file: the application is closing");
}

#ifndef _WIN32

// A part that cannot be written (a cap on file sizes stands in for a disk that runs full) ends the call at
// its next part with the system's text, or, when it was the last part, is what the save replies; nothing is
// left.
TEST_F(ReceivedBodyTest, AFailedWriteIsTheReplyAndLeavesNothing) {
    std::string why_not;
    const std::string large(3 * 4096, 'x');
    auto body = ReceivedBody::start(
        worker, large.size(), [this] { return std::optional<std::filesystem::path>(library); },
        Durability::saved);
    ASSERT_TRUE(body.has_value());
    ReceivedBody& backing = backing_of(*body);
    worker.run_all();  // placed
    ASSERT_NE(backing.file(), nullptr);
    std::fill_n(backing.receive(8192, 4096).begin(), 4096, std::uint8_t{'c'});
    ASSERT_TRUE(backing.store(8192).has_value());
    {
        auto limit = FileSizeLimit::cap(4096, why_not);
        ASSERT_TRUE(limit.has_value()) << why_not;
        worker.run_all();  // the write past the cap fails
    }
    std::fill_n(backing.receive(0, 4096).begin(), 4096, std::uint8_t{'a'});
    const auto next = backing.store(0);
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().message, "Couldn't save file: File too large");
    const auto saved = store_sample_body(library, "kick.wav", *body, DuplicateMode::keep_both);
    ASSERT_FALSE(saved.has_value());
    EXPECT_EQ(saved.error().message, "Couldn't save file: File too large");
    body.reset();
    EXPECT_TRUE(names_in(library).empty());
}

TEST_F(ReceivedBodyTest, OnAnotherDiskTheBytesAreCopiedThere) {
    const std::filesystem::path other = "/dev/shm";
    if (!std::filesystem::is_directory(other) ||
        os::identity_at(other)->device == os::identity_at(library)->device) {
        GTEST_SKIP() << "no folder on another disk";
    }
    const auto elsewhere = other / ("kestrune-test-" + std::to_string(::getpid()));
    std::filesystem::create_directory(elsewhere);
    const auto body = received(library, text);
    worker.run_all();
    const auto stored = store_sample_body(elsewhere, "kick.wav", body, DuplicateMode::keep_both);
    const std::string written = read_file(elsewhere / "kick.wav");
    std::filesystem::remove_all(elsewhere);
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    EXPECT_EQ(stored->path, elsewhere / "kick.wav");
    EXPECT_NE(stored->identity, backing_of(body).file()->identity());
    EXPECT_EQ(written, text);
    EXPECT_TRUE(names_in(library).empty());
}

#endif

// ---- where a save receives its body ----

TEST_F(ReceivedBodyTest, TheDefaultFolderIsCreatedForTheFirstLargeSaveOnTheWorker) {
    ASSERT_FALSE(std::filesystem::exists(default_folder()));
    std::optional<std::filesystem::path> placed_in;
    auto body = ReceivedBody::start(
        worker, text.size(),
        [this, &placed_in] {
            placed_in = saving_folder(store);
            return placed_in;
        },
        Durability::saved);
    ASSERT_TRUE(body.has_value());
    EXPECT_FALSE(std::filesystem::exists(default_folder()));  // not on the window's thread
    worker.run_all();
    EXPECT_EQ(placed_in, default_folder());
    EXPECT_TRUE(std::filesystem::is_directory(default_folder()));
    EXPECT_NE(backing_of(*body).file(), nullptr);
}

}  // namespace
}  // namespace kestrune::library::testing
