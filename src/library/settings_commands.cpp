/*
 * Both commands reply with the store's settings view, and a mode change is parsed and saved before
 * that view is built.
 */
#include "library/settings_commands.hpp"

#include <string>

namespace kestrune::library {

bridge::CommandOutcome get_settings(const SettingsStore& store) {
    return store.settings_view();
}

bridge::CommandOutcome set_duplicate_mode(const SettingsStore& store, std::string_view mode) {
    const auto parsed = duplicate_mode_from_text(mode);
    if (!parsed) {
        return base::fail("Unknown option");
    }
    // Only this key is set on the freshly loaded object, so other settings survive.
    auto saved = store.update_settings(
        [&](nlohmann::json& settings) { settings[std::string(kDuplicatesKey)] = to_text(*parsed); });
    if (!saved) {
        return std::unexpected(saved.error());
    }
    return store.settings_view();
}

}  // namespace kestrune::library
