#include "backends/gtk/navigation_hook.hpp"

#include <algorithm>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "backends/gtk/gobject_ptr.hpp"
#include "backends/gtk/navigation_notices.hpp"

namespace kestrune::resources {
extern const unsigned char navigation_notices_js[];
extern const std::size_t navigation_notices_js_size;
}  // namespace kestrune::resources

namespace kestrune::gtk {

namespace {

constexpr const char* kStateKey = "kestrune-navigation-hook";
// The script world and message channel of the documents' navigation notices; the page's own scripts run in
// another world and cannot reach either.
constexpr const char* kNoticeWorld = "kestrune-navigation";
constexpr const char* kNoticeChannel = "kestruneNavigation";
// How long a navigation that nobody announced waits for a frame's notice before it is taken for a
// navigation of the top level that no document of the page started. A frame's notice comes from a mutation
// record, after the script that gave the frame its address has run: usually within milliseconds.
constexpr guint kFrameNoticeWaitMs = 2000;
constexpr std::size_t kMaximumHeld = 64;

// A navigation held until a frame says it is its own, or its wait is over.
struct HeldNavigation {
    GObjectPtr<WebKitPolicyDecision> decision;
    std::string target;
    bool user_gesture;
    guint timer;
};

// A navigation let start as a frame's on a frame's notice: if its response still turns out to be the top
// level's (another frame named the same address), it is judged as a navigation nobody on the page started.
struct PlacedAsFrame {
    std::string target;
    bool user_gesture;
};

struct NavigationState {
    platform::NavigationRule rule;
    // Navigations that the page's documents announced: known to be the top level's, or a frame's, before
    // they start.
    NavigationNotices notices;
    std::deque<HeldNavigation> held;
    std::deque<PlacedAsFrame> placed_as_frame;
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
    return target != nullptr &&
           state.notices.take_top_level(start_of(action), target, NavigationNotices::Clock::now());
}

void decide(WebKitPolicyDecision* decision, bool use) {
    if (use) {
        webkit_policy_decision_use(decision);
    } else {
        webkit_policy_decision_ignore(decision);
    }
}

// A frame's navigation: what the frame rule refuses (a mail link) never starts; the rest starts and its
// response meets the frame rule. Should the response be the top level's after all, it meets the rule for
// navigations nobody on the page started.
void start_as_frame(NavigationState& state, WebKitPolicyDecision* decision, std::string target,
                    bool gesture) {
    if (!allowed(state.rule.frame, target.c_str())) {
        webkit_policy_decision_ignore(decision);
        return;
    }
    if (state.placed_as_frame.size() == kMaximumHeld) {
        state.placed_as_frame.pop_front();
    }
    state.placed_as_frame.push_back(PlacedAsFrame{std::move(target), gesture});
    webkit_policy_decision_use(decision);
}

// Whether the top level's response (or failure) at `address` belongs to a navigation let start as a frame's;
// the record is used up. `gesture` tells whether the user started it.
bool placed_as_frame(NavigationState& state, const char* address, bool& gesture) {
    if (address == nullptr) {
        return false;
    }
    const auto found = std::find_if(state.placed_as_frame.begin(), state.placed_as_frame.end(),
                                    [&](const PlacedAsFrame& placed) { return placed.target == address; });
    if (found == state.placed_as_frame.end()) {
        return false;
    }
    gesture = found->user_gesture;
    state.placed_as_frame.erase(found);
    return true;
}

// Nobody announced it and no frame claimed it in time: the top level's, started neither by the user in the
// page's top document nor by its scripts (a frame of another origin moving the top level, a page script's
// mail link). As a browser blocks a frame that moves the top level without user activation, only a user's
// action lets the top-level rule hand it out; without one it opens nothing.
bool decide_unclaimed(const NavigationState& state, const std::string& target, bool gesture) {
    return allowed(gesture ? state.rule.top_level : state.rule.top_level_unprompted, target.c_str());
}

struct HeldTimeout {
    NavigationState* state;
    WebKitPolicyDecision* decision;
};

gboolean on_held_timeout(gpointer data) {
    auto* timeout = static_cast<HeldTimeout*>(data);
    auto& held = timeout->state->held;
    const auto found = std::find_if(held.begin(), held.end(), [&](const HeldNavigation& navigation) {
        return navigation.decision.get() == timeout->decision;
    });
    if (found != held.end()) {
        HeldNavigation navigation = std::move(*found);
        held.erase(found);
        decide(navigation.decision.get(),
               decide_unclaimed(*timeout->state, navigation.target, navigation.user_gesture));
    }
    return G_SOURCE_REMOVE;
}

void free_held_timeout(gpointer data) {
    delete static_cast<HeldTimeout*>(data);
}

// Waits for a frame's notice: the engine keeps the navigation pending, and the page runs on meanwhile.
void hold(NavigationState& state, WebKitPolicyDecision* decision, std::string target, bool gesture) {
    if (state.held.size() == kMaximumHeld) {
        HeldNavigation oldest = std::move(state.held.front());
        state.held.pop_front();
        g_source_remove(oldest.timer);
        decide(oldest.decision.get(), decide_unclaimed(state, oldest.target, oldest.user_gesture));
    }
    const guint timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kFrameNoticeWaitMs, &on_held_timeout,
                                           new HeldTimeout{&state, decision}, &free_held_timeout);
    state.held.push_back(
        HeldNavigation{GObjectPtr<WebKitPolicyDecision>::share(decision), std::move(target), gesture, timer});
}

// A frame's notice arrived: the navigations held for it start as that frame's, the oldest first.
void release_claimed(NavigationState& state) {
    for (auto it = state.held.begin(); it != state.held.end();) {
        if (state.notices.take_frame(it->target, NavigationNotices::Clock::now())) {
            HeldNavigation navigation = std::move(*it);
            it = state.held.erase(it);
            g_source_remove(navigation.timer);
            start_as_frame(state, navigation.decision.get(), std::move(navigation.target),
                           navigation.user_gesture);
        } else {
            ++it;
        }
    }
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

// The first question, and the only moment a top-level navigation can be refused without cost: once the
// engine is told to go ahead at the top level, it stops every load of the current document (the page's
// command calls included), even when the response is dropped later. So every navigation is placed here:
// - the application's own load goes;
// - one the top document announced meets the top-level rule, which hands a refused web or mail link out;
// - a redirect belongs to a load already under way (whose document's loads were stopped when it started, if
//   it is the top level's): it starts and is placed at its response, as before;
// - one that would stay in the window whoever navigates, goes; one that neither rule could let happen or hand
//   out is refused;
// - what remains (a web or mail address nobody announced) is a frame's if a frame says so, now or within a
//   short wait; otherwise it is taken for the top level's, started by nobody on the page.
void decide_navigation(NavigationState& state, WebKitNavigationPolicyDecision* navigation) {
    auto* decision = WEBKIT_POLICY_DECISION(navigation);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (own_load(state, target)) {
        decide(decision, true);
    } else if (announced_by_top_frame(state, action, target)) {
        decide(decision, allowed(state.rule.top_level, target));
    } else if (webkit_navigation_action_is_redirect(action)) {
        decide(decision, allowed(state.rule.before_placed, target));
    } else if (allowed(state.rule.top_level_unprompted, target)) {
        decide(decision, true);
    } else if (!allowed(state.rule.before_placed, target)) {
        decide(decision, false);
    } else if (state.notices.take_frame(target, NavigationNotices::Clock::now())) {
        start_as_frame(state, decision, target, webkit_navigation_action_is_user_gesture(action) != FALSE);
    } else {
        hold(state, decision, target, webkit_navigation_action_is_user_gesture(action) != FALSE);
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
    bool gesture = false;
    const bool as_frame = placed_as_frame(state, address, gesture);
    const auto& test = !top_level ? state.rule.frame
                       : as_frame ? (gesture ? state.rule.top_level : state.rule.top_level_unprompted)
                                  : state.rule.top_level;
    if (allowed(test, address)) {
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
    bool gesture = false;
    const bool as_frame = placed_as_frame(state, failing_address, gesture);
    const auto& test = as_frame && !gesture ? state.rule.top_level_unprompted : state.rule.top_level;
    return allowed(test, failing_address) ? FALSE : TRUE;
}

void on_top_frame_notice(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto& state = *static_cast<NavigationState*>(data);
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value)) {
        return;
    }
    const std::unique_ptr<char, decltype(&g_free)> message(jsc_value_to_string(value), &g_free);
    if (message) {
        state.notices.note(message.get(), NavigationNotices::Clock::now());
        if (!state.held.empty()) {
            release_claimed(state);
        }
    }
}

// The notices' script runs at document start in every frame, in a world of its own.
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
    const std::string source(reinterpret_cast<const char*>(resources::navigation_notices_js),
                             resources::navigation_notices_js_size);
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        kNoticeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void free_state(gpointer data) {
    auto* state = static_cast<NavigationState*>(data);
    for (auto& held : state->held) {
        g_source_remove(held.timer);
        webkit_policy_decision_ignore(held.decision.get());
    }
    state->held.clear();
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
