#pragma once
// The eleven commands the page may call: names, input, thread, denial message, and the work each one does
// once the common frame (page check and input rules) has let the call through.
//
// Where a command runs: main_thread inside dispatch; task on the runtime (it waits for the user); library:
// the frame and the settings read on the main thread in arrival order, then the file work on the one serial
// library worker, so library commands still run one at a time in the order they arrived.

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

struct CommandSpec {
    std::string_view name;
    InputKind input;
    std::string_view argument_key;  // the one JSON string argument, when input is json_argument
    Runs runs;
    std::string_view denial;  // the page check's message for a page that is not trusted
};

inline constexpr std::string_view kNotAllowed = "Not allowed";
inline constexpr std::string_view kUnknownPage = "Unknown page";

// The command list: a command is one line here plus its work (app/command_handlers.cpp); the permission
// names and the dispatcher's table are derived from it.
inline constexpr auto kCommands = std::to_array<CommandSpec>({
    {"get_settings", InputKind::none, "", Runs::main_thread, kNotAllowed},
    {"set_duplicate_mode", InputKind::json_argument, "mode", Runs::main_thread, kNotAllowed},
    {"choose_download_folder", InputKind::none, "", Runs::task, kNotAllowed},
    {"reset_download_folder", InputKind::none, "", Runs::main_thread, kNotAllowed},
    {"open_library_folder", InputKind::none, "", Runs::main_thread, kNotAllowed},
    {"save_sample", InputKind::raw_body, "", Runs::library, "Saving is only available on Kestrune pages"},
    {"prepare_drag", InputKind::raw_body, "", Runs::library, "Dragging is only available on Kestrune pages"},
    {"has_drag_file", InputKind::json_argument, "sampleId", Runs::main_thread, kNotAllowed},
    {"start_sample_drag", InputKind::json_argument, "sampleId", Runs::task, kNotAllowed},
    {"take_auth_code", InputKind::none, "", Runs::main_thread, kNotAllowed},
    {"open_external", InputKind::json_argument, "url", Runs::main_thread, kNotAllowed},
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
// The work of a main-thread or task command: its reply.
using CommandWork = std::function<CommandOutcome(const CheckedCall&)>;

// A library command's file work, run on the library worker; the call it was made from stays alive until it
// has replied.
using FileWork = std::function<CommandOutcome()>;
// A library command's main-thread step: reads what the file work needs (the settings, in arrival order) and
// gives the file work, or the error the page gets at once.
using LibraryWork = std::function<base::Result<FileWork>(const CheckedCall&)>;

// The work of one command, of the kind its Runs asks for: LibraryWork for Runs::library, else CommandWork.
using Work = std::variant<CommandWork, LibraryWork>;
// One work per command name; the dispatcher takes only a table that has them all, each of the right kind.
using CommandHandlers = std::map<std::string, Work, std::less<>>;

}  // namespace kestrune::bridge
