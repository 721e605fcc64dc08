// The sign-in link handler: a code is taken only from the exact form "kestrune://auth?...code=<code>..."
// (the scheme, the host "auth" in that letter case, and the first "code" pair of the query holding a
// 43-character code), a notification with any link that is not an absolute URL stores nothing, and a
// stored code is the one of the last qualifying link; the page is told exactly when a code was stored.
//
// Input: the notification's links, one per line.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.hpp"
#include "signin/signin_link.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace {

using namespace kestrune;
namespace fuzz = kestrune::fuzz;

class RecordingWindow : public platform::Window {
  public:
    std::string label() const override { return std::string(platform::kMainWindowLabel); }
    std::optional<std::string> current_address() const override { return std::nullopt; }
    std::optional<std::string> committed_address() const override { return std::nullopt; }
    std::expected<void, std::string> unminimize() override { return {}; }
    std::expected<void, std::string> show() override { return {}; }
    std::expected<void, std::string> focus() override { return {}; }
    std::expected<platform::Point, std::string> outer_position() const override { return platform::Point{}; }
    std::expected<platform::Size, std::string> outer_size() const override { return platform::Size{}; }
    std::expected<void, std::string> evaluate_script(std::string_view script) override {
        fuzz::expect(script == signin::kSignInEventScript, "only the sign-in event is sent to the page");
        ++events;
        return {};
    }
    int events = 0;
};

class OneWindowShell : public platform::Shell {
  public:
    explicit OneWindowShell(std::shared_ptr<platform::Window> window) : window_(std::move(window)) {}
    std::shared_ptr<platform::Window> find_window(std::string_view label) override {
        return label == platform::kMainWindowLabel ? window_ : nullptr;
    }
    std::expected<void, std::string> run_on_main(std::function<void()> work) override {
        work();
        return {};
    }
    void spawn(std::function<void()> task) override { task(); }
    void spawn_blocking(std::function<void()> work) override { work(); }

  private:
    std::shared_ptr<platform::Window> window_;
};

bool code_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The code a link carries, judged apart from the handler: on the serialized URL, whose query holds no raw
// space and whose code pair, if any, is the first piece starting "code=" (percent escapes decoded).
std::optional<std::string> expected_code(const url::Url& link) {
    const std::string href = link.href();
    if (!href.starts_with("kestrune://") || link.hostname() != "auth" || !link.query()) {
        return std::nullopt;
    }
    for (const auto piece : fuzz::fields(*link.query(), '&')) {
        const std::string name = url::percent_decode(piece.substr(0, piece.find('=')));
        if (name != "code") {
            continue;
        }
        const auto equals = piece.find('=');
        std::string value =
            equals == std::string_view::npos ? "" : url::percent_decode(piece.substr(equals + 1));
        if (value.size() != 43 || !std::ranges::all_of(value, code_character)) {
            return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> links;
    for (const auto line : fuzz::fields(fuzz::as_text(data, size), '\n')) {
        links.emplace_back(line);
    }

    // What the notification must store: nothing when any link fails to parse, else the last link's code.
    std::optional<std::string> wanted;
    bool all_parse = true;
    for (const auto& text : links) {
        const auto link = url::Url::parse(text);
        if (!link) {
            all_parse = false;
            break;
        }
        if (auto code = expected_code(*link)) {
            wanted = std::move(code);
        }
        fuzz::expect(signin::signin_code_of(*link).has_value() == expected_code(*link).has_value(),
                     "a code is taken exactly from the exact form", text);
    }
    if (!all_parse) {
        wanted.reset();
    }

    auto window = std::make_shared<RecordingWindow>();
    OneWindowShell shell(window);
    signin::PendingAuth pending;
    signin::handle_signin_notification(links, pending, shell);
    const auto taken = pending.take();
    fuzz::expect(taken == wanted, "the stored code is the last qualifying link's", taken.value_or("(none)"));
    fuzz::expect((window->events > 0) == wanted.has_value(),
                 "the page is told exactly when a code was stored");
    fuzz::expect(!pending.take().has_value(), "a code is handed over once");
    return 0;
}
