#pragma once
// What the page's documents say about the navigations they are about to start (navigation_notices_script.js),
// held until the engine asks whether one may happen. WebKitGTK asks the same question for the top level and
// for frames; a navigation that matches a notice is placed before any request is sent: the top document's
// notices name navigations of the top level, a frame notice names a navigation of a frame.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace kestrune::gtk {

// How the engine says a navigation started: a followed link, a submitted form, or anything else.
enum class TopLevelStart { link, form, other };

class NavigationNotices {
  public:
    using Clock = std::chrono::steady_clock;
    // A notice lives this long: the engine asks within milliseconds of the click or the submission.
    static constexpr Clock::duration kLifetime = std::chrono::seconds(5);
    // Only the latest few of each source are kept, so a page that posts notices without navigating holds no
    // memory. The user's own clicks and submissions are kept apart from what the page's script can start as
    // often as it likes, so a flood of those never pushes out the notice of a real click.
    static constexpr std::size_t kMaximum = 16;

    // A message of the script, one of:
    // - "navigate <address>": the top document's navigation API announces a navigation of the top level;
    // - "link <address>", "form <address>": the user clicked a link or submitted a form of the top document
    //   that targets the top level (a trusted event); for a form, the engine completes the address with the
    //   form's data, so only the address without its query counts;
    // - "frame <address>", "frame-form <address>": a navigation of a frame, announced by the document that
    //   holds the frame (a frame element given an address, a link or form naming the frame) or by the frame
    //   itself (its own navigation API);
    // - "cancel <kind> <address>": the page prevented the event or took the navigation over itself; the
    //   newest notice of that kind naming the address goes.
    // Anything else, or an address that is not an absolute URL, is ignored.
    void note(std::string_view message, Clock::time_point now);

    // True when a live notice of the top document names the navigation's target and fits how it started
    // (fragments never count; for a form's notice, nor does the query); every such notice is used up.
    bool take_top_level(TopLevelStart start, std::string_view target, Clock::time_point now);

    // True when a live frame notice names the target; one notice is used up (two frames may load the same
    // address, each with its own notice).
    bool take_frame(std::string_view target, Clock::time_point now);

  private:
    enum class Kind { navigate, link, form, frame, frame_form };
    struct Notice {
        Kind kind;
        std::string address;  // compared as `comparable` leaves it
        Clock::time_point noted;
    };
    std::deque<Notice>& queue_of(Kind kind);
    void forget_expired(Clock::time_point now);

    std::deque<Notice> user_;    // link, form: only a person's input makes them
    std::deque<Notice> script_;  // navigate: anything the page's script starts
    std::deque<Notice> frames_;  // frame, frame-form
};

}  // namespace kestrune::gtk
