/*
 * Scans the static command table in order; a returned pointer stays valid throughout the run.
 */
#include "bridge/command_table.hpp"

#include <algorithm>

namespace kestrune::bridge {

const CommandSpec* find_command(std::string_view name) {
    const auto* entry = std::ranges::find(kCommands, name, &CommandSpec::name);
    return entry == kCommands.end() ? nullptr : entry;
}

}  // namespace kestrune::bridge
