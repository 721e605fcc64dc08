#include "backends/win32/backend.hpp"

#include <windows.h>

#include <knownfolders.h>
#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/identity.hpp"
#include "app/main_window.hpp"
#include "backends/win32/shortcut_identity.hpp"
#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"
#include "bridge/transport/wire_format.hpp"
#include "shell_core/main_thread_file_rule.hpp"

namespace kestrune::win32 {

namespace {

std::vector<std::string> command_line_arguments() {
    int count = 0;
    LPWSTR* listed = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (listed == nullptr) {
        return arguments;
    }
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8_text(listed[i]));
    }
    LocalFree(listed);
    return arguments;
}

std::filesystem::path running_program() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            return {};
        }
        if (length < path.size()) {
            path.resize(length);
            return std::filesystem::path(path);
        }
        path.resize(path.size() * 2);
    }
}

// The engine's profile lives with the user's local (not roaming) data: it is a cache of the machine.
std::filesystem::path web_view_profile(std::string_view application_id) {
    PWSTR folder = nullptr;
    std::filesystem::path profile;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
        profile = std::filesystem::path(folder) / wide_text(application_id) / L"WebView2";
    }
    CoTaskMemFree(folder);
    return profile;
}

std::vector<std::string> command_origins(const transport::Capability& capability) {
    std::vector<std::string> origins;
    for (const transport::RemotePagePattern& page : capability.remote_pages) {
        std::string origin = page.scheme + "://" + page.host;
        if (page.port != 443) {
            origin += ":" + std::to_string(page.port);
        }
        origins.push_back(std::move(origin));
    }
    return origins;
}

}  // namespace

Win32Backend::Win32Backend(const app::Identity& identity, transport::Capability capability)
    : identity_(identity),
      capability_(std::move(capability)),
      arguments_(command_line_arguments()),
      scheme_registrar_(running_program(), log_) {}

// The windows and the transport go before the shell they use, and OLE last.
Win32Backend::~Win32Backend() {
    window_builder_.reset();
    transport_.reset();
    single_instance_.reset();
    shell_.reset();
    if (ole_initialized_) {
        OleUninitialize();
    }
}

std::expected<void, std::string> Win32Backend::connect() {
    // One single-threaded apartment with OLE: the shell's dialogs, drag and drop and WebView2 need it.
    if (FAILED(OleInitialize(nullptr))) {
        return std::unexpected(std::string("COM and OLE could not be initialised on the main thread"));
    }
    ole_initialized_ = true;
    give_the_shortcut_the_taskbar_identity();
    auto loader = WebView2Loader::load();
    if (!loader) {
        return std::unexpected(loader.error());
    }
    const auto version = loader->runtime_version();
    if (!version) {
        return std::unexpected(version.error() + "; install it and start KESTRUNE again");
    }
    if (auto too_old = runtime_too_old(*version)) {
        return std::unexpected(*too_old);
    }
    loader_.emplace(*loader);
    log_.debug("WebView2 runtime " + *version);
    auto shell = Win32Shell::create(log_);
    if (!shell) {
        return std::unexpected(shell.error());
    }
    shell_ = std::move(*shell);
    queue_links_on_the_main_thread();
    return {};
}

// The installer cannot give its Start-menu shortcut the process's App User Model ID; without it the shell
// would not group a window started from the shortcut with the shortcut. A failure only loses that grouping.
void Win32Backend::give_the_shortcut_the_taskbar_identity() {
    const auto shortcut = start_menu_shortcut(identity_.product_name);
    const auto program = running_program();
    if (!shortcut || program.empty()) {
        return;
    }
    const auto given = give_shortcut_identity(*shortcut, program, identity_.application_id);
    if (!given) {
        log_.debug("the Start-menu shortcut keeps its App User Model ID: " + given.error());
    } else if (*given == ShortcutIdentity::written) {
        log_.debug("the Start-menu shortcut now carries the App User Model ID " +
                   std::string(identity_.application_id));
    }
}

void Win32Backend::queue_links_on_the_main_thread() {
    opener_.queue_with(
        [shell = shell_.get()](std::function<void()> work) { return shell->run_on_main(std::move(work)); },
        log_);
}

platform::SingleInstance& Win32Backend::single_instance() {
    if (!single_instance_) {
        single_instance_.emplace(std::string(identity_.application_id), arguments_, log_);
    }
    return *single_instance_;
}

platform::Shell& Win32Backend::shell() {
    if (!shell_) {
        auto shell = Win32Shell::create(log_);
        if (!shell) {
            log_.debug(shell.error());
            std::terminate();  // connect() makes the shell; only a backend used without it gets here
        }
        shell_ = std::move(*shell);
        queue_links_on_the_main_thread();
    }
    return *shell_;
}

std::expected<void, std::string> Win32Backend::serve_commands(platform::CommandRouter& router) {
    shell();
    transport_ = std::make_unique<transport::CommandTransport>(log_, capability_, router);
    transport::CommandTransport* transport = transport_.get();
    shell_->run_every(transport::CommandTransport::kExpiryTick,
                      [transport] { transport->expire(transport::CommandTransport::Clock::now()); });
    return {};
}

platform::WindowBuilder& Win32Backend::window_builder() {
    if (!window_builder_) {
        transport::CommandTransport* transport = transport_.get();
        window_builder_ = std::make_unique<WebViewWindowBuilder>(
            *shell_, *loader_, log_,
            WebViewSettings{
                .command_scheme = std::string(transport::kCommandScheme),
                .local_content_scheme = std::string(identity_.local_content_scheme),
                .command_origins = command_origins(capability_),
                .start_page = app::start_page_address(identity_),
                .user_data_folder = web_view_profile(identity_.application_id),
                .target_browser_version = KESTRUNE_WEBVIEW2_TARGET_VERSION,
                .developer_tools = identity_.developer_tools,
                .receive_command =
                    [transport](transport::Request request) {
                        if (transport != nullptr) {
                            transport->receive(std::move(request));
                        }
                    },
                .new_document =
                    [transport](const platform::Window& window) {
                        if (transport != nullptr) {
                            transport->end_calls_of(window);
                        }
                    },
            });
    }
    return *window_builder_;
}

int Win32Backend::run_event_loop(std::function<bool()> setup) {
    shell();
    shell_core::forbid_file_system_on_main_thread(log_);
    if (!setup()) {
        return 1;
    }
    const int status = shell_->run_message_loop();
    log_.debug("the message loop has ended; ending the work still pending");
    // The picker and the drag run modal loops of their own and answer before they return: once the message
    // loop has ended, nothing is left open to cancel. "ended" is the application's word, once the
    // library's work is done too.
    if (!shell_->end_pending_work({}, log_)) {
        std::_Exit(status);
    }
    // Nothing reaches the command table once the loop has ended.
    window_builder_.reset();
    transport_.reset();
    return status;
}

}  // namespace kestrune::win32
