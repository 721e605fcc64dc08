#pragma once
// The few file operations that std::filesystem lacks, on the C runtime's file descriptors: exclusive
// creation, writing, flushing to the disk. One source file per system family carries them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include "os/file_identity.hpp"

namespace kestrune::os::file_descriptor {

// Opens a new file for writing, in binary mode and not inherited by child processes, only when nothing at
// all is at the path; fails with std::errc::file_exists otherwise.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path);

// Opens a new file without a name in `folder`, for writing, to be named with link_unnamed once it is
// complete; std::errc::not_supported where the system or the folder's file system has no such files.
std::expected<int, std::error_code> create_unnamed(const std::filesystem::path& folder);

// Gives the unnamed file open as `descriptor` the name `path`; fails with std::errc::file_exists when
// anything at all is at the path, which is never replaced.
std::expected<void, std::error_code> link_unnamed(int descriptor, const std::filesystem::path& path);

// Moves the closed file at `from` to `to` (same folder) only when nothing is at `to`; fails with
// std::errc::file_exists when something is, and never replaces it.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// The identity of the file open as `descriptor`, which was created at `path`.
std::expected<FileIdentity, std::error_code> identity(int descriptor, const std::filesystem::path& path);

// Writes at most `size` bytes (`size` at most 1 GiB); gives how many were written.
std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size);

// Asks the system to put the written bytes on the disk before returning.
std::expected<void, std::error_code> flush(int descriptor);

// Asks the system to put the written bytes, and what is needed to read them back, on the disk before
// returning (not every detail of the file's metadata).
std::expected<void, std::error_code> flush_data(int descriptor);

// Starts writing bytes [offset, offset + length) of the file to the disk without waiting for it, so that a
// later flush finds little left to do; does nothing where the system has no such call.
void start_write_back(int descriptor, std::uint64_t offset, std::uint64_t length);

// Releases the descriptor, also when the system reports a late error, which comes back here.
std::expected<void, std::error_code> close(int descriptor);

// Asks the system to record the folder's entries on the disk where it has a way to; failures are ignored.
void flush_folder(const std::filesystem::path& folder);

}  // namespace kestrune::os::file_descriptor
