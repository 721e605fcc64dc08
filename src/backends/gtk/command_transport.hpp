#pragma once
// The command transport on WebKitGTK: requests of the scheme "kestrune-ipc" become transport requests (see
// bridge/transport/command_transport.hpp), their bodies are read from GIO streams on worker threads, and the
// transport's answers become the scheme's responses.

#include <webkit2/webkit2.h>

#include "backends/gtk/shell.hpp"
#include "bridge/transport/command_transport.hpp"
#include "bridge/transport/permissions.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::gtk {

inline constexpr const char* kCommandScheme = transport::kCommandScheme.data();  // a literal: NUL-terminated

class CommandTransport {
  public:
    // Calls refused before the dispatcher (the permission check, the wire format) are logged to `log`.
    CommandTransport(GtkShell& shell, platform::Log& log, transport::Capability capability,
                     platform::CommandRouter& router);
    ~CommandTransport();
    CommandTransport(const CommandTransport&) = delete;
    CommandTransport& operator=(const CommandTransport&) = delete;

    // Registers the scheme on the context; the scheme must already be registered as secure, or an https
    // page's calls are blocked as mixed content. Main thread, before the first page loads.
    void install(WebKitWebContext* context);
    // Main thread: the web view of `window` committed a new document; the calls of the one before end.
    void end_calls_of(const platform::Window& window) { transport_.end_calls_of(window); }

  private:
    static void on_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_expiry_tick(gpointer self);

    void receive(WebKitURISchemeRequest* request);
    void keep_expiring();

    GtkShell& shell_;
    transport::CommandTransport transport_;
    guint expiry_timer_ = 0;
};

}  // namespace kestrune::gtk
