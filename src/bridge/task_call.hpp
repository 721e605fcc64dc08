#pragma once
// The road of a task command's call, from its task worker to its one reply: the argument decoded on the
// worker, then one visit of the main thread for the page check, the rest of the frame and the command's
// start, and the finish off the main thread once the user has answered. No thread waits meanwhile, so any
// number of pickers and drags may be under way at once.

#include <memory>

#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "platform/log.hpp"
#include "platform/shell.hpp"

namespace kestrune::bridge {

// On a task worker: decodes the call's argument (a refusal is the reply at once) and asks the main thread
// for the visit that checks the page and starts `work`. Whatever happens, the call gets exactly one reply:
// "Unknown page" when the main thread refuses the visit or drops it unrun (its page check could not run);
// the frame's refusal; the start's failure when it throws; `work.unanswered` when the start's completion
// goes away uncalled or its finish is dropped unrun; else the finish's reply. `shell` and `log` must outlive
// the call.
void run_task_call(const CommandSpec& spec, std::shared_ptr<base::Call> call, TrustedHosts hosts,
                   TaskWork work, platform::Shell& shell, platform::Log& log);

}  // namespace kestrune::bridge
