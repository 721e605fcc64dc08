#pragma once
// A desktop backend: the facilities of one GUI system and web engine. The portable start-up
// (app/run_application.hpp) asks for them in its own order; the backend decides nothing of that order.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/command_router.hpp"
#include "platform/drag_source.hpp"
#include "platform/folder_picker.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/scheme_registrar.hpp"
#include "platform/shell.hpp"
#include "platform/single_instance.hpp"
#include "platform/window_builder.hpp"

namespace kestrune::platform {

// The facilities are created on first use and live as long as the backend.
class Backend {
  public:
    virtual ~Backend() = default;
    // This start's command line, program path first.
    virtual std::vector<std::string> arguments() const = 0;
    // Connects to the GUI system; a failure text when it cannot (no display, for one).
    virtual std::expected<void, std::string> connect() = 0;

    virtual SingleInstance& single_instance() = 0;
    virtual SchemeRegistrar& scheme_registrar() = 0;
    virtual Opener& opener() = 0;
    virtual FolderPicker& folder_picker() = 0;
    virtual DragSource& drag_source() = 0;
    virtual const KnownFolders& known_folders() = 0;
    virtual Shell& shell() = 0;
    // The debug log; usable from the start, before `connect`.
    virtual Log& log() = 0;

    // Routes the page's calls through the command transport to `router`, for every window built later;
    // `router` outlives the event loop.
    virtual std::expected<void, std::string> serve_commands(CommandRouter& router) = 0;
    virtual WindowBuilder& window_builder() = 0;

    // Runs the event loop. `setup` runs once on the main thread before any window exists; when it answers
    // false the loop ends at once. Returns the loop's exit status once the loop has ended, the main
    // thread's queued work has been dropped and the runtime's tasks have ended.
    virtual int run_event_loop(std::function<bool()> setup) = 0;
};

}  // namespace kestrune::platform
