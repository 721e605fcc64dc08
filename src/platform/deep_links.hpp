#pragma once
// Deep links: the backend's registration of the application's scheme for the current user, and the
// deep-link facility as the setup step uses it (its portable implementation is app::DeepLinkFacility).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::platform {

// Makes links of a scheme start this program for the current user. Main thread.
class SchemeRegistrar {
  public:
    virtual ~SchemeRegistrar() = default;
    virtual std::expected<void, std::string> register_scheme(std::string_view scheme) = 0;
};

// The deep-link facility. Main thread.
class DeepLinks {
  public:
    virtual ~DeepLinks() = default;
    // Makes links of `scheme` start this program for the current user.
    virtual std::expected<void, std::string> register_scheme(std::string_view scheme) = 0;
    // Delivers the links of every later deep-link notification to `listener`, on the main thread.
    virtual void subscribe(std::function<void(const std::vector<std::string>&)> listener) = 0;
    // The links this process was started with; nullopt when there are none.
    virtual std::expected<std::optional<std::vector<std::string>>, std::string> launch_links() = 0;
};

}  // namespace kestrune::platform
