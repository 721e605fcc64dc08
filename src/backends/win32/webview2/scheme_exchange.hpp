#pragma once
// One request of the command scheme between WebView2 and the portable command transport: the request's
// head, headers and body stream become a transport::Request; the transport's answer becomes the WebView2
// response of the request, set once and completed through its deferral.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/shell.hpp"
#include "backends/win32/webview2/webview2_api.hpp"
#include "base/headers.hpp"
#include "bridge/transport/command_transport.hpp"

namespace kestrune::win32 {

// Makes a WebView2 response (the environment's CreateWebResourceResponse); empty when it cannot.
using ResponseFactory = std::function<ComPtr<ICoreWebView2WebResourceResponse>(
    IStream* content, int status, const std::wstring& reason, const std::wstring& headers)>;

// Every header of the request, in the order WebView2 lists them.
base::Headers request_headers(ICoreWebView2HttpRequestHeaders* headers);

// The response headers of an answer, one "Name: value" per line as CreateWebResourceResponse takes them.
std::wstring answer_headers(const transport::Answer& answer, const std::optional<std::string>& allow_origin);

// The standard reason phrase of the statuses the transport answers with.
std::wstring reason_phrase(unsigned status);

// Sets a response made from `answer` on the request and completes its deferral. Main thread.
void respond(ICoreWebView2WebResourceRequestedEventArgs& arguments, ICoreWebView2Deferral& deferral,
             const ResponseFactory& make_response, const transport::Answer& answer,
             const std::optional<std::string>& allow_origin);

// A POST that reaches the application without its body (the runtime lost it, as some are reported to do
// for cross-origin or binary bodies), where the page sent one.
bool body_lost(ICoreWebView2WebResourceRequest& request);

// Whether the request's body stream may be read on any thread; nullopt when it has none. Main thread.
std::optional<bool> body_stream_is_agile(ICoreWebView2WebResourceRequest& request);

// Turns the request that `arguments` carry into the transport's request. Takes the request's deferral, so
// the answer may come later from any thread.
std::expected<transport::Request, std::string> transport_request(
    ICoreWebView2WebResourceRequestedEventArgs& arguments, Win32Shell& shell, ResponseFactory make_response,
    std::shared_ptr<platform::Window> window, std::optional<std::string> page_address);

}  // namespace kestrune::win32
