#include "backends/gtk/navigation_hook.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestrune::gtk {

namespace {

constexpr const char* kStateKey = "kestrune-navigation-hook";

struct NavigationState {
    platform::NavigationRule rule;
    // The top-level address whose response was dropped last; the engine then reports that load as failed.
    std::string dropped_response;
    // The application's own load under way: let through at each step until its response is placed.
    std::optional<std::string> own_load;
};

bool own_load(const NavigationState& state, const char* target) {
    return target != nullptr && state.own_load && *state.own_load == target;
}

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
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (own_load(state, target) || allowed(state.rule.before_placed, target)) {
        webkit_policy_decision_use(WEBKIT_POLICY_DECISION(decision));
    } else {
        webkit_policy_decision_ignore(WEBKIT_POLICY_DECISION(decision));
    }
}

// The response places the load: the page's main resource is the top level, anything else is a frame's.
gboolean decide_response(NavigationState& state, WebKitResponsePolicyDecision* decision) {
    const char* address = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    const bool top_level = webkit_response_policy_decision_is_main_frame_main_resource(decision);
    if (top_level && own_load(state, address)) {
        state.own_load.reset();
        return FALSE;
    }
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
    if (own_load(state, failing_address)) {
        state.own_load.reset();
        return FALSE;  // the application's own load: the failure page's handler decides what shows
    }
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

void free_state(gpointer data) {
    delete static_cast<NavigationState*>(data);
}

}  // namespace

void attach_navigation_rule(WebKitWebView* web_view, platform::NavigationRule rule) {
    auto* state = new NavigationState{std::move(rule), {}, std::nullopt};
    // The web view owns the state; its signal handlers go with it.
    g_object_set_data_full(G_OBJECT(web_view), kStateKey, state, &free_state);
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), state);
}

void load_own_page(WebKitWebView* web_view, const std::string& address) {
    auto* state = static_cast<NavigationState*>(g_object_get_data(G_OBJECT(web_view), kStateKey));
    if (state != nullptr) {
        state->own_load = address;
    }
    webkit_web_view_load_uri(web_view, address.c_str());
}

}  // namespace kestrune::gtk
