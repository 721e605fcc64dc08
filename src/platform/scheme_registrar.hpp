#pragma once
// The backend's registration of the application's deep-link scheme for the current user; the rest of the
// deep-link facility is portable (app::DeepLinkFacility).

#include <expected>
#include <string>
#include <string_view>

namespace kestrune::platform {

// Makes links of a scheme start this program for the current user. Main thread.
class SchemeRegistrar {
  public:
    virtual ~SchemeRegistrar() = default;
    virtual std::expected<void, std::string> register_scheme(std::string_view scheme) = 0;
};

}  // namespace kestrune::platform
