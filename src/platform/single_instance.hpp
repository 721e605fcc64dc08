#pragma once
// One instance per user: the first start becomes the instance; a later one hands its command line over.

#include <expected>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace kestrune::platform {

struct BecameInstance {};
struct HandedOver {
    int exit_status = 0;  // what the running instance answered; the later start ends with it
};
using InstanceClaim = std::variant<BecameInstance, HandedOver>;

class SingleInstance {
  public:
    virtual ~SingleInstance() = default;
    // Becomes the one instance of the application, or hands this start's command line to the running one.
    // Where the system offers no way to find a running instance, every start becomes its own instance.
    virtual std::expected<InstanceClaim, std::string> claim() = 0;
    // The command lines of later starts (program path first), delivered on the main thread while the
    // event loop runs. Set before the loop runs.
    virtual void on_later_start(std::function<void(const std::vector<std::string>& arguments)> handler) = 0;
};

}  // namespace kestrune::platform
