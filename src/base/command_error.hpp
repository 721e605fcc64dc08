#pragma once
// The message with which a command fails; the page's call fails with it as a JSON string.

#include <expected>
#include <string>
#include <utility>

namespace kestrune::base {

struct CommandError {
    std::string message;
    explicit CommandError(std::string text) : message(std::move(text)) {}
    bool operator==(const CommandError&) const = default;
};

template <class T>
using Result = std::expected<T, CommandError>;

inline std::unexpected<CommandError> fail(std::string message) {
    return std::unexpected(CommandError(std::move(message)));
}

}  // namespace kestrune::base
