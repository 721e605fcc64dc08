#pragma once
// Opens links and folders with the user's default handlers, through GIO.

#include "platform/platform.hpp"

namespace kestrune::gtk {

class GioOpener final : public platform::Opener {
  public:
    // The link is handed over as it is (the caller has normalised it).
    std::expected<void, std::string> open_link(std::string_view url) override;
    // The folder goes to its default handler as a file:// URI.
    std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
};

}  // namespace kestrune::gtk
