#pragma once
// The single-instance facility on Windows: a named mutex per user in the session's Local namespace, keyed
// by the application identifier, and a message-only window whose class name is keyed the same way. The
// first start holds the mutex and owns the window; a later start finds that window and hands it this
// start's command line and working folder with WM_COPYDATA, then ends with status 0. Any process of the
// session can make a window of that class, so the command line (which may carry a sign-in code) goes only
// to a window whose process runs this very program for this very user.

#include <windows.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "backends/win32/command_line_message.hpp"
#include "platform/log.hpp"
#include "platform/single_instance.hpp"

namespace kestrune::win32 {

// The identifier and the current user's SID: the name of the message-only window's class, and of the
// mutex in the session's Local namespace.
std::expected<std::wstring, std::string> instance_key(std::string_view application_id);
std::wstring instance_mutex_name(std::wstring_view key);

class Win32SingleInstance final : public platform::SingleInstance {
  public:
    // `arguments`: this start's command line as UTF-8, program path first. `log` outlives the object.
    Win32SingleInstance(std::string application_id, std::vector<std::string> arguments, platform::Log& log);
    ~Win32SingleInstance() override;
    Win32SingleInstance(const Win32SingleInstance&) = delete;
    Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

    // Main thread: the window it creates receives the later starts on this thread.
    std::expected<platform::InstanceClaim, std::string> claim() override;
    void on_later_start(std::function<void(const std::vector<std::string>& arguments)> handler) override;

    // The message-only window of the instance; null until claim() made this process the instance.
    HWND window() const { return window_; }

  private:
    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    LRESULT handle_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    bool receive(const COPYDATASTRUCT& data);
    void deliver_received();
    std::expected<platform::InstanceClaim, std::string> become_instance();
    std::expected<platform::InstanceClaim, std::string> hand_over();
    std::expected<platform::InstanceClaim, std::string> send_command_line(HWND running, HANDLE process);

    std::string application_id_;
    std::vector<std::string> arguments_;
    platform::Log& log_;
    std::wstring object_name_;  // identifier and user, the key of the mutex and the window class
    HANDLE mutex_ = nullptr;
    ATOM window_class_ = 0;
    HWND window_ = nullptr;
    std::function<void(const std::vector<std::string>&)> later_start_;
    std::deque<std::vector<std::string>> received_;
};

}  // namespace kestrune::win32
