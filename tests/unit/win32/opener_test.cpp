// The opener refuses what is not an existing folder before the shell sees it, and passes the shell's own
// failure text on; a link asked for inside an engine event handler is opened after it, from the main-thread
// queue. (Opening a real link would start the host's browser, so no test does.)

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "backends/win32/engine_event_scope.hpp"
#include "backends/win32/opener.hpp"

namespace kestrune::win32 {
namespace {

TEST(ShellOpener, AMissingFolderIsRefused) {
    ShellOpener opener;
    const auto result = opener.open_folder(std::filesystem::temp_directory_path() / L"no such folder \u00e9");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "The folder does not exist");
}

TEST(ShellOpener, ALinkWithoutAHandlerFailsWithTheSystemsText) {
    ShellOpener opener;
    const auto result = opener.open_link("kestrune-unhandled-scheme-for-tests:x");
    ASSERT_FALSE(result.has_value());
    EXPECT_FALSE(result.error().empty());
}

class LinesLog final : public platform::Log {
  public:
    void debug(std::string_view message) override { lines.emplace_back(message); }
    std::vector<std::string> lines;
};

TEST(ShellOpener, ALinkAskedForInsideAnEngineEventOpensFromTheQueueAfterItAndAFailureIsLogged) {
    std::vector<std::pair<std::wstring, bool>> launched;  // the target, and whether a handler still ran
    ShellOpener opener([&](const std::wstring& target) -> std::expected<void, std::string> {
        launched.emplace_back(target, EngineEventScope::active());
        return std::unexpected(std::string("No program is set to open this link"));
    });
    std::vector<std::function<void()>> queued;
    LinesLog log;
    opener.queue_with(
        [&](std::function<void()> work) -> std::expected<void, std::string> {
            queued.push_back(std::move(work));
            return {};
        },
        log);
    {
        const EngineEventScope inside;
        EXPECT_TRUE(opener.open_link("mailto:someone@example.com"));
        EXPECT_TRUE(launched.empty()) << "nothing is started inside the handler";
    }
    ASSERT_EQ(queued.size(), 1u);
    queued[0]();
    EXPECT_EQ(launched, (std::vector<std::pair<std::wstring, bool>>{{L"mailto:someone@example.com", false}}));
    EXPECT_EQ(log.lines,
              std::vector<std::string>{"a link could not be opened: No program is set to open this link"});

    // Outside a handler (the command open_external) the link opens at once and a failure is the call's.
    const auto direct = opener.open_link("https://example.com/");
    ASSERT_FALSE(direct);
    EXPECT_EQ(direct.error(), "No program is set to open this link");
    EXPECT_EQ(queued.size(), 1u);
}

TEST(ShellOpener, AQueueThatTakesNoMoreWorkOpensNothing) {
    int launched = 0;
    ShellOpener opener([&](const std::wstring&) -> std::expected<void, std::string> {
        ++launched;
        return {};
    });
    LinesLog log;
    opener.queue_with(
        [](std::function<void()>) -> std::expected<void, std::string> {
            return std::unexpected(std::string("The application is closing"));
        },
        log);
    const EngineEventScope inside;
    const auto opened = opener.open_link("https://example.com/");
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error(), "The application is closing");
    EXPECT_EQ(launched, 0);
}

}  // namespace
}  // namespace kestrune::win32
