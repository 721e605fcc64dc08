// A start of the application for the single-instance tests, in a process and program image of its own.
//
//   single_instance_helper IDENTIFIER [ARGUMENT...]
//     A later start: claims the instance of IDENTIFIER, handing over its program path and the arguments.
//     Its exit status is the hand-over's; 3 when it became the instance itself, 2 when the claim failed.
//   single_instance_helper --instance IDENTIFIER REPORT COUNT
//     The running instance: claims IDENTIFIER, then runs its messages until COUNT later starts were handed
//     over, and writes them to the file REPORT, one start a line, its arguments separated by tabs. Ends with
//     0; 3 when it was not the instance, 4 when the later starts did not all come within 30 s, 5 when one
//     was delivered on another thread than the one that claimed.
//
// The debug log (KESTRUNE_LOG=debug) goes to standard error.

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <variant>

#include "backends/win32/log.hpp"
#include "backends/win32/single_instance.hpp"
#include "backends/win32/wide_text.hpp"
#include "message_pump.hpp"

namespace {

using namespace kestrune;

int later_start(int argc, wchar_t** argv) {
    std::vector<std::string> arguments{win32::utf8_text(argv[0])};
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(win32::utf8_text(argv[i]));
    }
    win32::DebugLog log;
    win32::Win32SingleInstance instance(win32::utf8_text(argv[1]), arguments, log);
    const auto claim = instance.claim();
    if (!claim) {
        std::fprintf(stderr, "%s\n", claim.error().c_str());
        return 2;
    }
    if (const auto* handed = std::get_if<platform::HandedOver>(&*claim)) {
        return handed->exit_status;
    }
    return 3;
}

int running_instance(const std::wstring& identifier, const std::wstring& report, int count) {
    win32::DebugLog log;
    win32::Win32SingleInstance instance(win32::utf8_text(identifier), {win32::utf8_text(report)}, log);
    std::vector<std::vector<std::string>> later_starts;
    bool on_own_thread = true;
    const DWORD own_thread = GetCurrentThreadId();
    instance.on_later_start([&](const std::vector<std::string>& arguments) {
        later_starts.push_back(arguments);
        on_own_thread = on_own_thread && GetCurrentThreadId() == own_thread;
    });
    const auto claim = instance.claim();
    if (!claim || !std::holds_alternative<platform::BecameInstance>(*claim)) {
        return 3;
    }
    const bool all_came = win32::testing::pump_messages_until(
        [&] { return later_starts.size() >= static_cast<std::size_t>(count); }, 30000);
    std::ofstream out(std::filesystem::path(report), std::ios::binary | std::ios::trunc);
    for (const auto& arguments : later_starts) {
        for (std::size_t i = 0; i < arguments.size(); ++i) {
            out << (i == 0 ? "" : "\t") << arguments[i];
        }
        out << '\n';
    }
    out.close();
    if (!all_came) {
        return 4;
    }
    return on_own_thread ? 0 : 5;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc >= 2 && std::wstring_view(argv[1]) == L"--instance") {
        return argc == 5 ? running_instance(argv[2], argv[3], _wtoi(argv[4])) : 2;
    }
    return argc >= 2 ? later_start(argc, argv) : 2;
}
