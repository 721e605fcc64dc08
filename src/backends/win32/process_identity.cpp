#include "backends/win32/process_identity.hpp"

#include "backends/win32/system_error_text.hpp"
#include "backends/win32/wide_text.hpp"

namespace kestrune::win32 {

namespace {

// The longest path the system names.
constexpr DWORD kLongestPath = 32768;

std::expected<std::wstring, std::string> program_path(HANDLE process) {
    std::wstring path(kLongestPath, L'\0');
    DWORD length = kLongestPath;
    if (!QueryFullProcessImageNameW(process, 0, path.data(), &length)) {
        return std::unexpected("its program's path could not be read: " + system_error_text(GetLastError()));
    }
    path.resize(length);
    // A program started under its short (8.3) name is named so by the system; the long form names the same
    // file the same way for every start.
    std::wstring long_path(kLongestPath, L'\0');
    const DWORD long_length = GetLongPathNameW(path.c_str(), long_path.data(), kLongestPath);
    if (long_length == 0 || long_length >= kLongestPath) {
        return path;  // a folder on the way may not be listed: the path stays as the system gave it
    }
    long_path.resize(long_length);
    return long_path;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> process_user(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token)) {
        return std::unexpected("its user could not be read: " + system_error_text(GetLastError()));
    }
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<std::uint8_t> buffer(size);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
    const DWORD error = GetLastError();
    CloseHandle(token);
    if (!read) {
        return std::unexpected("its user could not be read: " + system_error_text(error));
    }
    const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
    if (sid == nullptr || !IsValidSid(sid)) {
        return std::unexpected(std::string("its token names no valid user"));
    }
    const auto* bytes = static_cast<const std::uint8_t*>(sid);
    return std::vector<std::uint8_t>(bytes, bytes + GetLengthSid(sid));
}

std::expected<ProcessIdentity, std::string> process_identity(HANDLE process) {
    auto program = program_path(process);
    if (!program) {
        return std::unexpected(program.error());
    }
    auto user = process_user(process);
    if (!user) {
        return std::unexpected(user.error());
    }
    return ProcessIdentity{.program = std::move(*program), .user = std::move(*user)};
}

std::expected<void, std::string> same_program_and_user(const ProcessIdentity& own,
                                                       const ProcessIdentity& other) {
    // Both SIDs were checked valid when read; an empty one was never read and matches nothing.
    if (own.user.empty() || other.user.empty() ||
        !EqualSid(const_cast<std::uint8_t*>(own.user.data()), const_cast<std::uint8_t*>(other.user.data()))) {
        return std::unexpected(std::string("it runs for another user"));
    }
    if (own.program.empty() ||
        CompareStringOrdinal(own.program.c_str(), static_cast<int>(own.program.size()), other.program.c_str(),
                             static_cast<int>(other.program.size()), TRUE) != CSTR_EQUAL) {
        return std::unexpected("it runs another program, " + utf8_text(other.program));
    }
    return {};
}

}  // namespace kestrune::win32
