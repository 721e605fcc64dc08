#pragma once
// Request headers written as a list in tests.

#include <string>
#include <utility>
#include <vector>

#include "base/headers.hpp"

namespace kestrune::bridge {

inline base::Headers headers_of(std::vector<std::pair<std::string, std::string>> entries) {
    return base::Headers(std::move(entries));
}

}  // namespace kestrune::bridge
