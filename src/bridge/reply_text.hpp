#pragma once
// Writes a command's outcome as the reply the page receives: compact JSON text, non-ASCII as UTF-8.

#include <string>

#include <nlohmann/json.hpp>

#include "base/call.hpp"
#include "bridge/command_table.hpp"

namespace kestrune::bridge {

// Compact JSON; object members in ascending key order; invalid UTF-8 in a string becomes U+FFFD.
std::string reply_text(const nlohmann::json& value);

base::Reply to_reply(const CommandOutcome& outcome);

}  // namespace kestrune::bridge
