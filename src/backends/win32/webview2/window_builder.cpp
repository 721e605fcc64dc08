#include "backends/win32/webview2/window_builder.hpp"

#include <shlwapi.h>

#include <exception>
#include <utility>

#include "app/load_failure_page.hpp"
#include "backends/win32/engine_event_scope.hpp"
#include "backends/win32/startup_failure.hpp"
#include "backends/win32/system_error_text.hpp"
#include "backends/win32/webview2/application_settings.hpp"
#include "backends/win32/webview2/browser_inputs.hpp"
#include "backends/win32/webview2/co_text.hpp"
#include "backends/win32/webview2/context_menu.hpp"
#include "backends/win32/webview2/environment_options.hpp"
#include "backends/win32/webview2/handler.hpp"
#include "backends/win32/webview2/load_failures.hpp"
#include "backends/win32/webview2/navigation_gate.hpp"
#include "backends/win32/webview2/page_requests.hpp"
#include "backends/win32/webview2/scheme_exchange.hpp"
#include "backends/win32/webview2/web_message_channel.hpp"
#include "bridge/transport/page_script.hpp"
#include "bridge/transport/wire_format.hpp"

namespace kestrune::win32 {

namespace {

// The system's sentence and the code itself, which is what a report from a user's machine can be matched by.
std::string hresult_text(HRESULT result) {
    return system_error_text_and_code(static_cast<std::uint32_t>(result));
}

bool has_scheme(std::string_view address, std::string_view scheme) {
    return address.size() > scheme.size() && address.starts_with(scheme) && address[scheme.size()] == ':';
}

// The page script runs at document creation in every frame; it gives the bridge to the top frame only.
std::wstring top_frame_script() {
    return wide_text("if (window === window.top) {\n" + std::string(transport::page_script()) + "\n}\n");
}

// A handler of navigation starts that cancels each start the page's gate refuses.
template <class Page>
ComPtr<ICoreWebView2NavigationStartingEventHandler> cancel_refused_starts(
    std::weak_ptr<Page> weak, bool (NavigationGate::*may_start)(const std::optional<std::string>&)) {
    return make_handler<ICoreWebView2NavigationStartingEventHandler>(
        [weak, may_start](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* arguments) {
            auto live = weak.lock();
            if (!live || arguments == nullptr) {
                return S_OK;
            }
            LPWSTR uri = nullptr;
            arguments->get_Uri(&uri);
            // The rule may hand the link to the system opener, which then opens it after this handler.
            const EngineEventScope inside_the_event;
            if (!(live->navigation.*may_start)(take_co_text(uri)) ||
                is_history_navigation_by_user(*arguments)) {
                arguments->put_Cancel(TRUE);
            }
            return S_OK;
        });
}

}  // namespace

struct WebViewWindowBuilder::Page {
    std::shared_ptr<WebViewWindow> window;
    NavigationGate navigation;
    app::CrashReloads crash_reloads;
    bool closed = false;
    // The browser process ended once too often in a row: the next web view shows the failure page.
    bool failure_page_on_attach = false;
    // The document whose move to web messages was logged.
    std::optional<std::uint64_t> messages_logged_for;
};

WebViewWindowBuilder::WebViewWindowBuilder(Win32Shell& shell, const WebView2Loader& loader,
                                           platform::Log& log, WebViewSettings settings)
    : shell_(shell),
      loader_(loader),
      log_(log),
      settings_(std::move(settings)),
      local_pages_(app::local_pages(settings_.start_page)) {}

WebViewWindowBuilder::~WebViewWindowBuilder() {
    for (const auto& page : pages_) {
        page->window->detach();
    }
}

std::expected<void, std::string> WebViewWindowBuilder::build_window(
    const platform::WindowDescription& description, platform::NavigationRule navigation_rule) {
    if (shell_.find_window(description.label)) {
        return std::unexpected("A window labelled " + description.label + " already exists");
    }
    auto page = std::make_shared<Page>(Page{.window = nullptr,
                                            .navigation = NavigationGate(std::move(navigation_rule)),
                                            .crash_reloads = {},
                                            .closed = false,
                                            .failure_page_on_attach = false,
                                            .messages_logged_for = std::nullopt});
    std::weak_ptr<Page> weak = page;
    auto frame = MainFrame::create(
        MainFrameSettings{
            .title = description.title,
            .inner_size = description.inner_size,
            .minimum_size = description.minimum_size,
        },
        MainFrameCallbacks{
            .resized =
                [weak](platform::Size) {
                    if (auto live = weak.lock()) {
                        live->window->fit_to_client();
                    }
                },
            .close_asked = nullptr,
            .destroyed =
                [this, weak] {
                    auto live = weak.lock();
                    if (!live) {
                        return;
                    }
                    live->closed = true;
                    live->window->forget_frame();
                    // Let go of the window after the frame's own message has ended; the loop ends with the
                    // last window, as closing the main window ends the application.
                    (void)shell_.run_on_main([this, live] {
                        shell_.remove_window(live->window.get());
                        std::erase(pages_, live);
                        if (pages_.empty()) {
                            PostQuitMessage(0);
                        }
                    });
                },
            .focused =
                [weak] {
                    // Also raised while the frame is made, before the window holds it.
                    if (auto live = weak.lock(); live && live->window) {
                        live->window->focus_page();
                    }
                },
            .moved =
                [weak] {
                    // Also raised while the frame is made, before the window holds it.
                    if (auto live = weak.lock(); live && live->window) {
                        live->window->frame_moved();
                    }
                },
            .minimised =
                [weak](bool minimised) {
                    if (auto live = weak.lock(); live && live->window) {
                        live->window->frame_minimised(minimised);
                    }
                },
        });
    if (!frame) {
        return std::unexpected(frame.error());
    }
    page->window = std::make_shared<WebViewWindow>(description.label, std::move(*frame));
    pages_.push_back(page);
    shell_.add_window(page->window);
    (void)page->window->show();
    (void)page->window->focus();

    if (environment_) {
        create_web_view(page);
    } else {
        create_environment();
    }
    return {};
}

void WebViewWindowBuilder::create_environment() {
    if (environment_pending_) {
        return;  // every page waiting gets its web view once the environment is there
    }
    std::vector<CustomScheme> schemes{
        CustomScheme{
            .name = wide_text(settings_.command_scheme),
            .treat_as_secure = true,
            .has_authority = true,
            .allowed_origins = {},
        },
        CustomScheme{
            .name = wide_text(settings_.local_content_scheme),
            .treat_as_secure = true,
            .has_authority = true,
            .allowed_origins = {},
        },
    };
    for (const std::string& origin : settings_.command_origins) {
        schemes.front().allowed_origins.push_back(wide_text(origin));
    }
    auto options = make_environment_options(std::move(schemes), settings_.target_browser_version);
    auto created = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [this](HRESULT result, ICoreWebView2Environment* environment) {
            environment_pending_ = false;
            if (FAILED(result) || environment == nullptr) {
                if (!retry_creation(result, "the web view could not be started: ")) {
                    fail_start("the web view could not be started: " + hresult_text(result));
                }
                return S_OK;
            }
            environment_ = ComPtr<ICoreWebView2Environment>::share(environment);
            for (const auto& page : pages_) {
                if (!page->closed && page->window->web_view() == nullptr) {
                    create_web_view(page);
                }
            }
            return S_OK;
        });
    environment_pending_ = true;
    const std::wstring profile = settings_.user_data_folder.native();
    const HRESULT started = loader_.create_environment(nullptr, profile.empty() ? nullptr : profile.c_str(),
                                                       options.get(), created.get());
    if (FAILED(started)) {
        environment_pending_ = false;
        fail_start("the web view could not be started: " + hresult_text(started));
    }
}

void WebViewWindowBuilder::create_web_view(const std::shared_ptr<Page>& page) {
    const HWND parent = page->window->handle();
    if (parent == nullptr) {
        return;
    }
    std::weak_ptr<Page> weak = page;
    auto created = make_handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this, weak](HRESULT result, ICoreWebView2Controller* controller) {
            auto live = weak.lock();
            if (!live || live->closed) {
                if (controller != nullptr) {
                    controller->Close();
                }
                return S_OK;
            }
            if (FAILED(result) || controller == nullptr) {
                if (!retry_creation(result, "the web view could not be created: ")) {
                    fail_start("the web view could not be created: " + hresult_text(result));
                }
                return S_OK;
            }
            ComPtr<ICoreWebView2> web_view;
            controller->get_CoreWebView2(web_view.put());
            if (!web_view) {
                fail_start("the web view could not be created");
                return S_OK;
            }
            // A later passing failure (after the browser process ended) gets its own retry.
            creation_retried_ = false;
            leave_accelerators_to_the_page(*controller);
            if (auto attached = live->window->attach(ComPtr<ICoreWebView2Controller>::share(controller),
                                                     std::move(web_view));
                !attached) {
                fail_start(attached.error());
                return S_OK;
            }
            wire(live);
            return S_OK;
        });
    const HRESULT started = environment_->CreateCoreWebView2Controller(parent, created.get());
    if (FAILED(started)) {
        fail_start("the web view could not be created: " + hresult_text(started));
    }
}

void WebViewWindowBuilder::wire(const std::shared_ptr<Page>& page) {
    ICoreWebView2* web_view = page->window->web_view();
    std::weak_ptr<Page> weak = page;
    EventRegistrationToken token{};
    // What the application's rules stand on (the commands, the navigation rule, no new windows, silent
    // dialogs, the page check's committed address) must be in place, or the start fails with the engine's
    // code; what only recovers from failures is logged, and the page goes on without it.
    std::optional<std::string> missing;
    const auto required = [&missing](HRESULT result, std::string_view what) {
        if (FAILED(result) && !missing) {
            missing = std::string(what) + ": " + hresult_text(result);
        }
    };
    const auto wanted = [this](HRESULT result, std::string_view what) {
        if (FAILED(result)) {
            log_.debug(std::string(what) + ": " + hresult_text(result) + "; the page goes on without it");
        }
    };

    ComPtr<ICoreWebView2Settings> settings;
    if (SUCCEEDED(web_view->get_Settings(settings.put())) && settings) {
        // Script dialogs are answered by the application and never shown (see below).
        settings->put_AreDefaultScriptDialogsEnabled(FALSE);
        settings->put_IsStatusBarEnabled(FALSE);
        apply_application_settings(*settings.get(), settings_.developer_tools);
    }
    keep_application_context_menu(*web_view, settings_.developer_tools, log_);
    refuse_page_requests(*web_view, log_);

    for (const std::string& scheme : {settings_.command_scheme, settings_.local_content_scheme}) {
        required(web_view->AddWebResourceRequestedFilter(wide_text(scheme + "://*").c_str(),
                                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                 "the web view would not pass on the requests of " + scheme + ":");
    }
    required(web_view->add_WebResourceRequested(
                 make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
                     [this, weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* arguments) {
                         if (auto live = weak.lock(); live && arguments != nullptr) {
                             on_resource_requested(*live, *arguments);
                         }
                         return S_OK;
                     })
                     .get(),
                 &token),
             "the web view would not pass on the application's requests");

    // The top level: the application's own load passes once; everything else meets the rule, which hands a
    // refused web or mail link to the system opener.
    required(web_view->add_NavigationStarting(
                 cancel_refused_starts(weak, &NavigationGate::top_level_may_start).get(), &token),
             "the navigation rule could not be installed");
    // A frame's navigation never reaches the opener.
    required(web_view->add_FrameNavigationStarting(
                 cancel_refused_starts(weak, &NavigationGate::frame_may_start).get(), &token),
             "the navigation rule for frames could not be installed");
    // No second window ever opens and nothing is started for one: a link with target "_blank" that the page
    // did not take over, and a page's own pop-up, open nothing, as on the other engines.
    required(web_view->add_NewWindowRequested(
                 make_handler<ICoreWebView2NewWindowRequestedEventHandler>(
                     [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* arguments) {
                         if (arguments != nullptr) {
                             arguments->put_Handled(TRUE);
                         }
                         return S_OK;
                     })
                     .get(),
                 &token),
             "new windows could not be refused");
    // Silent dialogs: an alert is dismissed, a confirm answers false, a prompt answers null and leaving the
    // page is always allowed.
    required(web_view->add_ScriptDialogOpening(
                 make_handler<ICoreWebView2ScriptDialogOpeningEventHandler>(
                     [](ICoreWebView2*, ICoreWebView2ScriptDialogOpeningEventArgs* arguments) {
                         COREWEBVIEW2_SCRIPT_DIALOG_KIND kind = COREWEBVIEW2_SCRIPT_DIALOG_KIND_ALERT;
                         if (arguments != nullptr && SUCCEEDED(arguments->get_Kind(&kind)) &&
                             kind == COREWEBVIEW2_SCRIPT_DIALOG_KIND_BEFOREUNLOAD) {
                             arguments->Accept();
                         }
                         return S_OK;
                     })
                     .get(),
                 &token),
             "the page's dialogs could not be silenced");
    // The page check needs the address each top-level load committed with, and the calls of the document
    // before end with it.
    required(
        web_view->add_ContentLoading(
            make_handler<ICoreWebView2ContentLoadingEventHandler>([this, weak](
                                                                      ICoreWebView2*,
                                                                      ICoreWebView2ContentLoadingEventArgs*) {
                if (auto live = weak.lock()) {
                    live->window->note_committed_load();
                    if (settings_.new_document) {
                        settings_.new_document(*live->window);
                    }
                }
                return S_OK;
            }).get(),
            &token),
        "the page's loads could not be followed");
    wanted(
        web_view->add_NavigationCompleted(
            make_handler<ICoreWebView2NavigationCompletedEventHandler>(
                [this, weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* arguments) {
                    auto live = weak.lock();
                    BOOL succeeded = TRUE;
                    if (!live || arguments == nullptr || FAILED(arguments->get_IsSuccess(&succeeded)) ||
                        succeeded) {
                        return S_OK;
                    }
                    COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                    arguments->get_WebErrorStatus(&status);
                    // A runtime without the status code reads as a load that got no response.
                    int http_status = 0;
                    if (auto with_status = ComPtr<ICoreWebView2NavigationCompletedEventArgs>::share(arguments)
                                               .query<ICoreWebView2NavigationCompletedEventArgs2>()) {
                        with_status->get_HttpStatusCode(&http_status);
                    }
                    on_load_failed(*live, status, http_status);
                    return S_OK;
                })
                .get(),
            &token),
        "failed loads will not show the offline page");
    // The page's second channel, for a document whose calls over the command scheme fail.
    wanted(web_view->add_WebMessageReceived(
               make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
                   [this, weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* arguments) {
                       if (auto live = weak.lock(); live && arguments != nullptr) {
                           on_web_message(live, *arguments);
                       }
                       return S_OK;
                   })
                   .get(),
               &token),
           "the page has no second channel for its calls");
    wanted(
        web_view->add_ProcessFailed(
            make_handler<ICoreWebView2ProcessFailedEventHandler>(
                [this, weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* arguments) {
                    auto live = weak.lock();
                    COREWEBVIEW2_PROCESS_FAILED_KIND kind =
                        COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                    if (live && arguments != nullptr && SUCCEEDED(arguments->get_ProcessFailedKind(&kind))) {
                        on_process_failed(live, kind);
                    }
                    return S_OK;
                })
                .get(),
            &token),
        "a crashed page will not be reloaded");
    if (missing) {
        fail_start(*missing);
        return;
    }

    // The start page is loaded once the page script is in place, so its first document has the bridge. It
    // comes from the network, and the navigation rule sees this first load too.
    const std::wstring start_page = wide_text(settings_.start_page);
    const HRESULT added = web_view->AddScriptToExecuteOnDocumentCreated(
        top_frame_script().c_str(),
        make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>([this, weak,
                                                                                        start_page](
                                                                                           HRESULT result,
                                                                                           LPCWSTR) {
            auto live = weak.lock();
            if (!live || live->closed) {
                return S_OK;
            }
            if (FAILED(result)) {
                fail_start("the page script could not be added: " + hresult_text(result));
                return S_OK;
            }
            if (live->failure_page_on_attach) {
                load_own_page(*live, app::load_failure_page_address(settings_.local_content_scheme,
                                                                    app::LoadFailure::page_crashed));
            } else if (ICoreWebView2* view = live->window->web_view()) {
                if (const HRESULT navigated = view->Navigate(start_page.c_str()); FAILED(navigated)) {
                    fail_start("the start page could not be loaded: " + hresult_text(navigated));
                }
            }
            return S_OK;
        }).get());
    if (FAILED(added)) {
        fail_start("the page script could not be added: " + hresult_text(added));
    }
}

void WebViewWindowBuilder::on_resource_requested(Page& page,
                                                 ICoreWebView2WebResourceRequestedEventArgs& arguments) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    LPWSTR uri = nullptr;
    if (FAILED(arguments.get_Request(request.put())) || !request || FAILED(request->get_Uri(&uri))) {
        return;
    }
    const std::string address = take_co_text(uri).value_or("");
    auto factory = [this](IStream* content, int status, const std::wstring& reason,
                          const std::wstring& headers) {
        return make_response(content, status, reason, headers);
    };
    if (has_scheme(address, settings_.command_scheme)) {
        if (body_lost(*request.get())) {
            // Answered without the CORS header, so the page's fetch fails as at the network level and the
            // page script sends this document's calls as web messages; the command never ran.
            log_.debug(
                "a command request reached the application without its body; the web view lost "
                "it, and the page is told to use web messages");
            ComPtr<IStream> nothing = ComPtr<IStream>::adopt(SHCreateMemStream(nullptr, 0));
            if (auto response =
                    make_response(nothing.get(), 503, reason_phrase(503), L"Cache-Control: no-store")) {
                arguments.put_Response(response.get());
            }
            return;
        }
        if (!body_kind_logged_) {
            if (const auto agile = body_stream_is_agile(*request.get())) {
                body_kind_logged_ = true;
                log_.debug(*agile ? "the web view's request bodies are agile: read on a thread of their own"
                                  : "the web view's request bodies live on the main thread: read through it");
            }
        }
        auto received =
            transport_request(arguments, shell_, factory, page.window, page.window->current_address());
        if (!received) {
            log_.debug("a page call could not be read: " + received.error());
            return;
        }
        if (!received->headers.get("origin")) {
            // The request object "may be missing some headers that are added by network stack": without
            // the Origin header no call can be admitted.
            log_.debug("a command request (" + received->method.value_or("?") + " " + received->path +
                       ") reached the application without its Origin header; the web view did not send "
                       "it, and the request is refused");
        }
        settings_.receive_command(std::move(*received));
        return;
    }
    if (has_scheme(address, settings_.local_content_scheme)) {
        const std::string* local = app::local_page_at(local_pages_, address);
        ComPtr<IStream> content = ComPtr<IStream>::adopt(
            local != nullptr ? SHCreateMemStream(reinterpret_cast<const BYTE*>(local->data()),
                                                 static_cast<UINT>(local->size()))
                             : SHCreateMemStream(nullptr, 0));
        const int status = local != nullptr ? 200 : 404;
        if (auto response =
                make_response(content.get(), status, reason_phrase(static_cast<unsigned>(status)),
                              local != nullptr ? L"Content-Type: text/html; charset=utf-8" : L"")) {
            arguments.put_Response(response.get());
        }
    }
}

void WebViewWindowBuilder::on_web_message(const std::shared_ptr<Page>& page,
                                          ICoreWebView2WebMessageReceivedEventArgs& arguments) {
    LPWSTR source = nullptr;
    LPWSTR json = nullptr;
    arguments.get_Source(&source);
    const auto source_text = take_co_text(source);
    if (FAILED(arguments.get_WebMessageAsJson(&json))) {
        return;
    }
    const std::string text = take_co_text(json).value_or("");
    std::weak_ptr<Page> weak = page;
    PostReply post_reply = [weak](const std::wstring& reply) {
        if (auto live = weak.lock()) {
            if (ICoreWebView2* view = live->window->web_view()) {
                view->PostWebMessageAsJson(reply.c_str());
            }
        }
    };
    auto call =
        message_request(text, source_text, page->window, page->window->current_address(), shell_, post_reply);
    if (!call) {
        if (call.error().why) {
            log_.debug("a call by web message was refused: " + *call.error().why);
            if (call.error().id) {
                post_reply(reply_message(*call.error().id, unreadable_call(call.error())));
            }
        }
        return;
    }
    if (page->messages_logged_for != page->window->document()) {
        page->messages_logged_for = page->window->document();
        log_.debug("the page sends its calls as web messages: the command scheme failed in this document");
    }
    settings_.receive_command(std::move(*call));
}

void WebViewWindowBuilder::on_load_failed(Page& page, COREWEBVIEW2_WEB_ERROR_STATUS status, int http_status) {
    log_.debug("a page load ended without success: web error status " +
               std::to_string(static_cast<int>(status)) + ", HTTP status " + std::to_string(http_status));
    const auto failure = load_failure_of(status, http_status);
    if (!failure) {
        return;  // the service's own answer, or cancelled or replaced (a refused link, a newer load)
    }
    const auto showing = page.window->current_address();
    if (showing && has_scheme(*showing, settings_.local_content_scheme)) {
        return;  // the failure page itself: never a loop of failure pages
    }
    log_.debug("the page could not be loaded (" + std::string(app::reason_name(*failure)) + ")");
    load_own_page(page, app::load_failure_page_address(settings_.local_content_scheme, *failure));
}

void WebViewWindowBuilder::on_process_failed(const std::shared_ptr<Page>& page,
                                             COREWEBVIEW2_PROCESS_FAILED_KIND kind) {
    // An unresponsive page (a long script, a busy system) is reported every few seconds until it answers
    // again; it is not lost and stays. A frame's or a helper's process is restarted by the engine.
    const bool page_lost = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED ||
                           kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    if (!page_lost || page->closed) {
        if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
            log_.debug("the web view reports the page unresponsive; it is kept");
        } else if (!page_lost) {
            log_.debug("another process of the web view ended (kind " +
                       std::to_string(static_cast<int>(kind)) + "); the engine restarts it");
        }
        return;
    }
    log_.debug("the web view's process ended unexpectedly (kind " + std::to_string(static_cast<int>(kind)) +
               ")");
    const auto pause = page->crash_reloads.after_crash(app::CrashReloads::Clock::now());
    const bool browser_gone = kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    if (browser_gone) {
        // The environment and every web view of it are gone: they are made anew, the same few times in a row
        // as a page is reloaded, and once more to show the failure page. When that one's browser ends too,
        // nothing is started again.
        page->window->detach();
        environment_.reset();
        if (!pause && page->failure_page_on_attach) {
            log_.debug("the web view's browser process keeps ending; it is not started again");
            return;
        }
        page->failure_page_on_attach = !pause.has_value();
    }
    std::weak_ptr<Page> weak = page;
    shell_.run_after(
        pause.value_or(std::chrono::milliseconds(0)), [this, weak, browser_gone, reload = pause.has_value()] {
            auto live = weak.lock();
            if (!live || live->closed) {
                return;
            }
            if (browser_gone) {
                create_environment();  // its web view loads the start page, or the failure page
                return;
            }
            if (ICoreWebView2* web_view = live->window->web_view()) {
                if (reload) {
                    if (const HRESULT navigated = web_view->Navigate(wide_text(settings_.start_page).c_str());
                        FAILED(navigated)) {
                        log_.debug("the start page could not be loaded again: " + hresult_text(navigated));
                    }
                } else {
                    load_own_page(*live, app::load_failure_page_address(settings_.local_content_scheme,
                                                                        app::LoadFailure::page_crashed));
                }
            }
        });
}

void WebViewWindowBuilder::load_own_page(Page& page, const std::string& address) {
    ICoreWebView2* web_view = page.window->web_view();
    if (web_view == nullptr) {
        return;
    }
    page.navigation.expect_own_load(address);
    if (const HRESULT navigated = web_view->Navigate(wide_text(address).c_str()); FAILED(navigated)) {
        log_.debug("the application's own page could not be loaded: " + hresult_text(navigated));
    }
}

bool WebViewWindowBuilder::retry_creation(HRESULT result, const std::string& what_failed) {
    // Creation can fail for a passing reason; the engine asks for one more try from a new environment, but
    // not after it says the options or the state rule that out, and not after it was told to stop.
    if (creation_retried_ || result == HRESULT_FROM_WIN32(ERROR_INVALID_STATE) || result == E_ABORT) {
        return false;
    }
    creation_retried_ = true;
    log_.debug(what_failed + hresult_text(result) + "; trying once more from a new environment");
    environment_.reset();
    create_environment();
    return true;
}

void WebViewWindowBuilder::fail_start(const std::string& why) {
    log_.debug(why);
    // Often called from an engine handler, where no modal window may run: the message comes after it.
    const std::string text = "error while running KESTRUNE: " + why;
    std::function<void(std::string_view)> report = settings_.report_startup_failure;
    if (!report) {
        report = show_startup_failure;
    }
    if (!shell_.run_on_main([report, text] {
            report(text);
            PostQuitMessage(1);
        })) {
        PostQuitMessage(1);
    }
}

ComPtr<ICoreWebView2WebResourceResponse> WebViewWindowBuilder::make_response(
    IStream* content, int status, const std::wstring& reason, const std::wstring& headers) const {
    ComPtr<ICoreWebView2WebResourceResponse> response;
    if (environment_) {
        environment_->CreateWebResourceResponse(content, status, reason.c_str(), headers.c_str(),
                                                response.put());
    }
    return response;
}

}  // namespace kestrune::win32
