#include "base/file_system_rule.hpp"

#include <utility>

namespace kestrune::base {

namespace {

thread_local FileSystemViolation this_thread_report;

}  // namespace

void forbid_file_system_on_this_thread(FileSystemViolation report) {
    this_thread_report = std::move(report);
}

bool file_system_forbidden_on_this_thread() {
    return static_cast<bool>(this_thread_report);
}

void check_file_system_use(std::string_view operation) {
    if (this_thread_report) {
        this_thread_report(operation);
    }
}

}  // namespace kestrune::base
