#pragma once
// Where the command transport hands the page's calls: the application's command table behind one interface.
// The transport and the backends hold it by reference; every member runs on the main thread.

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.hpp"
#include "base/call.hpp"
#include "base/command_error.hpp"
#include "base/headers.hpp"

namespace kestrune::platform {

class Window;

class CommandRouter {
  public:
    virtual ~CommandRouter() = default;
    // The single handler of page calls: false, with the call untouched, for a name that is not a command;
    // otherwise exactly one reply follows.
    virtual bool dispatch(base::Call& call) = 0;
    // The named command's page check on the calling window, run when a raw body's first part arrives so a
    // page that may not call the command never gets a buffer.
    virtual base::Result<void> check_page(std::string_view command, const Window* window) const = 0;
    // Once the page check has passed on a raw body's first part: the input rules that the call's headers
    // settle (`total`, the declared size, tells which apply), so a call they refuse sends no more parts.
    virtual base::Result<void> check_upload_headers(std::string_view command, const base::Headers& headers,
                                                    std::uint64_t total) const = 0;
    // Storage of its own for an admitted call's raw body of `total` bytes; nullopt keeps it in memory.
    virtual std::optional<base::Bytes> place_body(std::string_view command, std::uint64_t total) const = 0;
};

}  // namespace kestrune::platform
