#include "backends/gtk/top_level_notices.hpp"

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
    std::size_t cut = parsed->hash().size();
    if (without_query) {
        cut += parsed->search().size();
    }
    text.resize(text.size() - cut);
    return text;
}

}  // namespace

void TopLevelNotices::note(std::string_view message, Clock::time_point now) {
    forget_expired(now);
    const auto space = message.find(' ');
    if (space == std::string_view::npos) {
        return;
    }
    const std::string_view word = message.substr(0, space);
    Kind kind{};
    if (word == "navigate") {
        kind = Kind::navigate;
    } else if (word == "link") {
        kind = Kind::link;
    } else if (word == "form") {
        kind = Kind::form;
    } else {
        return;
    }
    auto address = comparable(message.substr(space + 1), kind == Kind::form);
    if (!address) {
        return;
    }
    if (notices_.size() == kMaximum) {
        notices_.pop_front();
    }
    notices_.push_back(Notice{kind, std::move(*address), now});
}

bool TopLevelNotices::take(TopLevelStart start, std::string_view target, Clock::time_point now) {
    forget_expired(now);
    const auto whole = comparable(target, false);
    const auto without_query = comparable(target, true);
    if (!whole || !without_query) {
        return false;
    }
    // Every notice that names it goes: the navigation API and the document's own events may both have said
    // so.
    const auto named = std::erase_if(notices_, [&](const Notice& notice) {
        switch (notice.kind) {
            case Kind::navigate:
                return notice.address == *whole;
            case Kind::link:
                return start == TopLevelStart::link && notice.address == *whole;
            case Kind::form:
                return start == TopLevelStart::form && notice.address == *without_query;
        }
        return false;
    });
    return named > 0;
}

void TopLevelNotices::forget_expired(Clock::time_point now) {
    while (!notices_.empty() && now - notices_.front().noted > kLifetime) {
        notices_.pop_front();
    }
}

}  // namespace kestrune::gtk
