// urlparse: reads JSON lines from standard input, each a URL string or {"input": ..., "base": ...}, and
// prints one JSON object per line with the URL's components, {"input", "failure": true} when it does not
// parse (also when the base does not), or {"error": ...} for a line it cannot read.

#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

#include "url/url.hpp"

namespace {

using kestrune::url::Url;
using Json = nlohmann::ordered_json;

struct Request {
    std::string input;
    std::optional<std::string> base;
};

// The request on one line, or the error text to answer with.
std::variant<Request, std::string> read_request(const std::string& line) {
    const Json value = Json::parse(line, nullptr, false);
    if (value.is_discarded())
        return std::string("not valid JSON");
    if (value.is_string())
        return Request{value.get<std::string>(), std::nullopt};
    if (!value.is_object() || !value.contains("input") || !value.at("input").is_string()) {
        return std::string("expected a JSON string or an object with a string \"input\"");
    }
    Request request{value.at("input").get<std::string>(), std::nullopt};
    if (value.contains("base")) {
        const Json& base = value.at("base");
        if (base.is_string()) {
            request.base = base.get<std::string>();
        } else if (!base.is_null()) {
            return std::string("\"base\" must be a string or null");
        }
    }
    return request;
}

Json describe(const Request& request) {
    Json out;
    out["input"] = request.input;
    std::optional<Url> base;
    if (request.base) {
        base = Url::parse(*request.base);
        if (!base) {
            out["failure"] = true;
            return out;
        }
    }
    const auto url = Url::parse(request.input, base ? &*base : nullptr);
    if (!url) {
        out["failure"] = true;
        return out;
    }
    out["href"] = url->href();
    out["protocol"] = url->protocol();
    out["username"] = url->username();
    out["password"] = url->password();
    out["host"] = url->host();
    out["hostname"] = url->hostname();
    out["port"] = url->port();
    out["pathname"] = url->pathname();
    out["search"] = url->search();
    out["hash"] = url->hash();
    out["origin"] = url->origin();
    return out;
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto request = read_request(line);
        Json out;
        if (const auto* error = std::get_if<std::string>(&request)) {
            out["error"] = *error;
        } else {
            out = describe(std::get<Request>(request));
        }
        std::cout << out.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
    }
    return 0;
}
