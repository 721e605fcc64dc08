#pragma once
// How addresses appear in the debug log: scheme, host, port and path only. A query or a fragment (where a
// sign-in code may travel) and any user name or password never reach the log.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::bridge {

// "https://host:port/path"; "(unreadable address)" when the text is not a URL, "(no address)" for none.
std::string address_for_log(std::optional<std::string_view> address);

}  // namespace kestrune::bridge
