#pragma once
// The page's fetch of a command-scheme address as the runtime runs it, written from the Fetch standard: the
// scheme's registration decides which pages may request it at all; a request with a header that is not
// CORS-safelisted is preceded by a preflight, which must have an ok status, pass the CORS check and list
// every such header; the answer must pass the CORS check. Anything else is a network error: the page's
// fetch rejects. The runtime may leave out the Origin header or lose the body; the test says which.

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "scripted_engine.hpp"

namespace kestrune::win32::fakes {

struct PageFetch {
    std::wstring origin = L"https://farrowdeck.com";  // the calling document's origin
    std::wstring uri = L"";
    std::vector<Header> headers = {};  // the page's own headers, content-type included
    std::string body = "";
    bool runtime_sends_origin = true;
    bool runtime_sends_preflight = true;  // a runtime may hand the POST over without asking first
    bool runtime_loses_body = false;      // the handler sees no content
    bool runtime_refuses = false;         // the runtime does not fetch custom schemes at all
};

struct Fetched {
    std::optional<std::string> network_error;  // why the engine failed the fetch
    int status = 0;
    std::string body = "";
    int preflights = 0;
    int requests_raised = 0;  // requests the handler was given
};

namespace detail {

inline std::wstring lower(std::wstring text) {
    std::ranges::transform(text, text.begin(), [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c + 32 : c; });
    return text;
}

inline std::wstring trim(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
        text.remove_suffix(1);
    }
    return std::wstring(text);
}

// The value of response header `name` in CreateWebResourceResponse's "Name: value" lines.
inline std::optional<std::wstring> header_of(const std::wstring& headers, std::wstring_view name) {
    std::size_t at = 0;
    while (at <= headers.size()) {
        const std::size_t end = std::min(headers.find(L"\r\n", at), headers.size());
        const std::wstring line = headers.substr(at, end - at);
        const std::size_t colon = line.find(L':');
        if (colon != std::wstring::npos && lower(trim(line.substr(0, colon))) == lower(std::wstring(name))) {
            return trim(line.substr(colon + 1));
        }
        at = end + 2;
    }
    return std::nullopt;
}

// A comma-separated list, its items trimmed and in lower case.
inline std::vector<std::wstring> list_of(const std::wstring& value) {
    std::vector<std::wstring> items;
    std::size_t at = 0;
    while (at <= value.size()) {
        const std::size_t comma = std::min(value.find(L',', at), value.size());
        if (auto item = lower(trim(std::wstring_view(value).substr(at, comma - at))); !item.empty()) {
            items.push_back(std::move(item));
        }
        at = comma + 1;
    }
    return items;
}

// The CORS-unsafe request-header names: sorted, without duplicates, in lower case.
inline std::vector<std::wstring> unsafe_header_names(const std::vector<Header>& headers) {
    std::vector<std::wstring> names;
    for (const auto& [name, value] : headers) {
        const std::wstring lowered = lower(name);
        const std::wstring essence = lower(trim(value.substr(0, value.find(L';'))));
        const bool safelisted =
            lowered == L"accept" || lowered == L"accept-language" || lowered == L"content-language" ||
            (lowered == L"content-type" && (essence == L"application/x-www-form-urlencoded" ||
                                            essence == L"multipart/form-data" || essence == L"text/plain"));
        if (!safelisted) {
            names.push_back(lowered);
        }
    }
    std::ranges::sort(names);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

// The CORS check, for a request whose credentials mode is not "include": the answer allows the origin.
inline bool passes_cors_check(const MadeResponse& response, const std::wstring& origin) {
    const auto allowed = header_of(response.headers, L"Access-Control-Allow-Origin");
    return allowed && (*allowed == L"*" || *allowed == origin);
}

}  // namespace detail

// Runs the fetch; `wait_until` pumps the main thread until its condition holds (or gives up).
inline Fetched page_fetch(ScriptedEngine& engine, WebView& web_view, const PageFetch& fetch,
                          const std::function<bool(std::function<bool()>)>& wait_until) {
    Fetched fetched;
    if (fetch.runtime_refuses) {
        fetched.network_error = "the runtime refuses to fetch the scheme";
        return fetched;
    }
    const std::wstring scheme = fetch.uri.substr(0, fetch.uri.find(L':'));
    if (!engine.scheme_allows(scheme, fetch.origin)) {
        fetched.network_error = "the scheme's registration does not allow " + utf8_text(fetch.origin);
        return fetched;
    }
    // The request as the handler is given it, and its answer once the handler is done with it.
    const auto exchange = [&](const std::wstring& method, std::vector<Header> headers,
                              ComPtr<IStream> body) -> std::optional<MadeResponse> {
        if (fetch.runtime_sends_origin) {
            headers.insert(headers.begin(), {L"Origin", fetch.origin});
        }
        const std::size_t before = engine.count_starting("not filtered ");
        auto requested = web_view.request(method, fetch.uri, std::move(headers), std::move(body));
        if (engine.count_starting("not filtered ") != before) {
            return std::nullopt;
        }
        ++fetched.requests_raised;
        if (!wait_until([&] { return requested->answered(); }) || requested->response() == nullptr) {
            return std::nullopt;
        }
        return *requested->response();
    };

    const auto unsafe = detail::unsafe_header_names(fetch.headers);
    if (!unsafe.empty() && fetch.runtime_sends_preflight) {
        std::wstring requested_headers;
        for (const auto& name : unsafe) {
            requested_headers += (requested_headers.empty() ? L"" : L",") + name;
        }
        ++fetched.preflights;
        const auto answer = exchange(L"OPTIONS",
                                     {{L"Access-Control-Request-Method", L"POST"},
                                      {L"Access-Control-Request-Headers", requested_headers}},
                                     nullptr);
        if (!answer) {
            fetched.network_error = "the preflight got no response";
            return fetched;
        }
        if (answer->status < 200 || answer->status > 299) {
            fetched.network_error = "the preflight's status " + std::to_string(answer->status) + " is not ok";
            return fetched;
        }
        if (!detail::passes_cors_check(*answer, fetch.origin)) {
            fetched.network_error = "the preflight failed the CORS check";
            return fetched;
        }
        // POST is a CORS-safelisted method: the allowed methods need not list it.
        const auto allowed = detail::list_of(
            detail::header_of(answer->headers, L"Access-Control-Allow-Headers").value_or(L""));
        for (const auto& name : unsafe) {
            if (std::ranges::find(allowed, name) == allowed.end() &&
                std::ranges::find(allowed, L"*") == allowed.end()) {
                fetched.network_error = "the preflight did not allow the header " + utf8_text(name);
                return fetched;
            }
        }
    }
    const auto answer =
        exchange(L"POST", fetch.headers, fetch.runtime_loses_body ? nullptr : memory_stream(fetch.body));
    if (!answer) {
        fetched.network_error = "the request got no response";
        return fetched;
    }
    if (!detail::passes_cors_check(*answer, fetch.origin)) {
        fetched.network_error = "the answer failed the CORS check";
        return fetched;
    }
    fetched.status = answer->status;
    fetched.body = answer->body;
    return fetched;
}

}  // namespace kestrune::win32::fakes
