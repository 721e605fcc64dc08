#pragma once
// The Win32 + WebView2 backend: the seam's facilities on the main thread's message loop (COM and OLE in a
// single-threaded apartment), the command transport on every web view's resource requests, and the
// shutdown order once the loop has ended.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/identity.hpp"
#include "backends/win32/drag_source.hpp"
#include "backends/win32/folder_picker.hpp"
#include "backends/win32/known_folders.hpp"
#include "backends/win32/log.hpp"
#include "backends/win32/opener.hpp"
#include "backends/win32/scheme_registration.hpp"
#include "backends/win32/shell.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/webview2/window_builder.hpp"
#include "backends/win32/webview2_runtime.hpp"
#include "bridge/transport/command_transport.hpp"
#include "platform/backend.hpp"

namespace kestrune::win32 {

class Win32Backend final : public platform::Backend {
  public:
    // `identity` outlives the backend; `capability` is the one the command transport grants.
    Win32Backend(const app::Identity& identity, transport::Capability capability);
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::vector<std::string> arguments() const override { return arguments_; }
    // COM and OLE on this thread, the WebView2 loader beside the executable and an installed runtime.
    std::expected<void, std::string> connect() override;

    platform::SingleInstance& single_instance() override;
    platform::SchemeRegistrar& scheme_registrar() override { return scheme_registrar_; }
    platform::Opener& opener() override { return opener_; }
    platform::FolderPicker& folder_picker() override { return folder_picker_; }
    platform::DragSource& drag_source() override { return drag_source_; }
    const platform::KnownFolders& known_folders() override { return known_folders_; }
    platform::Shell& shell() override;
    platform::Log& log() override { return log_; }

    std::expected<void, std::string> serve_commands(platform::CommandRouter& router) override;
    platform::WindowBuilder& window_builder() override;

    // The message loop, until the last window has gone. Afterwards main-thread work still queued is dropped
    // and the runtime is given a few seconds; when work still runs after them, the process ends at once.
    int run_event_loop(std::function<bool()> setup) override;

  private:
    // Links that the navigation rule hands over inside an engine event handler open after it, from the
    // main thread's queue.
    void queue_links_on_the_main_thread();
    // The Start-menu shortcut that starts this program carries the process's App User Model ID.
    void give_the_shortcut_the_taskbar_identity();

    const app::Identity& identity_;
    const transport::Capability capability_;
    DebugLog log_;
    std::vector<std::string> arguments_;
    bool ole_initialized_ = false;
    std::optional<WebView2Loader> loader_;
    std::unique_ptr<Win32Shell> shell_;
    std::optional<Win32SingleInstance> single_instance_;
    RegistrySchemeRegistrar scheme_registrar_;
    ShellOpener opener_;
    Win32FolderPicker folder_picker_;
    OleDragSource drag_source_;
    ShellKnownFolders known_folders_;
    std::unique_ptr<transport::CommandTransport> transport_;
    std::unique_ptr<WebViewWindowBuilder> window_builder_;
};

}  // namespace kestrune::win32
