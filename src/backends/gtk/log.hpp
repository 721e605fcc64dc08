#pragma once
// The debug log through GLib's structured logging, in the log domain "kestrune". Off by default; on when
// KESTRUNE_LOG=debug (or GLib's own G_MESSAGES_DEBUG names the domain). Every message goes to standard error.

#include <string_view>

#include "platform/platform.hpp"

namespace kestrune::gtk {

inline constexpr const char* kLogDomain = "kestrune";
inline constexpr const char* kLogVariable = "KESTRUNE_LOG";

// Installs the process's log writer. Call once, first thing, before GLib or GTK logs anything.
void configure_logging();

class GLibLog final : public platform::Log {
  public:
    void debug(std::string_view message) override;
};

}  // namespace kestrune::gtk
