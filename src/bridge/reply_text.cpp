/*
 * Serializes successful outcomes and passes errors through unchanged; the `replace` handler
 * matters because the default one throws on invalid UTF-8.
 */
#include "bridge/reply_text.hpp"

namespace kestrune::bridge {

std::string reply_text(const nlohmann::json& value) {
    return value.dump(-1, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::replace);
}

base::Reply to_reply(const CommandOutcome& outcome) {
    if (!outcome) {
        return std::unexpected(outcome.error());
    }
    return reply_text(*outcome);
}

}  // namespace kestrune::bridge
