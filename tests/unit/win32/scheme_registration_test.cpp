// The scheme's class under HKEY_CURRENT_USER\Software\Classes: written, read back, and left alone when it
// already holds the same values; and the registrar the backend hands out, which says which it was.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "backends/win32/scheme_registration.hpp"

namespace kestrune::win32 {
namespace {

// A scheme of the tests' own, so a registration of the real scheme in the same prefix is never touched.
constexpr wchar_t kScheme[] = L"kestrune-test";

// Reads one string value under HKEY_CURRENT_USER; a null name means the key's default value. An
// absent key or value, another type or a text too long for the buffer all give "<missing>", which
// keeps them apart from a value that is present but empty.
std::wstring read_value(const std::wstring& key, const wchar_t* name) {
    wchar_t buffer[1024] = {};
    // The size is in bytes, not characters: 1024 wide characters are 2048 bytes.
    DWORD bytes = sizeof(buffer);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &bytes) !=
        ERROR_SUCCESS)
        return L"<missing>";
    return buffer;
}

// Keeps the debug lines in order, so a test can compare the whole log at once.
class RecordingLog final : public platform::Log {
  public:
    void debug(std::string_view message) override { messages.emplace_back(message); }
    std::vector<std::string> messages;
};

class SchemeRegistration : public testing::Test {
  protected:
    // Clearing before the test as well as after it matters when an earlier run was cut short:
    // values left behind would make the first registration report that nothing changed. The result
    // is ignored because the key is usually absent.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\kestrune-test"); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\kestrune-test"); }
};

TEST_F(SchemeRegistration, WritesTheClassThenLeavesItAloneUntilTheProgramMoves) {
    const std::filesystem::path program = L"C:\\Program Files\\KESTRUNE \u00e9\\kestrune.exe";
    auto first = register_scheme(kScheme, program);
    ASSERT_TRUE(first.has_value()) << first.error();
    // The value tells whether anything was written, while success alone only means that the
    // registration is in place.
    EXPECT_TRUE(*first);

    const std::wstring key = L"Software\\Classes\\kestrune-test";
    EXPECT_EQ(read_value(key, nullptr), L"URL:kestrune-test");
    // The value has to exist although it is empty, as its presence is what marks the class as a
    // link scheme for the shell; an absent one would read as "<missing>".
    EXPECT_EQ(read_value(key, L"URL Protocol"), L"");
    EXPECT_EQ(read_value(key + L"\\DefaultIcon", nullptr),
              L"\"C:\\Program Files\\KESTRUNE \u00e9\\kestrune.exe\",0");
    // The shell puts the link in place of %1, and the quotes of its own keep it a single argument.
    EXPECT_EQ(read_value(key + L"\\shell\\open\\command", nullptr),
              L"\"C:\\Program Files\\KESTRUNE \u00e9\\kestrune.exe\" \"%1\"");

    auto again = register_scheme(kScheme, program);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_FALSE(*again) << "unchanged values are not written again";

    // The same scheme with another path no longer matches the stored command, so it is written
    // again and reports true.
    auto moved = register_scheme(kScheme, L"D:\\kestrune.exe");
    ASSERT_TRUE(moved.has_value()) << moved.error();
    EXPECT_TRUE(*moved);
    EXPECT_EQ(read_value(key + L"\\shell\\open\\command", nullptr), L"\"D:\\kestrune.exe\" \"%1\"");
}

TEST_F(SchemeRegistration, RefusesARelativeProgramPathAndWritesNothing) {
    auto result = register_scheme(kScheme, L"kestrune.exe");
    EXPECT_FALSE(result.has_value());
    // Not even the key may exist, so the path has to be checked before anything is created.
    EXPECT_EQ(read_value(L"Software\\Classes\\kestrune-test", nullptr), L"<missing>");
}

TEST_F(SchemeRegistration, RefusesAProgramPathHoldingAPercentSignAndChangesNothing) {
    // The shell would fill in each of these: the link, an environment variable, or a lone sign it reads
    // as the start of one.
    const std::filesystem::path refused[] = {
        L"C:\\Apps\\%1\\kestrune.exe",      L"C:\\%ProgramFiles%\\KESTRUNE\\kestrune.exe",
        L"C:\\Tools 100%\\kestrune.exe",    L"C:\\Apps\\kestrune%L.exe",
        L"C:\\Apps%20Folder\\kestrune.exe",
    };
    const std::wstring key = L"Software\\Classes\\kestrune-test";
    for (const std::filesystem::path& program : refused) {
        SCOPED_TRACE(program.string());
        // Each round ends with the D: registration in place, so it is removed before the next path
        // is tried on an empty key.
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        auto fresh = register_scheme(kScheme, program);
        ASSERT_FALSE(fresh.has_value());
        EXPECT_EQ(fresh.error(), "A program path holding '%' can't be named in a registry command line");
        EXPECT_EQ(read_value(key, nullptr), L"<missing>") << "nothing is written";

        // A registration in place stays as it was.
        ASSERT_TRUE(register_scheme(kScheme, L"D:\\kestrune.exe").has_value());
        // The same path is refused a second time, now over an existing registration, so a refusal
        // may neither overwrite nor remove what is there.
        EXPECT_FALSE(register_scheme(kScheme, program).has_value());
        EXPECT_EQ(read_value(key + L"\\shell\\open\\command", nullptr), L"\"D:\\kestrune.exe\" \"%1\"");
        EXPECT_EQ(read_value(key + L"\\DefaultIcon", nullptr), L"\"D:\\kestrune.exe\",0");
    }
}

TEST_F(SchemeRegistration, TheRegistrarWritesForItsProgramAndLogsWhetherAnythingChanged) {
    RecordingLog log;
    RegistrySchemeRegistrar registrar(L"D:\\kestrune.exe", log);
    ASSERT_TRUE(registrar.register_scheme("kestrune-test").has_value());
    // Both calls succeed, and only the log tells them apart: the first writes the values, the
    // second finds them unchanged.
    ASSERT_TRUE(registrar.register_scheme("kestrune-test").has_value());
    EXPECT_EQ(read_value(L"Software\\Classes\\kestrune-test\\shell\\open\\command", nullptr),
              L"\"D:\\kestrune.exe\" \"%1\"");
    EXPECT_EQ(log.messages,
              (std::vector<std::string>{"the link scheme kestrune-test now starts this program",
                                        "the link scheme kestrune-test already starts this program"}));
}

TEST_F(SchemeRegistration, TheRegistrarOfAProgramWhosePathCouldNotBeReadWritesNothing) {
    RecordingLog log;
    // The empty path stands for a program path that could not be read. The registrar still
    // constructs, and the error comes only when a scheme is registered.
    RegistrySchemeRegistrar registrar({}, log);
    const auto registered = registrar.register_scheme("kestrune-test");
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), "the program's own path cannot be read");
    EXPECT_EQ(read_value(L"Software\\Classes\\kestrune-test", nullptr), L"<missing>");
    // Neither of the registrar's two log lines may appear, as both claim that the scheme starts
    // this program.
    EXPECT_TRUE(log.messages.empty());
}

}  // namespace
}  // namespace kestrune::win32
