/*
 * Fetches the one string argument a command takes from its JSON input, giving every refusal the
 * command's name. Checks run from the outside in: input kind, JSON text, object, key, value type;
 * the first that fails decides the message.
 */
#include "bridge/json_arguments.hpp"

#include <nlohmann/json.hpp>

namespace kestrune::bridge {

namespace {

std::unexpected<base::CommandError> invalid_args(const CommandSpec& command, std::string_view problem) {
    return base::fail("Invalid args for command " + std::string(command.name) + ": " + std::string(problem));
}

}  // namespace

base::Result<std::string> decode_argument(const CommandSpec& command, const base::CallInput& input) {
    if (command.input.kind != InputKind::json_argument) {
        return std::string();
    }
    const auto* json_input = std::get_if<base::JsonInput>(&input);
    if (json_input == nullptr) {
        return invalid_args(command, "expected a JSON object of arguments");
    }
    // With exceptions off, malformed or empty text gives a discarded value instead of throwing.
    const auto arguments = nlohmann::json::parse(json_input->text, nullptr, /*allow_exceptions=*/false);
    if (!arguments.is_object()) {  // a parse failure is "discarded", not an object
        return invalid_args(command, "expected a JSON object of arguments");
    }
    const std::string key(command.input.argument_key);
    const auto member = arguments.find(key);
    if (member == arguments.end()) {
        return invalid_args(command, "missing required key " + key);
    }
    // Checked first because get<std::string>() throws on any other type; a member holding 7 or
    // null is refused here.
    if (!member->is_string()) {
        return invalid_args(command, "key " + key + " must be a string");
    }
    return member->get<std::string>();
}

}  // namespace kestrune::bridge
