#include "backends/win32/single_instance.hpp"

#include <sddl.h>

#include <algorithm>
#include <span>

#include "backends/win32/process_identity.hpp"
#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

namespace {

// Posted to itself after a hand-over was taken, so the later start is released before the handler runs.
constexpr UINT kDeliverMessage = WM_APP + 1;
// How long a later start waits for the running instance to create its window (it does so right after
// taking the mutex), and for its answer.
constexpr ULONGLONG kFindWindowMilliseconds = 5000;
constexpr UINT kAnswerMilliseconds = 10000;

std::expected<std::wstring, std::string> user_sid_text() {
    auto user = process_user(GetCurrentProcess());
    if (!user) {
        return std::unexpected(user.error());
    }
    wchar_t* sid = nullptr;
    if (!ConvertSidToStringSidW(user->data(), &sid)) {
        return std::unexpected(system_error_text(GetLastError()));
    }
    std::wstring text(sid);
    LocalFree(sid);
    return text;
}

// The process of `window`, held open, when it runs the program of `own` for the same user; otherwise why
// not. While the handle is held the process identifier cannot pass to another process, so a window that
// still names it after the check belongs to the process that was checked.
std::expected<HANDLE, std::string> instance_process(HWND window, const ProcessIdentity& own) {
    DWORD process_id = 0;
    if (GetWindowThreadProcessId(window, &process_id) == 0 || process_id == 0) {
        return std::unexpected(std::string("the window has gone"));
    }
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id);
    if (process == nullptr) {
        return std::unexpected("process " + std::to_string(process_id) +
                               " could not be opened: " + system_error_text(GetLastError()));
    }
    const auto identity = process_identity(process);
    std::expected<void, std::string> same = std::unexpected(identity ? std::string() : identity.error());
    if (identity) {
        same = same_program_and_user(own, *identity);
    }
    DWORD still_owned_by = 0;
    GetWindowThreadProcessId(window, &still_owned_by);
    if (same && still_owned_by != process_id) {
        same = std::unexpected(std::string("the window has gone"));
    }
    if (!same) {
        CloseHandle(process);
        return std::unexpected("process " + std::to_string(process_id) + ": " + same.error());
    }
    return process;
}

std::string working_folder() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string() : utf8_text(folder.native());
}

}  // namespace

std::expected<std::wstring, std::string> instance_key(std::string_view application_id) {
    // A backslash would leave the Local namespace; the window class name has the same key.
    if (application_id.empty() || application_id.find('\\') != std::string_view::npos) {
        return std::unexpected("invalid application identifier " + std::string(application_id));
    }
    auto sid = user_sid_text();
    if (!sid) {
        return std::unexpected("the current user could not be read: " + sid.error());
    }
    return wide_text(application_id) + L"." + *sid;
}

std::wstring instance_mutex_name(std::wstring_view key) {
    return L"Local\\" + std::wstring(key);
}

Win32SingleInstance::Win32SingleInstance(std::string application_id, std::vector<std::string> arguments,
                                         platform::Log& log)
    : application_id_(std::move(application_id)), arguments_(std::move(arguments)), log_(log) {}

Win32SingleInstance::~Win32SingleInstance() {
    const bool owns_mutex = window_ != nullptr;
    if (window_ != nullptr) {
        DestroyWindow(window_);
    }
    if (window_class_ != 0) {
        UnregisterClassW(MAKEINTATOM(window_class_), GetModuleHandleW(nullptr));
    }
    if (mutex_ != nullptr) {
        if (owns_mutex) {
            ReleaseMutex(mutex_);
        }
        CloseHandle(mutex_);
    }
}

void Win32SingleInstance::on_later_start(
    std::function<void(const std::vector<std::string>& arguments)> handler) {
    later_start_ = std::move(handler);
}

std::expected<platform::InstanceClaim, std::string> Win32SingleInstance::claim() {
    if (mutex_ != nullptr) {
        return std::unexpected(std::string("the single instance was claimed already"));
    }
    auto key = instance_key(application_id_);
    if (!key) {
        return std::unexpected(key.error());
    }
    object_name_ = std::move(*key);
    // Owned by this thread when new: a later start waiting on it learns when this instance is gone.
    mutex_ = CreateMutexW(nullptr, TRUE, instance_mutex_name(object_name_).c_str());
    if (mutex_ == nullptr && GetLastError() == ERROR_ACCESS_DENIED) {
        // The lock exists but this start may not open it: the instance runs elevated (its objects are closed
        // to a normal start). It is handed the command line all the same.
        return hand_over();
    }
    if (mutex_ == nullptr) {
        return std::unexpected("the single-instance lock could not be made: " +
                               system_error_text(GetLastError()));
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        return hand_over();
    }
    return become_instance();
}

std::expected<platform::InstanceClaim, std::string> Win32SingleInstance::become_instance() {
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.lpfnWndProc = &Win32SingleInstance::window_procedure;
    window_class.hInstance = module;
    window_class.lpszClassName = object_name_.c_str();
    window_class_ = RegisterClassExW(&window_class);
    // Registered already in this process only when another object of this kind is the instance's twin
    // (tests); the procedure is the same.
    if (window_class_ == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return std::unexpected("the single-instance window class could not be registered: " +
                               system_error_text(GetLastError()));
    }
    window_ =
        CreateWindowExW(0, object_name_.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, this);
    if (window_ == nullptr) {
        return std::unexpected("the single-instance window could not be created: " +
                               system_error_text(GetLastError()));
    }
    // An instance started elevated still hears a later start by a normal user: the command line is the one
    // message that may cross up to it (WM_COPYDATA, checked by its tag and its frame). Its sender cannot be
    // known from the message; what it carries is no more than any program can pass by opening a link of
    // the scheme, and it is read as such.
    ChangeWindowMessageFilterEx(window_, WM_COPYDATA, MSGFLT_ALLOW, nullptr);
    return platform::BecameInstance{};
}

std::expected<platform::InstanceClaim, std::string> Win32SingleInstance::hand_over() {
    // What the running instance must share with this start: the program, as the system names it, and the
    // user.
    auto own = process_identity(GetCurrentProcess());
    if (!own) {
        return std::unexpected("this start's own program and user could not be read: " + own.error());
    }
    // Windows under the application's name whose process is not the instance: never handed the command line,
    // and looked past while the instance's own window is awaited.
    std::vector<HWND> passed_over;
    const ULONGLONG deadline = GetTickCount64() + kFindWindowMilliseconds;
    for (;;) {
        for (HWND running = FindWindowExW(HWND_MESSAGE, nullptr, object_name_.c_str(), nullptr);
             running != nullptr;
             running = FindWindowExW(HWND_MESSAGE, running, object_name_.c_str(), nullptr)) {
            if (std::ranges::find(passed_over, running) != passed_over.end()) {
                continue;
            }
            auto process = instance_process(running, *own);
            if (!process) {
                passed_over.push_back(running);
                log_.debug("a window under this application's name is not its running instance (" +
                           process.error() + "); this start's command line is not handed to it");
                continue;
            }
            auto sent = send_command_line(running, *process);
            CloseHandle(*process);
            return sent;
        }
        // The instance that held the lock has gone before its window was found: this start takes over. A
        // start that may not open the lock cannot tell, and waits for the window until the time is up.
        const DWORD wait = mutex_ != nullptr ? WaitForSingleObject(mutex_, 0) : WAIT_TIMEOUT;
        if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
            return become_instance();
        }
        if (GetTickCount64() > deadline) {
            return std::unexpected(
                passed_over.empty()
                    ? std::string("the running instance of the application does not answer")
                    : std::string("the running instance of the application does not answer, and the window "
                                  "under its name belongs to another program or user, which was not handed "
                                  "this start's command line"));
        }
        Sleep(20);
    }
}

std::expected<platform::InstanceClaim, std::string> Win32SingleInstance::send_command_line(HWND running,
                                                                                           HANDLE process) {
    const std::vector<std::uint8_t> frame = encode_command_line({working_folder(), arguments_});
    COPYDATASTRUCT data{};
    data.dwData = kCommandLineTag;
    data.cbData = static_cast<DWORD>(frame.size());
    data.lpData = const_cast<std::uint8_t*>(frame.data());
    // The running instance brings its window forward; only a process the user just started may let it take
    // the foreground.
    AllowSetForegroundWindow(GetProcessId(process));
    DWORD_PTR answer = FALSE;
    if (!SendMessageTimeoutW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, kAnswerMilliseconds, &answer)) {
        return std::unexpected("the running instance did not take the command line: " +
                               system_error_text(GetLastError()));
    }
    if (answer != TRUE) {
        return std::unexpected(std::string("the running instance refused the command line"));
    }
    return platform::HandedOver{0};
}

LRESULT CALLBACK Win32SingleInstance::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                       LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    auto* self = reinterpret_cast<Win32SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr) {
        return self->handle_message(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32SingleInstance::handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_COPYDATA:
            return receive(*reinterpret_cast<const COPYDATASTRUCT*>(lparam)) ? TRUE : FALSE;
        case kDeliverMessage:
            deliver_received();
            return 0;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            return 0;
        default:
            return DefWindowProcW(window, message, wparam, lparam);
    }
}

bool Win32SingleInstance::receive(const COPYDATASTRUCT& data) {
    if (data.dwData != kCommandLineTag || data.lpData == nullptr || data.cbData == 0) {
        return false;
    }
    try {
        auto command_line = decode_command_line(
            std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.lpData), data.cbData));
        if (!command_line) {
            return false;
        }
        // The working folder that came along is not used.
        received_.push_back(std::move(command_line->arguments));
        PostMessageW(window_, kDeliverMessage, 0, 0);
        return true;
    } catch (...) {
        return false;  // out of memory: the hand-over is lost, the instance runs on
    }
}

void Win32SingleInstance::deliver_received() {
    while (!received_.empty()) {
        std::vector<std::string> arguments = std::move(received_.front());
        received_.pop_front();
        if (later_start_) {
            try {
                later_start_(arguments);
            } catch (...) {
                // Nothing may unwind into the window procedure; the handler reports its own failures.
            }
        }
    }
}

}  // namespace kestrune::win32
