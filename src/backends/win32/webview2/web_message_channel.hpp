#pragma once
// The page's second channel for command calls: web messages. When a call over the command scheme fails at
// the network level (the runtime refuses the fetch, leaves out the Origin header, or loses the body), the
// page script sends that document's calls as web messages instead: the same request (the command, its
// headers, the same parts) with the body as base64 text, {"kestrune":"call","id":n,"command":...,
// "headers":{...},"body":"..."}; the answer comes back as {"kestrune":"reply","id":n,"status":...,
// "body":"..."}. A message becomes the transport's request, so the same first gate decides, with the
// sending document's origin in place of the Origin header: only the top-level document of the main window,
// on a trusted origin, is served.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <cstdint>
#include <expected>

#include "backends/win32/shell.hpp"
#include "bridge/transport/command_transport.hpp"

namespace kestrune::win32 {

// Sends a reply message to the page that sent the call, if it is still there. Main thread.
using PostReply = std::function<void(const std::wstring& json)>;

// Why a message is not a call: not one of ours (nullopt error text: ignored silently), or a call that
// cannot be read (the text says why; it is answered with that refusal).
struct NotACall {
    std::optional<std::string> why;
    std::optional<double> id;  // the call's id, when it could be read: the refusal goes to it
};

// Turns a web message into the transport's request. `source` is the URI of the document that sent it and
// `top_level_page` the web view's current top-level address: a message from any other document (a frame,
// or a document the page has since left) is refused.
std::expected<transport::Request, NotACall> message_request(std::string_view json,
                                                            const std::optional<std::string>& source,
                                                            std::shared_ptr<platform::Window> window,
                                                            const std::optional<std::string>& top_level_page,
                                                            Win32Shell& shell, PostReply post_reply);

// The refusal of a call that could not be read, as the transport refuses a request.
transport::Answer unreadable_call(const NotACall& why);

// The reply message to call `id`: its status and the answer's body text.
std::wstring reply_message(double id, const transport::Answer& answer);

// Base64 (the standard alphabet, with padding) to bytes; nullopt when the text is not base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

}  // namespace kestrune::win32
