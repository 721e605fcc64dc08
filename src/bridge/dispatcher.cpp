#include "bridge/dispatcher.hpp"

#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>

#include "bridge/ascii.hpp"
#include "bridge/json_arguments.hpp"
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

// The frame every command runs, in its fixed order, before the command's own work. Nothing of the call's
// input, headers or any state is looked at before the page check has passed.
Result<CheckedCall> run_frame(const CommandSpec& spec, const Call& call, const TrustedHosts& hosts,
                              const AddressReader& read_address) {
    auto argument = decode_argument(spec, call.input);
    if (!argument) {
        return std::unexpected(argument.error());
    }

    const PageAddresses addresses = call.page.window ? read_address(*call.page.window) : PageAddresses{};
    if (auto page = check_page_addresses(addresses, hosts, spec.denial); !page) {
        return std::unexpected(page.error());
    }

    CheckedCall checked;
    checked.window = call.page.window;
    if (spec.input == InputKind::raw_body) {
        auto raw = checked_raw_input(call.input);
        if (!raw) {
            return std::unexpected(raw.error());
        }
        checked.raw = *raw;
        if (spec.name == kPrepareDrag) {
            auto sample_id = sample_id_from(checked.raw->headers);
            if (!sample_id) {
                return std::unexpected(sample_id.error());
            }
            checked.sample_id = std::move(*sample_id);
        }
    }
    // A drag file is keyed by its lower-case id; the id's form is not tested here.
    checked.argument = spec.argument_key == kSampleIdArgument ? ascii_lower(*argument) : std::move(*argument);
    return checked;
}

Reply run_command(const CommandSpec& spec, const Call& call, const TrustedHosts& hosts,
                  const CommandHandlers& handlers, const AddressReader& read_address) {
    auto checked = run_frame(spec, call, hosts, read_address);
    if (!checked) {
        return std::unexpected(checked.error());
    }
    return to_reply(std::get<CommandWork>(handlers.find(spec.name)->second)(*checked));
}

// Runs `work` and gives its reply, or the command's failure whatever the work throws.
template <class Body>
Reply guarded(const CommandSpec& spec, Body&& work) {
    try {
        return work();
    } catch (const std::exception& error) {
        return fail(std::string(spec.name) + " failed: " + error.what());
    } catch (...) {
        return fail(std::string(spec.name) + " failed");
    }
}

// Runs the command and sends its one reply, whatever the work throws.
void run_and_reply(const CommandSpec& spec, Call& call, const TrustedHosts& hosts,
                   const CommandHandlers& handlers, const AddressReader& read_address) {
    call.reply.send(guarded(spec, [&] { return run_command(spec, call, hosts, handlers, read_address); }));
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

Dispatcher::Dispatcher(platform::Shell& shell, TrustedHosts hosts, CommandHandlers handlers,
                       runtime::WorkQueue& library)
    : shell_(shell),
      library_(library),
      commands_(std::make_shared<const Commands>(
          Commands{std::move(hosts), checked_handlers(std::move(handlers))})) {}

Result<void> Dispatcher::check_page_of(std::string_view command, const platform::Window* window) const {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) {
        return fail("Unknown command");
    }
    const PageAddresses addresses = window != nullptr ? read_page_addresses(*window) : PageAddresses{};
    return check_page_addresses(addresses, commands_->hosts, spec->denial);
}

bool Dispatcher::dispatch(Call& call) {
    const CommandSpec* spec = find_command(call.command);
    if (spec == nullptr) {
        return false;
    }
    if (spec->runs == Runs::main_thread) {
        run_and_reply(*spec, call, commands_->hosts, commands_->handlers, read_on_this_thread);
        return true;
    }
    if (spec->runs == Runs::library) {
        dispatch_to_library(*spec, call);
        return true;
    }

    // The task owns the whole call; nothing here keeps a handle on it.
    auto owned = std::make_shared<Call>(std::move(call));
    try {
        shell_.spawn([spec, owned, commands = commands_, &shell = shell_] {
            const AddressReader read_through_main = [&shell](const platform::Window& window) {
                auto addresses = shell.run_on_main_and_wait<PageAddresses>(
                    [&window] { return read_page_addresses(window); });
                // A main thread that no longer takes work leaves the addresses unread: "Unknown page".
                return addresses ? std::move(*addresses) : PageAddresses{};
            };
            run_and_reply(*spec, *owned, commands->hosts, commands->handlers, read_through_main);
        });
    } catch (const std::exception& error) {
        // The runtime did not take the task, so the call is still ours to answer.
        owned->reply.send(fail(std::string(spec->name) + " could not be started: " + error.what()));
    }
    return true;
}

void Dispatcher::dispatch_to_library(const CommandSpec& spec, Call& call) {
    // The call is owned from here on, so the body the checked call points into lives until the file work
    // ends.
    auto owned = std::make_shared<Call>(std::move(call));
    auto file_work = [&]() -> Result<FileWork> {
        try {
            auto checked = run_frame(spec, *owned, commands_->hosts, read_on_this_thread);
            if (!checked) {
                return std::unexpected(checked.error());
            }
            return std::get<LibraryWork>(commands_->handlers.find(spec.name)->second)(*checked);
        } catch (const std::exception& error) {
            return fail(std::string(spec.name) + " failed: " + error.what());
        } catch (...) {
            return fail(std::string(spec.name) + " failed");
        }
    }();
    if (!file_work) {
        owned->reply.send(std::unexpected(file_work.error()));
        return;
    }
    const bool queued = library_.post([&spec, owned, work = std::move(*file_work)] {
        owned->reply.send(guarded(spec, [&] { return to_reply(work()); }));
    });
    if (!queued) {
        owned->reply.send(fail(std::string(spec.name) + " could not be started: the application is closing"));
    }
}

}  // namespace kestrune::bridge
