#pragma once
// The few file operations that std::filesystem lacks, on the C runtime's file descriptors: exclusive
// creation, unnamed files, naming without replacing, writing and reading at an offset, reserving space,
// locking, flushing to the disk. One source file per system family carries them. Each of them checks first
// that the calling thread may touch the file system (base/file_system_rule.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include "os/file_identity.hpp"

namespace kestrune::os::file_descriptor {

// Opens a new file for reading and writing, in binary mode and not inherited by child processes, only when
// nothing at all is at the path; fails with std::errc::file_exists otherwise.
std::expected<int, std::error_code> create_exclusive(const std::filesystem::path& path);

// Opens a new file without a name in `folder`, for reading and writing, to be named with link_unnamed once it
// is complete; std::errc::not_supported where the system or the folder's file system has no such files.
std::expected<int, std::error_code> create_unnamed(const std::filesystem::path& folder);

// Gives the unnamed file open as `descriptor` the name `path`; fails with std::errc::file_exists when
// anything at all is at the path, which is never replaced.
std::expected<void, std::error_code> link_unnamed(int descriptor, const std::filesystem::path& path);

// Moves the closed file at `from` to `to` (same disk) only when nothing is at `to`; fails with
// std::errc::file_exists when something is, and never replaces it. Fails with std::errc::not_supported where
// the file system can neither refuse to replace in a rename nor make a second link (FAT, exFAT, many network
// and FUSE mounts); nothing has changed then.
std::expected<void, std::error_code> rename_no_replace(const std::filesystem::path& from,
                                                       const std::filesystem::path& to);

// Moves the closed file at `from` to `to` (same disk), replacing whatever file is at `to`. Only for a name
// this process has just taken for itself.
std::expected<void, std::error_code> rename_replacing(const std::filesystem::path& from,
                                                      const std::filesystem::path& to);

// The identity of the file open as `descriptor`, which was created at `path`.
std::expected<FileIdentity, std::error_code> identity(int descriptor, const std::filesystem::path& path);

// The size of the file open as `descriptor`.
std::expected<std::uint64_t, std::error_code> size_of(int descriptor);

// Writes at most `size` bytes (`size` at most 1 GiB) at the descriptor's position; gives how many were
// written.
std::expected<std::size_t, std::error_code> write_some(int descriptor, const std::uint8_t* data,
                                                       std::size_t size);

// Writes at most `size` bytes (at most 1 GiB) at `offset`, leaving the position alone where the system can;
// gives how many were written.
std::expected<std::size_t, std::error_code> write_at(int descriptor, std::uint64_t offset,
                                                     const std::uint8_t* data, std::size_t size);

// Reads at most `size` bytes (at most 1 GiB) from `offset`; gives how many were read (0 at the end).
std::expected<std::size_t, std::error_code> read_at(int descriptor, std::uint64_t offset, std::uint8_t* data,
                                                    std::size_t size);

// Reserves the space for `size` bytes of the file, so a disk that cannot take them says so before the bytes
// arrive. Only on local disk file systems, which allocate without writing; elsewhere (memory file systems
// would fill the whole size with zeros, remote ones promise nothing) it does nothing and says so with
// std::errc::not_supported.
std::expected<void, std::error_code> reserve(int descriptor, std::uint64_t size);

// Takes this process's advisory lock on the open file without waiting: true when taken, false when another
// open of the file holds it. A writer holds it for as long as its file is pending, so a clean-up that cannot
// take it knows the file is in use. Where the system has no such locks it answers true.
bool try_lock(int descriptor);

// Opens the regular file at `path` for reading, never through a link, and takes its advisory lock without
// waiting. std::errc::device_or_resource_busy when another open of the file holds the lock (its writer is
// alive); std::errc::not_supported where the system has no such locks (Windows, where a file that is open
// cannot be deleted, which guards it instead).
std::expected<int, std::error_code> open_locked(const std::filesystem::path& path);

// Whether the folder is on a local disk of this machine, whose files no other machine writes; false for
// network and FUSE mounts (which may be shares of another machine) and when it cannot be told.
bool on_local_disk(const std::filesystem::path& folder);

// Marks the file at `path` hidden, or no longer hidden, where the system keeps such a mark (Windows);
// elsewhere a leading dot in its name is what hides it. Failures are ignored: the mark only tidies listings.
void set_hidden(const std::filesystem::path& path, bool hidden);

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

// Asks the system to record the folder's entries on the disk. A file system that has no way to do that is
// not a failure; a disk that reports an error doing it (an I/O error, a full disk) is, and comes back here.
std::expected<void, std::error_code> flush_folder(const std::filesystem::path& folder);

}  // namespace kestrune::os::file_descriptor
