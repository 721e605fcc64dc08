#pragma once
// The application once the platform services exist: the shared state and the command table, assembled
// before the event loop runs, and the setup step, run once on the main thread when the shell is ready, which
// ends by creating the main window. run_application (run_application.hpp) puts it together with a backend.

#include <chrono>
#include <expected>
#include <string>

#include "app/app_context.hpp"
#include "app/deep_links.hpp"
#include "app/main_window.hpp"
#include "bridge/dispatcher.hpp"
#include "platform/command_router.hpp"
#include "platform/window_builder.hpp"
#include "runtime/serial_worker.hpp"

namespace kestrune::app {

class Application {
  public:
    // Creates the shared state (the pending sign-in code, then the drag registry) and installs the
    // command table.
    Application(const Identity& identity, PlatformServices services);
    // Stops the library worker (see end_library_work) and waits for it.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The command table as the transport reaches it: the single handler of page calls, each command's
    // page check, and where a body is received (saved and staged samples straight onto the library
    // folder's disk).
    platform::CommandRouter& router() { return dispatcher_; }

    // The setup step: removes, on the library worker, what an earlier run that ended abruptly left of this
    // application's temporary files (leftovers.hpp), registers the deep-link scheme (a failure is ignored),
    // subscribes the sign-in listener, hands the launch links to the sign-in handler, then creates the main
    // window. Only a failure to create the window is returned.
    std::expected<void, std::string> setup(platform::WindowBuilder& windows, DeepLinkFacility& deep_links);

    // Once the event loop has ended: queued file work and part writes are refused, and what is being
    // written gets `bound` (both workers together) to be finished. False when it is still being written then:
    // the caller ends the process without it (the file has no name until it is complete, so nothing cut short
    // is left).
    bool end_library_work(std::chrono::milliseconds bound = kLibraryStopBound);

    AppContext& context() { return context_; }

    // How long the end of the process waits for the file being written.
    static constexpr std::chrono::milliseconds kLibraryStopBound{10000};

  private:
    void reclaim_leftovers();

    AppContext context_;
    // The library commands' file work, saving and staging included, one at a time in the order the calls
    // arrived.
    runtime::SerialWorker library_worker_;
    // The parts of large bodies, written into their files as they arrive; a save joins the library worker
    // once its last part is written, so a slow disk holds up no other command.
    runtime::SerialWorker body_writer_;
    bridge::Dispatcher dispatcher_;
};

// Creates the main window with the navigation rule of the outside links (main thread).
std::expected<void, std::string> create_main_window(AppContext& context, platform::WindowBuilder& windows);

}  // namespace kestrune::app
