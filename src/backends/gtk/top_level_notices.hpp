#pragma once
// The navigations that the page's top frame says it is about to start (top_navigation_script.js), held until
// the engine asks whether one may happen. WebKitGTK asks the same question for the top level and for frames;
// a navigation that matches a notice is known to be the top level's before any request is sent.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kestrune::gtk {

// How the engine says a navigation started: a followed link, a submitted form, or anything else.
enum class TopLevelStart { link, form, other };

class TopLevelNotices {
  public:
    using Clock = std::chrono::steady_clock;
    // A notice lives this long: the engine asks within milliseconds of the click or the submission; a
    // navigation the page cancelled leaves its notice to expire.
    static constexpr Clock::duration kLifetime = std::chrono::seconds(5);
    // Only the latest few are kept, so a page that posts notices without navigating holds no memory.
    static constexpr std::size_t kMaximum = 16;

    // A message of the script: "navigate <address>" (any navigation of the top level, its address complete),
    // "link <address>" (a followed link) or "form <address>" (a submitted form, whose address the engine
    // completes with the form's data: only the address without its query is known in advance). Anything
    // else, or an address that is not an absolute URL, is ignored.
    void note(std::string_view message, Clock::time_point now);

    // True when a live notice names the navigation's target and fits how it started (fragments never count;
    // for a form's notice, nor does the query); every notice that names it is used up.
    bool take(TopLevelStart start, std::string_view target, Clock::time_point now);

  private:
    enum class Kind { navigate, link, form };
    struct Notice {
        Kind kind;
        std::string address;  // compared as `comparable` leaves it
        Clock::time_point noted;
    };
    void forget_expired(Clock::time_point now);

    std::deque<Notice> notices_;
};

}  // namespace kestrune::gtk
