#pragma once
// The eleven commands the page may call: names, input, thread, denial message, and the work each one does
// once the common frame (page check and input rules) has let the call through.
//
// Where a command runs: main_thread inside dispatch (only commands that touch no file); task (it waits for
// the user): its argument decoded and what it reads from the disk read off the main thread (on a thread of
// its own, since a folder may hang), then its page check and its start in one visit of the main thread, and
// its finish off the main thread once the user has answered; library (every command that touches the library
// folder or the settings file): the frame on the main thread in arrival order, then the file work on the one
// serial library worker, so library commands still run one at a time in the order they arrived, and a folder
// that hangs never holds up the window.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "base/call.hpp"
#include "base/command_error.hpp"

namespace kestrune::bridge {

enum class Runs { main_thread, task, library };
enum class InputKind { none, json_argument, raw_body };

// What becomes of a raw body once the call is checked: a sample saved into the library (made to survive a
// power cut), or a file staged for a drag (temporary). The body of either is received straight onto the
// library folder's disk where it is large.
enum class BodyUse { none, saved_sample, staged_file };

// How a command takes its input, read by the frame before the command's work sees it.
struct InputRule {
    InputKind kind = InputKind::none;
    std::string_view argument_key;  // the one JSON string argument, when kind is json_argument
    bool argument_lowered = false;  // the argument is a sample id, turned to lower case (ASCII letters only)
    bool reads_sample_id = false;   // raw_body: the header "x-sample-id" by the sample id rule, in lower case
    bool reads_file_name = false;   // raw_body: the header "x-file-name" names the file the body becomes
    BodyUse body = BodyUse::none;   // raw_body: what the body becomes
};

// The input rules of the table, by kind.
constexpr InputRule no_input() {
    return {};
}
constexpr InputRule json_argument(std::string_view key, bool lowered = false) {
    InputRule rule;
    rule.kind = InputKind::json_argument;
    rule.argument_key = key;
    rule.argument_lowered = lowered;
    return rule;
}
constexpr InputRule sample_id_argument(std::string_view key) {
    return json_argument(key, true);
}
constexpr InputRule raw_body(BodyUse body, bool reads_sample_id = false) {
    InputRule rule;
    rule.kind = InputKind::raw_body;
    rule.reads_sample_id = reads_sample_id;
    rule.reads_file_name = true;  // both raw-body commands make a file of the body
    rule.body = body;
    return rule;
}

struct CommandSpec {
    std::string_view name;
    InputRule input;
    Runs runs;
    std::string_view denial;  // the page check's message for a page that is not trusted
};

inline constexpr std::string_view kNotAllowed = "Not allowed";
inline constexpr std::string_view kUnknownPage = "Unknown page";

// The command list: a command is one line here plus its work (app/command_handlers.cpp); the permission
// names and the dispatcher's table are derived from it.
inline constexpr auto kCommands = std::to_array<CommandSpec>({
    {"get_settings", no_input(), Runs::library, kNotAllowed},
    {"set_duplicate_mode", json_argument("mode"), Runs::library, kNotAllowed},
    {"choose_download_folder", no_input(), Runs::task, kNotAllowed},
    {"reset_download_folder", no_input(), Runs::library, kNotAllowed},
    {"open_library_folder", no_input(), Runs::library, kNotAllowed},
    {"save_sample", raw_body(BodyUse::saved_sample), Runs::library,
     "Saving is only available on Kestrune pages"},
    {"prepare_drag", raw_body(BodyUse::staged_file, true), Runs::library,
     "Dragging is only available on Kestrune pages"},
    {"has_drag_file", sample_id_argument("sampleId"), Runs::library, kNotAllowed},
    {"start_sample_drag", sample_id_argument("sampleId"), Runs::task, kNotAllowed},
    {"take_auth_code", no_input(), Runs::main_thread, kNotAllowed},
    {"open_external", json_argument("url"), Runs::main_thread, kNotAllowed},
});

// The matching entry, compared byte for byte; nullptr for a name that is not a command.
const CommandSpec* find_command(std::string_view name);

// What a command's own work receives once the frame has passed the call.
struct CheckedCall {
    // The decoded JSON string argument: "mode" as sent, "url" as sent, "sampleId" lowered (ASCII).
    std::string argument;
    // save_sample and prepare_drag: the raw body (1 byte to 1 GiB) and its headers.
    const base::RawInput* raw = nullptr;
    // prepare_drag: the accepted "x-sample-id" in lower case.
    std::string sample_id;
    // The window whose page made the call.
    std::shared_ptr<platform::Window> window;
};

using CommandOutcome = base::Result<nlohmann::json>;
// The work of a main-thread command: its reply.
using CommandWork = std::function<CommandOutcome(const CheckedCall&)>;

// A library command's file work, run on the library worker; the call it was made from stays alive until it
// has replied.
using FileWork = std::function<CommandOutcome()>;
// A library command's main-thread step: reads what the file work needs (the settings, in arrival order) and
// gives the file work, or the error the page gets at once.
using LibraryWork = std::function<base::Result<FileWork>(const CheckedCall&)>;

// The rest of a task command once the user has answered, bound to that answer: runs off the main thread (the
// tidy-up after a drag, the settings write after a pick) and gives the reply.
using TaskFinish = std::function<CommandOutcome()>;
// The completion a task command's start is handed. It takes the finish at most once (later calls are
// ignored), then or later, and may be passed on, as a picker or a drag source does with its `done`; it never
// waits for the finish.
using TaskCompletion = std::function<void(TaskFinish)>;

// A task command's work. `start` runs on the main thread in the same visit as the page check, right after
// it; it starts what waits for the user (the picker, the drag) and returns without waiting, handing its
// completion on. `unanswered` is the reply when every copy of the completion goes away uncalled (the picker
// or the drag source dropped its `done`), or when its finish is dropped unrun.
using TaskStart = std::function<void(const CheckedCall&, TaskCompletion)>;
struct TaskWork {
    TaskStart start;
    std::string unanswered;
    // When set, runs before the main thread's visit, on a thread of its own, with the decoded argument: reads
    // from the disk what the start needs (the window's thread never touches it), changes nothing, and gives
    // the start bound to what it read, which replaces `start`. What it read reaches the page only through a
    // start that runs after the page check.
    std::function<TaskStart(const std::string& argument)> prepare = {};

    explicit operator bool() const { return static_cast<bool>(start) || static_cast<bool>(prepare); }
};

// The work of one command, of the kind its Runs asks for: LibraryWork for Runs::library, TaskWork for
// Runs::task, else CommandWork.
using Work = std::variant<CommandWork, LibraryWork, TaskWork>;
// One work per command name; the dispatcher takes only a table that has them all, each of the right kind.
using CommandHandlers = std::map<std::string, Work, std::less<>>;

}  // namespace kestrune::bridge
