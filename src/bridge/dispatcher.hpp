#pragma once
// Hands each page call to its command: the frame (page check, input rules) then the command's work,
// on the main thread or, for the two commands that wait for the user, in a task on the runtime.

#include <memory>

#include "bridge/call.hpp"
#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "platform/platform.hpp"

namespace kestrune::bridge {

class Dispatcher {
  public:
    Dispatcher(platform::Shell& shell, TrustedHosts hosts, CommandHandlers handlers);

    // Called on the main thread. Takes the call when its name is one of the commands (byte for byte) and
    // then guarantees exactly one reply; returns false, with the call untouched, when the name is unknown.
    // Main-thread commands have replied when this returns; task commands reply later, from their task.
    bool dispatch(Call& call);

    // The page check of the named command on the calling window, read now (main thread). The transport runs
    // it when the first part of a raw body arrives, so a page that may not call the command never gets a
    // buffer; the dispatch runs the same check again when the call is complete.
    Result<void> check_page_of(std::string_view command, const platform::Window* window) const;

  private:
    // The host list and the work, shared with tasks that may still run while the dispatcher goes away.
    struct Commands {
        TrustedHosts hosts;
        CommandHandlers handlers;
    };

    platform::Shell& shell_;
    std::shared_ptr<const Commands> commands_;
};

}  // namespace kestrune::bridge
