#include "shell_core/main_thread_file_rule.hpp"

#include <memory>
#include <set>
#include <string>

#include "base/file_system_rule.hpp"

namespace kestrune::shell_core {

void forbid_file_system_on_main_thread(platform::Log& log) {
    // Only the marked thread runs the report, so the set needs no lock.
    auto reported = std::make_shared<std::set<std::string, std::less<>>>();
    base::forbid_file_system_on_this_thread([&log, reported](std::string_view operation) {
        if (reported->insert(std::string(operation)).second) {
            log.debug(
                "a file operation was reached from the window's thread, where a folder that hangs would "
                "freeze the window: " +
                std::string(operation));
        }
    });
}

}  // namespace kestrune::shell_core
