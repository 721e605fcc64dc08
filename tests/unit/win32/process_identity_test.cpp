// Whether a process runs this program for this user: this process as the system names it, and the
// comparison that lets the command line of a later start go only to its own program's instance.

#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include "backends/win32/process_identity.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {
namespace {

// Gives the binary form of a SID written as text, which is how ProcessIdentity holds its user.
// Text that does not parse gives an empty vector, so callers assert that the result is not empty.
std::vector<std::uint8_t> sid_bytes(const wchar_t* text) {
    PSID sid = nullptr;
    if (!ConvertStringSidToSidW(text, &sid)) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    // A SID's length depends on how many parts it has: the ones used below have five after the
    // authority, so 8 + 5 * 4 = 28 bytes are copied.
    std::vector<std::uint8_t> copy(bytes, bytes + GetLengthSid(sid));
    // The system allocated the SID and the caller frees it with LocalFree, after the copy because
    // bytes points into it.
    LocalFree(sid);
    return copy;
}

TEST(ProcessIdentity, ThisProcessRunsThisProgramForTheUserOfItsToken) {
    const auto own = process_identity(GetCurrentProcess());
    ASSERT_TRUE(own.has_value()) << own.error();

    wchar_t module[MAX_PATH] = {};
    ASSERT_NE(GetModuleFileNameW(nullptr, module, MAX_PATH), 0u);
    // The comparison ignores letter case, as the two paths come from separate queries and may be
    // spelled differently; -1 marks a null-terminated string.
    EXPECT_EQ(CompareStringOrdinal(own->program.c_str(), -1, module, -1, TRUE), CSTR_EQUAL)
        << utf8_text(own->program) << " against " << utf8_text(module);

    const auto user = process_user(GetCurrentProcess());
    ASSERT_TRUE(user.has_value()) << user.error();
    EXPECT_EQ(own->user, *user);
    // IsValidSid takes a non-const pointer, hence the cast.
    EXPECT_TRUE(IsValidSid(const_cast<std::uint8_t*>(own->user.data())));
    EXPECT_TRUE(same_program_and_user(*own, *own).has_value());
}

TEST(ProcessIdentity, OnlyTheSameProgramForTheSameUserMatches) {
    const std::vector<std::uint8_t> user = sid_bytes(L"S-1-5-21-1004336348-1177238915-682003330-1001");
    // Only the last part differs, 1001 against 1002, so both have the same length and a match has
    // to compare the bytes through to the end.
    const std::vector<std::uint8_t> other_user = sid_bytes(L"S-1-5-21-1004336348-1177238915-682003330-1002");
    ASSERT_FALSE(user.empty());
    ASSERT_FALSE(other_user.empty());
    const ProcessIdentity own{L"C:\\Program Files\\KESTRUNE \u00e9\\kestrune.exe", user};

    struct Case {
        const char* what;
        ProcessIdentity other;
        const char* refusal;  // null: the same
    };
    const Case cases[] = {
        {"the same", own, nullptr},
        {"the path in other letter case",
         {L"c:\\PROGRAM FILES\\kestrune \u00c9\\KESTRUNE.EXE", user},
         nullptr},
        {"another program", {L"C:\\Users\\me\\Downloads\\kestrune.exe", user}, "it runs another program, "},
        {"a program in a folder below",
         {L"C:\\Program Files\\KESTRUNE \u00e9\\x\\kestrune.exe", user},
         "it runs another program, "},
        {"a longer name",
         {L"C:\\Program Files\\KESTRUNE \u00e9\\kestrune.exe.exe", user},
         "it runs another program, "},
        {"no program", {L"", user}, "it runs another program, "},
        {"another user", {own.program, other_user}, "it runs for another user"},
        {"no user", {own.program, {}}, "it runs for another user"},
    };
    for (const Case& c : cases) {
        const auto result = same_program_and_user(own, c.other);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(result.has_value()) << c.what << ": " << result.error();
        } else {
            ASSERT_FALSE(result.has_value()) << c.what;
            // rfind from position 0 is a prefix test: the text goes on with the other program's
            // path, which the check after the loop compares in full.
            EXPECT_EQ(result.error().rfind(c.refusal, 0), 0u) << c.what << ": " << result.error();
        }
    }
    EXPECT_EQ(same_program_and_user(own, {L"D:\\kestrune.exe", user}).error(),
              "it runs another program, D:\\kestrune.exe");
}

}  // namespace
}  // namespace kestrune::win32
