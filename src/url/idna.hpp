#pragma once
// UTS #46 ToASCII as URL hosts need it: CheckBidi and CheckJoiners on, nontransitional processing, and no
// hyphen, STD3 or DNS length rules.

#include <optional>
#include <string>
#include <string_view>

namespace kestrune::url {

// The ASCII form of a UTF-8 domain, or nullopt when UTS #46 processing reports an error that counts or
// this system offers no ICU to do it.
std::optional<std::string> uts46_to_ascii(std::string_view domain);

}  // namespace kestrune::url
