/*
 * Keeps announced navigations in three queues and matches a navigation's target against them by
 * normalised address. `note` parses a message and files or withdraws one notice; `take_top_level`
 * uses up matches from the user and script queues, `take_frame` one from the frame queue. These
 * three drop expired notices first, so a match is at most `kLifetime` old. The caller supplies the
 * time, which must not run backwards, because expiry counts on queues ordered by age. Nothing here
 * locks, so calls must not overlap.
 */
#include "backends/gtk/navigation_notices.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "url/url.hpp"

namespace kestrune::gtk {

namespace {

// The address as both sides can agree on it: parsed and written out again, without the fragment (never sent)
// and, for a form, without the query (the form's data replaces it).
std::optional<std::string> comparable(std::string_view address, bool without_query) {
    const auto parsed = url::Url::parse(address);
    if (!parsed) {
        return std::nullopt;
    }
    std::string text = parsed->href();
    // The cut is taken from the end, where the fragment comes last and the query just before it.
    // With a 4-character fragment and a 6-character query, a form's address loses 10 characters
    // and any other address 4.
    std::size_t cut = parsed->hash().size();
    if (without_query) {
        cut += parsed->search().size();
    }
    text.resize(text.size() - cut);
    return text;
}

template <class Kind>
std::optional<Kind> kind_named(std::string_view word) {
    if (word == "navigate") {
        return Kind::navigate;
    }
    if (word == "link") {
        return Kind::link;
    }
    if (word == "form") {
        return Kind::form;
    }
    if (word == "frame") {
        return Kind::frame;
    }
    if (word == "frame-form") {
        return Kind::frame_form;
    }
    return std::nullopt;
}

// The first word of `text` and the rest after one space; nullopt without a space.
std::optional<std::pair<std::string_view, std::string_view>> split_word(std::string_view text) {
    // "cancel link X" gives "cancel" and "link X", and splitting that rest gives "link" and "X";
    // further spaces stay in the rest.
    const auto space = text.find(' ');
    if (space == std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{text.substr(0, space), text.substr(space + 1)};
}

}  // namespace

std::deque<NavigationNotices::Notice>& NavigationNotices::queue_of(Kind kind) {
    switch (kind) {
        case Kind::link:
        case Kind::form:
            return user_;
        case Kind::navigate:
            return script_;
        case Kind::frame:
        case Kind::frame_form:
            break;
    }
    return frames_;
}

void NavigationNotices::note(std::string_view message, Clock::time_point now) {
    forget_expired(now);
    auto words = split_word(message);
    if (!words) {
        return;
    }
    const bool cancel = words->first == "cancel";
    if (cancel) {
        words = split_word(words->second);
        if (!words) {
            return;
        }
    }
    const auto kind = kind_named<Kind>(words->first);
    if (!kind) {
        return;
    }
    // Filing and cancelling shorten the address by the same rule, so a cancellation finds the
    // notice even if the form's query differs.
    auto address = comparable(words->second, *kind == Kind::form || *kind == Kind::frame_form);
    if (!address) {
        return;
    }
    auto& queue = queue_of(*kind);
    if (cancel) {
        // The kind is compared too, because link and form notices share one queue.
        const auto newest = std::find_if(queue.rbegin(), queue.rend(), [&](const Notice& notice) {
            return notice.kind == *kind && notice.address == *address;
        });
        if (newest != queue.rend()) {
            // A reverse iterator's base() is one place past its element, so stepping on once first
            // gives the forward iterator of the notice itself.
            queue.erase(std::next(newest).base());
        }
        return;
    }
    // Notices are added nowhere else and one at a time, so testing for equality is enough: the
    // 17th pushes out the oldest.
    if (queue.size() == kMaximum) {
        queue.pop_front();
    }
    queue.push_back(Notice{*kind, std::move(*address), now});
}

bool NavigationNotices::take_top_level(TopLevelStart start, std::string_view target, Clock::time_point now) {
    forget_expired(now);
    const auto whole = comparable(target, false);
    const auto without_query = comparable(target, true);
    if (!whole || !without_query) {
        return false;
    }
    // Every notice that names it goes: the navigation API and the document's own events may both have said
    // so.
    const auto names_it = [&](const Notice& notice) {
        // A navigation API notice fits whatever start the engine reports; link and form notices
        // also need the matching start.
        switch (notice.kind) {
            case Kind::navigate:
                return notice.address == *whole;
            case Kind::link:
                return start == TopLevelStart::link && notice.address == *whole;
            case Kind::form:
                return start == TopLevelStart::form && notice.address == *without_query;
            case Kind::frame:
            case Kind::frame_form:
                break;
        }
        return false;
    };
    // Added rather than joined with ||, which would skip the script queue after a match in the
    // user queue and leave a stale notice there.
    const auto named = std::erase_if(user_, names_it) + std::erase_if(script_, names_it);
    return named > 0;
}

bool NavigationNotices::take_frame(std::string_view target, Clock::time_point now) {
    forget_expired(now);
    const auto whole = comparable(target, false);
    const auto without_query = comparable(target, true);
    if (!whole || !without_query) {
        return false;
    }
    // The oldest match goes first, and the notice's own kind decides which form of the target it
    // is compared with.
    const auto first = std::find_if(frames_.begin(), frames_.end(), [&](const Notice& notice) {
        return notice.address == (notice.kind == Kind::frame_form ? *without_query : *whole);
    });
    if (first == frames_.end()) {
        return false;
    }
    frames_.erase(first);
    return true;
}

void NavigationNotices::forget_expired(Clock::time_point now) {
    for (auto* queue : {&user_, &script_, &frames_}) {
        // Notices are appended in time order, so the first live one ends the search. One exactly 5
        // seconds old is still live.
        while (!queue->empty() && now - queue->front().noted > kLifetime) {
            queue->pop_front();
        }
    }
}

}  // namespace kestrune::gtk
