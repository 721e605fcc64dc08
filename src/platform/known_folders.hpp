#pragma once
// The user's known folders.
#include <filesystem>
#include <optional>

namespace kestrune::platform {

// The user's known folders; nullopt when the system does not name one.
class KnownFolders {
  public:
    virtual ~KnownFolders() = default;
    virtual std::optional<std::filesystem::path> documents() const = 0;
    virtual std::optional<std::filesystem::path> roaming_app_data() const = 0;
};

}  // namespace kestrune::platform
