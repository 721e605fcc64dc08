// A later start for the single-instance tests: claims the instance of the identifier given as the first
// argument, handing over its program path and the arguments after the identifier. Its exit status is the
// hand-over's; 3 when it became the instance itself, 2 when the claim failed.

#include <windows.h>

#include <cstdio>
#include <variant>

#include "backends/win32/single_instance.hpp"
#include "backends/win32/wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
    using namespace kestrune;
    if (argc < 2) {
        return 2;
    }
    std::vector<std::string> arguments{win32::utf8_text(argv[0])};
    for (int i = 2; i < argc; ++i) {
        arguments.push_back(win32::utf8_text(argv[i]));
    }
    win32::Win32SingleInstance instance(win32::utf8_text(argv[1]), arguments);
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
