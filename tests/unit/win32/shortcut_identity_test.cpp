// The Start-menu shortcut carries the process's App User Model ID: written on a shortcut that starts this
// program, read back from the file, and left alone on any other shortcut. Wine 8 keeps no properties on a
// shortcut (its property store answers "not implemented"): there the write and the read-back skip, and what
// is shown is that such a failure leaves the file as it was.

#include <gtest/gtest.h>

#include <windows.h>

#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shobjidl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "backends/win32/com_ptr.hpp"
#include "backends/win32/shortcut_identity.hpp"

namespace kestrune::win32 {
namespace {

constexpr std::string_view kApplicationId = "com.farrowdeck.kestrune";

std::filesystem::path this_program() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

std::string file_bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether this system's shell links keep properties: wine's answer E_NOTIMPL to every read.
bool shortcuts_keep_properties(const std::filesystem::path& shortcut) {
    ComPtr<IShellLinkW> link;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link.put()))) ||
        FAILED(link.query<IPersistFile>()->Load(shortcut.c_str(), STGM_READ))) {
        return true;  // the test itself then says what failed
    }
    auto properties = link.query<IPropertyStore>();
    if (!properties) {
        return false;
    }
    // Any key answers for the store as a whole: System.Title.
    constexpr PROPERTYKEY kTitle = {
        {0xf29f85e0, 0x4ff9, 0x1068, {0xab, 0x91, 0x08, 0x00, 0x2b, 0x27, 0xb3, 0xd9}}, 2};
    PROPVARIANT value;
    PropVariantInit(&value);
    const HRESULT read = properties->GetValue(kTitle, &value);
    PropVariantClear(&value);
    return read != E_NOTIMPL;
}

class ShortcutIdentityTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        folder_ = std::filesystem::temp_directory_path() /
                  (L"kestrune-shortcut-" + std::to_wstring(GetCurrentProcessId()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        CoUninitialize();
    }

    // A shortcut as an installer makes it: a target and nothing more.
    std::filesystem::path make_shortcut(const std::wstring& name, const std::filesystem::path& target) {
        ComPtr<IShellLinkW> link;
        EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                               IID_IShellLinkW, reinterpret_cast<void**>(link.put()))));
        EXPECT_TRUE(SUCCEEDED(link->SetPath(target.c_str())));
        const auto shortcut = folder_ / name;
        EXPECT_TRUE(SUCCEEDED(link.query<IPersistFile>()->Save(shortcut.c_str(), TRUE)));
        return shortcut;
    }

    std::filesystem::path folder_;
};

TEST_F(ShortcutIdentityTest, TheShortcutThatStartsThisProgramGetsTheIdOnceAndKeepsItInTheFile) {
    const auto shortcut = make_shortcut(L"KESTRUNE.lnk", this_program());
    if (!shortcuts_keep_properties(shortcut)) {
        const std::string made = file_bytes(shortcut);
        const auto refused = give_shortcut_identity(shortcut, this_program(), kApplicationId);
        ASSERT_FALSE(refused);
        EXPECT_FALSE(refused.error().empty());
        EXPECT_EQ(file_bytes(shortcut), made) << "a shortcut whose properties cannot be read stays as it was";
        GTEST_SKIP() << "this system keeps no properties on a shortcut";
    }
    const auto before = shortcut_identity(shortcut);
    ASSERT_TRUE(before) << before.error();
    EXPECT_EQ(*before, std::nullopt) << "a shortcut as the installer makes it carries no ID";

    const auto given = give_shortcut_identity(shortcut, this_program(), kApplicationId);
    ASSERT_TRUE(given) << given.error();
    EXPECT_EQ(*given, ShortcutIdentity::written);
    // Read back from the file by a new shell link object, as the shell reads it.
    const auto after = shortcut_identity(shortcut);
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(*after, std::string(kApplicationId));

    // The next start finds it set and leaves the file as it is.
    const std::string written = file_bytes(shortcut);
    const auto again = give_shortcut_identity(shortcut, this_program(), kApplicationId);
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(*again, ShortcutIdentity::already_set);
    EXPECT_EQ(file_bytes(shortcut), written);
}

TEST_F(ShortcutIdentityTest, AnotherIdOnTheShortcutIsReplaced) {
    const auto shortcut = make_shortcut(L"KESTRUNE.lnk", this_program());
    if (!shortcuts_keep_properties(shortcut)) {
        GTEST_SKIP() << "this system keeps no properties on a shortcut";
    }
    ASSERT_TRUE(give_shortcut_identity(shortcut, this_program(), "com.example.other"));
    const auto given = give_shortcut_identity(shortcut, this_program(), kApplicationId);
    ASSERT_TRUE(given) << given.error();
    EXPECT_EQ(*given, ShortcutIdentity::written);
    EXPECT_EQ(shortcut_identity(shortcut).value_or(std::nullopt), std::string(kApplicationId));
}

TEST_F(ShortcutIdentityTest, AShortcutToAnotherProgramOrNoneIsLeftAlone) {
    const auto other_program = folder_ / L"other.exe";
    std::ofstream(other_program) << "not this program";
    const auto shortcut = make_shortcut(L"KESTRUNE.lnk", other_program);
    const std::string made = file_bytes(shortcut);
    const auto given = give_shortcut_identity(shortcut, this_program(), kApplicationId);
    ASSERT_TRUE(given) << given.error();
    EXPECT_EQ(*given, ShortcutIdentity::not_ours);
    EXPECT_EQ(file_bytes(shortcut), made);

    const auto missing = give_shortcut_identity(folder_ / L"missing.lnk", this_program(), kApplicationId);
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(*missing, ShortcutIdentity::no_shortcut);
    EXPECT_FALSE(std::filesystem::exists(folder_ / L"missing.lnk")) << "no shortcut is made";
}

TEST_F(ShortcutIdentityTest, AFileThatIsNoShortcutIsAFailureAndStaysAsItWas) {
    const auto shortcut = folder_ / L"KESTRUNE.lnk";
    std::ofstream(shortcut, std::ios::binary) << "not a shortcut";
    const auto given = give_shortcut_identity(shortcut, this_program(), kApplicationId);
    ASSERT_FALSE(given);
    EXPECT_FALSE(given.error().empty());
    EXPECT_EQ(file_bytes(shortcut), "not a shortcut");
}

TEST(StartMenuShortcut, IsTheProductsLinkInTheUsersProgramsFolder) {
    const auto shortcut = start_menu_shortcut("KESTRUNE");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(shortcut->filename(), L"KESTRUNE.lnk");
    EXPECT_EQ(shortcut->parent_path().filename(), L"Programs");
}

}  // namespace
}  // namespace kestrune::win32
