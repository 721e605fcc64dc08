#include "bridge/dispatcher.hpp"

#include <exception>
#include <stdexcept>
#include <string>

#include "bridge/command_frame.hpp"
#include "bridge/task_call.hpp"
#include "bridge/upload_headers.hpp"

namespace kestrune::bridge {

namespace {

// Every command of the table has its work, of the kind its Runs asks for: a command without it is a fault
// of the build, refused at once.
template <class Kind>
bool has_work_of_kind(const CommandHandlers& handlers, std::string_view name) {
    const auto work = handlers.find(name);
    if (work == handlers.end()) {
        return false;
    }
    const Kind* kind = std::get_if<Kind>(&work->second);
    return kind != nullptr && static_cast<bool>(*kind);
}

bool has_its_work(const CommandHandlers& handlers, const CommandSpec& spec) {
    switch (spec.runs) {
        case Runs::library:
            return has_work_of_kind<LibraryWork>(handlers, spec.name);
        case Runs::task:
            return has_work_of_kind<TaskWork>(handlers, spec.name);
        case Runs::main_thread:
            return has_work_of_kind<CommandWork>(handlers, spec.name);
    }
    return false;
}

CommandHandlers checked_handlers(CommandHandlers handlers) {
    for (const CommandSpec& spec : kCommands) {
        if (!has_its_work(handlers, spec)) {
            throw std::invalid_argument("no work for the command " + std::string(spec.name));
        }
    }
    return handlers;
}

// The whole frame of a command that runs it in one go on the main thread.
base::Result<CheckedCall> run_frame(const CommandSpec& spec, const base::Call& call,
                                    const TrustedHosts& hosts, platform::Log& log) {
    auto argument = decode_call_argument(spec, call, log);
    if (!argument) {
        return std::unexpected(std::move(argument.error()));
    }
    return check_call(spec, call, std::move(*argument), hosts, log);
}

}  // namespace

Dispatcher::Dispatcher(platform::Shell& shell, platform::Log& log, TrustedHosts hosts,
                       CommandHandlers handlers, runtime::WorkQueue& library, BodyPlacement placement)
    : shell_(shell),
      log_(log),
      library_(library),
      hosts_(std::move(hosts)),
      handlers_(checked_handlers(std::move(handlers))),
      placement_(std::move(placement)) {}

std::optional<base::Bytes> Dispatcher::place_body(std::string_view command, std::uint64_t total) const {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr || spec->input.body == BodyUse::none || !placement_) {
        return std::nullopt;
    }
    return placement_(spec->input.body, total);
}

base::Result<void> Dispatcher::check_page(std::string_view command, const platform::Window* window) const {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) {
        return base::fail("Unknown command");
    }
    const PageAddresses addresses = window != nullptr ? read_page_addresses(*window) : PageAddresses{};
    auto checked = check_page_addresses(addresses, hosts_, spec->denial);
    if (checked && spec->input.kind != InputKind::raw_body) {
        // Nothing would read it, yet it would be held (and counted) for as long as the call runs.
        return base::fail(std::string(kTakesNoFileData));
    }
    return checked;
}

base::Result<void> Dispatcher::check_upload_headers(std::string_view command, const base::Headers& headers,
                                                    std::uint64_t total) const {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) {
        return base::fail("Unknown command");
    }
    return bridge::check_upload_headers(spec->input, headers, total);
}

bool Dispatcher::dispatch(base::Call& call) {
    const CommandSpec* spec = find_command(call.command);
    if (spec == nullptr) {
        return false;
    }
    switch (spec->runs) {
        case Runs::main_thread:
            call.reply.send(guarded(*spec, log_, [&]() -> base::Reply {
                auto checked = run_frame(*spec, call, hosts_, log_);
                if (!checked) {
                    return std::unexpected(std::move(checked.error()));
                }
                const auto& work = std::get<CommandWork>(handlers_.find(spec->name)->second);
                return logged_reply(*spec, work(*checked), log_);
            }));
            break;
        case Runs::library:
            dispatch_to_library(*spec, call);
            break;
        case Runs::task:
            dispatch_to_task(*spec, call);
            break;
    }
    return true;
}

void Dispatcher::dispatch_to_task(const CommandSpec& spec, base::Call& call) {
    // The task owns the whole call, with its own copy of what it needs, so it may outlive the dispatcher;
    // nothing here keeps a handle on it.
    auto owned = std::make_shared<base::Call>(std::move(call));
    try {
        const TaskWork& work = std::get<TaskWork>(handlers_.find(spec.name)->second);
        auto task = [&spec, owned, hosts = hosts_, work, &shell = shell_, &log = log_]() mutable {
            run_task_call(spec, std::move(owned), std::move(hosts), std::move(work), shell, log);
        };
        // A task that reads the disk first may wait for a folder that hangs: on a thread of its own, it holds
        // up none of the few task workers.
        if (work.prepare) {
            shell_.spawn_blocking(std::move(task));
        } else {
            shell_.spawn(std::move(task));
        }
    } catch (const std::exception& error) {
        // The runtime did not take the task, so the call is still ours to answer.
        const std::string message = std::string(spec.name) + " could not be started: " + error.what();
        log_.debug(message);
        owned->reply.send(base::fail(message));
    }
}

void Dispatcher::dispatch_to_library(const CommandSpec& spec, base::Call& call) {
    // The call is owned from here on, so the body the checked call points into lives until the file work
    // ends.
    auto owned = std::make_shared<base::Call>(std::move(call));
    auto file_work = [&]() -> base::Result<FileWork> {
        try {
            auto checked = run_frame(spec, *owned, hosts_, log_);
            if (!checked) {
                return std::unexpected(checked.error());
            }
            return std::get<LibraryWork>(handlers_.find(spec.name)->second)(*checked);
        } catch (const std::exception& error) {
            return base::fail(std::string(spec.name) + " failed: " + error.what());
        } catch (...) {
            return base::fail(std::string(spec.name) + " failed");
        }
    }();
    if (!file_work) {
        owned->reply.send(std::unexpected(file_work.error()));
        return;
    }
    runtime::WorkQueue::Job job = [&spec, owned, &log = log_, work = std::move(*file_work)] {
        owned->reply.send(guarded(spec, log, [&] { return logged_reply(spec, work(), log); }));
    };
    const auto queue = [&spec, owned, &library = library_, &log = log_](runtime::WorkQueue::Job queued) {
        if (!library.post(std::move(queued))) {
            const std::string message =
                std::string(spec.name) + " could not be started: the application is closing";
            log.debug(message);
            owned->reply.send(base::fail(message));
        }
    };
    // A body still being written to its file (a slow disk may lag far behind the upload) joins the library
    // worker only once its last part is written, so the commands that arrive meanwhile do not wait behind
    // those writes.
    const auto* raw = std::get_if<base::RawInput>(&owned->input);
    base::Bytes::Backing* backing = raw != nullptr ? raw->body.backing() : nullptr;
    if (backing != nullptr && backing->when_stored([queue, job] { queue(job); })) {
        return;
    }
    queue(std::move(job));
}

}  // namespace kestrune::bridge
