// Path text from UTF-16: every unpaired surrogate becomes U+FFFD, pairs and other text pass unchanged.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "backends/win32/wide_text.hpp"
#include "library/path_text.hpp"

namespace kestrune::win32 {
namespace {

// Pairs UTF-16 input with the exact UTF-8 bytes expected for it.
struct WideCase {
    std::wstring wide;
    std::string utf8;
};

TEST(WideText, PathTextReplacesEachUnpairedSurrogate) {
    // D83C DFB5 is a valid pair: 0x10000 + (0x3C << 10) + 0x3B5 = U+1F3B5, or F0 9F 8E B5 in
    // UTF-8. The last case puts the low surrogate first, so neither half pairs and two U+FFFD
    // result.
    const WideCase cases[] = {
        {L"C:\\Users\\Zo\u00eb\\Documents", "C:\\Users\\Zo\xC3\xAB\\Documents"},
        {std::wstring(L"a") + wchar_t(0xD83C) + wchar_t(0xDFB5) + L"b",
         "a\xF0\x9F\x8E\xB5"
         "b"},
        {std::wstring(L"a") + wchar_t(0xD800) + L"b",
         "a\xEF\xBF\xBD"
         "b"},
        {std::wstring(L"a") + wchar_t(0xDC00), "a\xEF\xBF\xBD"},
        {std::wstring(1, wchar_t(0xDC00)) + wchar_t(0xD800), "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& [wide, utf8] : cases) {
        EXPECT_EQ(library::path_text(std::filesystem::path(wide)), utf8);
        // The direct conversion must give the same bytes as the route through a path.
        EXPECT_EQ(utf8_text(wide), utf8);
    }
}

TEST(WideText, Utf8BecomesUtf16WithPairsAndReplacements) {
    EXPECT_EQ(wide_text("Zo\xC3\xAB"), L"Zo\u00eb");
    EXPECT_EQ(wide_text("\xF0\x9F\x8E\xB5"), (std::wstring{wchar_t(0xD83C), wchar_t(0xDFB5)}));
    // The literal is split because a hex escape would otherwise take in the b as another digit.
    // The byte FF cannot occur in UTF-8.
    EXPECT_EQ(wide_text("a\xFF"
                        "b"),
              L"a\uFFFDb");
    EXPECT_EQ(wide_text(""), L"");
}

TEST(WideText, PathFromTextKeepsNonAsciiCharacters) {
    const auto path = library::path_from_text("C:\\Samples\\Kl\xC3\xA4nge \xF0\x9F\x8E\xB5");
    EXPECT_EQ(path.native(), std::wstring(L"C:\\Samples\\Kl\u00e4nge ") + wchar_t(0xD83C) + wchar_t(0xDFB5));
}

}  // namespace
}  // namespace kestrune::win32
