#pragma once
// The user's folders as the XDG base and user directories name them: Documents, and the configuration
// folder as the roaming application data.

#include "platform/platform.hpp"

namespace kestrune::gtk {

class XdgKnownFolders final : public platform::KnownFolders {
  public:
    // The XDG documents folder; none when it is not set or is set to the home folder itself.
    std::optional<std::filesystem::path> documents() const override;
    // $XDG_CONFIG_HOME or ~/.config; none when it is not an absolute path.
    std::optional<std::filesystem::path> roaming_app_data() const override;
};

}  // namespace kestrune::gtk
