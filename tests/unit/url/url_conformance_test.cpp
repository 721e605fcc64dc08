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

#include "international_domains.hpp"
#include "url/url.hpp"

namespace kestrune::url {
namespace {

// Runs Url::parse over a JSON array of cases and reports each difference as a test failure. The
// test loads the array, hands each object to check_case and gets back readable mismatch texts, in
// which quoted replaces invalid UTF-8 so that printing a bad value cannot throw. A case with
// mismatches is parsed again by refused_for_lack_of_idna, which decides whether the lack of domain
// conversion explains it. The totals are printed at the end.
std::string quoted(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json load_cases() {
    std::ifstream file(KESTRUNE_URL_TEST_DATA, std::ios::binary);
    // A null value is not an array, so the caller's is_array assertion reports the unreadable
    // file.
    if (!file)
        return nullptr;
    std::stringstream text;
    text << file.rdbuf();
    // With exceptions turned off, malformed JSON yields a discarded value, which fails the same
    // is_array assertion.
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
    // Any name not matched above ends here; among kComponents that is just "origin".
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
    // Stays null when the case has no base or a JSON null for it, and the input is then parsed on
    // its own.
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
        // A case may leave components out, and those are not compared.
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

// True when the case's input or base holds a non-ASCII character, raw or percent-encoded.
bool mentions_non_ascii(const nlohmann::json& entry) {
    for (const char* key : {"input", "base"}) {
        if (!entry.contains(key) || !entry.at(key).is_string())
            continue;
        const auto text = entry.at(key).get<std::string>();
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto byte = static_cast<unsigned char>(text[i]);
            if (byte >= 0x80)
                return true;
            // A first hex digit of 8 or more means a byte of at least 0x80, so "%C3" counts and
            // "%41" does not. The second digit does not matter, and the length check keeps a
            // trailing percent sign from reading past the text.
            if (text[i] == '%' && i + 1 < text.size() &&
                std::string_view("89abcdefABCDEF").find(text[i + 1]) != std::string_view::npos)
                return true;
        }
    }
    return false;
}

// Without the system's ICU (Windows under wine) a case that needs an international domain converted must be
// refused by the parser; it is counted apart rather than compared.
bool refused_for_lack_of_idna(const nlohmann::json& entry) {
    // An expected failure is excluded because a refusal is its correct result, so a mismatch there
    // means the input was parsed and must count as failed.
    if (converts_international_domains() || entry.value("failure", false) || !mentions_non_ascii(entry))
        return false;
    std::optional<Url> base;
    if (entry.contains("base") && entry.at("base").is_string()) {
        base = Url::parse(entry.at("base").get<std::string>());
        // A refused base means the input cannot be resolved at all, so the whole case counts as
        // refused.
        if (!base)
            return true;
    }
    // Only a refusal qualifies. If the URL parses but a component differs, the result is false and
    // the mismatch is reported.
    return !Url::parse(entry.at("input").get<std::string>(), base ? &*base : nullptr);
}

TEST(UrlConformance, EveryCaseOfTheDataMatches) {
    const nlohmann::json cases = load_cases();
    ASSERT_TRUE(cases.is_array()) << "cannot read " << KESTRUNE_URL_TEST_DATA;
    ASSERT_FALSE(cases.empty());

    int passed = 0;
    int failed = 0;
    int refused = 0;
    for (const auto& entry : cases) {
        if (!entry.is_object())
            continue;  // strings are comments
        const auto mismatches = check_case(entry);
        // The second parse is spent only on cases that already differ, so a passing case is never
        // counted as refused.
        if (!mismatches.empty() && refused_for_lack_of_idna(entry)) {
            ++refused;
            continue;
        }
        for (const auto& mismatch : mismatches)
            ADD_FAILURE() << mismatch;
        // Counts cases, not mismatches: one case with three wrong components adds three failures
        // but only one to this total.
        ++(mismatches.empty() ? passed : failed);
    }
    std::cout << "[          ] " << passed << " cases pass, " << failed << " fail";
    if (refused > 0)
        std::cout << ", " << refused << " refused for want of the system's ICU";
    std::cout << "\n";
}

}  // namespace
}  // namespace kestrune::url
