#pragma once
// The settings file's text: how its bytes are read as a settings object and how an object is written.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/command_error.hpp"

namespace kestrune::library {

// The object the bytes hold: one JSON value in UTF-8 without a byte-order mark, only white space after it,
// and that value an object. nullopt for anything else.
std::optional<nlohmann::json> parse_settings_text(std::string_view bytes);

// Pretty JSON: two spaces per level, one member per line, keys in ascending byte order, non-ASCII written as
// UTF-8, no line break after the last brace; "{}" for an empty object. Fails with the writer's error text.
base::Result<std::string> settings_text(const nlohmann::json& settings);

}  // namespace kestrune::library
