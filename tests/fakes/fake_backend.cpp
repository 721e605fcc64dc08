#include "fakes/fake_backend.hpp"

namespace kestrune::fakes {

class FakeBackend::Instance : public platform::SingleInstance {
  public:
    explicit Instance(FakeBackend& backend) : backend_(backend) {}
    std::expected<platform::InstanceClaim, std::string> claim() override {
        backend_.record("single_instance.claim");
        return backend_.claim;
    }
    void on_later_start(std::function<void(const std::vector<std::string>&)> handler) override {
        backend_.record("single_instance.on_later_start");
        handler_ = std::move(handler);
    }
    // Public so that run_event_loop can call it. Empty until on_later_start runs, and a second
    // registration replaces the first.
    std::function<void(const std::vector<std::string>&)> handler_;

  private:
    FakeBackend& backend_;
};

class FakeBackend::Registrar : public platform::SchemeRegistrar {
  public:
    explicit Registrar(FakeBackend& backend) : backend_(backend) {}
    std::expected<void, std::string> register_scheme(std::string_view scheme) override {
        expect_main_thread("SchemeRegistrar::register_scheme");
        backend_.record("register_scheme " + std::string(scheme));
        return {};
    }

  private:
    FakeBackend& backend_;
};

class FakeBackend::Windows : public platform::WindowBuilder {
  public:
    explicit Windows(FakeBackend& backend) : backend_(backend) {}
    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule) override {
        expect_main_thread("WindowBuilder::build_window");
        backend_.record("build_window " + description.label);
        // Checked after the log entry, so a scripted failure still leaves build_window in the
        // events while no window reaches the shell.
        if (backend_.window_failure) {
            return std::unexpected(*backend_.window_failure);
        }
        backend_.main_window_ = std::make_shared<FakeWindow>(description.label);
        backend_.fake_shell.add_window(backend_.main_window_);
        return {};
    }

  private:
    FakeBackend& backend_;
};

FakeBackend::FakeBackend(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

// Defined here because the unique_ptr members need the nested classes to be complete when they are
// destroyed.
FakeBackend::~FakeBackend() = default;

void FakeBackend::record(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

std::vector<std::string> FakeBackend::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<std::string> FakeBackend::arguments() const {
    return arguments_;
}

std::expected<void, std::string> FakeBackend::connect() {
    record("connect");
    if (connect_failure) {
        return std::unexpected(*connect_failure);
    }
    return {};
}

// Creates the instance on first use and returns the same one afterwards, so a handler registered
// during start-up is still there when run_event_loop looks for it.
platform::SingleInstance& FakeBackend::single_instance() {
    record("single_instance");
    if (!instance_) {
        instance_ = std::make_unique<Instance>(*this);
    }
    return *instance_;
}

platform::SchemeRegistrar& FakeBackend::scheme_registrar() {
    record("scheme_registrar");
    if (!registrar_) {
        registrar_ = std::make_unique<Registrar>(*this);
    }
    return *registrar_;
}

platform::Opener& FakeBackend::opener() {
    record("opener");
    return fake_opener;
}

platform::FolderPicker& FakeBackend::folder_picker() {
    record("folder_picker");
    return picker_;
}

platform::DragSource& FakeBackend::drag_source() {
    record("drag_source");
    return drag_source_;
}

const platform::KnownFolders& FakeBackend::known_folders() {
    record("known_folders");
    return known_folders_;
}

platform::Shell& FakeBackend::shell() {
    record("shell");
    return fake_shell;
}

std::expected<void, std::string> FakeBackend::serve_commands(platform::CommandRouter& router) {
    record("serve_commands");
    commands_ = &router;
    return {};
}

platform::WindowBuilder& FakeBackend::window_builder() {
    if (!windows_) {
        windows_ = std::make_unique<Windows>(*this);
    }
    return *windows_;
}

int FakeBackend::run_event_loop(std::function<bool()> setup) {
    bool set_up = false;
    // on_main returns after the work has run, so set_up can be read right after it without a lock.
    fake_shell.on_main([&] {
        record("setup");
        set_up = setup();
    });
    if (!set_up) {
        // The loop ends at once, as a backend's loop does when its own start fails.
        fake_shell.wait_idle();
        return 1;
    }
    record("event_loop");
    for (const auto& arguments : later_starts) {
        fake_shell.on_main([&] {
            // A later start is skipped silently when nobody asked for the instance or registered a
            // handler.
            if (instance_ && instance_->handler_) {
                instance_->handler_(arguments);
            }
        });
    }
    if (during_loop) {
        fake_shell.on_main([&] { during_loop(*this); });
    }
    // Work spawned by the handlers or the hook has to end before the loop is logged as over.
    fake_shell.wait_idle();
    record("event_loop ended");
    return 0;
}

}  // namespace kestrune::fakes
