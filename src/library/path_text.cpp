#include "library/path_text.hpp"

#include "library/unicode_text.hpp"

namespace kestrune::library {

std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::wstring& native = path.native();
    return utf16_to_utf8(
        std::u16string_view(reinterpret_cast<const char16_t*>(native.data()), native.size()));
#else
    return valid_utf8(path.native());
#endif
}

std::filesystem::path path_from_text(std::string_view text) {
    // A char8_t source is read as UTF-8 on every system (on Linux its bytes are taken as they are).
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace kestrune::library
