// One instance per user and identifier: a later start (another process) hands its command line over,
// non-ASCII intact, and ends with 0; the running instance hears it on its own thread; malformed hand-overs
// are ignored; two starts at once end with exactly one instance.

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <thread>

#include "backends/win32/single_instance.hpp"
#include "backends/win32/wide_text.hpp"
#include "message_pump.hpp"

namespace kestrune::win32 {
namespace {

using testing::pump_messages_until;

// The process ID keeps test programs that run side by side apart, and the counter keeps calls
// within one program apart: the first call for "race" in process 4242 gives
// "test.kestrune.race.4242.1". The counter is a plain int, so only one thread may call this; the
// race test calls it before it starts its threads.
std::string unique_identifier(std::string_view purpose) {
    static int counter = 0;
    return "test.kestrune." + std::string(purpose) + "." + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(++counter);
}

// The helper is looked for beside the running test program, so both must be put in the same
// folder.
std::wstring helper_path() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::filesystem::path path(own);
    return path.replace_filename(L"single_instance_helper.exe").native();
}

struct Finished {
    DWORD exit_status = 0;
};

// Starts the helper with `arguments` (none holds a quote) and runs this thread's messages until it ends.
std::optional<Finished> run_helper(const std::vector<std::wstring>& arguments) {
    const std::wstring program = helper_path();
    // The quoted program path becomes the helper's argv[0], which it hands over as its first
    // argument. That is why the tests expect the helper's path ahead of what they passed.
    std::wstring command_line = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) {
        command_line += L" \"" + argument + L"\"";
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line it is given, so it gets the string's own
    // buffer and not a constant.
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        return std::nullopt;
    }
    // The wait polls with a zero timeout because the instance's window may belong to this very
    // thread. A blocking wait would leave the helper's WM_COPYDATA unanswered, and each process
    // would wait for the other.
    const bool ended =
        pump_messages_until([&] { return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0; }, 30000);
    Finished finished;
    // After a timeout this reads the status of a process still running, which is harmless: the
    // return below drops it and gives nullopt.
    GetExitCodeProcess(process.hProcess, &finished.exit_status);
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ended ? std::optional(finished) : std::nullopt;
}

TEST(SingleInstance, ALaterStartHandsItsNonAsciiArgumentOverAndEndsWithZero) {
    const std::string identifier = unique_identifier("handover");
    Win32SingleInstance instance(identifier, {"kestrune.exe"});
    std::vector<std::vector<std::string>> later_starts;
    DWORD handler_thread = 0;
    // The handler is set before the claim, since a later start can arrive as soon as the claim
    // succeeds. It fills the vector without a lock because it runs on this thread, which the
    // thread ID check below confirms.
    instance.on_later_start([&](const std::vector<std::string>& arguments) {
        later_starts.push_back(arguments);
        handler_thread = GetCurrentThreadId();
    });
    const auto claim = instance.claim();
    ASSERT_TRUE(claim.has_value()) << claim.error();
    ASSERT_TRUE(std::holds_alternative<platform::BecameInstance>(*claim));

    // The three characters take two, three and four bytes in UTF-8, and the last needs a surrogate
    // pair in UTF-16, so a loss in either conversion would show.
    const std::string link = "kestrune://auth?code=ü€😀";
    const auto finished = run_helper({wide_text(identifier), wide_text(link)});
    ASSERT_TRUE(finished.has_value()) << "the later start did not end";
    EXPECT_EQ(finished->exit_status, 0u);
    ASSERT_TRUE(pump_messages_until([&] { return !later_starts.empty(); }));
    ASSERT_EQ(later_starts.size(), 1u);
    EXPECT_EQ(later_starts[0], (std::vector<std::string>{utf8_text(helper_path()), link}));
    EXPECT_EQ(handler_thread, GetCurrentThreadId());

    // A start with no argument is handed over too: the instance brings its window forward for it.
    const auto bare = run_helper({wide_text(identifier)});
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->exit_status, 0u);
    // The list still holds the first hand-over, so the second start is the one that brings it to
    // two.
    ASSERT_TRUE(pump_messages_until([&] { return later_starts.size() == 2; }));
    EXPECT_EQ(later_starts[1], (std::vector<std::string>{utf8_text(helper_path())}));
}

TEST(SingleInstance, AStartOfAnotherIdentifierBecomesItsOwnInstance) {
    Win32SingleInstance instance(unique_identifier("mine"), {"kestrune.exe"});
    ASSERT_TRUE(instance.claim().has_value());
    const auto finished = run_helper({wide_text(unique_identifier("other"))});
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->exit_status, 3u);
}

TEST(SingleInstance, AStartWhoseInstanceDiedBeforeItsWindowExistedTakesOver) {
    const std::string identifier = unique_identifier("abandoned");
    const auto key = instance_key(identifier);
    ASSERT_TRUE(key.has_value()) << key.error();
    // A first start that took the lock and ended before it made its window: its thread ends owning the mutex.
    HANDLE abandoned = nullptr;
    // The thread creates the mutex as its owner and ends without releasing it, which makes Windows
    // mark it abandoned and pass it to the next waiter. The handle stays open until the helper has
    // ended, so the named mutex exists throughout.
    std::thread first([&] {
        abandoned = CreateMutexW(nullptr, TRUE, instance_mutex_name(*key).c_str());
        Sleep(500);
    });
    while (abandoned == nullptr) {
        Sleep(10);
    }
    const ULONGLONG started = GetTickCount64();
    const auto finished = run_helper({wide_text(identifier)});
    first.join();
    CloseHandle(abandoned);
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->exit_status, 3u) << "the later start became the instance";
    EXPECT_GE(GetTickCount64() - started, 300u) << "it waited for the first start";
}

TEST(SingleInstance, AStartThatMayNotOpenTheLockOfAnElevatedInstanceStillHandsOver) {
    const std::string identifier = unique_identifier("elevated");
    Win32SingleInstance instance(identifier, {"kestrune.exe"});
    std::vector<std::vector<std::string>> later_starts;
    instance.on_later_start(
        [&](const std::vector<std::string>& arguments) { later_starts.push_back(arguments); });
    const auto claim = instance.claim();
    ASSERT_TRUE(claim.has_value()) << claim.error();
    // An instance started elevated has a lock a normal start may not open: the lock's access list lets
    // nobody in.
    const auto key = instance_key(identifier);
    ASSERT_TRUE(key.has_value());
    // WRITE_DAC is the only right needed to replace the access list.
    HANDLE lock = OpenMutexW(WRITE_DAC, FALSE, instance_mutex_name(*key).c_str());
    ASSERT_NE(lock, nullptr);
    // An access list without entries grants nobody access, whereas passing a null list would let
    // everyone in.
    ACL empty{};
    ASSERT_TRUE(InitializeAcl(&empty, sizeof(empty), ACL_REVISION));
    ASSERT_EQ(
        SetSecurityInfo(lock, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(lock);
    // Access is checked when a handle is opened, so the instance keeps the lock it holds and only
    // new opens are refused. This open shows whether the system does so.
    HANDLE refused = OpenMutexW(SYNCHRONIZE, FALSE, instance_mutex_name(*key).c_str());
    if (refused != nullptr) {
        CloseHandle(refused);
        GTEST_SKIP() << "this system does not enforce a lock's access list";
    }

    const auto finished = run_helper({wide_text(identifier), L"kestrune://auth?code=x"});
    ASSERT_TRUE(finished.has_value()) << "the later start did not end";
    EXPECT_EQ(finished->exit_status, 0u) << "2: the claim failed; 3: it became a second instance";
    ASSERT_TRUE(pump_messages_until([&] { return !later_starts.empty(); }));
    EXPECT_EQ(later_starts[0],
              (std::vector<std::string>{utf8_text(helper_path()), "kestrune://auth?code=x"}));
}

TEST(SingleInstance, AnIdentifierThatWouldLeaveTheLocalNamespaceIsRefused) {
    // A backslash in a kernel object name separates a namespace from the name, so an identifier
    // holding one is not a plain name.
    for (const std::string identifier : {"", "com.example\\..\\Global\\kestrune"}) {
        Win32SingleInstance instance(identifier, {"kestrune.exe"});
        EXPECT_FALSE(instance.claim().has_value()) << identifier;
        EXPECT_EQ(instance.window(), nullptr);
    }
}

TEST(SingleInstance, MalformedHandOversAreIgnored) {
    Win32SingleInstance instance(unique_identifier("malformed"), {"kestrune.exe"});
    int later_starts = 0;
    instance.on_later_start([&](const std::vector<std::string>&) { ++later_starts; });
    ASSERT_TRUE(instance.claim().has_value());
    ASSERT_NE(instance.window(), nullptr);

    // The claimed size is separate from the frame so that a case can misstate it. The window
    // belongs to this thread, so SendMessageW runs its procedure directly and returns its answer
    // without pumping.
    const auto send = [&](ULONG_PTR tag, const std::vector<std::uint8_t>& frame, DWORD claimed_size) {
        COPYDATASTRUCT data{tag, claimed_size,
                            frame.empty() ? nullptr : const_cast<std::uint8_t*>(frame.data())};
        return SendMessageW(instance.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    const std::vector<std::uint8_t> good = encode_command_line({"C:\\", {"kestrune.exe", "x"}});
    std::vector<std::uint8_t> padded = good;
    padded.push_back(0);  // a trailing NUL, as a sender of text would count it
    // Each case spoils one thing: the tag, a frame that is absent, a size three bytes short, one
    // byte too many, and content that is no command line though its size is true.
    EXPECT_EQ(send(kCommandLineTag + 1, good, static_cast<DWORD>(good.size())), FALSE);
    EXPECT_EQ(send(kCommandLineTag, {}, 0), FALSE);
    EXPECT_EQ(send(kCommandLineTag, good, static_cast<DWORD>(good.size() - 3)), FALSE);
    EXPECT_EQ(send(kCommandLineTag, padded, static_cast<DWORD>(padded.size())), FALSE);
    EXPECT_EQ(send(kCommandLineTag, {0xff, 0xff, 0xff, 0xff}, 4), FALSE);
    // The condition never holds, so this pumps for the full 200 ms and gives a wrongly accepted
    // hand-over time to reach the handler.
    pump_messages_until([] { return false; }, 200);
    EXPECT_EQ(later_starts, 0);

    // The same frame with the right tag and size is accepted, so the refusals above came from what
    // was spoiled.
    EXPECT_EQ(send(kCommandLineTag, good, static_cast<DWORD>(good.size())), TRUE);
    EXPECT_TRUE(pump_messages_until([&] { return later_starts == 1; }));
}

TEST(SingleInstance, TwoStartsAtOnceEndWithExactlyOneInstance) {
    for (int round = 0; round < 10; ++round) {
        const std::string identifier = unique_identifier("race");
        struct Start {
            // Starts as an error, so a claim that never ran cannot pass for a result.
            std::expected<platform::InstanceClaim, std::string> claim =
                std::unexpected(std::string("not run"));
            std::vector<std::vector<std::string>> received;
        };
        // Each thread writes only its own element, and the test reads them after both joins, so no
        // lock is needed.
        Start starts[2];
        // Both claim together. (Not std::barrier: GCC 12's atomic waits can miss a wake-up on Windows.)
        std::atomic<int> ready = 0;
        const auto run = [&](int index) {
            Win32SingleInstance instance(identifier, {"kestrune.exe", std::to_string(index)});
            instance.on_later_start([&](const std::vector<std::string>& arguments) {
                starts[index].received.push_back(arguments);
            });
            ++ready;
            while (ready.load() < 2) {
                SwitchToThread();
            }
            starts[index].claim = instance.claim();
            if (starts[index].claim &&
                std::holds_alternative<platform::BecameInstance>(*starts[index].claim)) {
                // The winner stays alive and pumps on the thread that claimed, because the other
                // start needs its window to answer. If it left at once, the other could become an
                // instance too.
                pump_messages_until([&] { return !starts[index].received.empty(); });
            }
        };
        std::thread first(run, 0);
        std::thread second(run, 1);
        first.join();
        second.join();

        ASSERT_TRUE(starts[0].claim.has_value()) << starts[0].claim.error();
        ASSERT_TRUE(starts[1].claim.has_value()) << starts[1].claim.error();
        // This only guesses the winner; the two assertions below prove it. If both became
        // instances, became is 0 and the check on start 1 fails; if both handed over, became is 1
        // and the first check fails.
        const int became = std::holds_alternative<platform::BecameInstance>(*starts[0].claim) ? 0 : 1;
        const int handed = 1 - became;
        ASSERT_TRUE(std::holds_alternative<platform::BecameInstance>(*starts[became].claim))
            << "round " << round;
        ASSERT_TRUE(std::holds_alternative<platform::HandedOver>(*starts[handed].claim)) << "round " << round;
        EXPECT_EQ(std::get<platform::HandedOver>(*starts[handed].claim).exit_status, 0);
        // The loser's index is its last argument: when start 0 wins, it must have received exactly
        // one command line, "kestrune.exe" and "1".
        EXPECT_EQ(starts[became].received,
                  (std::vector<std::vector<std::string>>{{"kestrune.exe", std::to_string(handed)}}));
    }
}

}  // namespace
}  // namespace kestrune::win32
