#include "backends/gtk/navigation_hook.hpp"

#include <exception>

namespace kestrune::gtk {

namespace {

bool allowed(const app::NavigationRule& rule, const char* target) {
    if (target == nullptr) {
        return false;
    }
    try {
        return rule(target);
    } catch (const std::exception&) {
        return false;  // a rule that cannot decide keeps the page where it is
    }
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            const auto& rule = *static_cast<const app::NavigationRule*>(data);
            WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            WebKitURIRequest* request = webkit_navigation_action_get_request(action);
            if (allowed(rule, webkit_uri_request_get_uri(request))) {
                webkit_policy_decision_use(decision);
            } else {
                webkit_policy_decision_ignore(decision);
            }
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            webkit_policy_decision_ignore(decision);
            return TRUE;
        default:
            return FALSE;  // responses: WebKit's own handling
    }
}

void free_rule(gpointer data, GClosure*) {
    delete static_cast<app::NavigationRule*>(data);
}

}  // namespace

void attach_navigation_rule(WebKitWebView* web_view, app::NavigationRule rule) {
    g_signal_connect_data(web_view, "decide-policy", G_CALLBACK(on_decide_policy),
                          new app::NavigationRule(std::move(rule)), &free_rule,
                          static_cast<GConnectFlags>(0));
}

}  // namespace kestrune::gtk
