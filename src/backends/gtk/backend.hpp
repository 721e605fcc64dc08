#pragma once
// The GTK3 + WebKitGTK 4.1 backend: the seam's facilities on a GtkApplication and its main loop, the
// command transport on the default web context, and the shutdown order once the loop has ended.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "app/identity.hpp"
#include "backends/gtk/command_transport.hpp"
#include "backends/gtk/drag_source.hpp"
#include "backends/gtk/folder_picker.hpp"
#include "backends/gtk/known_folders.hpp"
#include "backends/gtk/log.hpp"
#include "backends/gtk/opener.hpp"
#include "backends/gtk/scheme_registration.hpp"
#include "backends/gtk/shell.hpp"
#include "backends/gtk/single_instance.hpp"
#include "backends/gtk/window_builder.hpp"
#include "bridge/transport/permissions.hpp"
#include "platform/backend.hpp"

namespace kestrune::gtk {

class GtkBackend final : public platform::Backend {
  public:
    // `identity` outlives the backend; `capability` is the one the command transport grants.
    GtkBackend(int argc, char** argv, const app::Identity& identity, transport::Capability capability);
    ~GtkBackend() override;
    GtkBackend(const GtkBackend&) = delete;
    GtkBackend& operator=(const GtkBackend&) = delete;

    std::vector<std::string> arguments() const override;
    // Opens the display.
    std::expected<void, std::string> connect() override;

    platform::SingleInstance& single_instance() override;
    platform::SchemeRegistrar& scheme_registrar() override;
    platform::Opener& opener() override { return opener_; }
    platform::FolderPicker& folder_picker() override { return folder_picker_; }
    platform::DragSource& drag_source() override;
    const platform::KnownFolders& known_folders() override { return known_folders_; }
    platform::Shell& shell() override;
    platform::Log& log() override { return log_; }

    // Configures the default web context, registers the command scheme and the local content.
    std::expected<void, std::string> serve_commands(platform::CommandRouter& router) override;
    platform::WindowBuilder& window_builder() override;

    // The GtkApplication's loop, which SIGTERM and SIGINT end like closing the window. Afterwards main-thread
    // work still queued is dropped; pickers still open are closed and a drag still running ends, each
    // answered as cancelled, so the tasks that waited for them tidy up and end. The runtime is then given a
    // few seconds; when work still runs after them, the process ends at once with the loop's status.
    int run_event_loop(std::function<bool()> setup) override;

  private:
    const app::Identity& identity_;
    const transport::Capability capability_;
    GLibLog log_;
    int argc_;
    char** argv_;
    std::optional<GtkSingleInstance> single_instance_;
    std::optional<DesktopEntrySchemeRegistrar> scheme_registrar_;
    GioOpener opener_;
    NativeFolderPicker folder_picker_;
    std::optional<GtkDragSource> drag_source_;
    XdgKnownFolders known_folders_;
    std::optional<GtkShell> shell_;
    WebKitWebContext* web_context_ = nullptr;  // the default context, owned by WebKit
    std::unique_ptr<CommandTransport> transport_;
    std::optional<GtkWindowBuilder> window_builder_;
};

}  // namespace kestrune::gtk
