#pragma once
// Links and folders handed to the user's default handlers through the shell (ShellExecuteW, verb "open").

#include "platform/opener.hpp"

namespace kestrune::win32 {

class ShellOpener final : public platform::Opener {
  public:
    std::expected<void, std::string> open_link(std::string_view url) override;
    std::expected<void, std::string> open_folder(const std::filesystem::path& folder) override;
};

}  // namespace kestrune::win32
