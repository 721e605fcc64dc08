#include "os/file_descriptor.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "base/file_system_rule.hpp"

namespace kestrune::os::file_descriptor {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

// Moves the descriptor's position to `offset`: the C runtime has no positioned read or write, and each
// descriptor here is used by one thread at a time.
bool seek_to(int descriptor, std::uint64_t offset) {
    return ::_lseeki64(descriptor, static_cast<__int64>(offset), SEEK_SET) >= 0;
}

}  // namespace

// The wide-character call keeps every character of the path; binary mode keeps the bytes as they are.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    base::check_file_system_use("create a file");
    const int descriptor =
        ::_wopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return std::unexpected(last_error());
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

// The C runtime's rename never replaces an existing file; it reports one at the new name as EEXIST or, on
// some versions, EACCES, so that case is told apart by looking.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
    base::check_file_system_use("rename a file");
    if (::_wrename(from.c_str(), to.c_str()) == 0)
        return {};
    const std::error_code error = last_error();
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
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) == 0)
        return std::unexpected(std::error_code(static_cast<int>(GetLastError()), std::system_category()));
    return {};
}

// The C runtime opens files without sharing their deletion, so while the descriptor is open the name cannot
// lead to another file: the identity at the path is the open file's.
std::expected<FileIdentity, std::error_code> identity(int, const std::filesystem::path& path) {
    if (auto found = identity_at(path))
        return *found;
    return std::unexpected(std::make_error_code(std::errc::io_error));
}

std::expected<std::uint64_t, std::error_code> size_of(int descriptor) {
    base::check_file_system_use("read a file's size");
    const __int64 size = ::_filelengthi64(descriptor);
    if (size < 0)
        return std::unexpected(last_error());
    return static_cast<std::uint64_t>(size);
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    base::check_file_system_use("write a file");
    const int written = ::_write(descriptor, data, static_cast<unsigned int>(size));
    if (written < 0)
        return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
}

std::expected<std::size_t, std::error_code> write_at(int descriptor, std::uint64_t offset,
                                                     const std::uint8_t* data, std::size_t size) {
    base::check_file_system_use("write a file");
    if (!seek_to(descriptor, offset))
        return std::unexpected(last_error());
    return write_some(descriptor, data, size);
}

std::expected<std::size_t, std::error_code> read_at(int descriptor, std::uint64_t offset, std::uint8_t* data,
                                                    std::size_t size) {
    base::check_file_system_use("read a file");
    if (!seek_to(descriptor, offset))
        return std::unexpected(last_error());
    const int read = ::_read(descriptor, data, static_cast<unsigned int>(size > INT_MAX ? INT_MAX : size));
    if (read < 0)
        return std::unexpected(last_error());
    return static_cast<std::size_t>(read);
}

// Bodies are received in memory on Windows; nothing is reserved.
std::expected<void, std::error_code> reserve(int, std::uint64_t) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

// A file that the C runtime has open cannot be deleted by anyone (its deletion is not shared), which is
// the lock a clean-up needs: there is nothing to take here.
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
    const DWORD wanted =
        hidden ? (attributes | FILE_ATTRIBUTE_HIDDEN) : (attributes & ~FILE_ATTRIBUTE_HIDDEN);
    if (wanted != attributes)
        (void)SetFileAttributesW(path.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
}

std::expected<void, std::error_code> flush(int descriptor) {
    base::check_file_system_use("flush a file");
    if (::_commit(descriptor) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> flush_data(int descriptor) {
    return flush(descriptor);
}

// The C runtime has no call that starts write-back alone; the flush does all of it.
void start_write_back(int, std::uint64_t, std::uint64_t) {}

std::expected<void, std::error_code> close(int descriptor) {
    if (::_close(descriptor) != 0)
        return std::unexpected(last_error());
    return {};
}

// NTFS records a folder's entries in its journal; the C runtime has no call that would ask for more.
std::expected<void, std::error_code> flush_folder(const std::filesystem::path&) {
    base::check_file_system_use("flush a folder");
    return {};
}

}  // namespace kestrune::os::file_descriptor
