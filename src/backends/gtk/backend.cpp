#include "backends/gtk/backend.hpp"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include <gtk/gtk.h>

#include "app/identity.hpp"
#include "app/main_window.hpp"
#include "backends/gtk/downloads.hpp"
#include "backends/gtk/local_content.hpp"
#include "backends/gtk/quit_signals.hpp"
#include "backends/gtk/web_context.hpp"
#include "shell_core/main_thread_file_rule.hpp"

namespace kestrune::gtk {

namespace {

// The running executable, which links of the application's scheme are to start.
std::filesystem::path running_program() {
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program;
}

}  // namespace

GtkBackend::GtkBackend(int argc, char** argv, const app::Identity& identity, transport::Capability capability)
    : identity_(identity), capability_(std::move(capability)), argc_(argc), argv_(argv) {
    configure_logging();  // before GLib or GTK logs anything
}

// The transport and the windows go before the shell they use.
GtkBackend::~GtkBackend() {
    window_builder_.reset();
    transport_.reset();
}

std::vector<std::string> GtkBackend::arguments() const {
    return std::vector<std::string>(argv_, argv_ + argc_);
}

std::expected<void, std::string> GtkBackend::connect() {
    const std::string application_id(identity_.application_id);
    if (!g_application_id_is_valid(application_id.c_str())) {
        return std::unexpected("invalid application identifier " + application_id);
    }
    // Desktops match windows to the installed entry, "<application id>.desktop", by the Wayland app id
    // (the program name) and the X11 WM_CLASS (the program name and class).
    g_set_prgname(application_id.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        return std::unexpected(std::string("cannot open the display"));
    }
    gdk_set_program_class(application_id.c_str());
    return {};
}

platform::SingleInstance& GtkBackend::single_instance() {
    if (!single_instance_) {
        single_instance_.emplace(std::string(identity_.application_id), std::string(identity_.product_name),
                                 argc_, argv_);
    }
    return *single_instance_;
}

platform::SchemeRegistrar& GtkBackend::scheme_registrar() {
    if (!scheme_registrar_) {
        scheme_registrar_.emplace(std::string(identity_.application_id), std::string(identity_.product_name),
                                  running_program());
    }
    return *scheme_registrar_;
}

platform::DragSource& GtkBackend::drag_source() {
    if (!drag_source_) {
        drag_source_.emplace();
    }
    return *drag_source_;
}

platform::Shell& GtkBackend::shell() {
    if (!shell_) {
        shell_.emplace();  // on the thread that runs the loop: the main thread
    }
    return *shell_;
}

std::expected<void, std::string> GtkBackend::serve_commands(platform::CommandRouter& router) {
    web_context_ = webkit_web_context_get_default();
    if (auto configured = configure_web_context(web_context_, identity_); !configured) {
        return std::unexpected(configured.error());
    }
    shell();
    transport_ = std::make_unique<CommandTransport>(*shell_, log_, capability_, router);
    transport_->install(web_context_);
    install_local_content(web_context_, identity_.local_content_scheme, app::start_page_address(identity_));
    refuse_downloads(web_context_, log_);
    return {};
}

platform::WindowBuilder& GtkBackend::window_builder() {
    if (!window_builder_) {
        shell();
        // A new document in a web view ends the calls of the one before at once, buffers and all.
        window_builder_.emplace(
            single_instance_->application(), *shell_,
            web_context_ != nullptr ? web_context_ : webkit_web_context_get_default(),
            std::string(identity_.local_content_scheme), log_,
            [this](const platform::Window& window) {
                if (transport_) {
                    transport_->end_calls_of(window);
                }
            },
            identity_.developer_tools);
    }
    return *window_builder_;
}

int GtkBackend::run_event_loop(std::function<bool()> setup) {
    single_instance();
    shell();
    end_on_quit_signals(G_APPLICATION(single_instance_->application()), log_);
    shell_core::forbid_file_system_on_main_thread(log_);
    const int status = single_instance_->run(std::move(setup));
    log_.debug("the event loop has ended; ending the work still pending");
    const std::function<void()> cancellers[] = {
        [this] { folder_picker_.cancel_open_pickers(); },
        [this] {
            if (drag_source_) {
                drag_source_->cancel_running_drag();
            }
        },
    };
    if (!shell_->end_pending_work(cancellers, log_)) {
        std::_Exit(status);
    }
    // Nothing reaches the command table once the loop has ended.
    window_builder_.reset();
    transport_.reset();
    return status;
}

}  // namespace kestrune::gtk
