#include "os/file_descriptor.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <climits>
#include <string>

#include "base/file_system_rule.hpp"
#include "os/windows/win32_error.hpp"

// The calls go to Windows itself rather than through the C runtime's wrappers, so that a failure keeps its
// Win32 code (a sharing violation, a path too long, a folder the system's protection blocks) and reaches
// the user as the system's own sentence rather than as the nearest C library text.
namespace kestrune::os::file_descriptor {
namespace {

std::error_code last_c_runtime_error() {
    return {errno, std::generic_category()};
}

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// An OVERLAPPED that names `offset`: on a handle opened for ordinary (not overlapped) I/O, ReadFile and
// WriteFile then read or write there, and the call still completes before it returns.
OVERLAPPED at_offset(std::uint64_t offset) {
    OVERLAPPED position{};
    position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return position;
}

}  // namespace

// The wide-character call keeps every character of the path; the descriptor is binary, so the bytes stay
// as they are, and not inherited. The file is shared for reading and writing but not for deletion, as the
// C runtime opens files.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    base::check_file_system_use("create a file");
    SECURITY_ATTRIBUTES not_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &not_inherited, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(last_win32_error());
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDWR | _O_BINARY);
    if (descriptor < 0) {
        const std::error_code error = last_c_runtime_error();
        CloseHandle(file);
        DeleteFileW(path.c_str());
        return std::unexpected(error);
    }
    return descriptor;
}

// Windows has no files without a name; a hidden temporary name stands in for them.
std::expected<int, std::error_code> create_unnamed(const std::filesystem::path&) {
    base::check_file_system_use("create an unnamed file");
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

std::expected<void, std::error_code> link_unnamed(int, const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

// A move without MOVEFILE_REPLACE_EXISTING never replaces anything; a name taken by a folder or a link can
// be reported as another error than "already exists", so that case is told apart by looking.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    base::check_file_system_use("rename a file");
    if (MoveFileExW(from.c_str(), to.c_str(), 0))
        return {};
    const std::error_code error = last_win32_error();
    std::error_code ignored;
    if (error == std::errc::file_exists ||
        std::filesystem::symlink_status(to, ignored).type() != std::filesystem::file_type::not_found) {
        return std::unexpected(std::make_error_code(std::errc::file_exists));
    }
    return std::unexpected(error);
}

std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                      const std::filesystem::path& to) {
    base::check_file_system_use("rename a file");
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING))
        return std::unexpected(last_win32_error());
    return {};
}

// The file is open without sharing its deletion, so while the descriptor is open the name cannot
// lead to another file: the identity at the path is the open file's.
std::expected<FileIdentity, std::error_code> identity(int, const std::filesystem::path& path) {
    if (auto found = identity_at(path))
        return *found;
    return std::unexpected(std::make_error_code(std::errc::io_error));
}

std::expected<std::uint64_t, std::error_code> size_of(int descriptor) {
    base::check_file_system_use("read a file's size");
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(handle_of(descriptor), &size))
        return std::unexpected(last_win32_error());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    base::check_file_system_use("write a file");
    const HANDLE file = handle_of(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr))
        return std::unexpected(last_win32_error());
    return static_cast<std::size_t>(written);
}

std::expected<std::size_t, std::error_code> write_at(int descriptor, std::uint64_t offset,
                                                     const std::uint8_t* data, std::size_t size) {
    base::check_file_system_use("write a file");
    const HANDLE file = handle_of(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    OVERLAPPED position = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, &position))
        return std::unexpected(last_win32_error());
    return static_cast<std::size_t>(written);
}

std::expected<std::size_t, std::error_code> read_at(int descriptor, std::uint64_t offset, std::uint8_t* data,
                                                    std::size_t size) {
    base::check_file_system_use("read a file");
    const HANDLE file = handle_of(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    OVERLAPPED position = at_offset(offset);
    DWORD read = 0;
    if (!ReadFile(file, data, static_cast<DWORD>(size > INT_MAX ? INT_MAX : size), &read, &position)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return std::size_t{0};
        return std::unexpected(last_win32_error());
    }
    return static_cast<std::size_t>(read);
}

// Bodies are written as they arrive; no space is reserved ahead.
std::expected<void, std::error_code> reserve(int, std::uint64_t) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

// A file open here cannot be deleted by anyone (its deletion is not shared), which is the guard a clean-up
// needs: there is no lock to take.
bool try_lock(int) {
    return true;
}

std::expected<int, std::error_code> open_locked(const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

bool on_local_disk(const std::filesystem::path& folder) {
    base::check_file_system_use("read a folder's drive");
    std::error_code error;
    const auto absolute = std::filesystem::absolute(folder, error);
    if (error || !absolute.has_root_name()) {
        return false;
    }
    const std::wstring root = absolute.root_name().wstring() + L"\\";
    const UINT type = GetDriveTypeW(root.c_str());
    return type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_RAMDISK;
}

void set_hidden(const std::filesystem::path& path, bool hidden) {
    base::check_file_system_use("mark a file hidden");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    const DWORD wanted = hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN) : (attributes & ~FILE_ATTRIBUTE_HIDDEN);
    if (wanted != attributes)
        (void)SetFileAttributesW(path.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
}

std::expected<void, std::error_code> flush(int descriptor) {
    base::check_file_system_use("flush a file");
    const HANDLE file = handle_of(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    if (!FlushFileBuffers(file))
        return std::unexpected(last_win32_error());
    return {};
}

std::expected<void, std::error_code> flush_data(int descriptor) {
    return flush(descriptor);
}

// Windows has no call that starts write-back alone; the flush does all of it.
void start_write_back(int, std::uint64_t, std::uint64_t) {}

std::expected<void, std::error_code> close(int descriptor) {
    if (::_close(descriptor) != 0)
        return std::unexpected(last_c_runtime_error());
    return {};
}

// NTFS records a folder's entries in its journal; there is no call that would ask for more.
std::expected<void, std::error_code> flush_folder(const std::filesystem::path&) {
    base::check_file_system_use("flush a folder");
    return {};
}

}  // namespace kestrune::os::file_descriptor
