#pragma once
// The frame every command runs before its own work, in its fixed order (argument decoding, the page check,
// the input rules), and the guarded run of a command's steps: the reply when a step refuses the call, fails
// or throws, and what the debug log says of it (the step and the command's own message, never the input).

#include <exception>
#include <string>
#include <string_view>

#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "bridge/trusted_pages.hpp"
#include "platform/log.hpp"

namespace kestrune::bridge {

// Argument decoding: the decoded JSON string argument, as sent ("" for a command that takes none).
base::Result<std::string> decode_call_argument(const CommandSpec& spec, const base::Call& call,
                                               platform::Log& log);

// The rest of the frame, once the argument is decoded: the page check on the calling page's addresses, read
// now (main thread), then the input rules. Nothing of the call's input, headers or any state is looked at
// before the page check has passed.
base::Result<CheckedCall> check_call(const CommandSpec& spec, const base::Call& call, std::string argument,
                                     const TrustedHosts& hosts, platform::Log& log);

// Notes in the log which step stopped the call and with what message, and gives that message.
std::unexpected<base::CommandError> logged_refusal(platform::Log& log, const CommandSpec& spec,
                                                   std::string_view step, base::CommandError error);

// The command's outcome as its reply; a failure goes to the log with the command's own message.
base::Reply logged_reply(const CommandSpec& spec, const CommandOutcome& outcome, platform::Log& log);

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

}  // namespace kestrune::bridge
