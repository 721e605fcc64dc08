#include "os/file_descriptor.hpp"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

namespace kestrune::os::file_descriptor {
namespace {

std::error_code last_error() {
    return {errno, std::generic_category()};
}

}  // namespace

// The wide-character call keeps every character of the path; binary mode keeps the bytes as they are.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path) {
    const int descriptor = ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                                    _S_IREAD | _S_IWRITE);
    if (descriptor < 0)
        return std::unexpected(last_error());
    return descriptor;
}

// Windows has no files without a name; a hidden temporary name stands in for them.
std::expected<int, std::error_code> create_unnamed(const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

std::expected<void, std::error_code> link_unnamed(int, const std::filesystem::path&) {
    return std::unexpected(std::make_error_code(std::errc::not_supported));
}

// The C runtime's rename never replaces an existing file; it reports one at the new name as EEXIST or, on
// some versions, EACCES, so that case is told apart by looking.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to) {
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

// The C runtime opens files without sharing their deletion, so while the descriptor is open the name cannot
// lead to another file: the identity at the path is the open file's.
std::expected<FileIdentity, std::error_code> identity(int, const std::filesystem::path& path) {
    if (auto found = identity_at(path))
        return *found;
    return std::unexpected(std::make_error_code(std::errc::io_error));
}

std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size) {
    const int written = ::_write(descriptor, data, static_cast<unsigned int>(size));
    if (written < 0)
        return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
}

std::expected<void, std::error_code> flush(int descriptor) {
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
void flush_folder(const std::filesystem::path&) {}

}  // namespace kestrune::os::file_descriptor
