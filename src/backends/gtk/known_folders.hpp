#pragma once
// The user's folders as the XDG base and user directories name them: Documents, and the configuration
// folder as the roaming application data.

#include "platform/platform.hpp"

namespace kestrune::gtk {

class XdgKnownFolders final : public platform::KnownFolders {
  public:
    // The XDG documents folder; "Documents" in the home folder when the user-dirs configuration names none or
    // names the home folder itself (not created here); none only when there is no absolute home folder.
    std::optional<std::filesystem::path> documents() const override;
    // $XDG_CONFIG_HOME or ~/.config; none when it is not an absolute path.
    std::optional<std::filesystem::path> roaming_app_data() const override;
};

// The rule behind documents(): `configured` is what the user-dirs configuration names (or null), `home` the
// home folder (or null).
std::optional<std::filesystem::path> documents_folder(const char* configured, const char* home);

}  // namespace kestrune::gtk
