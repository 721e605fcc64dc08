#include "bridge/dispatcher.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "base/ascii.hpp"
#include "bridge/json_arguments.hpp"
#include "bridge/log_text.hpp"
#include "bridge/raw_input.hpp"
#include "bridge/reply_text.hpp"
#include "bridge/sample_id.hpp"

namespace kestrune::bridge {

namespace {

constexpr std::string_view kSampleIdArgument = "sampleId";
constexpr std::string_view kPrepareDrag = "prepare_drag";

// Reads the calling page's addresses: directly on the main thread, or through a hop to it from a task.
using AddressReader = std::function<PageAddresses(const platform::Window&)>;

PageAddresses read_on_this_thread(const platform::Window& window) {
    return read_page_addresses(window);
}

// What the log says of a call that did not get through: which step stopped it and the message the page got.
// Only the command's own messages are logged, never the input or the reply.
std::unexpected<base::CommandError> logged_refusal(platform::Log& log, const CommandSpec& spec,
                                                   std::string_view step, base::CommandError error) {
    log.debug(std::string(spec.name) + " refused by " + std::string(step) + ": " + error.message);
    return std::unexpected(std::move(error));
}

// The frame every command runs, in its fixed order: argument decoding, the page check, the input rules.
// Nothing of the call's input, headers or any state is looked at before the page check has passed.
base::Result<CheckedCall> run_frame(const CommandSpec& spec, const base::Call& call,
                                    const TrustedHosts& hosts, const AddressReader& read_address,
                                    platform::Log& log) {
    auto argument = decode_argument(spec, call.input);
    if (!argument) {
        return logged_refusal(log, spec, "the argument rules", std::move(argument.error()));
    }

    const PageAddresses addresses = call.page.window ? read_address(*call.page.window) : PageAddresses{};
    if (auto page = check_page_addresses(addresses, hosts, spec.denial); !page) {
        return logged_refusal(log, spec, "the page check (page " + address_for_log(addresses.current) + ")",
                              std::move(page.error()));
    }

    CheckedCall checked;
    checked.window = call.page.window;
    if (spec.input == InputKind::raw_body) {
        auto raw = checked_raw_input(call.input);
        if (!raw) {
            return logged_refusal(log, spec, "the raw input rules", std::move(raw.error()));
        }
        checked.raw = *raw;
        if (spec.name == kPrepareDrag) {
            auto sample_id = sample_id_from(checked.raw->headers);
            if (!sample_id) {
                return logged_refusal(log, spec, "the sample id rule", std::move(sample_id.error()));
            }
            checked.sample_id = std::move(*sample_id);
        }
    }
    // A drag file is keyed by its lower-case id; the id's form is not tested here.
    checked.argument =
        spec.argument_key == kSampleIdArgument ? base::ascii_lower(*argument) : std::move(*argument);
    return checked;
}

// A command's failure goes to the log with the command's own message, never its input.
base::Reply logged_outcome(const CommandSpec& spec, base::Reply reply, platform::Log& log) {
    if (!reply) {
        log.debug(std::string(spec.name) + " failed: " + reply.error().message);
    }
    return reply;
}

// The command's own work, after its frame has passed (the constructor made sure it has some).
base::Reply run_work(const CommandSpec& spec, const CheckedCall& checked, const CommandHandlers& handlers,
                     platform::Log& log) {
    return logged_outcome(spec, to_reply(std::get<CommandWork>(handlers.find(spec.name)->second)(checked)),
                          log);
}

// Runs `step` and gives its reply, whatever it throws.
template <class Step>
base::Reply guarded(const CommandSpec& spec, platform::Log& log, Step&& step) {
    base::Reply reply = base::fail(std::string(spec.name) + " failed");
    try {
        reply = step();
    } catch (const std::exception& error) {
        reply = base::fail(std::string(spec.name) + " failed: " + error.what());
        log.debug(reply.error().message);
    } catch (...) {
        log.debug(reply.error().message);  // the reply set above stands
    }
    return reply;
}

base::Reply frame_refusal(base::CommandError error) {
    return std::unexpected(std::move(error));
}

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

CommandHandlers checked_handlers(CommandHandlers handlers) {
    for (const CommandSpec& spec : kCommands) {
        const bool found = spec.runs == Runs::library ? has_work_of_kind<LibraryWork>(handlers, spec.name)
                                                      : has_work_of_kind<CommandWork>(handlers, spec.name);
        if (!found) {
            throw std::invalid_argument("no work for the command " + std::string(spec.name));
        }
    }
    return handlers;
}

}  // namespace

Dispatcher::Dispatcher(platform::Shell& shell, platform::Log& log, TrustedHosts hosts,
                       CommandHandlers handlers, runtime::WorkQueue& library)
    : shell_(shell),
      log_(log),
      library_(library),
      commands_(std::make_shared<const Commands>(
          Commands{std::move(hosts), checked_handlers(std::move(handlers))})) {}

base::Result<void> Dispatcher::check_page_of(std::string_view command, const platform::Window* window) const {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) {
        return base::fail("Unknown command");
    }
    const PageAddresses addresses = window != nullptr ? read_page_addresses(*window) : PageAddresses{};
    auto checked = check_page_addresses(addresses, commands_->hosts, spec->denial);
    if (checked && spec->input != InputKind::raw_body) {
        // Nothing would read it, yet it would be held (and counted) for as long as the call runs.
        return base::fail(std::string(kTakesNoFileData));
    }
    return checked;
}

bool Dispatcher::dispatch(base::Call& call) {
    const CommandSpec* spec = find_command(call.command);
    if (spec == nullptr) {
        return false;
    }
    if (spec->runs == Runs::main_thread) {
        call.reply.send(guarded(*spec, log_, [&]() -> base::Reply {
            auto checked = run_frame(*spec, call, commands_->hosts, read_on_this_thread, log_);
            return checked ? run_work(*spec, *checked, commands_->handlers, log_)
                           : frame_refusal(checked.error());
        }));
        return true;
    }
    if (spec->runs == Runs::library) {
        dispatch_to_library(*spec, call);
        return true;
    }

    // The task owns the whole call; nothing here keeps a handle on it. Its frame runs on a task worker (the
    // page check is a short hop to the main thread); the command's own work waits for the user (the picker,
    // the drag), so it runs on the blocking pool and never holds a task worker, however many such waits are
    // pending at once.
    auto owned = std::make_shared<base::Call>(std::move(call));
    try {
        shell_.spawn([spec, owned, commands = commands_, &shell = shell_, &log = log_] {
            const AddressReader read_through_main = [&shell](const platform::Window& window) {
                auto addresses = shell.run_on_main_and_wait<PageAddresses>(
                    [&window] { return read_page_addresses(window); });
                // A main thread that no longer takes work leaves the addresses unread: "Unknown page".
                return addresses ? std::move(*addresses) : PageAddresses{};
            };
            std::optional<CheckedCall> checked;
            base::Reply refused = guarded(*spec, log, [&]() -> base::Reply {
                auto framed = run_frame(*spec, *owned, commands->hosts, read_through_main, log);
                if (!framed) {
                    return frame_refusal(framed.error());
                }
                checked = std::move(*framed);
                return {};
            });
            if (!checked) {
                owned->reply.send(std::move(refused));
                return;
            }
            // The checked call may point into the call's input, so the work keeps the call alive.
            shell.spawn_blocking([spec, owned, commands, &log, checked = std::move(*checked)] {
                owned->reply.send(
                    guarded(*spec, log, [&] { return run_work(*spec, checked, commands->handlers, log); }));
            });
        });
    } catch (const std::exception& error) {
        // The runtime did not take the task, so the call is still ours to answer.
        const std::string message = std::string(spec->name) + " could not be started: " + error.what();
        log_.debug(message);
        owned->reply.send(base::fail(message));
    }
    return true;
}

void Dispatcher::dispatch_to_library(const CommandSpec& spec, base::Call& call) {
    // The call is owned from here on, so the body the checked call points into lives until the file work
    // ends.
    auto owned = std::make_shared<base::Call>(std::move(call));
    auto file_work = [&]() -> base::Result<FileWork> {
        try {
            auto checked = run_frame(spec, *owned, commands_->hosts, read_on_this_thread, log_);
            if (!checked) {
                return std::unexpected(checked.error());
            }
            return std::get<LibraryWork>(commands_->handlers.find(spec.name)->second)(*checked);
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
    const bool queued = library_.post([&spec, owned, &log = log_, work = std::move(*file_work)] {
        owned->reply.send(guarded(spec, log, [&] { return logged_outcome(spec, to_reply(work()), log); }));
    });
    if (!queued) {
        const std::string message =
            std::string(spec.name) + " could not be started: the application is closing";
        log_.debug(message);
        owned->reply.send(base::fail(message));
    }
}

}  // namespace kestrune::bridge
