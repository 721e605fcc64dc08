#pragma once
// Answers a request of a custom scheme: on the main thread, exactly once, and naming the admitted origin in
// Access-Control-Allow-Origin (without it the page cannot read the answer).

#include <mutex>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/shell.hpp"
#include "bridge/transport/command_transport.hpp"

namespace kestrune::gtk {

// Main thread.
void answer_request(WebKitURISchemeRequest* request, const transport::Answer& answer,
                    const std::optional<std::string>& allow_origin);

// The transport's responder for one request. An answer from another thread (a command's reply) is moved to
// the main thread; the request is touched there only.
class PendingAnswer final : public transport::Responder {
  public:
    PendingAnswer(GtkShell& shell, GObjectPtr<WebKitURISchemeRequest> request);
    // A request still unanswered when this goes (its work was dropped as the application closed) is answered
    // with an error; off the main thread, only possible once the loop has ended, it is left alone.
    ~PendingAnswer() override;
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    void allow_origin(std::string origin) override;
    // Any thread; the first answer counts.
    void answer(const transport::Answer& answer) override;

  private:
    GtkShell& shell_;
    std::mutex mutex_;
    WebKitURISchemeRequest* request_;  // owned reference; nullptr once answered
    std::optional<std::string> allow_origin_;
};

}  // namespace kestrune::gtk
