#pragma once
// The bridge's decoding of a command's JSON argument: the input must be a JSON object and the command's key
// must hold a JSON string. Refusals name the command and the key.

#include <string>

#include "base/call.hpp"
#include "base/command_error.hpp"
#include "bridge/command_table.hpp"

namespace kestrune::bridge {

// The argument as sent, for commands that take one; "" for the others, whose input is not looked at here.
base::Result<std::string> decode_argument(const CommandSpec& command, const base::CallInput& input);

}  // namespace kestrune::bridge
