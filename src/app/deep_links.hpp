#pragma once
// The deep-link facility in portable form: the configured schemes, the rule that picks a link out of a
// command line, the subscribers of new-link notifications and the links this process was
// started with. The backend supplies only the registration of a scheme with the operating system.

#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrune::app {

// The deep link a command line carries: exactly one argument after the program path, and that argument an
// absolute URL whose scheme is one of `schemes`. The argument is given back as it was written.
std::optional<std::string> deep_link_argument(std::span<const std::string> arguments,
                                              std::span<const std::string> schemes);

// Makes links of one scheme start this program for the current user; a failure text otherwise.
using SchemeRegistration = std::function<std::expected<void, std::string>(std::string_view scheme)>;

class DeepLinkFacility {
  public:
    // `process_arguments`: this process's own command line, program path first.
    DeepLinkFacility(std::vector<std::string> schemes, std::vector<std::string> process_arguments,
                     SchemeRegistration registration);

    // Makes links of `scheme` start this program for the current user (main thread).
    std::expected<void, std::string> register_scheme(std::string_view scheme);
    // Delivers the links of every later deep-link notification to `listener`, on the main thread.
    void subscribe(std::function<void(const std::vector<std::string>&)> listener);
    // The launch link by the one-argument rule, as a list of one; nullopt when the process had none.
    std::optional<std::vector<std::string>> launch_links() const;

    // A command line handed over by a second start. When it carries a deep link, every subscriber receives
    // it as a list of one; true then. Otherwise nothing happens.
    bool offer_arguments(std::span<const std::string> arguments);

  private:
    std::vector<std::string> schemes_;
    std::optional<std::string> launch_link_;
    SchemeRegistration registration_;
    std::vector<std::function<void(const std::vector<std::string>&)>> listeners_;
};

}  // namespace kestrune::app
