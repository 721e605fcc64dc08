#pragma once
// The message with which a command fails; the page's call fails with it as a JSON string.

#include <expected>
#include <string>
#include <utility>

namespace kestrune::base {

struct CommandError {
    std::string message;
    // What the debug log adds to the message (where a system call failed, and its code); never sent to the
    // page, and not part of what the error is.
    std::string log_detail;
    explicit CommandError(std::string text, std::string detail = {})
        : message(std::move(text)), log_detail(std::move(detail)) {}
    bool operator==(const CommandError& other) const { return message == other.message; }
};

template <class T>
using Result = std::expected<T, CommandError>;

inline std::unexpected<CommandError> fail(std::string message, std::string log_detail = {}) {
    return std::unexpected(CommandError(std::move(message), std::move(log_detail)));
}

}  // namespace kestrune::base
