#include "backends/gtk/navigation_hook.hpp"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/top_level_notices.hpp"

namespace kestrune::resources {
extern const unsigned char top_navigation_js[];
extern const std::size_t top_navigation_js_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

namespace {

constexpr const char* kStateKey = "kestrune-navigation-hook";
// The script world and message channel of the top frame's navigation notices; the page's own scripts run in
// another world and cannot reach either.
constexpr const char* kNoticeWorld = "kestrune-navigation";
constexpr const char* kNoticeChannel = "kestruneTopNavigation";

struct NavigationState {
    platform::NavigationRule rule;
    // Navigations that the page's top frame announced: known to be the top level's before they start.
    TopLevelNotices notices;
    // The channel the notices arrive on, disconnected when the web view goes.
    GObjectPtr<WebKitUserContentManager> content;
    gulong notice_handler = 0;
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

TopLevelStart start_of(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return TopLevelStart::link;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return TopLevelStart::form;
        default:
            return TopLevelStart::other;
    }
}

// A navigation of the top level, as the top frame's notice said it would come.
bool announced_by_top_frame(NavigationState& state, WebKitNavigationAction* action, const char* target) {
    return target != nullptr && state.notices.take(start_of(action), target, TopLevelNotices::Clock::now());
}

// The navigation API gives the top frame's script every navigation of the top level before the engine asks
// about it. WebKitGTK carries it but leaves it off by default; the Windows engine, which the page is written
// for, has it on.
void enable_navigation_api(WebKitWebView* web_view) {
    WebKitSettings* settings = webkit_web_view_get_settings(web_view);
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        if (g_strcmp0(webkit_feature_get_identifier(feature), "NavigationAPI") == 0) {
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
        }
    }
    webkit_feature_list_unref(features);
}

// The first question. A navigation that the top frame announced is placed now: the top-level rule decides
// before anything is requested, and a refused web or mail link goes to the opener unrequested. For any
// other navigation, top level or frame is not known yet.
void decide_navigation(NavigationState& state, WebKitNavigationPolicyDecision* decision) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(decision);
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    bool use = false;
    if (own_load(state, target)) {
        use = true;
    } else if (announced_by_top_frame(state, action, target)) {
        use = allowed(state.rule.top_level, target);
    } else {
        use = allowed(state.rule.before_placed, target);
    }
    if (use) {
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

void on_top_frame_notice(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& state = *static_cast<NavigationState*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    const std::unique_ptr<char, decltype(&g_free)> message(jsc_value_to_string(value), &g_free);
    if (message) {
        state.notices.note(message.get(), TopLevelNotices::Clock::now());
    }
}

// The notices' script runs at document start in the top frame only, in a world of its own.
void listen_to_top_frame(WebKitWebView* web_view, NavigationState& state) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web_view);
    if (content == nullptr) {
        return;  // without notices, every navigation is placed at its response, as for the page's scripts
    }
    enable_navigation_api(web_view);
    state.content = GObjectPtr<WebKitUserContentManager>::share(content);
    // Connected before the channel exists, so no notice can arrive unheard.
    const std::string signal = std::string("script-message-received::") + kNoticeChannel;
    state.notice_handler = g_signal_connect(content, signal.c_str(), G_CALLBACK(on_top_frame_notice), &state);
    webkit_user_content_manager_register_script_message_handler_in_world(content, kNoticeChannel,
                                                                         kNoticeWorld);
    const std::string source(reinterpret_cast<const char*>(resources::top_navigation_js),
                             resources::top_navigation_js_size);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kNoticeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void free_state(gpointer data) {
    auto* state = static_cast<NavigationState*>(data);
    if (state->content) {
        g_signal_handler_disconnect(state->content.get(), state->notice_handler);
    }
    delete state;
}

}  // namespace

void attach_navigation_rule(WebKitWebView* web_view, platform::NavigationRule rule) {
    auto* state = new NavigationState;
    state->rule = std::move(rule);
    // The web view owns the state; its signal handlers go with it.
    g_object_set_data_full(G_OBJECT(web_view), kStateKey, state, &free_state);
    g_signal_connect(web_view, "decide-policy", G_CALLBACK(on_decide_policy), state);
    g_signal_connect(web_view, "load-failed", G_CALLBACK(on_load_failed), state);
    listen_to_top_frame(web_view, *state);
}

void load_own_page(WebKitWebView* web_view, const std::string& address) {
    auto* state = static_cast<NavigationState*>(g_object_get_data(G_OBJECT(web_view), kStateKey));
    if (state != nullptr) {
        state->own_load = address;
    }
    webkit_web_view_load_uri(web_view, address.c_str());
}

}  // namespace kestrune::gtk
