#pragma once
// A fake desktop backend for the portable start-up: the fakes of the seam, handed out as a real backend
// hands out its facilities, with every request, registration, window and loop step logged in order.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"
#include "platform/backend.hpp"

namespace kestrune::fakes {

class FakeBackend : public platform::Backend {
  public:
    explicit FakeBackend(std::vector<std::string> arguments = {"/opt/kestrune/kestrune"});
    ~FakeBackend() override;

    // Scripting.
    std::optional<std::string> connect_failure;  // connect() fails with this text
    platform::InstanceClaim claim = platform::BecameInstance{};
    std::optional<std::string> window_failure;           // the window builder fails with this text
    std::vector<std::vector<std::string>> later_starts;  // handed to the instance while the loop runs
    // Runs on the main thread while the loop runs, after the later starts.
    std::function<void(FakeBackend&)> during_loop;

    // Everything asked of the backend, in order.
    std::vector<std::string> events() const;
    std::shared_ptr<FakeWindow> main_window() const { return main_window_; }
    // The router the application handed over; only while the event loop runs.
    platform::CommandRouter& commands() const { return *commands_; }

    std::vector<std::string> arguments() const override;
    std::expected<void, std::string> connect() override;
    platform::SingleInstance& single_instance() override;
    platform::SchemeRegistrar& scheme_registrar() override;
    platform::Opener& opener() override;
    platform::FolderPicker& folder_picker() override;
    platform::DragSource& drag_source() override;
    const platform::KnownFolders& known_folders() override;
    platform::Shell& shell() override;
    platform::Log& log() override { return fake_log; }
    std::expected<void, std::string> serve_commands(platform::CommandRouter& router) override;
    platform::WindowBuilder& window_builder() override;
    int run_event_loop(std::function<bool()> setup) override;

    FakeShell fake_shell;
    FakeOpener fake_opener;
    FakeLog fake_log;

  private:
    class Instance;
    class Registrar;
    class Windows;

    void record(std::string event);

    std::vector<std::string> arguments_;
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    FakeFolderPicker picker_;
    FakeDragSource drag_source_;
    FakeKnownFolders known_folders_{std::nullopt, std::nullopt};
    std::unique_ptr<Instance> instance_;
    std::unique_ptr<Registrar> registrar_;
    std::unique_ptr<Windows> windows_;
    platform::CommandRouter* commands_ = nullptr;
    std::shared_ptr<FakeWindow> main_window_;
};

}  // namespace kestrune::fakes
