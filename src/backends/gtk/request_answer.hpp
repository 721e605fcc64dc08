#pragma once
// Answers a request of a custom scheme: on the main thread, exactly once, and naming the admitted origin in
// Access-Control-Allow-Origin (without it the page cannot read the answer).

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/gtk_shell.hpp"
#include "bridge/call.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::gtk {

// Main thread.
void answer_request(WebKitURISchemeRequest* request, const transport::Answer& answer,
                    const std::optional<std::string>& allow_origin);

// A request whose answer may come from any thread (a command's reply slot). The answer is moved to the main
// thread; the request is touched there only.
class PendingAnswer {
  public:
    PendingAnswer(GtkShell& shell, GObjectPtr<WebKitURISchemeRequest> request,
                  std::optional<std::string> allow_origin);
    // A request still unanswered when this goes (its work was dropped as the application closed) is answered
    // with an error; off the main thread, only possible once the loop has ended, it is left alone.
    ~PendingAnswer();
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;

    // Main thread; the first answer counts.
    void answer(const transport::Answer& answer);
    // A reply sink for a ReplySlot, callable on any thread: the reply is answered on the main thread.
    static bridge::ReplySlot::Sink sink_for(std::shared_ptr<PendingAnswer> pending);

  private:
    GtkShell& shell_;
    std::mutex mutex_;
    WebKitURISchemeRequest* request_;  // owned reference; nullptr once answered
    std::optional<std::string> allow_origin_;
};

}  // namespace kestrune::gtk
