#pragma once
// The work of save_sample once the page check and the raw input rules have passed.

#include <cstdint>
#include <optional>

#include "base/bytes.hpp"
#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"
#include "os/temporary_body.hpp"

namespace kestrune::library {

// save_sample in two steps. Now, as the call arrives: the name from "x-file-name" and the settings (folder,
// duplicate rule) as they are then. The file work it gives resolves the folder, runs the write test (a folder
// that refuses files gives "DOWNLOAD_FOLDER_UNAVAILABLE") and writes the file, replying the path text of the
// file written or reused; it reads `input` and `store`, which must outlive it.
base::Result<bridge::FileWork> begin_save_sample(const SettingsStore& store, const base::RawInput& input);

// Bodies smaller than this stay in memory: a fresh file's pages fault in one by one until the file is large,
// so below about 64 MiB filling a file costs more than writing from memory (measured, filled and saved:
// 16 MiB 16 ms against 9 ms, 64 MiB 49 ms against 53 ms, 256 MiB 107 ms against 162 ms).
inline constexpr std::uint64_t kFileBodyMinimum = std::uint64_t{64} << 20;

// Where a sample body of `total` bytes (for saving or staging) is received: from kFileBodyMinimum on, an
// unnamed file on the disk of the library folder the settings name now, so the file work can name it
// instead of writing it again. The folder is not created for this; nullopt (the body stays in memory) for a
// smaller body, or when the folder does not exist yet or its disk cannot hold such a file.
// `durability` is that of the file it becomes (a saved sample, or a staged drag file).
std::optional<base::Bytes> place_sample_body(const SettingsStore& store, std::uint64_t total,
                                             os::Durability durability = os::Durability::saved);

}  // namespace kestrune::library
