#pragma once
// A backend of the portable application for the Chromium check: no window system and no web engine, only a
// GLib main loop as the main thread, a stand-in "main" window whose page address is the check page's, and
// the command transport served over http by libsoup (soup_transport.hpp). The start-up, the command table,
// the dispatcher, the library and the transport are the application's own.

#include <glib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/transport/permissions.hpp"
#include "platform/backend.hpp"
#include "shell_core/portable_shell.hpp"

namespace kestrune::chromium_check {

class SoupTransport;

// The main thread is the thread that constructs it and runs the default GLib context.
class LoopShell final : public shell_core::PortableShell {
  public:
    LoopShell();
    ~LoopShell() override;
    using PortableShell::on_main_thread;

  private:
    explicit LoopShell(GSource* wake);
    static gboolean run_woken(gpointer self);
    GSource* wake_;
};

// What a stand-in window shows: the check page's address, as the engine would report it.
class PageWindow final : public platform::Window {
  public:
    PageWindow(std::string label, std::string address)
        : label_(std::move(label)), address_(std::move(address)) {}
    std::string label() const override { return label_; }
    std::optional<std::string> current_address() const override { return address_; }
    std::optional<std::string> committed_address() const override { return address_; }
    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> show() override { return {}; }
    std::expected<void, std::string> focus() override { return {}; }
    std::expected<platform::Point, std::string> outer_position() const override { return platform::Point{}; }
    std::expected<platform::Size, std::string> outer_size() const override { return platform::Size{}; }
    std::expected<void, std::string> evaluate_script(std::string_view) override { return {}; }

  private:
    std::string label_;
    std::string address_;
};

struct LoopBackendOptions {
    std::filesystem::path documents;  // the user's documents folder (the library folder goes inside)
    std::filesystem::path config;     // the roaming application-data folder (the settings file)
    std::string page_address;         // what the main window reports as its page
    bool debug_log = false;           // the application's debug log on standard error
    // Called on the main thread once the transport listens, with its port.
    std::function<void(unsigned transport_port)> on_serving;
};

class LoopBackend final : public platform::Backend {
  public:
    LoopBackend(transport::Capability capability, LoopBackendOptions options);
    ~LoopBackend() override;

    // The transport's traffic as the check page reads it (see SoupTransport::counts_json).
    std::string counts_json() const;
    // Ends the event loop (main thread).
    void quit();

    std::vector<std::string> arguments() const override { return {"chromium_bridge_server"}; }
    std::expected<void, std::string> connect() override { return {}; }
    platform::SingleInstance& single_instance() override;
    platform::SchemeRegistrar& scheme_registrar() override;
    platform::Opener& opener() override;
    platform::FolderPicker& folder_picker() override;
    platform::DragSource& drag_source() override;
    const platform::KnownFolders& known_folders() override;
    platform::Shell& shell() override { return shell_; }
    platform::Log& log() override;
    std::expected<void, std::string> serve_commands(platform::CommandRouter& router) override;
    platform::WindowBuilder& window_builder() override;
    int run_event_loop(std::function<bool()> setup) override;

  private:
    class Services;

    transport::Capability capability_;
    LoopBackendOptions options_;
    GMainLoop* loop_;
    LoopShell shell_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<SoupTransport> transport_;
};

}  // namespace kestrune::chromium_check
