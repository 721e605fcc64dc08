// Every case of the URL conformance data: the parse fails where a failure is expected, otherwise every
// component the case gives matches.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "url/url.hpp"

namespace kestrune::url {
namespace {

std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json load_cases() {
    std::ifstream file(KESTRUNE_URL_TEST_DATA, std::ios::binary);
    if (!file)
        return nullptr;
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(text.str(), nullptr, false);
}

std::string component(const Url& url, std::string_view name) {
    if (name == "href")
        return url.href();
    if (name == "protocol")
        return url.protocol();
    if (name == "username")
        return url.username();
    if (name == "password")
        return url.password();
    if (name == "host")
        return url.host();
    if (name == "hostname")
        return url.hostname();
    if (name == "port")
        return url.port();
    if (name == "pathname")
        return url.pathname();
    if (name == "search")
        return url.search();
    if (name == "hash")
        return url.hash();
    return url.origin();
}

constexpr std::array<std::string_view, 11> kComponents{"href",   "protocol", "username", "password",
                                                       "host",   "hostname", "port",     "pathname",
                                                       "search", "hash",     "origin"};

// The mismatches of one case, empty when it passes.
std::vector<std::string> check_case(const nlohmann::json& entry) {
    const auto input = entry.at("input").get<std::string>();
    std::string where = "input " + quoted(input);
    std::optional<Url> base;
    const Url* base_pointer = nullptr;
    if (entry.contains("base") && entry.at("base").is_string()) {
        const auto base_text = entry.at("base").get<std::string>();
        where += " base " + quoted(base_text);
        base = Url::parse(base_text);
        if (!base)
            return {where + ": the base does not parse"};
        base_pointer = &*base;
    }

    const auto url = Url::parse(input, base_pointer);
    if (entry.value("failure", false)) {
        if (url)
            return {where + ": parsed as " + quoted(url->href()) + ", expected failure"};
        return {};
    }
    if (!url)
        return {where + ": failed, expected " + quoted(entry.at("href").get<std::string>())};

    std::vector<std::string> mismatches;
    for (const std::string_view name : kComponents) {
        const std::string key(name);
        if (!entry.contains(key))
            continue;
        const auto expected = entry.at(key).get<std::string>();
        const auto actual = component(*url, name);
        if (actual != expected) {
            mismatches.push_back(where + ": " + key + " is " + quoted(actual) + ", expected " +
                                 quoted(expected));
        }
    }
    return mismatches;
}

TEST(UrlConformance, EveryCaseOfTheDataMatches) {
    const nlohmann::json cases = load_cases();
    ASSERT_TRUE(cases.is_array()) << "cannot read " << KESTRUNE_URL_TEST_DATA;
    ASSERT_FALSE(cases.empty());

    int passed = 0;
    int failed = 0;
    for (const auto& entry : cases) {
        if (!entry.is_object())
            continue;  // strings are comments
        const auto mismatches = check_case(entry);
        for (const auto& mismatch : mismatches)
            ADD_FAILURE() << mismatch;
        ++(mismatches.empty() ? passed : failed);
    }
    std::cout << "[          ] " << passed << " cases pass, " << failed << " fail\n";
}

}  // namespace
}  // namespace kestrune::url
