#include "loop_backend.hpp"

#include <glib-unix.h>

#include <csignal>
#include <iostream>
#include <string_view>

#include "soup_transport.hpp"

namespace kestrune::chromium_check {

namespace {

// Ready only while its ready time is set; cleared before the queue runs, so work queued meanwhile wakes it
// again (the GTK shell's wake-up, without GTK).
gboolean dispatch_woken(GSource* source, GSourceFunc callback, gpointer data) {
    g_source_set_ready_time(source, -1);
    return callback(data);
}

// With no prepare or check function, GLib decides from the ready time alone whether the source is
// due: -1 means not due, 0 means at once.
GSourceFuncs wake_source_funcs{.prepare = nullptr,
                               .check = nullptr,
                               .dispatch = &dispatch_woken,
                               .finalize = nullptr,
                               .closure_callback = nullptr,
                               .closure_marshal = nullptr};

GSource* new_wake_source() {
    GSource* source = g_source_new(&wake_source_funcs, sizeof(GSource));
    g_source_set_name(source, "chromium check main-thread work");
    return source;
}

class StderrLog final : public platform::Log {
  public:
    explicit StderrLog(bool on) : on_(on) {}
    void debug(std::string_view message) override {
        if (on_) {
            std::cerr << "kestrune: " << message << '\n';
        }
    }

  private:
    bool on_;
};

}  // namespace

// The source is made before delegating because the wake-up lambda goes to the base class, which is
// constructed before wake_ is set; the lambda therefore captures the pointer itself.
LoopShell::LoopShell() : LoopShell(new_wake_source()) {}

LoopShell::LoopShell(GSource* wake)
    : PortableShell([wake] { g_source_set_ready_time(wake, 0); },
                    [](std::string_view failure) {
                        std::cerr << "chromium_bridge_server: main-thread work failed: " << failure << '\n';
                    }),
      wake_(wake) {
    g_source_set_callback(wake_, &LoopShell::run_woken, this, nullptr);
    // A null context means the default one, which the loop made in LoopBackend also runs.
    g_source_attach(wake_, nullptr);
}

LoopShell::~LoopShell() {
    // The queue closes first, while the source that the wake-up lambda points to still exists.
    // g_source_destroy then detaches the source, and the unref gives up the reference from
    // g_source_new.
    close_main_queue();
    g_source_destroy(wake_);
    g_source_unref(wake_);
}

gboolean LoopShell::run_woken(gpointer self) {
    static_cast<LoopShell*>(self)->run_main_queue();
    // Removing the source here would leave later wake-ups with nothing to dispatch.
    return G_SOURCE_CONTINUE;
}

// The facilities no check here uses answer the way a desktop without them would.
class LoopBackend::Services final : public platform::SingleInstance,
                                    public platform::SchemeRegistrar,
                                    public platform::Opener,
                                    public platform::FolderPicker,
                                    public platform::DragSource,
                                    public platform::KnownFolders,
                                    public platform::WindowBuilder {
  public:
    Services(LoopShell& shell, const LoopBackendOptions& options)
        : shell_(shell), options_(options), log(options.debug_log) {}

    std::expected<platform::InstanceClaim, std::string> claim() override {
        return platform::BecameInstance{};
    }
    void on_later_start(std::function<void(const std::vector<std::string>&)>) override {}
    std::expected<void, std::string> register_scheme(std::string_view) override { return {}; }
    std::expected<void, std::string> open_link(std::string_view) override {
        return std::unexpected("no opener in the Chromium check");
    }
    std::expected<void, std::string> open_folder(const std::filesystem::path&) override {
        return std::unexpected("no opener in the Chromium check");
    }
    void pick_folder(platform::FolderPickRequest,
                     std::function<void(platform::FolderPickResult)> done) override {
        done(platform::FolderPickCancelled{});
    }
    void start_file_drag(platform::Window&, const std::filesystem::path&, std::span<const std::uint8_t>,
                         std::function<void(platform::DragResult)> done) override {
        done(std::string("no drags in the Chromium check"));
    }
    std::optional<std::filesystem::path> documents() const override { return options_.documents; }
    std::optional<std::filesystem::path> roaming_app_data() const override { return options_.config; }
    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule) override {
        // SoupTransport::on_request finds the main window by its label and reads the page address
        // from it, so this address is the one its command requests carry.
        shell_.add_window(std::make_shared<PageWindow>(description.label, options_.page_address));
        return {};
    }

    LoopShell& shell_;
    const LoopBackendOptions& options_;
    StderrLog log;
};

// Services keeps references to shell_ and options_, so both must stay declared before services_ in
// the class.
LoopBackend::LoopBackend(transport::Capability capability, LoopBackendOptions options)
    : capability_(std::move(capability)),
      options_(std::move(options)),
      loop_(g_main_loop_new(nullptr, FALSE)),
      services_(std::make_unique<Services>(shell_, options_)) {}

LoopBackend::~LoopBackend() {
    // The transport refers to the shell and to the log inside services_, so it goes while both are
    // alive.
    transport_.reset();
    g_main_loop_unref(loop_);
}

platform::SingleInstance& LoopBackend::single_instance() {
    return *services_;
}
platform::SchemeRegistrar& LoopBackend::scheme_registrar() {
    return *services_;
}
platform::Opener& LoopBackend::opener() {
    return *services_;
}
platform::FolderPicker& LoopBackend::folder_picker() {
    return *services_;
}
platform::DragSource& LoopBackend::drag_source() {
    return *services_;
}
const platform::KnownFolders& LoopBackend::known_folders() {
    return *services_;
}
platform::Log& LoopBackend::log() {
    return services_->log;
}
platform::WindowBuilder& LoopBackend::window_builder() {
    return *services_;
}

std::string LoopBackend::counts_json() const {
    return transport_ ? transport_->counts_json() : std::string("{}");
}

void LoopBackend::quit() {
    g_main_loop_quit(loop_);
}

std::expected<void, std::string> LoopBackend::serve_commands(platform::CommandRouter& router) {
    auto served = SoupTransport::start(shell_, services_->log, capability_, router);
    if (!served) {
        return std::unexpected(served.error());
    }
    transport_ = std::move(*served);
    return {};
}

int LoopBackend::run_event_loop(std::function<bool()> setup) {
    bool set_up = false;
    // Setup runs inside the loop so that quit() works when it fails: a quit made before
    // g_main_loop_run would have no effect.
    std::function<void()> first_step = [&] {
        set_up = setup();
        if (!set_up) {
            quit();
            return;
        }
        if (options_.on_serving) {
            options_.on_serving(transport_->port());
        }
    };
    // g_idle_add_once takes a plain function and a pointer, so the std::function is passed by
    // address; this frame keeps it alive until the loop ends.
    g_idle_add_once([](gpointer step) { (*static_cast<std::function<void()>*>(step))(); }, &first_step);
    const auto on_signal = [](gpointer self) -> gboolean {
        static_cast<LoopBackend*>(self)->quit();
        return G_SOURCE_REMOVE;
    };
    // GLib dispatches these handlers from the loop and not in signal context, so they can call
    // quit() directly.
    g_unix_signal_add(SIGTERM, on_signal, this);
    g_unix_signal_add(SIGINT, on_signal, this);
    g_main_loop_run(loop_);
    (void)shell_.end_pending_work({}, services_->log);
    // The status reflects setup alone: a signal after a successful setup gives 0, while a setup
    // that failed or never ran gives 1.
    return set_up ? 0 : 1;
}

}  // namespace kestrune::chromium_check
