#include "signin/signin_link.hpp"

#include <optional>

namespace kestrune::signin {

std::optional<SignInCode> signin_code_of(const url::Url& link) {
    if (link.scheme() != kSignInScheme) {
        return std::nullopt;
    }
    const auto& host = link.serialized_host();
    if (!host || *host != kSignInHost) {
        return std::nullopt;
    }
    const auto& query = link.query();
    if (!query) {
        return std::nullopt;
    }
    for (const auto& pair : url::parse_form_urlencoded(*query)) {
        if (pair.name == kCodeName) {
            return SignInCode::parse(pair.value);
        }
    }
    return std::nullopt;
}

void handle_signin_link(const url::Url& link, PendingAuth& pending, platform::Shell& shell) {
    auto code = signin_code_of(link);
    if (!code) {
        return;
    }
    // Stored before the page is told, so a page that reacts to the event at once finds the code.
    pending.put(std::move(*code));

    auto window = shell.find_window(platform::kMainWindowLabel);
    if (!window) {
        return;
    }
    // Each step is tried whatever became of the one before; none of their failures matters to the code.
    platform::bring_forward(*window);
    (void)window->evaluate_script(kSignInEventScript);
}

void handle_signin_notification(const std::vector<std::string>& links, PendingAuth& pending,
                                platform::Shell& shell) {
    std::vector<url::Url> parsed;
    parsed.reserve(links.size());
    for (const auto& text : links) {
        auto link = url::Url::parse(text);
        if (!link) {
            return;
        }
        parsed.push_back(std::move(*link));
    }
    for (const auto& link : parsed) {
        handle_signin_link(link, pending, shell);
    }
}

}  // namespace kestrune::signin
