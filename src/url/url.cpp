/*
 * Writes a Url back as text, whole or by component, and derives its origin. Parsing is left to
 * Parser, which fills the private fields directly; the other methods only read them and rely on
 * the form it stored, such as a default port left unset. href builds on protocol, host and
 * pathname, so a change to one of those shows up in the full URL as well.
 */
#include "url/url.hpp"

#include "url/parser.hpp"
#include "url/scheme.hpp"

namespace kestrune::url {

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    return Parser::parse(input, base);
}

bool Url::special() const {
    return is_special_scheme(scheme_);
}

std::string Url::href() const {
    std::string out = protocol();
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty())
                out += ":" + password_;
            out += "@";
        }
        out += host();
    } else if (!opaque_path_ && path_segments_.size() > 1 && path_segments_[0].empty()) {
        // Without "/." the path "//x" would read back as a host.
        out += "/.";
    }
    out += pathname();
    if (query_)
        out += "?" + *query_;
    if (fragment_)
        out += "#" + *fragment_;
    return out;
}

std::string Url::protocol() const {
    return scheme_ + ":";
}

std::string Url::username() const {
    return username_;
}

std::string Url::password() const {
    return password_;
}

std::string Url::host() const {
    if (!host_)
        return {};
    if (!port_)
        return *host_;
    return *host_ + ":" + std::to_string(*port_);
}

std::string Url::hostname() const {
    return host_.value_or(std::string());
}

std::string Url::port() const {
    return port_ ? std::to_string(*port_) : std::string();
}

// The slash goes before each segment, so no segments give "", a single empty one gives "/", and
// "a" followed by an empty one gives "/a/".
std::string Url::pathname() const {
    if (opaque_path_)
        return path_segments_.empty() ? std::string() : path_segments_[0];
    std::string out;
    for (const auto& segment : path_segments_) {
        out += "/";
        out += segment;
    }
    return out;
}

std::string Url::search() const {
    return query_ && !query_->empty() ? "?" + *query_ : std::string();
}

std::string Url::hash() const {
    return fragment_ && !fragment_->empty() ? "#" + *fragment_ : std::string();
}

std::string Url::origin() const {
    if (scheme_ == "blob") {
        // A blob URL's origin is that of the http(s) URL it wraps.
        const auto inner = parse(pathname());
        if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https"))
            return inner->origin();
        return "null";
    }
    if (scheme_ == "ftp" || scheme_ == "http" || scheme_ == "https" || scheme_ == "ws" || scheme_ == "wss") {
        return protocol() + "//" + host();
    }
    return "null";
}

}  // namespace kestrune::url
