/*
 * Decides whether a navigation may start, refusing when in doubt: an unreadable target, a missing
 * rule or a rule that throws a standard exception.
 */
#include "backends/win32/webview2/navigation_gate.hpp"

#include <exception>

namespace kestrune::win32 {

namespace {

bool allowed(const std::function<bool(std::string_view)>& test, const std::optional<std::string>& target) {
    if (!target || !test) {
        return false;
    }
    try {
        return test(*target);
    } catch (const std::exception&) {
        return false;  // a rule that cannot decide keeps the page where it is
    }
}

}  // namespace

bool NavigationGate::top_level_may_start(const std::optional<std::string>& target) {
    // The target is tested first because two empty optionals compare equal. Other targets leave
    // the pass in place.
    if (target && own_load_ == target) {
        own_load_.reset();
        return true;
    }
    return allowed(rule_.top_level, target);
}

bool NavigationGate::frame_may_start(const std::optional<std::string>& target) {
    return allowed(rule_.frame, target);
}

}  // namespace kestrune::win32
