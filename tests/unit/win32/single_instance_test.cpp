// One instance per user and identifier: a later start (another process) hands its command line over,
// non-ASCII intact, and ends with 0; the running instance hears it on its own thread; a window under the
// name that belongs to another program never hears it; malformed hand-overs are ignored; two starts at once
// end with exactly one instance.

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "backends/win32/single_instance.hpp"
#include "backends/win32/wide_text.hpp"
#include "message_pump.hpp"

namespace kestrune::win32 {
namespace {

using testing::pump_messages_until;

// Keeps debug messages in memory so that they stay out of the test's output. The lock allows calls
// from more than one thread.
class TestLog final : public platform::Log {
  public:
    void debug(std::string_view message) override {
        std::lock_guard lock(mutex_);
        // The view holds good only during the call, so its text is copied.
        messages_.emplace_back(message);
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> messages_;
};

// The process ID keeps test programs running side by side apart, and the counter does so for the
// names within one process: "race" in process 1234 may give "test.kestrune.race.1234.7". The
// counter has no lock, so call this from the test's main thread only, as the tests here do.
std::string unique_identifier(std::string_view purpose) {
    static int counter = 0;
    return "test.kestrune." + std::string(purpose) + "." + std::to_string(GetCurrentProcessId()) + "." +
           std::to_string(++counter);
}

// Gives a path only and creates nothing. It draws on the same counter as the identifiers, so a
// test's report carries another number than its instance.
std::filesystem::path unique_file(std::string_view purpose) {
    return std::filesystem::temp_directory_path() / ("kestrune-" + unique_identifier(purpose) + ".txt");
}

// Binary mode keeps the bytes as the helper wrote them, line ends included. A file that cannot be
// opened reads as empty text, which then fails the caller's comparison.
std::string read_file(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The helper has to lie in the same folder as this test program, under exactly this file name.
std::wstring helper_path() {
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::filesystem::path path(own);
    return path.replace_filename(L"single_instance_helper.exe").native();
}

// A run of the helper program (see single_instance_helper.cpp), ended by force if a test leaves it running.
class HelperProcess {
  public:
    // `arguments` hold no quote. With a `log_file`, the helper's debug log and standard error go there.
    static std::unique_ptr<HelperProcess> start(const std::vector<std::wstring>& arguments,
                                                const std::filesystem::path& log_file = {}) {
        const std::wstring program = helper_path();
        // The full path comes first and so becomes the helper's argv[0], which a later start hands
        // over as its first argument; the reports are compared with that same path. Quotes keep
        // spaces within one argument. An argument must not end in a backslash either, as that
        // would escape its closing quote.
        std::wstring command_line = L"\"" + program + L"\"";
        for (const std::wstring& argument : arguments) {
            command_line += L" \"" + argument + L"\"";
        }
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        HANDLE errors = INVALID_HANDLE_VALUE;
        if (!log_file.empty()) {
            // The handle must be inheritable, or the helper could not write through it.
            SECURITY_ATTRIBUTES inherited{sizeof(inherited), nullptr, TRUE};
            errors = CreateFileW(log_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
            if (errors == INVALID_HANDLE_VALUE) {
                return nullptr;
            }
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = errors;
            startup.hStdError = errors;
            // The helper is started without an environment block of its own and so gets a copy of
            // this process's variables. The variable is therefore set just before the start and
            // removed right after it, or helpers started later would log as well.
            SetEnvironmentVariableW(L"KESTRUNE_LOG", L"debug");
        }
        PROCESS_INFORMATION process{};
        // CreateProcessW may write into the command line, hence the mutable buffer. Handles are
        // inherited only when there is a log file to pass on.
        const bool started =
            CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr,
                           errors != INVALID_HANDLE_VALUE, 0, nullptr, nullptr, &startup, &process);
        // Done whether or not the start succeeded: a running helper has its own copy of the handle
        // and of the environment.
        if (errors != INVALID_HANDLE_VALUE) {
            SetEnvironmentVariableW(L"KESTRUNE_LOG", nullptr);
            CloseHandle(errors);
        }
        if (!started) {
            return nullptr;
        }
        CloseHandle(process.hThread);
        // The constructor is private, which rules out std::make_unique. From here on the object
        // owns the process handle.
        return std::unique_ptr<HelperProcess>(new HelperProcess(process.hProcess));
    }

    // TerminateProcess returns before the process is gone, so the second wait gives it up to 5 s
    // to end and let go of its window, lock and files before the next test runs.
    ~HelperProcess() {
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_, 99);
            WaitForSingleObject(process_, 5000);
        }
        CloseHandle(process_);
    }
    // A copy would close the same handle twice.
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Runs this thread's messages until the helper ends: its exit status, or none when it did not end in
    // time.
    std::optional<DWORD> wait(DWORD milliseconds = 30000) {
        // Polls with a zero timeout and pumps in between instead of blocking. Some tests own a
        // window on this thread that the helper may send to; blocked, it could not answer, and a
        // command line sent to it would go unnoticed.
        if (!pump_messages_until([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; },
                                 milliseconds)) {
            return std::nullopt;
        }
        // Asked for only after the process has ended, since a running one would report
        // STILL_ACTIVE.
        DWORD status = 0;
        GetExitCodeProcess(process_, &status);
        return status;
    }

  private:
    explicit HelperProcess(HANDLE process) : process_(process) {}
    HANDLE process_;
};

// Starts the helper as a later start and runs this thread's messages until it ends.
std::optional<DWORD> run_later_start(const std::vector<std::wstring>& arguments,
                                     const std::filesystem::path& log_file = {}) {
    // A helper that cannot be started and one that does not end in time both give none, so
    // comparing with an expected status fails in either case.
    auto helper = HelperProcess::start(arguments, log_file);
    return helper ? helper->wait() : std::nullopt;
}

// The instance's message-only window, once some process of the session made one under the identifier.
HWND wait_for_instance_window(const std::string& identifier) {
    const auto key = instance_key(identifier);
    if (!key) {
        return nullptr;
    }
    HWND window = nullptr;
    // Message-only windows are not top-level windows, so the search names HWND_MESSAGE as the
    // parent. The condition stores each result, which leaves null in `window` after a timeout.
    pump_messages_until(
        [&] { return (window = FindWindowExW(HWND_MESSAGE, nullptr, key->c_str(), nullptr)) != nullptr; });
    return window;
}

// The helper as the running instance of `identifier`, waiting for `count` later starts; null when it did
// not come up.
std::unique_ptr<HelperProcess> start_running_instance(const std::string& identifier,
                                                      const std::filesystem::path& report, int count) {
    // The order is that of the helper's command line: identifier, report, count.
    auto instance =
        HelperProcess::start({L"--instance", wide_text(identifier), report.native(), std::to_wstring(count)});
    // Waiting for the window makes sure that a later start finds a running instance instead of
    // becoming one. On failure the helper is ended as `instance` goes out of scope.
    if (!instance || wait_for_instance_window(identifier) == nullptr) {
        return nullptr;
    }
    return instance;
}

TEST(SingleInstance, ALaterStartHandsItsNonAsciiArgumentOverToItsProgramsInstanceAndEndsWithZero) {
    const std::string identifier = unique_identifier("handover");
    const auto report = unique_file("handover-report");
    // With a count of 2 the instance ends by itself after the second hand-over below; a different
    // number of later starts would leave it waiting or end it early.
    auto instance = start_running_instance(identifier, report, 2);
    ASSERT_NE(instance, nullptr) << "the running instance did not come up";

    // The three characters take two, three and four bytes in UTF-8, and the last one is a
    // surrogate pair in UTF-16, so each conversion on the way is put to use.
    const std::string link = "kestrune://auth?code=ü€😀";
    EXPECT_EQ(run_later_start({wide_text(identifier), wide_text(link)}), std::optional<DWORD>(0));
    // A start with no argument is handed over too: the instance brings its window forward for it.
    EXPECT_EQ(run_later_start({wide_text(identifier)}), std::optional<DWORD>(0));

    // The instance writes its report just before it ends, so its end must be awaited before the
    // file is read.
    EXPECT_EQ(instance->wait(), std::optional<DWORD>(0))
        << "4: the later starts did not both arrive; 5: one was delivered on another thread";
    const std::string helper = utf8_text(helper_path());
    // One line for each later start, in order of arrival. The identifier is missing because the
    // helper uses it for the claim and does not hand it over.
    EXPECT_EQ(read_file(report), helper + "\t" + link + "\n" + helper + "\n");
    std::filesystem::remove(report);
}

TEST(SingleInstance, AWindowUnderTheNameThatAnotherProgramOwnsIsNeverHandedTheCommandLine) {
    // This test program took the name first: its window has the instance's class and it holds the lock, but
    // it is not the program that starts later.
    const std::string identifier = unique_identifier("foreign");
    TestLog log;
    Win32SingleInstance squatter(identifier, {"kestrune.exe"}, log);
    std::vector<std::vector<std::string>> received;
    // Set before the claim, so that nothing can arrive while there is no handler.
    squatter.on_later_start(
        [&](const std::vector<std::string>& arguments) { received.push_back(arguments); });
    const auto claim = squatter.claim();
    ASSERT_TRUE(claim.has_value()) << claim.error();
    ASSERT_TRUE(std::holds_alternative<platform::BecameInstance>(*claim));

    const auto log_file = unique_file("foreign-log");
    const ULONGLONG started = GetTickCount64();
    const auto status =
        run_later_start({wide_text(identifier), L"kestrune://auth?code=for-the-user-only"}, log_file);
    // The condition never holds, so this pumps for the full 300 ms and lets a late delivery arrive
    // before `received` is checked.
    pump_messages_until([] { return false; }, 300);
    EXPECT_TRUE(received.empty()) << "the command line reached another program";
    EXPECT_EQ(status, std::optional<DWORD>(2)) << "0: it handed over; 3: it became a second instance";
    // The time is counted from before the helper's start and includes the 300 ms of pumping above.
    EXPECT_GE(GetTickCount64() - started, 4000u) << "it waited for its own program's window first";

    const std::string output = read_file(log_file);
    // The process named in the log must be this one, as it owns the window that was found.
    EXPECT_NE(output.find("a window under this application's name is not its running instance (process " +
                          std::to_string(GetCurrentProcessId()) + ": it runs another program, "),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("this start's command line is not handed to it"), std::string::npos) << output;
    EXPECT_NE(output.find("the window under its name belongs to another program or user"), std::string::npos)
        << output;
    EXPECT_EQ(output.find("for-the-user-only"), std::string::npos) << "the log never holds the link";
    std::filesystem::remove(log_file);
}

// A message-only window of this test program under a given class name, counting the command lines sent to it.
class ForeignWindow {
  public:
    // Window classes belong to a process, so the name can be registered here while the helper has
    // a class of the same name. If either call fails, window() is null, which the test checks.
    explicit ForeignWindow(const std::wstring& class_name) {
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof(window_class);
        // Only a lambda without captures converts to a window procedure, which is why the counter
        // is static. TRUE tells the sender that the data was taken, so a start that wrongly sent
        // here would believe it had handed over.
        window_class.lpfnWndProc = [](HWND window, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
            if (message == WM_COPYDATA) {
                ++copies_received;
                return TRUE;
            }
            return DefWindowProcW(window, message, wparam, lparam);
        };
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = class_name.c_str();
        class_ = RegisterClassExW(&window_class);
        window_ = CreateWindowExW(0, class_name.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    // DestroyWindow works only on the thread that created the window.
    ~ForeignWindow() {
        if (window_ != nullptr) {
            DestroyWindow(window_);
        }
        if (class_ != 0) {
            UnregisterClassW(MAKEINTATOM(class_), GetModuleHandleW(nullptr));
        }
    }
    ForeignWindow(const ForeignWindow&) = delete;
    ForeignWindow& operator=(const ForeignWindow&) = delete;

    HWND window() const { return window_; }
    // Shared by all objects and not reset by the constructor; a test sets it to 0 first.
    static inline int copies_received = 0;

  private:
    ATOM class_ = 0;
    HWND window_ = nullptr;
};

TEST(SingleInstance, AForeignWindowBesideTheRunningInstanceIsPassedOver) {
    const std::string identifier = unique_identifier("beside");
    const auto report = unique_file("beside-report");
    auto instance = start_running_instance(identifier, report, 1);
    ASSERT_NE(instance, nullptr) << "the running instance did not come up";
    const auto key = instance_key(identifier);
    ASSERT_TRUE(key.has_value());
    ForeignWindow::copies_received = 0;
    // Made after the running instance's window, so that a search by class name meets this one
    // first.
    ForeignWindow foreign(*key);
    ASSERT_NE(foreign.window(), nullptr);
    // Without this order the test would prove nothing: a start that takes the first window it
    // finds would pass too.
    ASSERT_EQ(FindWindowExW(HWND_MESSAGE, nullptr, key->c_str(), nullptr), foreign.window())
        << "the search meets the foreign window first";

    const std::string link = "kestrune://auth?code=x";
    EXPECT_EQ(run_later_start({wide_text(identifier), wide_text(link)}), std::optional<DWORD>(0));
    EXPECT_EQ(instance->wait(), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(report), utf8_text(helper_path()) + "\t" + link + "\n");
    EXPECT_EQ(ForeignWindow::copies_received, 0);
    std::filesystem::remove(report);
}

TEST(SingleInstance, AStartOfAnotherIdentifierBecomesItsOwnInstance) {
    TestLog log;
    Win32SingleInstance instance(unique_identifier("mine"), {"kestrune.exe"}, log);
    ASSERT_TRUE(instance.claim().has_value());
    // The instance above stays alive during the run, so status 3 shows that the two identifiers
    // share neither lock nor window.
    EXPECT_EQ(run_later_start({wide_text(unique_identifier("other"))}), std::optional<DWORD>(3));
}

TEST(SingleInstance, AStartWhoseInstanceDiedBeforeItsWindowExistedTakesOver) {
    const std::string identifier = unique_identifier("abandoned");
    const auto key = instance_key(identifier);
    ASSERT_TRUE(key.has_value()) << key.error();
    // A first start that took the lock and ended before it made its window: its thread ends owning the mutex.
    HANDLE abandoned = nullptr;
    std::thread first([&] {
        // TRUE makes the thread the owner of the lock that claims use. It ends after 500 ms
        // without a release, which abandons the mutex, while the open handle keeps the mutex in
        // existence.
        abandoned = CreateMutexW(nullptr, TRUE, instance_mutex_name(*key).c_str());
        Sleep(500);
    });
    while (abandoned == nullptr) {
        Sleep(10);
    }
    // The clock starts about one 10 ms poll after the lock was taken, so nearly all of the 500 ms
    // is still ahead. The lower bound of 300 ms below leaves room for that delay.
    const ULONGLONG started = GetTickCount64();
    const auto status = run_later_start({wide_text(identifier)});
    first.join();
    // Closed only after the helper has ended, so that the abandoned mutex is there for it to meet.
    CloseHandle(abandoned);
    EXPECT_EQ(status, std::optional<DWORD>(3)) << "the later start became the instance";
    EXPECT_GE(GetTickCount64() - started, 300u) << "it waited for the first start";
}

TEST(SingleInstance, AStartThatMayNotOpenTheLockOfAnElevatedInstanceStillHandsOver) {
    const std::string identifier = unique_identifier("elevated");
    const auto report = unique_file("elevated-report");
    auto instance = start_running_instance(identifier, report, 1);
    ASSERT_NE(instance, nullptr) << "the running instance did not come up";
    // An instance started elevated has a lock a normal start may not open: the lock's access list lets
    // nobody in.
    const auto key = instance_key(identifier);
    ASSERT_TRUE(key.has_value());
    HANDLE lock = OpenMutexW(WRITE_DAC, FALSE, instance_mutex_name(*key).c_str());
    ASSERT_NE(lock, nullptr);
    // An access list without entries grants nobody access, whereas a null list would let everybody
    // in. The bare ACL header is room enough for zero entries.
    ACL empty{};
    ASSERT_TRUE(InitializeAcl(&empty, sizeof(empty), ACL_REVISION));
    ASSERT_EQ(
        SetSecurityInfo(lock, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &empty, nullptr),
        static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(lock);
    // Access is checked when a handle is opened, so the running instance keeps its lock and only
    // new attempts are refused. This one shows whether the system does refuse them.
    HANDLE refused = OpenMutexW(SYNCHRONIZE, FALSE, instance_mutex_name(*key).c_str());
    if (refused != nullptr) {
        CloseHandle(refused);
        GTEST_SKIP() << "this system does not enforce a lock's access list";
    }

    EXPECT_EQ(run_later_start({wide_text(identifier), L"kestrune://auth?code=x"}), std::optional<DWORD>(0))
        << "2: the claim failed; 3: it became a second instance";
    EXPECT_EQ(instance->wait(), std::optional<DWORD>(0));
    EXPECT_EQ(read_file(report), utf8_text(helper_path()) + "\tkestrune://auth?code=x\n");
    std::filesystem::remove(report);
}

TEST(SingleInstance, AnIdentifierThatWouldLeaveTheLocalNamespaceIsRefused) {
    // A backslash separates namespaces in the names of kernel objects. Both identifiers must make
    // the claim fail without a window being created.
    for (const std::string identifier : {"", "com.example\\..\\Global\\kestrune"}) {
        TestLog log;
        Win32SingleInstance instance(identifier, {"kestrune.exe"}, log);
        EXPECT_FALSE(instance.claim().has_value()) << identifier;
        EXPECT_EQ(instance.window(), nullptr);
    }
}

TEST(SingleInstance, MalformedHandOversAreIgnored) {
    TestLog log;
    Win32SingleInstance instance(unique_identifier("malformed"), {"kestrune.exe"}, log);
    int later_starts = 0;
    instance.on_later_start([&](const std::vector<std::string>&) { ++later_starts; });
    ASSERT_TRUE(instance.claim().has_value());
    ASSERT_NE(instance.window(), nullptr);

    // The claimed size is separate from the frame, so a case can state a length that differs from
    // the real one. The window belongs to this thread, so SendMessageW calls its procedure
    // directly and returns its verdict.
    const auto send = [&](ULONG_PTR tag, const std::vector<std::uint8_t>& frame, DWORD claimed_size) {
        COPYDATASTRUCT data{tag, claimed_size,
                            frame.empty() ? nullptr : const_cast<std::uint8_t*>(frame.data())};
        return SendMessageW(instance.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    };
    const std::vector<std::uint8_t> good = encode_command_line({"C:\\", {"kestrune.exe", "x"}});
    std::vector<std::uint8_t> padded = good;
    padded.push_back(0);  // a trailing NUL, as a sender of text would count it
    // Each refused case departs from what the window accepts: another tag, no data, a frame three
    // bytes short, one with a byte too many, and bytes that are no frame.
    EXPECT_EQ(send(kCommandLineTag + 1, good, static_cast<DWORD>(good.size())), FALSE);
    EXPECT_EQ(send(kCommandLineTag, {}, 0), FALSE);
    EXPECT_EQ(send(kCommandLineTag, good, static_cast<DWORD>(good.size() - 3)), FALSE);
    EXPECT_EQ(send(kCommandLineTag, padded, static_cast<DWORD>(padded.size())), FALSE);
    EXPECT_EQ(send(kCommandLineTag, {0xff, 0xff, 0xff, 0xff}, 4), FALSE);
    // Pumped first, so that a hand-over still in the message queue would be counted.
    pump_messages_until([] { return false; }, 200);
    EXPECT_EQ(later_starts, 0);

    // The unchanged frame is accepted by the same window, so the refusals above were due to the
    // changes made to it.
    EXPECT_EQ(send(kCommandLineTag, good, static_cast<DWORD>(good.size())), TRUE);
    EXPECT_TRUE(pump_messages_until([&] { return later_starts == 1; }));
}

TEST(SingleInstance, TwoStartsAtOnceEndWithExactlyOneInstance) {
    // Which start wins can differ from round to round, hence the repetition. A fresh identifier
    // keeps the rounds apart.
    for (int round = 0; round < 10; ++round) {
        const std::string identifier = unique_identifier("race");
        // Each thread writes only its own element, and the test reads them after both joins, so no
        // lock is needed. The initial error makes a claim that never ran count as failed.
        struct Start {
            std::expected<platform::InstanceClaim, std::string> claim =
                std::unexpected(std::string("not run"));
            std::vector<std::vector<std::string>> received;
        };
        Start starts[2];
        // Both claim together. (Not std::barrier: GCC 12's atomic waits can miss a wake-up on Windows.)
        std::atomic<int> ready = 0;
        const auto run = [&](int index) {
            TestLog log;
            Win32SingleInstance instance(identifier, {"kestrune.exe", std::to_string(index)}, log);
            instance.on_later_start([&](const std::vector<std::string>& arguments) {
                starts[index].received.push_back(arguments);
            });
            // The instance and its handler are ready before this point, so that the claims alone
            // run against each other.
            ++ready;
            while (ready.load() < 2) {
                SwitchToThread();
            }
            starts[index].claim = instance.claim();
            if (starts[index].claim &&
                std::holds_alternative<platform::BecameInstance>(*starts[index].claim)) {
                // The winner's window lives on this thread and must be served until the other
                // start has handed over. Returning at once would destroy the instance while the
                // other start may still be looking for it.
                pump_messages_until([&] { return !starts[index].received.empty(); });
            }
        };
        std::thread first(run, 0);
        std::thread second(run, 1);
        first.join();
        second.join();

        ASSERT_TRUE(starts[0].claim.has_value()) << starts[0].claim.error();
        ASSERT_TRUE(starts[1].claim.has_value()) << starts[1].claim.error();
        // If start 1 won, `became` is 1 and `handed` is 0, and start 1 must have received
        // {"kestrune.exe", "0"}. Had both become the instance, the check of `handed` would fail;
        // had neither, the check of `became` would.
        const int became = std::holds_alternative<platform::BecameInstance>(*starts[0].claim) ? 0 : 1;
        const int handed = 1 - became;
        ASSERT_TRUE(std::holds_alternative<platform::BecameInstance>(*starts[became].claim))
            << "round " << round;
        ASSERT_TRUE(std::holds_alternative<platform::HandedOver>(*starts[handed].claim)) << "round " << round;
        EXPECT_EQ(std::get<platform::HandedOver>(*starts[handed].claim).exit_status, 0);
        // Exactly one delivery, carrying the other start's index, rules out a repeated hand-over
        // and one from the winner to itself.
        EXPECT_EQ(starts[became].received,
                  (std::vector<std::vector<std::string>>{{"kestrune.exe", std::to_string(handed)}}));
    }
}

}  // namespace
}  // namespace kestrune::win32
