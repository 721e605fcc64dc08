/*
 * Finds a deep link in a command line and passes it on. The link this process was started with is
 * worked out once in the constructor and kept for launch_links, while offer_arguments applies the
 * same rule to later command lines and calls the subscribers directly.
 */
#include "app/deep_links.hpp"

#include <algorithm>
#include <utility>

#include "url/url.hpp"

namespace kestrune::app {

namespace {

constexpr std::string_view kNoRegistration = "Deep links can't be registered on this system";

}  // namespace

std::optional<std::string> deep_link_argument(std::span<const std::string> arguments,
                                              std::span<const std::string> schemes) {
    if (arguments.size() != 2) {
        return std::nullopt;
    }
    const std::string& candidate = arguments[1];
    const auto link = url::Url::parse(candidate);
    if (!link || std::ranges::find(schemes, link->scheme()) == schemes.end()) {
        return std::nullopt;
    }
    return candidate;
}

DeepLinkFacility::DeepLinkFacility(std::vector<std::string> schemes,
                                   std::vector<std::string> process_arguments,
                                   SchemeRegistration registration)
    : schemes_(std::move(schemes)), registration_(std::move(registration)) {
    // Reads the member `schemes_`, because the parameter `schemes` has already been moved from.
    launch_link_ = deep_link_argument(process_arguments, schemes_);
}

std::expected<void, std::string> DeepLinkFacility::register_scheme(std::string_view scheme) {
    // An empty registration function means the system offers none; calling it would throw
    // std::bad_function_call.
    if (!registration_) {
        return std::unexpected(std::string(kNoRegistration));
    }
    return registration_(scheme);
}

void DeepLinkFacility::subscribe(std::function<void(const std::vector<std::string>&)> listener) {
    // A new listener is not told of the launch link, which has to be fetched through launch_links.
    listeners_.push_back(std::move(listener));
}

std::optional<std::vector<std::string>> DeepLinkFacility::launch_links() const {
    if (!launch_link_) {
        return std::nullopt;
    }
    return std::vector<std::string>{*launch_link_};
}

bool DeepLinkFacility::offer_arguments(std::span<const std::string> arguments) {
    auto link = deep_link_argument(arguments, schemes_);
    if (!link) {
        return false;
    }
    const std::vector<std::string> notification{std::move(*link)};
    // Listeners run in order of subscription, before this returns. None may subscribe from inside
    // its call, as growing the vector would invalidate this loop.
    for (const auto& listener : listeners_) {
        listener(notification);
    }
    return true;
}

}  // namespace kestrune::app
