/*
 * Ties the name of each bridge command to the library, drag or sign-in function that carries it
 * out. A compile-time table holds one entry per command in one of three shapes: a direct reply, a
 * step that returns file work, or a preparation that returns a start. command_handlers turns each
 * entry into a closure over the application context and files it under the command's name, and the
 * shape decides which kind of bridge work is built. body_placement separately decides, from its
 * size and use, whether an incoming body is written to disk as it arrives.
 */
#include "app/command_handlers.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/ascii.hpp"
#include "drag/drag_file_commands.hpp"
#include "drag/start_sample_drag.hpp"
#include "library/folder_commands.hpp"
#include "library/received_body.hpp"
#include "library/save_sample.hpp"
#include "library/settings_commands.hpp"
#include "signin/outside_links.hpp"
#include "signin/take_auth_code.hpp"

namespace kestrune::app {

namespace {

using base::Result;
using bridge::CheckedCall;
using bridge::CommandOutcome;
using bridge::FileWork;
using bridge::TaskCompletion;
// The work of a main-thread command.
using Work = CommandOutcome (*)(AppContext& app, const CheckedCall& call);
// The main-thread step of a library command, giving its file work for the library worker.
using BeginFileWork = Result<FileWork> (*)(AppContext& app, const CheckedCall& call);
// A task command: what it reads off the window's thread before its page check, giving its main-thread start
// bound to that, and its reply when the wait for the user ends unanswered.
struct StartTask {
    // A plain function pointer, so the lambdas in the table must capture nothing and the table can
    // be constexpr; the context arrives as a parameter instead.
    bridge::TaskStart (*prepare)(AppContext& app, const std::string& argument);
    std::string_view unanswered;
};

// The alternative held by `work` is what command_handlers later branches on. A captureless lambda
// converts only to a function pointer with its exact return type, so the return type written on
// each lambda below selects between Work and BeginFileWork.
struct CommandHandler {
    std::string_view name;
    std::variant<Work, BeginFileWork, StartTask> work;
};

// The work of every command, one entry each, in the order of the command table (checked below).
constexpr std::array<CommandHandler, bridge::kCommands.size()> kHandlers{{
    {"get_settings",
     [](AppContext& app, const CheckedCall&) -> Result<FileWork> {
         // Nothing is read here: the settings are read only when the returned closure runs on the
         // library worker.
         return FileWork([&app] { return library::get_settings(app.settings); });
     }},
    {"set_duplicate_mode",
     [](AppContext& app, const CheckedCall& call) -> Result<FileWork> {
         // The closure holds its own `mode` instead of a reference to `call`, because it runs
         // after this step has returned.
         return FileWork(
             [&app, mode = call.argument] { return library::set_duplicate_mode(app.settings, mode); });
     }},
    {"choose_download_folder",
     StartTask{[](AppContext& app, const std::string&) -> bridge::TaskStart {
                   // The init capture is evaluated during preparation, so the settings are read
                   // off the window's thread and the start only has to hand the folder over. The
                   // folder is a snapshot: a settings change between the two steps does not alter
                   // where the picker opens.
                   return [&app, start_folder = library::picker_start_folder(app.settings)](
                              const CheckedCall& call, TaskCompletion done) {
                       // `done` is moved on, so from here the picker code holds the completion
                       // that answers the command.
                       library::choose_download_folder(app.settings, app.folder_picker, call.window,
                                                       start_folder, std::move(done));
                   };
               },
               library::kPickerEndedUnanswered}},
    {"reset_download_folder",
     [](AppContext& app, const CheckedCall&) -> Result<FileWork> {
         return FileWork([&app] { return library::reset_download_folder(app.settings); });
     }},
    {"open_library_folder",
     [](AppContext& app, const CheckedCall&) -> Result<FileWork> {
         return FileWork(
             [&app] { return library::open_library_folder(app.settings, app.opener, app.shell); });
     }},
    {"save_sample",
     [](AppContext& app, const CheckedCall& call) -> Result<FileWork> {
         // Runs begin_save_sample within the main-thread step, so its error, if it gives one, is
         // returned before any file work is queued. `call.raw` must be set for this command, since
         // it is dereferenced here.
         return library::begin_save_sample(app.settings, *call.raw);
     }},
    {"prepare_drag",
     [](AppContext& app, const CheckedCall& call) -> Result<FileWork> {
         // As with save_sample, the beginning runs now and needs `call.raw`; the sample's id comes
         // separately, from the checked call.
         return drag::begin_prepare_drag(app.drag_files, app.settings, call.sample_id, *call.raw);
     }},
    {"has_drag_file",
     [](AppContext& app, const CheckedCall& call) -> Result<FileWork> {
         return FileWork([&app, id = call.argument] { return drag::has_drag_file(app.drag_files, id); });
     }},
    {"start_sample_drag",
     StartTask{[](AppContext& app, const std::string& sample_id) -> bridge::TaskStart {
                   // The registry lookup happens during preparation and its result travels in the
                   // closure. The key is lower-cased first, so "AB12" looks up "ab12"; the start
                   // below still passes the argument as the checked call has it.
                   return [&app, file = app.drag_files.find_existing(base::ascii_lower(sample_id))](
                              const CheckedCall& call, TaskCompletion done) {
                       drag::start_sample_drag(app.drag_files, app.drag_source, call.window, call.argument,
                                               file, std::move(done));
                   };
               },
               drag::kDragDidNotFinish}},
    {"take_auth_code",
     [](AppContext& app, const CheckedCall&) -> CommandOutcome {
         return signin::take_auth_code(app.pending_auth);
     }},
    {"open_external",
     [](AppContext& app, const CheckedCall& call) -> CommandOutcome {
         return signin::open_external(app.opener, call.argument);
     }},
}};

// Library commands give file work, task commands start their wait for the user; every other command gives
// its reply.
constexpr bool has_work_for(const CommandHandler& handler, const bridge::CommandSpec& spec) {
    // No default case, so a new kind of Runs can draw a compiler warning here. A value outside the
    // three ends in the false below, which fails the static_assert.
    switch (spec.runs) {
        case bridge::Runs::library:
            return std::holds_alternative<BeginFileWork>(handler.work);
        case bridge::Runs::task:
            return std::holds_alternative<StartTask>(handler.work);
        case bridge::Runs::main_thread:
            return std::holds_alternative<Work>(handler.work);
    }
    return false;
}

// Compares by position, not by search: swapping save_sample and prepare_drag would already fail at
// index 5. An entry left out is caught too, since the array takes its size from kCommands and the
// unfilled last element has an empty name.
constexpr bool every_command_has_its_work() {
    for (std::size_t i = 0; i < kHandlers.size(); ++i) {
        if (kHandlers[i].name != bridge::kCommands[i].name ||
            !has_work_for(kHandlers[i], bridge::kCommands[i])) {
            return false;
        }
    }
    return true;
}
static_assert(every_command_has_its_work(), "one handler per command, in the order of the command table");

}  // namespace

// The closures capture the pointer `app` by value; capturing the local variable by reference would
// leave them dangling once this function returns.
bridge::CommandHandlers command_handlers(AppContext& context) {
    AppContext* app = &context;
    bridge::CommandHandlers handlers;
    for (const CommandHandler& entry : kHandlers) {
        if (const auto* work = std::get_if<Work>(&entry.work)) {
            handlers.emplace(std::string(entry.name),
                             bridge::CommandWork(
                                 [app, work = *work](const CheckedCall& call) { return work(*app, call); }));
        } else if (const auto* task = std::get_if<StartTask>(&entry.work)) {
            // `start` stays empty because the real start exists only after `prepare` has run for a
            // given argument. The unanswered reply is copied from the table's view into a string
            // of its own.
            handlers.emplace(
                std::string(entry.name),
                bridge::TaskWork{
                    .start = {},
                    .unanswered = std::string(task->unanswered),
                    .prepare = [app, prepare = task->prepare](
                                   const std::string& argument) { return prepare(*app, argument); },
                });
        } else {
            // std::get cannot throw here: the two branches above have ruled out the other
            // alternatives.
            handlers.emplace(std::string(entry.name),
                             bridge::LibraryWork([app, begin = std::get<BeginFileWork>(entry.work)](
                                                     const CheckedCall& call) { return begin(*app, call); }));
        }
    }
    return handlers;
}

// The returned function is called with a body's use and announced size. It captures two pointers
// by value, so it can be copied freely and keeps no reference to this call's parameters.
bridge::BodyPlacement body_placement(AppContext& context, runtime::WorkQueue& library_worker) {
    const library::SettingsStore* settings = &context.settings;
    runtime::WorkQueue* worker = &library_worker;
    return [settings, worker](bridge::BodyUse use, std::uint64_t total) -> std::optional<base::Bytes> {
        // nullopt means that no file-backed body is supplied for this size. The comparison is
        // strict, so a body of exactly kFileBodyMinimum bytes goes to disk.
        if (total < library::kFileBodyMinimum) {
            return std::nullopt;
        }
        // The folder is passed as a function, so it is not looked up in this call, only when the
        // received body asks for it.
        if (use == bridge::BodyUse::staged_file) {
            return library::ReceivedBody::start(
                *worker, total, [settings] { return drag::staging_folder_in_use(*settings); },
                library::Durability::staged);
        }
        // Every use other than staged_file ends here and gets the saving folder with the stronger
        // durability.
        return library::ReceivedBody::start(
            *worker, total, [settings] { return library::saving_folder(*settings); },
            library::Durability::saved);
    };
}

}  // namespace kestrune::app
