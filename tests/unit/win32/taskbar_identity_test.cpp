// The process's identity on the taskbar is the application identifier.

#include <gtest/gtest.h>

#include <windows.h>

#include <shobjidl.h>

#include <string>

#include "backends/win32/taskbar_identity.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

// Wine accepts any identity and keeps none (reading it back is not implemented there).
bool system_keeps_the_identity() {
    PWSTR carried = nullptr;
    const HRESULT read = GetCurrentProcessExplicitAppUserModelID(&carried);
    CoTaskMemFree(carried);
    return read != E_NOTIMPL;
}

TEST(TaskbarIdentity, TheProcessCarriesTheApplicationIdentifier) {
    ASSERT_TRUE(set_taskbar_identity("com.farrowdeck.kestrune"));
    if (!system_keeps_the_identity()) {
        GTEST_SKIP() << "this system keeps no App User Model ID";
    }
    PWSTR carried = nullptr;
    ASSERT_TRUE(SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&carried)));
    ASSERT_NE(carried, nullptr);
    EXPECT_EQ(utf8_text(carried), "com.farrowdeck.kestrune");
    CoTaskMemFree(carried);
}

TEST(TaskbarIdentity, AnIdentifierTheSystemRefusesIsAFailureWithItsText) {
    if (!system_keeps_the_identity()) {
        GTEST_SKIP() << "this system keeps no App User Model ID and refuses none";
    }
    // The system takes at most 128 characters.
    const auto refused = set_taskbar_identity(std::string(200, 'k'));
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().empty());
}

}  // namespace
}  // namespace kestrune::win32
