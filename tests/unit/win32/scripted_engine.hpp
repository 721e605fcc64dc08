#pragma once
// A small scripted WebView2 engine for driving the glue without a runtime. It follows the SDK's documented
// behaviour where the glue depends on it:
// - creation: CreateCoreWebView2EnvironmentWithOptions and CreateCoreWebView2Controller complete later, on
// the
//   UI thread (run_pending), with the result the test scripted (S_OK unless told otherwise);
// - a top-level navigation raises NavigationStarting; a start the handler cancels raises NavigationCompleted
//   with OPERATION_CANCELED and the page stays; a committed load (a response, or the engine's error page)
//   changes the source and raises ContentLoading, then NavigationCompleted with IsSuccess, WebErrorStatus
//   and HttpStatusCode (0 when no response arrived);
// - a same-document navigation only changes the source (no NavigationStarting, no NavigationCompleted);
// - a frame's navigation raises FrameNavigationStarting;
// - NewWindowRequested opens a window of the engine's own unless the handler marks the request handled;
// - ProcessFailed with any kind; after the browser process exits the web view is closed;
// - a request of a filtered scheme raises WebResourceRequested;
// - a context menu, an accelerator key, a permission request, a download and a request for credentials or a
//   client certificate raise their events; what the engine then does when the handler changed nothing (its
//   menu entries, the browser's key, a prompt, a file in Downloads, a dialog) is recorded as "engine ...";
// - the settings object keeps every setting at the IDL's default until the glue changes it.
// Every call the glue makes on the engine's objects is recorded with the thread it came from.

#include <windows.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2_runtime.hpp"
#include "scripted_application_events.hpp"
#include "webview2_fakes.hpp"
#include "webview2_unimplemented.hpp"

namespace kestrune::win32::fakes {

// The thread lets a test check that the glue touched the engine only from the UI thread.
struct EngineCall {
    std::string what;
    std::thread::id thread;
};

class ScriptedEngine;
class WebView;
class Controller;
ScriptedEngine*& running_engine();

class ScriptedEngine {
  public:
    // Makes this the engine that loader() reaches. A second engine would take over the slot, so
    // only one may be alive at a time.
    ScriptedEngine() { running_engine() = this; }
    ~ScriptedEngine();
    // Not copyable: the slot holds this engine's address, and the fakes hold references to it.
    ScriptedEngine(const ScriptedEngine&) = delete;
    ScriptedEngine& operator=(const ScriptedEngine&) = delete;

    // A loader whose environment creation is this engine's.
    static WebView2Loader loader();

    void record(std::string what) { calls_.push_back({std::move(what), std::this_thread::get_id()}); }
    const std::vector<EngineCall>& calls() const { return calls_; }
    // Matches the whole text, so calls recorded with an argument, such as Navigate with its
    // address, need count_starting.
    std::size_t count(std::string_view what) const {
        std::size_t found = 0;
        for (const auto& call : calls_) {
            found += call.what == what ? 1 : 0;
        }
        return found;
    }
    std::size_t count_starting(std::string_view prefix) const {
        std::size_t found = 0;
        for (const auto& call : calls_) {
            found += call.what.starts_with(prefix) ? 1 : 0;
        }
        return found;
    }
    // The calls recorded from index `from` on.
    std::vector<std::string> calls_since(std::size_t from) const {
        std::vector<std::string> since;
        // Taking calls().size() as from before an action gives just what that action recorded; a
        // from at or past the end gives an empty list.
        for (std::size_t i = from; i < calls_.size(); ++i) {
            since.push_back(calls_[i].what);
        }
        return since;
    }

    // Completions the runtime raises later on the UI thread; run in order, including those they queue.
    void later(std::function<void()> completion) { pending_.push_back(std::move(completion)); }
    void run_pending() {
        while (!pending_.empty()) {
            // Taken off the queue before it runs, because the completion may queue more. The loop
            // tests the queue afresh each time, so those run in this same call.
            auto next = std::move(pending_.front());
            pending_.pop_front();
            // A count rather than a flag: if a completion calls run_pending itself, the inner run
            // goes to 2 and back to 1, and raising() stays true for the outer one.
            ++raising_;
            next();
            --raising_;
        }
    }
    // True while a completion handler of the glue runs (where the glue may run no modal window).
    bool raising() const { return raising_ > 0; }

    // What a call of the glue on the web view answers ("Navigate", "AddWebResourceRequestedFilter",
    // "add_<Event>"): S_OK unless the test scripted a failure for it.
    std::map<std::string, HRESULT, std::less<>> failing_calls;
    HRESULT result_of(std::string_view call) const {
        const auto found = failing_calls.find(call);
        return found != failing_calls.end() ? found->second : S_OK;
    }

    // What the next creations answer; S_OK once the scripted results are used up.
    std::deque<HRESULT> environment_results;
    // A result is used up when a creation is asked for, not when it completes. With E_ABORT queued
    // once, the first request fails and the next gets S_OK.
    std::deque<HRESULT> controller_results;

    // The custom schemes the last environment was created with, and the origins each allows to request it.
    std::map<std::wstring, std::vector<std::wstring>, std::less<>> registered_schemes;
    // Whether a page of `origin` may request `scheme`: only the origins of the scheme's registration.
    bool scheme_allows(std::wstring_view scheme, std::wstring_view origin) const {
        const auto found = registered_schemes.find(scheme);
        return found != registered_schemes.end() &&
               std::ranges::find(found->second, origin) != found->second.end();
    }

    // The web view of the last controller made; nullptr before.
    WebView* web_view() const { return web_view_.get(); }
    // Borrowed, and null until the first controller completes successfully. A later success
    // replaces both objects, so fetch them again after each creation.
    Controller* controller() const { return controller_.get(); }
    // Counts requests, including those scripted to fail.
    int environments_made = 0;
    int controllers_made = 0;

    HRESULT create_environment(ICoreWebView2EnvironmentOptions* options,
                               ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
    HRESULT create_controller(HWND parent,
                              ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);

  private:
    // Takes the front result, or S_OK from an empty queue, so a test scripts only the failures it
    // needs.
    static HRESULT next(std::deque<HRESULT>& results) {
        if (results.empty()) {
            return S_OK;
        }
        const HRESULT result = results.front();
        results.pop_front();
        return result;
    }

    std::vector<EngineCall> calls_;
    std::deque<std::function<void()>> pending_;
    int raising_ = 0;
    // These references keep the last view and controller alive for the test even after the glue
    // has released its own.
    ComPtr<WebView> web_view_;
    ComPtr<Controller> controller_;
};

// A plain slot, not an owner. It is static because the loader's callback captures nothing and has
// no other way to find the engine.
inline ScriptedEngine*& running_engine() {
    static ScriptedEngine* engine = nullptr;
    return engine;
}

// ---- Event arguments ----

class NavigationStarting final : public UnimplementedNavigationStartingEventArgs3 {
  public:
    NavigationStarting(std::wstring uri, bool by_user, UINT64 id,
                       COREWEBVIEW2_NAVIGATION_KIND kind = COREWEBVIEW2_NAVIGATION_KIND_NEW_DOCUMENT)
        : uri_(std::move(uri)), by_user_(by_user), id_(id), kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_NavigationKind(COREWEBVIEW2_NAVIGATION_KIND* kind) override {
        return (*kind = kind_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return (*uri = co_text_copy(uri_), S_OK); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
        return (*by_user = by_user_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* redirected) override {
        return (*redirected = FALSE, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return (*cancel = cancel_, S_OK); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override { return (cancel_ = cancel, S_OK); }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return (*id = id_, S_OK); }
    bool cancelled() const { return cancel_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL by_user_;
    UINT64 id_;
    COREWEBVIEW2_NAVIGATION_KIND kind_;
    BOOL cancel_ = FALSE;
};

// The second version of the interface is needed because that is where HttpStatusCode was added.
class NavigationCompleted final : public UnimplementedNavigationCompletedEventArgs2 {
  public:
    NavigationCompleted(bool success, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status, UINT64 id)
        : success_(success), status_(status), http_status_(http_status), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* success) override { return (*success = success_, S_OK); }
    HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
        return (*status = status_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return (*id = id_, S_OK); }
    HRESULT STDMETHODCALLTYPE get_HttpStatusCode(int* status) override {
        return (*status = http_status_, S_OK);
    }

  private:
    BOOL success_;
    COREWEBVIEW2_WEB_ERROR_STATUS status_;
    int http_status_;
    UINT64 id_;
};

// Carries the id of the NavigationStarting before it, which lets a handler match the events of one
// load.
class ContentLoading final : public UnimplementedContentLoadingEventArgs {
  public:
    ContentLoading(bool error_page, UINT64 id) : error_page_(error_page), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* error_page) override {
        return (*error_page = error_page_, S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return (*id = id_, S_OK); }

  private:
    BOOL error_page_;
    UINT64 id_;
};

class ProcessFailed final : public UnimplementedProcessFailedEventArgs {
  public:
    explicit ProcessFailed(COREWEBVIEW2_PROCESS_FAILED_KIND kind) : kind_(kind) {}
    HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override {
        return (*kind = kind_, S_OK);
    }

  private:
    COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

class NewWindowRequested final : public UnimplementedNewWindowRequestedEventArgs {
  public:
    NewWindowRequested(std::wstring uri, bool by_user) : uri_(std::move(uri)), by_user_(by_user) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return (*uri = co_text_copy(uri_), S_OK); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* by_user) override {
        return (*by_user = by_user_, S_OK);
    }
    // Left at FALSE, the request counts as unhandled and request_new_window records the engine's
    // own window.
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override { return (handled_ = handled, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return (*handled = handled_, S_OK); }
    bool handled() const { return handled_ != FALSE; }

  private:
    std::wstring uri_;
    BOOL by_user_;
    BOOL handled_ = FALSE;
};

class WebMessageReceived final : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
  public:
    WebMessageReceived(std::wstring source, std::wstring json)
        : source_(std::move(source)), json_(std::move(json)) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override {
        return (*source = co_text_copy(source_), S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
        return (*json = co_text_copy(json_), S_OK);
    }
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        *text = nullptr;
        return E_INVALIDARG;  // what the page posts is an object
    }

  private:
    std::wstring source_;
    std::wstring json_;
};

// ---- The web view ----

// How a scripted top-level load ends once it has started.
struct LoadEnd {
    bool success = true;
    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    int http_status = 200;  // 0: no response arrived (the engine shows its own error page)

    static LoadEnd ok() { return {}; }
    // The server answered, so its page commits: http_error(404) ends with success false, status
    // unknown and 404, and is not reported as the engine's error page.
    static LoadEnd http_error(int http_status) {
        return {false, COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN, http_status};
    }
    static LoadEnd no_response(COREWEBVIEW2_WEB_ERROR_STATUS status) { return {false, status, 0}; }
};

class WebView final : public UnimplementedWebView {
  public:
    explicit WebView(ScriptedEngine& engine) : engine_(engine) {}

    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override {
        return (*uri = co_text_copy(source_), S_OK);
    }
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override {
        *settings = ComPtr<Settings>(settings_).detach();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
        engine_.record("Navigate " + utf8_text(uri));
        if (const HRESULT failed = engine_.result_of("Navigate"); FAILED(failed)) {
            return failed;
        }
        return closed_ ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                            ICoreWebView2ExecuteScriptCompletedHandler* handler) override {
        engine_.record("ExecuteScript");
        auto held = ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
        engine_.later([held] { held->Invoke(S_OK, L"null"); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override {
        engine_.record("AddScriptToExecuteOnDocumentCreated");
        auto held = ComPtr<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
        engine_.later([held] { held->Invoke(S_OK, L"script-1"); });
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
        engine_.record("AddWebResourceRequestedFilter " + utf8_text(uri));
        const HRESULT result = engine_.result_of("AddWebResourceRequestedFilter");
        if (SUCCEEDED(result)) {
            filters_.push_back({uri, context});
        }
        return result;
    }

#define KESTRUNE_SCRIPTED_EVENT(Event, Handler, slot)                                                 \
    HRESULT STDMETHODCALLTYPE add_##Event(Handler* handler, EventRegistrationToken* token) override { \
        if (const HRESULT failed = engine_.result_of("add_" #Event); FAILED(failed)) {                \
            return failed;                                                                            \
        }                                                                                             \
        slot = ComPtr<Handler>::share(handler);                                                       \
        token->value = ++tokens_;                                                                     \
        return S_OK;                                                                                  \
    }                                                                                                 \
    HRESULT STDMETHODCALLTYPE remove_##Event(EventRegistrationToken) override {                       \
        slot.reset();                                                                                 \
        return S_OK;                                                                                  \
    }
    KESTRUNE_SCRIPTED_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                            navigation_starting_)
    KESTRUNE_SCRIPTED_EVENT(FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler,
                            frame_navigation_starting_)
    KESTRUNE_SCRIPTED_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading_)
    KESTRUNE_SCRIPTED_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler,
                            navigation_completed_)
    KESTRUNE_SCRIPTED_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler,
                            new_window_requested_)
    KESTRUNE_SCRIPTED_EVENT(ProcessFailed, ICoreWebView2ProcessFailedEventHandler, process_failed_)
    KESTRUNE_SCRIPTED_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler,
                            resource_requested_)
    KESTRUNE_SCRIPTED_EVENT(ScriptDialogOpening, ICoreWebView2ScriptDialogOpeningEventHandler, script_dialog_)
    KESTRUNE_SCRIPTED_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler,
                            web_message_received_)
    KESTRUNE_SCRIPTED_EVENT(ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler,
                            context_menu_)
    KESTRUNE_SCRIPTED_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permission_)
    KESTRUNE_SCRIPTED_EVENT(DownloadStarting, ICoreWebView2DownloadStartingEventHandler, download_)
    KESTRUNE_SCRIPTED_EVENT(BasicAuthenticationRequested,
                            ICoreWebView2BasicAuthenticationRequestedEventHandler, basic_authentication_)
    KESTRUNE_SCRIPTED_EVENT(ClientCertificateRequested, ICoreWebView2ClientCertificateRequestedEventHandler,
                            client_certificate_)
#undef KESTRUNE_SCRIPTED_EVENT

    Settings& settings() {
        return *settings_.get();
    }

    // The user asks for a context menu with these entries: what the engine then shows (nullopt: nothing).
    // With the default menus switched off the engine shows none and raises nothing.
    std::optional<std::vector<std::wstring>> open_context_menu(const std::vector<MenuEntry>& entries) {
        if (!settings_->value("AreDefaultContextMenusEnabled")) {
            return std::nullopt;
        }
        auto requested = make_com<ContextMenuRequested>(entries);
        if (context_menu_) {
            context_menu_->Invoke(this, requested.get());
        }
        return requested->shown();
    }
    // The page asks for a permission: the state the handler left. Left at DEFAULT, the engine prompts.
    ComPtr<PermissionRequested> request_permission(COREWEBVIEW2_PERMISSION_KIND kind) {
        auto requested = make_com<PermissionRequested>(source_, kind);
        if (permission_) {
            permission_->Invoke(this, requested.get());
        }
        if (requested->state() == COREWEBVIEW2_PERMISSION_STATE_DEFAULT) {
            engine_.record("engine prompted for a permission");
        }
        return requested;
    }
    // A download starts: not cancelled, the engine writes it into the user's Downloads folder, and not
    // handled, it shows its download flyout.
    ComPtr<DownloadStarting> start_download(const std::wstring& uri) {
        auto starting = make_com<DownloadStarting>(uri);
        if (download_) {
            download_->Invoke(this, starting.get());
        }
        if (!starting->cancelled()) {
            engine_.record("engine wrote a download");
            if (!starting->handled()) {
                engine_.record("engine showed its download flyout");
            }
        }
        return starting;
    }
    // A server asks for credentials: not cancelled and not answered, the engine shows its sign-in dialog.
    ComPtr<BasicAuthenticationRequested> ask_credentials(const std::wstring& uri) {
        auto requested = make_com<BasicAuthenticationRequested>(uri);
        if (basic_authentication_) {
            basic_authentication_->Invoke(this, requested.get());
        }
        if (!requested->cancelled()) {
            engine_.record("engine showed its sign-in dialog");
        }
        return requested;
    }
    // A server asks for a client certificate.
    ComPtr<ClientCertificateRequested> ask_certificate() {
        auto requested = make_com<ClientCertificateRequested>();
        if (client_certificate_) {
            client_certificate_->Invoke(this, requested.get());
        }
        if (requested->dialog_shown()) {
            engine_.record("engine showed its certificate dialog");
        }
        return requested;
    }
    // A frame of another origin sets the top level's address. Chromium, the runtime's engine, blocks that
    // without the user's activation before WebView2 raises anything ("frame busting"); with it, the main
    // frame's navigation starts as the user's. False when it did not happen.
    bool frame_navigates_top(const std::wstring& uri, bool user_activation) {
        if (!user_activation) {
            engine_.record("engine blocked a frame moving the top level");
            return false;
        }
        return navigate(uri, LoadEnd::ok(), true);
    }
    // A history navigation (back or forward): false when the glue cancelled it at its start.
    bool navigate_history(const std::wstring& uri, bool by_user) {
        const UINT64 id = ++navigations_;
        auto starting =
            make_com<NavigationStarting>(uri, by_user, id, COREWEBVIEW2_NAVIGATION_KIND_BACK_OR_FORWARD);
        if (navigation_starting_) {
            navigation_starting_->Invoke(this, starting.get());
        }
        if (starting->cancelled()) {
            complete(make_com<NavigationCompleted>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0,
                                                   id));
            return false;
        }
        source_ = uri;
        return true;
    }

    // A top-level navigation to `uri`: false when the glue cancelled it at its start.
    bool navigate(const std::wstring& uri, LoadEnd end = LoadEnd::ok(), bool by_user = true) {
        const UINT64 id = ++navigations_;
        auto starting = make_com<NavigationStarting>(uri, by_user, id);
        if (navigation_starting_) {
            navigation_starting_->Invoke(this, starting.get());
        }
        if (starting->cancelled()) {
            complete(make_com<NavigationCompleted>(false, COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED, 0,
                                                   id));
            return false;
        }
        source_ = uri;  // the response, or the engine's error page, commits at the address
        if (content_loading_) {
            content_loading_->Invoke(
                this, make_com<ContentLoading>(end.http_status == 0 && !end.success, id).get());
        }
        complete(make_com<NavigationCompleted>(
            end.success, end.success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : end.status, end.http_status,
            id));
        return true;
    }
    // A load that ends without committing anything (the page ran window.stop() before the response, or a
    // newer load replaced it).
    void navigate_and_abort(const std::wstring& uri, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
        const UINT64 id = ++navigations_;
        auto starting = make_com<NavigationStarting>(uri, true, id);
        if (navigation_starting_) {
            navigation_starting_->Invoke(this, starting.get());
        }
        complete(make_com<NavigationCompleted>(false, status, http_status, id));
    }
    // history.pushState or a fragment: the source changes, no navigation event is raised.
    void navigate_same_document(const std::wstring& uri) {
        source_ = uri;
    }
    // A frame's navigation: false when the glue cancelled it.
    bool navigate_frame(const std::wstring& uri, bool by_user = true) {
        auto starting = make_com<NavigationStarting>(uri, by_user, ++navigations_);
        if (frame_navigation_starting_) {
            frame_navigation_starting_->Invoke(this, starting.get());
        }
        return !starting->cancelled();
    }
    // A request for a new window: true when the glue handled it (else the engine opens a window of its own).
    bool request_new_window(const std::wstring& uri, bool by_user) {
        auto requested = make_com<NewWindowRequested>(uri, by_user);
        if (new_window_requested_) {
            new_window_requested_->Invoke(this, requested.get());
        }
        if (!requested->handled()) {
            engine_.record("engine opened a window of its own");
        }
        return requested->handled();
    }
    void fail_process(COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
            closed_ = true;
        }
        if (process_failed_) {
            process_failed_->Invoke(this, make_com<ProcessFailed>(kind).get());
        }
    }
    // A message the document at `source` posts with window.chrome.webview.postMessage. The runtime raises
    // the web view's event for the top-level document, and, with no order kept between them, for frames.
    void post_web_message(const std::wstring& source, const std::string& json) {
        if (web_message_received_) {
            web_message_received_->Invoke(this, make_com<WebMessageReceived>(source, wide_text(json)).get());
        }
    }
    // What the host posted to the page, in order (the page's "message" events).
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
        engine_.record("PostWebMessageAsJson");
        if (closed_) {
            return E_FAIL;
        }
        messages_to_page.push_back(utf8_text(json));
        return S_OK;
    }
    std::vector<std::string> messages_to_page;

    // A request the page's fetch makes (a command call or its preflight). It reaches the handler only when
    // one of the filters matches its address (a "*" stands for any text) and takes fetches; otherwise the
    // engine goes on without the application, and the event is never raised.
    ComPtr<RequestedEvent> request(std::wstring method, std::wstring uri, std::vector<Header> headers,
                                   ComPtr<IStream> body = nullptr) {
        const bool filtered = std::ranges::any_of(filters_, [&uri](const Filter& filter) {
            return wildcard_match(filter.uri, uri) &&
                   (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL ||
                    filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH);
        });
        auto requested = make_com<RequestedEvent>(
            make_com<Request>(uri, std::move(method), std::move(headers), std::move(body)));
        if (!filtered) {
            engine_.record("not filtered " + utf8_text(uri));
            return requested;
        }
        if (resource_requested_) {
            resource_requested_->Invoke(this, requested.get());
        }
        return requested;
    }
    const std::wstring& source() const {
        return source_;
    }
    bool closed() const {
        return closed_;
    }
    // What the page reads in document.visibilityState: "hidden" until the host makes the web view visible.
    std::string visibility_state() const {
        return visible_ ? "visible" : "hidden";
    }
    void set_visible(bool visible) {
        visible_ = visible;
    }
    void close() {
        closed_ = true;
    }

  private:
    struct Filter {
        std::wstring uri;
        COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };
    static bool wildcard_match(std::wstring_view pattern, std::wstring_view text) {
        if (pattern.empty()) {
            return text.empty();
        }
        if (pattern.front() == L'*') {
            for (std::size_t skip = 0; skip <= text.size(); ++skip) {
                if (wildcard_match(pattern.substr(1), text.substr(skip))) {
                    return true;
                }
            }
            return false;
        }
        return !text.empty() && pattern.front() == text.front() &&
               wildcard_match(pattern.substr(1), text.substr(1));
    }

    void complete(ComPtr<NavigationCompleted> completed) {
        if (navigation_completed_) {
            navigation_completed_->Invoke(this, completed.get());
        }
    }

    ScriptedEngine& engine_;
    std::vector<Filter> filters_;
    std::wstring source_ = L"about:blank";
    bool closed_ = false;
    bool visible_ = false;
    UINT64 navigations_ = 0;
    INT64 tokens_ = 0;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> navigation_starting_;
    ComPtr<ICoreWebView2NavigationStartingEventHandler> frame_navigation_starting_;
    ComPtr<ICoreWebView2ContentLoadingEventHandler> content_loading_;
    ComPtr<ICoreWebView2NavigationCompletedEventHandler> navigation_completed_;
    ComPtr<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested_;
    ComPtr<ICoreWebView2ProcessFailedEventHandler> process_failed_;
    ComPtr<ICoreWebView2WebResourceRequestedEventHandler> resource_requested_;
    ComPtr<ICoreWebView2ScriptDialogOpeningEventHandler> script_dialog_;
    ComPtr<ICoreWebView2WebMessageReceivedEventHandler> web_message_received_;
    ComPtr<ICoreWebView2ContextMenuRequestedEventHandler> context_menu_;
    ComPtr<ICoreWebView2PermissionRequestedEventHandler> permission_;
    ComPtr<ICoreWebView2DownloadStartingEventHandler> download_;
    ComPtr<ICoreWebView2BasicAuthenticationRequestedEventHandler> basic_authentication_;
    ComPtr<ICoreWebView2ClientCertificateRequestedEventHandler> client_certificate_;
    ComPtr<Settings> settings_ = make_com<Settings>();
};

class Controller final : public UnimplementedController4 {
  public:
    Controller(ScriptedEngine& engine, ComPtr<WebView> web_view)
        : engine_(engine), web_view_(std::move(web_view)) {}
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        web_view_->AddRef();
        *web_view = web_view_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override { return S_OK; }
    // The page's document.visibilityState follows it, as in the runtime.
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        engine_.record(visible ? "IsVisible on" : "IsVisible off");
        web_view_->set_visible(visible != FALSE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override {
        engine_.record(allow ? "AllowExternalDrop on" : "AllowExternalDrop off");
        return engine_.result_of("put_AllowExternalDrop");
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override {
        engine_.record(reason == COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC ? "MoveFocus programmatic"
                                                                             : "MoveFocus other");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        engine_.record("NotifyParentWindowPositionChanged");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        engine_.record("Close");
        web_view_->close();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
        ICoreWebView2AcceleratorKeyPressedEventHandler* handler, EventRegistrationToken* token) override {
        accelerator_ = ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler>::share(handler);
        token->value = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
        accelerator_.reset();
        return S_OK;
    }

    // The user presses an accelerator key (with the modifiers the thread's keyboard state holds). Unless the
    // handler marks it handled, the page receives the key ("page got key"); a browser key still enabled for
    // the browser after the handler also runs the browser's function ("engine ran browser key").
    ComPtr<AcceleratorKeyPressed> press_accelerator(UINT key, bool browser_key) {
        auto pressed = make_com<AcceleratorKeyPressed>(
            key, web_view_->settings().value("AreBrowserAcceleratorKeysEnabled"));
        if (accelerator_) {
            accelerator_->Invoke(this, pressed.get());
        }
        if (!pressed->handled()) {
            engine_.record("page got key");
            if (browser_key && pressed->browser_key_enabled()) {
                engine_.record("engine ran browser key");
            }
        }
        return pressed;
    }

  private:
    ScriptedEngine& engine_;
    ComPtr<WebView> web_view_;
    ComPtr<ICoreWebView2AcceleratorKeyPressedEventHandler> accelerator_;
};

class Environment final : public UnimplementedEnvironment {
  public:
    explicit Environment(ScriptedEngine& engine) : engine_(engine) {}
    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        return engine_.create_controller(parent, handler);
    }
    HRESULT STDMETHODCALLTYPE
    CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                              ICoreWebView2WebResourceResponse** response) override {
        // The content is read later, on the engine's own thread.
        engine_.record("CreateWebResourceResponse");
        *response =
            make_com<Response>(MadeResponse{status, reason, headers, {}}, ComPtr<IStream>::share(content))
                .detach();
        return S_OK;
    }

  private:
    ScriptedEngine& engine_;
};

// Defined down here because destroying web_view_ and controller_ needs the complete classes.
inline ScriptedEngine::~ScriptedEngine() {
    running_engine() = nullptr;
}

inline HRESULT ScriptedEngine::create_environment(
    ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    record("CreateEnvironment");
    registered_schemes.clear();
    if (auto schemes = ComPtr<ICoreWebView2EnvironmentOptions>::share(options)
                           .query<ICoreWebView2EnvironmentOptions4>()) {
        UINT32 count = 0;
        ICoreWebView2CustomSchemeRegistration** registrations = nullptr;
        if (SUCCEEDED(schemes->GetCustomSchemeRegistrations(&count, &registrations))) {
            for (UINT32 i = 0; i < count; ++i) {
                auto registration = ComPtr<ICoreWebView2CustomSchemeRegistration>::adopt(registrations[i]);
                LPWSTR name = nullptr;
                UINT32 origin_count = 0;
                LPWSTR* origins = nullptr;
                registration->get_SchemeName(&name);
                std::vector<std::wstring> allowed;
                if (SUCCEEDED(registration->GetAllowedOrigins(&origin_count, &origins))) {
                    for (UINT32 o = 0; o < origin_count; ++o) {
                        allowed.emplace_back(origins[o]);
                        CoTaskMemFree(origins[o]);
                    }
                    CoTaskMemFree(origins);
                }
                registered_schemes[name != nullptr ? name : L""] = std::move(allowed);
                CoTaskMemFree(name);
            }
            CoTaskMemFree(registrations);
        }
    }
    ++environments_made;
    const HRESULT result = next(environment_results);
    auto held = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler);
    later([this, held, result] {
        auto environment = make_com<Environment>(*this);
        held->Invoke(result, SUCCEEDED(result) ? environment.get() : nullptr);
    });
    return S_OK;
}

inline HRESULT ScriptedEngine::create_controller(
    HWND, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    record("CreateController");
    ++controllers_made;
    const HRESULT result = next(controller_results);
    auto held = ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
    later([this, held, result] {
        // A failure leaves web_view_ and controller_ from an earlier creation as they were.
        if (FAILED(result)) {
            held->Invoke(result, nullptr);
            return;
        }
        // Made only on completion, so web_view() does not show the new view before run_pending has
        // reached this step.
        web_view_ = make_com<WebView>(*this);
        controller_ = make_com<Controller>(*this, web_view_);
        held->Invoke(result, controller_.get());
    });
    return S_OK;
}

inline WebView2Loader ScriptedEngine::loader() {
    WebView2Loader loader;
    loader.create_environment =
        [](PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions* options,
           ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> HRESULT {
        // Without a running engine the creation fails outright and the handler is never called.
        return running_engine() != nullptr ? running_engine()->create_environment(options, handler) : E_FAIL;
    };
    return loader;
}

}  // namespace kestrune::win32::fakes
