/*
 * Logs a web view's page loads and puts a failure page or a reloaded start page where a load
 * failed or the web process ended. The signal handlers share one PageWatch per web view. The
 * failure handlers set load_failed, which keeps the finish of the same load from being logged as a
 * success. Replacement pages are queued through load_later, which holds one at a time, and
 * on_load_due starts them from the main loop.
 */
#include "backends/gtk/page_recovery.hpp"

#include <chrono>
#include <string>

#include "app/crash_reloads.hpp"
#include "backends/gtk/error_text.hpp"
#include "backends/gtk/navigation_hook.hpp"
#include "bridge/log_text.hpp"

namespace kestrune::gtk {

namespace {

constexpr const char* kWatchKey = "kestrune-page-recovery";

// Belongs to the web view as object data, so web_view is a plain pointer; a counted reference
// would be a cycle that keeps both alive.
struct PageWatch {
    WebKitWebView* web_view;  // the owner of this watch
    PageRecoverySettings settings;
    app::CrashReloads crash_reloads;
    // Set by the failure handlers and cleared when the next load starts, since WebKit also reports
    // a failed load as finished.
    bool load_failed = false;
    guint pending_load = 0;  // a timeout or idle source that loads a page next
    std::string next_page;

    // A source left in the main loop would call on_load_due with a deleted watch.
    ~PageWatch() {
        if (pending_load != 0) {
            g_source_remove(pending_load);
        }
    }

    void log(const std::string& message) const {
        if (settings.log != nullptr) {
            settings.log->debug(message);
        }
    }
    bool is_local(const char* uri) const {
        const std::string prefix = settings.local_content_scheme + ":";
        return uri != nullptr && std::string_view(uri).starts_with(prefix);
    }
    // One page load waits at a time; a newer one replaces it.
    void load_later(std::string address, std::chrono::milliseconds pause) {
        if (pending_load != 0) {
            g_source_remove(pending_load);
        }
        next_page = std::move(address);
        pending_load = g_timeout_add(static_cast<guint>(pause.count()), &PageWatch::on_load_due, this);
    }
    static gboolean on_load_due(gpointer data) {
        auto* watch = static_cast<PageWatch*>(data);
        // Cleared before loading, because this source ends on return; a stale id would make
        // load_later or the destructor remove a source that is already gone.
        watch->pending_load = 0;
        if (watch->is_local(watch->next_page.c_str())) {
            // Announces the address to the navigation hook, which lets that one load through;
            // loaded plainly, it would have to pass the page's navigation rule.
            load_own_page(watch->web_view, watch->next_page);
        } else {
            // The start page, through the navigation rule like any other load.
            webkit_web_view_load_uri(watch->web_view, watch->next_page.c_str());
        }
        return G_SOURCE_REMOVE;
    }
    void show_failure_page(app::LoadFailure failure) {
        // Not from inside WebKit's failure signal: the load starts from the main loop.
        load_later(app::load_failure_page_address(settings.local_content_scheme, failure),
                   std::chrono::milliseconds(0));
    }
};

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    auto* watch = static_cast<PageWatch*>(data);
    if (event == WEBKIT_LOAD_STARTED) {
        watch->load_failed = false;  // the address is not the new page's yet: the load is logged when it ends
    } else if (event == WEBKIT_LOAD_FINISHED && !watch->load_failed) {
        const char* uri = webkit_web_view_get_uri(web_view);
        watch->log("page loaded: " + bridge::address_for_log(uri != nullptr
                                                                 ? std::optional<std::string_view>(uri)
                                                                 : std::nullopt));
    }
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    auto* watch = static_cast<PageWatch*>(data);
    // Set for stopped loads too, so a cancelled load is not logged as a loaded page.
    watch->load_failed = true;
    const std::string address = bridge::address_for_log(
        failing_uri != nullptr ? std::optional<std::string_view>(failing_uri) : std::nullopt);
    const auto failure = load_failure_of(error);
    if (!failure) {
        watch->log("page load stopped: " + address + ": " + describe_error(error));
        return FALSE;
    }
    watch->log("page load failed: " + address + ": " + describe_error(error));
    if (watch->is_local(failing_uri)) {
        return FALSE;  // the application's own page failed: never loop
    }
    watch->log("showing the failure page (" + std::string(app::reason_name(*failure)) + ")");
    watch->show_failure_page(*failure);
    return TRUE;  // instead of the engine's own error page
}

// Certificate errors arrive on their own signal, so the reason is fixed here without asking
// load_failure_of. The logged flags are a bit sum: an expired certificate (8) from an unknown
// authority (1) appears as 9.
gboolean on_tls_errors(WebKitWebView*, gchar* failing_uri, GTlsCertificate*, GTlsCertificateFlags errors,
                       gpointer data) {
    auto* watch = static_cast<PageWatch*>(data);
    watch->load_failed = true;
    watch->log("page load failed: " +
               bridge::address_for_log(failing_uri != nullptr ? std::optional<std::string_view>(failing_uri)
                                                              : std::nullopt) +
               ": certificate refused (flags " + std::to_string(static_cast<unsigned>(errors)) + ")");
    watch->log("showing the failure page (" +
               std::string(app::reason_name(app::LoadFailure::certificate_refused)) + ")");
    watch->show_failure_page(app::LoadFailure::certificate_refused);
    return TRUE;  // handled: no exception is made for the certificate
}

const char* termination_text(WebKitWebProcessTerminationReason reason) {
    switch (reason) {
        case WEBKIT_WEB_PROCESS_CRASHED:
            return "it crashed";
        case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
            return "it used too much memory";
        case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
            return "the application ended it";
    }
    // Reached only for a value that the switch does not name; having no default there lets the
    // compiler warn when the enum grows.
    return "unknown reason";
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* watch = static_cast<PageWatch*>(data);
    watch->log(std::string("the page's web process ended: ") + termination_text(reason));
    // A deliberate end does not count as a crash and queues no page.
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) {
        return;
    }
    // Exceeding the memory limit counts as a crash here as well. An empty result means no further
    // reload, and the failure page is shown instead.
    const auto pause = watch->crash_reloads.after_crash(app::CrashReloads::Clock::now());
    if (!pause) {
        watch->log("the page keeps stopping; showing the failure page (crashed)");
        watch->show_failure_page(app::LoadFailure::page_crashed);
        return;
    }
    watch->log("reloading the start page in " + std::to_string(pause->count()) + " ms");
    // Goes to the start page whatever page was open when the process ended.
    watch->load_later(watch->settings.start_page, *pause);
}

void free_watch(gpointer data) {
    delete static_cast<PageWatch*>(data);
}

}  // namespace

std::optional<app::LoadFailure> load_failure_of(const GError* error) {
    if (error == nullptr) {
        return app::LoadFailure::other;
    }
    // Tested before the G_IO_ERROR switch below: G_IO_ERROR_CANCELLED shares that domain and would
    // otherwise end up as a failure of kind other, bringing up the failure page for a load that
    // was merely stopped.
    if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_DOWNLOAD_ERROR ||
        (error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED) ||
        (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED)) {
        return std::nullopt;
    }
    if (error->domain == G_TLS_ERROR) {
        return app::LoadFailure::certificate_refused;
    }
    if (error->domain == G_RESOLVER_ERROR) {
        return app::LoadFailure::no_network;
    }
    // Codes not listed leave the switch and become other: G_IO_ERROR_TIMED_OUT gives
    // service_unreachable, while G_IO_ERROR_PERMISSION_DENIED gives other.
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return app::LoadFailure::no_network;
            case G_IO_ERROR_CONNECTION_REFUSED:
            case G_IO_ERROR_TIMED_OUT:
            case G_IO_ERROR_BROKEN_PIPE:  // also "connection closed"
                return app::LoadFailure::service_unreachable;
            default:
                break;
        }
    }
    return app::LoadFailure::other;
}

void watch_page(WebKitWebView* web_view, PageRecoverySettings settings) {
    // The values follow PageWatch's field order, so a field added in the middle must be added here
    // too.
    auto* watch = new PageWatch{web_view, std::move(settings), {}, false, 0, {}};
    // Call this once per web view: setting the key again would free the first watch while its
    // signal handlers still point at it.
    g_object_set_data_full(G_OBJECT(web_view), kWatchKey, watch, &free_watch);
    g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), watch);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), watch);
    g_signal_connect(web_view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), watch);
    g_signal_connect(web_view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), watch);
}

}  // namespace kestrune::gtk
