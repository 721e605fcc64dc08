#pragma once
// WHATWG URL Standard: the basic URL parser and the URL serializer, with the components the URL API exposes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::url {

class Url {
  public:
    // The basic URL parser. Input is UTF-8 (invalid sequences are read as U+FFFD); nullopt is failure.
    static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

    // Components as the URL API exposes them.
    std::string href() const;
    std::string protocol() const;  // scheme followed by ":"
    std::string username() const;
    std::string password() const;
    std::string host() const;  // hostname plus ":port" when a port is set
    std::string hostname() const;
    std::string port() const;
    std::string pathname() const;
    std::string search() const;  // "" or "?" + query
    std::string hash() const;    // "" or "#" + fragment
    std::string origin() const;  // "null" for opaque origins

    // The pieces the rest of the system reads.
    const std::string& scheme() const { return scheme_; }
    bool special() const;
    // The serialized host, or nullopt when the URL has none (an empty host is "").
    const std::optional<std::string>& serialized_host() const { return host_; }
    std::optional<std::uint16_t> port_number() const { return port_; }
    bool has_opaque_path() const { return opaque_path_; }
    std::string path() const { return pathname(); }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }

  private:
    friend class Parser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> path_segments_;  // the opaque path is the single element when opaque_path_
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

struct FormPair {
    std::string name;
    std::string value;
    bool operator==(const FormPair&) const = default;
};

// The application/x-www-form-urlencoded parser: pairs split on "&" and the first "=", "+" as space,
// percent escapes decoded to bytes, then UTF-8 decoded without failure (invalid sequences become U+FFFD).
std::vector<FormPair> parse_form_urlencoded(std::string_view input);

}  // namespace kestrune::url
