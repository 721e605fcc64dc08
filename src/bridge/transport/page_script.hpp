#pragma once
// The script that gives the page window.kestruneDesktop.invoke (bridge.js, embedded at build time). Every
// backend injects the same text at document start, in the top frame only.

#include <string_view>

namespace kestrune::transport {

std::string_view page_script();

}  // namespace kestrune::transport
