#pragma once
// Request headers written as a list in tests.

#include <string>
#include <utility>
#include <vector>

#include "bridge/headers.hpp"

namespace kestrune::bridge {

inline Headers headers_of(std::vector<std::pair<std::string, std::string>> entries) {
    return Headers(std::move(entries));
}

}  // namespace kestrune::bridge
