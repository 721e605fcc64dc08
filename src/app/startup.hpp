#pragma once
// Start-up in portable form: the shared state and the command table are assembled before the event loop
// runs; the setup step runs once on the main thread when the shell is ready and ends by creating the main
// window. The backend supplies the platform services, the window builder and (when it has one) the
// deep-link facility, and runs the loop.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/app_context.hpp"
#include "app/main_window.hpp"
#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"
#include "runtime/serial_worker.hpp"

namespace kestrune::app {

// The backend's deep-link facility, as the setup step uses it. Main thread.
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

class Application {
  public:
    // Creates the shared state (the pending sign-in code, then the drag registry) and installs the
    // command table.
    Application(const Identity& identity, PlatformServices services);
    // Stops the library worker: queued file work is refused, the file being written is finished.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The single handler of page calls (main thread): false, with the call untouched, for a name that is
    // not a command; otherwise exactly one reply follows.
    bool dispatch(bridge::Call& call);
    // The named command's page check on the calling window, for a raw body's first part (main thread).
    bridge::Result<void> check_page_of(std::string_view command, const platform::Window* window) const;

    // The setup step: registers the deep-link scheme (a failure is ignored), subscribes the sign-in
    // listener, hands the launch links to the sign-in handler, then creates the main window. Only a failure
    // to create the window is returned. Without a deep-link facility the first three steps are skipped.
    std::expected<void, std::string> setup(WindowBuilder& windows, DeepLinks* deep_links);

    AppContext& context() { return context_; }

  private:
    // How long closing waits for the file being written before it goes on (and then waits at the end).
    static constexpr std::chrono::milliseconds kLibraryStopBound{10000};

    AppContext context_;
    // Saving and staging write their files here, one at a time, in the order the calls arrived.
    runtime::SerialWorker library_worker_;
    bridge::Dispatcher dispatcher_;
};

// Creates the main window with the navigation rule of the outside links (main thread).
std::expected<void, std::string> create_main_window(AppContext& context, WindowBuilder& windows);

}  // namespace kestrune::app
