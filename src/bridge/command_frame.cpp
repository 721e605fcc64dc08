#include "bridge/command_frame.hpp"

#include "base/ascii.hpp"
#include "bridge/json_arguments.hpp"
#include "bridge/log_text.hpp"
#include "bridge/raw_input.hpp"
#include "bridge/reply_text.hpp"
#include "bridge/sample_id.hpp"

namespace kestrune::bridge {

std::unexpected<base::CommandError> logged_refusal(platform::Log& log, const CommandSpec& spec,
                                                   std::string_view step, base::CommandError error) {
    log.debug(std::string(spec.name) + " refused by " + std::string(step) + ": " + error.message);
    return std::unexpected(std::move(error));
}

base::Result<std::string> decode_call_argument(const CommandSpec& spec, const base::Call& call,
                                               platform::Log& log) {
    auto argument = decode_argument(spec, call.input);
    if (!argument) {
        return logged_refusal(log, spec, "the argument rules", std::move(argument.error()));
    }
    return argument;
}

base::Result<CheckedCall> check_call(const CommandSpec& spec, const base::Call& call, std::string argument,
                                     const TrustedHosts& hosts, platform::Log& log) {
    const PageAddresses addresses =
        call.page.window ? read_page_addresses(*call.page.window) : PageAddresses{};
    if (auto page = check_page_addresses(addresses, hosts, spec.denial); !page) {
        return logged_refusal(log, spec, "the page check (page " + address_for_log(addresses.current) + ")",
                              std::move(page.error()));
    }

    CheckedCall checked;
    checked.window = call.page.window;
    if (spec.input.kind == InputKind::raw_body) {
        auto raw = checked_raw_input(call.input);
        if (!raw) {
            return logged_refusal(log, spec, "the raw input rules", std::move(raw.error()));
        }
        checked.raw = *raw;
        if (spec.input.reads_sample_id) {
            auto sample_id = sample_id_from(checked.raw->headers);
            if (!sample_id) {
                return logged_refusal(log, spec, "the sample id rule", std::move(sample_id.error()));
            }
            checked.sample_id = std::move(*sample_id);
        }
    }
    // A drag file is keyed by its lower-case id; the id's form is not tested here.
    checked.argument = spec.input.argument_lowered ? base::ascii_lower(argument) : std::move(argument);
    return checked;
}

base::Reply logged_reply(const CommandSpec& spec, const CommandOutcome& outcome, platform::Log& log) {
    if (!outcome) {
        const base::CommandError& error = outcome.error();
        log.debug(std::string(spec.name) + " failed: " + error.message +
                  (error.log_detail.empty() ? std::string() : " (" + error.log_detail + ")"));
    }
    return to_reply(outcome);
}

}  // namespace kestrune::bridge
