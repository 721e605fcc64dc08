#pragma once
// Hands each page call to its command: the frame (page check, input rules) then the command's work, on the
// main thread; for the two commands that wait for the user, on the task road (bridge/task_call.hpp); for the
// two that write files, on the serial library worker.

#include <cstdint>
#include <functional>
#include <optional>

#include "base/bytes.hpp"
#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "platform/command_router.hpp"
#include "platform/platform.hpp"
#include "runtime/work_queue.hpp"

namespace kestrune::bridge {

// The bridge's refusal of a raw body sent to a command that takes none.
inline constexpr std::string_view kTakesNoFileData = "This command takes no file data";

// Storage of its own for a raw body of `total` bytes that is to become what `use` says; nullopt keeps it in
// memory.
using BodyPlacement = std::function<std::optional<base::Bytes>(BodyUse use, std::uint64_t total)>;

// The command router the transport hands every admitted call to.
class Dispatcher final : public platform::CommandRouter {
  public:
    // `handlers` holds the work of every command of the table, of the kind its Runs asks for;
    // std::invalid_argument otherwise. `library` runs the library commands' file work, one job at a time in
    // the order posted; it must outlive the dispatcher's calls. Refused calls (with the step that refused
    // them and why) and failed commands go to `log`. Bodies that become files are received where `placement`
    // puts them (in memory without one).
    Dispatcher(platform::Shell& shell, platform::Log& log, TrustedHosts hosts, CommandHandlers handlers,
               runtime::WorkQueue& library, BodyPlacement placement = {});

    // Called on the main thread. Takes the call when its name is one of the commands (byte for byte) and
    // then guarantees exactly one reply; returns false, with the call untouched, when the name is unknown.
    // Main-thread commands have replied when this returns; task commands reply later, once the user has
    // answered (or their page check refused them); library commands reply at once when the frame refuses
    // them, else from the worker when their file work is done.
    bool dispatch(base::Call& call) override;

    // The page check of the named command on the calling window, read now (main thread). The transport runs
    // it when the first part of a raw body arrives, so a page that may not call the command never gets a
    // buffer; the dispatch runs the same check again when the call is complete. A command that takes no raw
    // body then refuses one with kTakesNoFileData, before any of it is read.
    base::Result<void> check_page(std::string_view command, const platform::Window* window) const override;

    // The named command's input rules on an upload's headers (bridge/upload_headers.hpp), run on its first
    // part after the page check; the dispatch runs them again in their places when the call is complete.
    base::Result<void> check_upload_headers(std::string_view command, const base::Headers& headers,
                                            std::uint64_t total) const override;

    // Where an admitted call's raw body is received, by what the command's table entry says it becomes.
    std::optional<base::Bytes> place_body(std::string_view command, std::uint64_t total) const override;

  private:
    void dispatch_to_task(const CommandSpec& spec, base::Call& call);
    void dispatch_to_library(const CommandSpec& spec, base::Call& call);

    platform::Shell& shell_;
    platform::Log& log_;
    runtime::WorkQueue& library_;
    TrustedHosts hosts_;
    CommandHandlers handlers_;
    BodyPlacement placement_;
};

}  // namespace kestrune::bridge
