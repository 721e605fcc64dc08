/*
 * Checks a registry that holds shared windows in the order they were added and is searched by
 * label or by predicate. Both searches give the first match in that order, or null. Removal goes
 * by the window object's address, so two windows may share a label and be removed one at a time.
 */
#include "shell_core/window_registry.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_platform.hpp"

namespace kestrune::shell_core {
namespace {

using fakes::FakeWindow;

TEST(WindowRegistry, FindsAListedWindowByLabelUntilItIsRemoved) {
    WindowRegistry windows;
    auto main = std::make_shared<FakeWindow>("main");
    auto other = std::make_shared<FakeWindow>("other");
    // Takes a label already in use. It stays hidden behind the first window until that one is
    // removed below.
    auto second_main = std::make_shared<FakeWindow>("main");
    windows.add(main);
    windows.add(other);
    windows.add(second_main);

    EXPECT_EQ(windows.find("main"), main) << "the first listed under the label";
    EXPECT_EQ(windows.find("other"), other);
    EXPECT_EQ(windows.find("mai"), nullptr);
    EXPECT_EQ(windows.find(""), nullptr);

    // Same label as a listed window but another object: remove must compare pointers, not labels.
    const FakeWindow never_listed("other");
    windows.remove(&never_listed);
    EXPECT_EQ(windows.find("other"), other) << "removing a window that is not listed changes nothing";

    windows.remove(main.get());
    EXPECT_EQ(windows.find("main"), second_main);
    windows.remove(other.get());
    EXPECT_EQ(windows.find("other"), nullptr);
    windows.remove(second_main.get());
    EXPECT_EQ(windows.find("main"), nullptr);
}

TEST(WindowRegistry, FindIfGivesTheFirstListedWindowThatMatches) {
    WindowRegistry windows;
    auto plain = std::make_shared<FakeWindow>("plain", "https://example.test/");
    auto first = std::make_shared<FakeWindow>("first", "https://service.test/a");
    auto second = std::make_shared<FakeWindow>("second", "https://service.test/b");
    for (const auto& window : {plain, first, second}) {
        windows.add(window);
    }
    // Notes whom the predicate was asked about, since "second" would match too and must not be
    // reached.
    std::vector<std::string> asked;
    const auto on_service = [&](const platform::Window& window) {
        asked.push_back(window.label());
        return window.current_address().value_or("").starts_with("https://service.test/");
    };
    EXPECT_EQ(windows.find_if(on_service), first);
    EXPECT_EQ(asked, (std::vector<std::string>{"plain", "first"})) << "stops at the first match";
    EXPECT_EQ(windows.find_if([](const platform::Window&) { return false; }), nullptr);
}

}  // namespace
}  // namespace kestrune::shell_core
