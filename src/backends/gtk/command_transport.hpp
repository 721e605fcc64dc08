#pragma once
// The command transport: the page's calls arrive as POST requests of the scheme "kestrune-ipc" (see
// wire_format.hpp), pass the first gate before any body is read, have their bodies read asynchronously
// (raw bodies straight into the call's one buffer), and go to the dispatcher; its reply, from whichever
// thread, is answered on the main thread.

#include <functional>
#include <memory>

#include <webkit2/webkit2.h>

#include "app/permissions.hpp"
#include "backends/gtk/gtk_shell.hpp"
#include "bridge/call.hpp"
#include "bridge/part_assembler.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::gtk {

inline constexpr const char* kCommandScheme = "kestrune-ipc";

class CommandTransport {
  public:
    // Hands an admitted call over; false when the name is not a command (the call is then untouched).
    using Dispatch = std::function<bool(bridge::Call&)>;
    // The named command's page check on the calling window, run when a raw body's first part arrives.
    using CheckPage = std::function<bridge::Result<void>(std::string_view command, const platform::Window*)>;

    CommandTransport(GtkShell& shell, app::Capability capability, Dispatch dispatch, CheckPage check_page);
    ~CommandTransport();
    CommandTransport(const CommandTransport&) = delete;
    CommandTransport& operator=(const CommandTransport&) = delete;

    // Registers the scheme on the context; the scheme must already be registered as secure, or an https
    // page's calls are blocked as mixed content. Main thread, before the first page loads.
    void install(WebKitWebContext* context);

  private:
    struct Exchange;
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    static void on_arguments_read(GObject* stream, GAsyncResult* result, gpointer data);
    static void on_part_read(GObject* stream, GAsyncResult* result, gpointer data);
    static void on_part_end_checked(GObject* stream, GAsyncResult* result, gpointer data);
    static gboolean on_expiry_tick(gpointer self);

    void receive(WebKitURISchemeRequest* request);
    void read_arguments(std::unique_ptr<Exchange> exchange);
    void read_part(std::unique_ptr<Exchange> exchange);
    void finish_part(std::unique_ptr<Exchange> exchange, std::uint64_t received);
    void dispatch(std::unique_ptr<Exchange> exchange, bridge::CallInput input);
    void keep_expiring();

    GtkShell& shell_;
    app::Capability capability_;
    Dispatch dispatch_;
    CheckPage check_page_;
    bridge::PartAssembler parts_;
    guint expiry_timer_ = 0;
};

}  // namespace kestrune::gtk
