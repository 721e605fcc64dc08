#pragma once
// The work of get_settings and set_duplicate_mode, run once the page check has passed.

#include <string_view>

#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library {

// Replies settings_view; never fails.
bridge::CommandOutcome get_settings(const SettingsStore& store);

// `mode` must be exactly "keep_both" or "reuse_identical", otherwise "Unknown option" and nothing is
// written. Stores the mode and replies settings_view built after the save; a failed save is the reply.
bridge::CommandOutcome set_duplicate_mode(const SettingsStore& store, std::string_view mode);

}  // namespace kestrune::library
