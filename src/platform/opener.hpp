#pragma once
// The user's default handlers for links and folders.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Opens links and folders with the user's default handlers. Main thread.
class Opener {
  public:
    virtual ~Opener() = default;
    // An http, https or mailto link in its normalised form.
    virtual std::expected<void, std::string> open_link(std::string_view url) = 0;
    virtual std::expected<void, std::string> open_folder(const std::filesystem::path& folder) = 0;
};

}  // namespace kestrune::platform
