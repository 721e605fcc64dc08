#pragma once
// The application's debug log.

#include <string_view>

namespace kestrune::platform {

// Starts, page loads and load failures, refused calls, command failures and engine crashes, written to
// standard error through the platform's log facility when the user switches it on. Callable from any thread.
// Callers never hand it what a page sends (bodies, codes) or a query string.
class Log {
  public:
    virtual ~Log() = default;
    virtual void debug(std::string_view message) = 0;
};

}  // namespace kestrune::platform
