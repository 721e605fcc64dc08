#include "os/file_descriptor.hpp"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>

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

}  // namespace

// The wide-character call keeps every character of the path; the descriptor is binary, so the bytes stay
// as they are, and not inherited. The file is shared for reading and writing but not for deletion, as the
// C runtime opens files.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    SECURITY_ATTRIBUTES not_inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    &not_inherited, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(last_win32_error());
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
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
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

std::expected<void, std::error_code> link_unnamed(int, const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

// A move without MOVEFILE_REPLACE_EXISTING never replaces anything; a name taken by a folder or a link can
// be reported as another error than "already exists", so that case is told apart by looking.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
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

// The file is open without sharing its deletion, so while the descriptor is open the name cannot
// lead to another file: the identity at the path is the open file's.
std::expected<FileIdentity, std::error_code> identity(int, const std::filesystem::path& path) {
    if (auto found = identity_at(path))
        return *found;
    return std::unexpected(std::make_error_code(std::errc::io_error));
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    const HANDLE file = handle_of(descriptor);
    if (file == INVALID_HANDLE_VALUE)
        return std::unexpected(std::make_error_code(std::errc::bad_file_descriptor));
    DWORD written = 0;
    if (!WriteFile(file, data, static_cast<DWORD>(size), &written, nullptr))
        return std::unexpected(last_win32_error());
    return static_cast<std::size_t>(written);
}

std::expected<void, std::error_code> flush(int descriptor) {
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
void flush_folder(const std::filesystem::path&) {}

}  // namespace kestrune::os::file_descriptor
