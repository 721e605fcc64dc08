#pragma once
// The debug log on Windows: with KESTRUNE_LOG=debug in the environment, each message goes to the debugger
// (OutputDebugStringW) and to standard error when the program was started with one (a GUI program has none
// of its own).

#include <mutex>
#include <string_view>

#include "platform/log.hpp"

namespace kestrune::win32 {

class DebugLog final : public platform::Log {
  public:
    DebugLog();
    void debug(std::string_view message) override;
    bool switched_on() const { return on_; }

  private:
    bool on_;
    std::mutex mutex_;  // one message at a time, whole
};

}  // namespace kestrune::win32
