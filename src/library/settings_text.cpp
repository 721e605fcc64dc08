#include "library/settings_text.hpp"

namespace kestrune::library {

std::optional<nlohmann::json> parse_settings_text(std::string_view bytes) {
    // The JSON reader would skip a byte-order mark silently; the settings file must not have one.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    auto value = nlohmann::json::parse(bytes, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

base::Result<std::string> settings_text(const nlohmann::json& settings) {
    try {
        return settings.dump(2, ' ', /*ensure_ascii=*/false);
    } catch (const nlohmann::json::exception& error) {
        return base::fail(error.what());
    }
}

}  // namespace kestrune::library
