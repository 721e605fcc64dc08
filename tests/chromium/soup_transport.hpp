#pragma once
// The application's command transport served over plain http on the loopback interface with libsoup's
// server, for a page in Chromium (which cannot register the command scheme). A request becomes a transport
// request as the GTK backend makes one of a scheme request: the calling web view is the "main" window, whose
// page address the check sets; its headers, Origin included, are the browser's own. Every answer carries the
// headers the backends' answers carry (Cache-Control: no-store and the allowed origin).
//
// Beside the transport it keeps the log of every request it received (method, path, Origin), which the check
// page reads to count preflights and parts, and answers POST /plain-fetch itself (the body is read and
// dropped): the floor of one plain fetch of the same bytes, without the transport.

#include <libsoup/soup.h>

#include <expected>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/transport/command_transport.hpp"
#include "loop_backend.hpp"

namespace kestrune::chromium_check {

class SoupTransport {
  public:
    static std::expected<std::unique_ptr<SoupTransport>, std::string> start(LoopShell& shell,
                                                                            platform::Log& log,
                                                                            transport::Capability capability,
                                                                            platform::CommandRouter& router);
    ~SoupTransport();
    SoupTransport(const SoupTransport&) = delete;
    SoupTransport& operator=(const SoupTransport&) = delete;

    unsigned port() const { return port_; }
    // {"requests": [{"method", "path", "origin", "bytes"}, ...]} in the order received.
    std::string counts_json() const;

  private:
    struct Received {
        std::string method;
        std::string path;
        std::string origin;
        std::size_t bytes = 0;
    };

    SoupTransport(LoopShell& shell, platform::Log& log, transport::Capability capability,
                  platform::CommandRouter& router);
    static void on_request(SoupServer* server, SoupServerMessage* message, const char* path,
                           GHashTable* query, gpointer self);
    static void on_plain_fetch(SoupServer* server, SoupServerMessage* message, const char* path,
                               GHashTable* query, gpointer self);
    static gboolean on_expiry_tick(gpointer self);
    void note(SoupServerMessage* message, const char* path);

    LoopShell& shell_;
    transport::CommandTransport transport_;
    SoupServer* server_ = nullptr;
    unsigned port_ = 0;
    guint expiry_timer_ = 0;
    mutable std::mutex mutex_;
    std::vector<Received> received_;
};

}  // namespace kestrune::chromium_check
