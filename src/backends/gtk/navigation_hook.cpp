#include "backends/gtk/navigation_hook.hpp"

#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::gtk {

namespace {

struct NavigationState {
    platform::NavigationRule rule;
    // The top-level address whose response was dropped last; the engine then reports that load as failed.
    std::string dropped_response;
};

bool allowed(const std::function<bool(std::string_view)>& test, const char* target) {
    if (target == nullptr || !test) {
        return false;
    }
    try {
        return test(target);
    } catch (const std::exception&) {
        return false;  // a rule that cannot decide keeps the page where it is
    }
}

// The first question: top level or frame is not known yet.
void decide_navigation(NavigationState& state, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    if (allowed(state.rule.before_placed, webkit_uri_request_get_uri(request))) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
}

// The response places the load: the page's main resource is the top level, anything else is a frame's.
gboolean decide_response(NavigationState& state, WebKitResponsePolicyDecision* decision) {
    const char* address = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    const bool top_level = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    if (allowed(top_level ? state.rule.top_level : state.rule.frame, address)) {
        return FALSE;  // WebKit's own handling
    }
    if (top_level) {
        state.dropped_response = address;
    }
    webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto& state = *static_cast<NavigationState*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
            decide_navigation(state, WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
            return decide_response(state, WEBKIT_RESPONSE_POLICY_DECISION(decision));
        default:
            return FALSE;
    }
}

// Reported for top-level loads only. A load that failed before its response (a mail link, which the engine
// cannot show; an unreachable host) meets the top-level rule here; when the rule refuses it, the page stays
// as it was instead of showing an error page.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_address, GError* error,
                        gpointer data) {
    auto& state = *static_cast<NavigationState*>(data);
    if (g_error_matches(error, WEBKIT_POLICY_ERROR,
                        WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)) {
        const bool ours = failing_address != nullptr && state.dropped_response == failing_address;
        state.dropped_response.clear();
        return ours ? TRUE : FALSE;  // a response the rule dropped: already decided, nothing to show
    }
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
        return FALSE;  // replaced or stopped: nobody asked for it any more
    }
    return allowed(state.rule.top_level, failing_address) ? FALSE : TRUE;
}

void free_state(gpointer data, GClosure*) {
    delete static_cast<NavigationState*>(data);
}

}  // namespace

void attach_navigation_rule(WebKitWebView* web_view, platform::NavigationRule rule) {
    auto* state = new NavigationState{std::move(rule), {}};
    g_signal_connect_data(web_view, "decide-policy", G_CALLBACK(on_decide_policy), state, &free_state,
                          static_cast<GConnectFlags>(0));
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), state);
}

}  // namespace kestrune::gtk
