#pragma once
// Links of the application's scheme open this program, for the current user only: the scheme's class under
// HKEY_CURRENT_USER\Software\Classes\<scheme> names the program, its icon and its command line.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/log.hpp"
#include "platform/scheme_registrar.hpp"

namespace kestrune::win32 {

struct RegistryText {
    std::wstring key;   // below HKEY_CURRENT_USER
    std::wstring name;  // empty for the key's default value
    std::wstring data;
};

// The values that register `scheme` (a lower-case scheme name) for `program` (an absolute path).
std::vector<RegistryText> scheme_registry_values(std::wstring_view scheme,
                                                 const std::filesystem::path& program);

// Writes the values that differ from what the registry holds and leaves the others alone. Gives whether
// anything was written, or the failure text; a program path that is not absolute or holds a "%" is refused
// and nothing is written.
std::expected<bool, std::string> register_scheme(std::wstring_view scheme,
                                                 const std::filesystem::path& program);

// Makes links of a scheme start `program` (the running executable; empty when its path could not be read),
// under the current user's classes in the registry.
class RegistrySchemeRegistrar final : public platform::SchemeRegistrar {
  public:
    RegistrySchemeRegistrar(std::filesystem::path program, platform::Log& log)
        : program_(std::move(program)), log_(log) {}
    std::expected<void, std::string> register_scheme(std::string_view scheme) override;

  private:
    std::filesystem::path program_;
    platform::Log& log_;
};

}  // namespace kestrune::win32
