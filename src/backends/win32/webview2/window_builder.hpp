#pragma once
// Builds windows with a WebView2 web view: the frame at once, then (asynchronously) the environment with the
// application's schemes, the controller in the frame's client area, and the web view wired to the
// application: the page script in the top frame, the command scheme to the command transport, the local
// pages, the navigation rule, new windows, silent script dialogs, failure pages and recovery from crashes.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/crash_reloads.hpp"
#include "app/local_pages.hpp"
#include "backends/win32/com_ptr.hpp"
#include "backends/win32/shell.hpp"
#include "backends/win32/webview2/webview2_api.hpp"
#include "backends/win32/webview2/window.hpp"
#include "backends/win32/webview2_runtime.hpp"
#include "bridge/transport/command_transport.hpp"
#include "platform/log.hpp"
#include "platform/window_builder.hpp"

namespace kestrune::win32 {

struct WebViewSettings {
    std::string command_scheme;                // answered by `receive_command`
    std::string local_content_scheme;          // the application's own pages
    std::vector<std::string> command_origins;  // the only origins whose pages may request the command scheme
    std::string start_page;                    // where a crash reload and "Try again" lead
    std::filesystem::path user_data_folder;    // the engine's profile
    std::wstring target_browser_version;       // the oldest runtime the SDK works with
    bool developer_tools = false;              // the engine's developer tools may open (a build option)
    std::function<void(transport::Request)> receive_command;
    // A web view committed a new document: the calls of the one before end (their buffers go at once).
    std::function<void(const platform::Window&)> new_document = nullptr;
    // Tells the user why the application cannot start (a message box unless set); the loop then ends.
    std::function<void(std::string_view)> report_startup_failure = nullptr;
};

class WebViewWindowBuilder final : public platform::WindowBuilder {
  public:
    WebViewWindowBuilder(Win32Shell& shell, const WebView2Loader& loader, platform::Log& log,
                         WebViewSettings settings);
    ~WebViewWindowBuilder() override;

    std::expected<void, std::string> build_window(const platform::WindowDescription& description,
                                                  platform::NavigationRule navigation_rule) override;

  private:
    struct Page;

    void create_environment();
    void create_web_view(const std::shared_ptr<Page>& page);
    void wire(const std::shared_ptr<Page>& page);
    void on_resource_requested(Page& page, ICoreWebView2WebResourceRequestedEventArgs& arguments);
    void on_web_message(const std::shared_ptr<Page>& page,
                        ICoreWebView2WebMessageReceivedEventArgs& arguments);
    void on_load_failed(Page& page, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status);
    void on_process_failed(const std::shared_ptr<Page>& page, COREWEBVIEW2_PROCESS_FAILED_KIND kind);
    void load_own_page(Page& page, const std::string& address);
    // After a failed creation of the environment or the controller: true when one more try from a new
    // environment is under way.
    bool retry_creation(HRESULT result, const std::string& what_failed);
    void fail_start(const std::string& why);
    ComPtr<ICoreWebView2WebResourceResponse> make_response(IStream* content, int status,
                                                           const std::wstring& reason,
                                                           const std::wstring& headers) const;

    Win32Shell& shell_;
    const WebView2Loader& loader_;
    platform::Log& log_;
    WebViewSettings settings_;
    app::LocalPages local_pages_;
    ComPtr<ICoreWebView2Environment> environment_;
    bool environment_pending_ = false;
    bool creation_retried_ = false;
    bool body_kind_logged_ = false;  // which kind of body stream the engine hands over, logged once
    std::vector<std::shared_ptr<Page>> pages_;  // every window built, until it goes
};

}  // namespace kestrune::win32
