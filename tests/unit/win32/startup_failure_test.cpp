// The executable started where no WebView2 runtime is installed (as under wine): a message box titled
// "KESTRUNE" says why, and once it is closed the program ends with status 1.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "backends/win32/wide_text.hpp"

namespace {

// Filled by main from the first argument that remains and left empty without one, in which case
// the test fails at its first assertion.
std::wstring g_executable;

HWND wait_for_message_box(DWORD process_id) {
    // 300 tries with 100 ms between them give the box about 30 seconds to appear; after that the
    // result is null.
    for (int attempt = 0; attempt < 300; ++attempt) {
        // #32770 is the system's dialog class, which message boxes use. Another process may show a
        // box with the same title, so the search goes on from each match until the owner is the
        // started process.
        for (HWND window = FindWindowW(L"#32770", L"KESTRUNE"); window != nullptr;
             window = FindWindowExW(nullptr, window, L"#32770", L"KESTRUNE")) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == process_id)
                return window;
        }
        Sleep(100);
    }
    return nullptr;
}

TEST(StartupFailure, WithoutTheWebView2RuntimeAMessageBoxSaysSoAndTheExitStatusIs1) {
    ASSERT_FALSE(g_executable.empty()) << "the executable's path is the first argument";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it gets a mutable string; the quotes keep
    // a path with spaces together as one argument.
    std::wstring command_line = L"\"" + g_executable + L"\"";
    ASSERT_TRUE(CreateProcessW(g_executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    const HWND box = wait_for_message_box(process.dwProcessId);
    ASSERT_NE(box, nullptr) << "no message box appeared";
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);  // the message box's text control
    EXPECT_EQ(kestrune::win32::utf8_text(text),
              "error while running KESTRUNE: the WebView2 runtime is not installed; install it and start "
              "KESTRUNE again");
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 200), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the program waits for the user";
    // Posted as a press of OK, so the test does not wait inside the other process's handler.
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    EXPECT_EQ(status, 1u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc > 1)
        g_executable = kestrune::win32::wide_text(argv[1]);
    return RUN_ALL_TESTS();
}
