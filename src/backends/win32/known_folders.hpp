#pragma once
// The user's Documents and roaming application-data folders, wherever the user has placed them.

#include "platform/known_folders.hpp"

namespace kestrune::win32 {

class ShellKnownFolders final : public platform::KnownFolders {
  public:
    std::optional<std::filesystem::path> documents() const override;
    std::optional<std::filesystem::path> roaming_app_data() const override;
};

}  // namespace kestrune::win32
