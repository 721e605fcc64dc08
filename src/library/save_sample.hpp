#pragma once
// The work of save_sample once the page check and the raw input rules have passed.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/bytes.hpp"
#include "base/call.hpp"
#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library {

// save_sample in two steps. Now, on the main thread as the call arrives: the name from "x-file-name". The
// file work it gives, on the library worker, reads the settings (folder, duplicate rule), resolves the
// folder, runs the write test (a folder that refuses files gives "DOWNLOAD_FOLDER_UNAVAILABLE") and writes
// the file, replying the path text of the file written or reused; it reads `input` and `store`, which must
// outlive it.
base::Result<bridge::FileWork> begin_save_sample(const SettingsStore& store, const base::RawInput& input);

// Bodies smaller than this stay in memory: a fresh file's pages fault in one by one until the file is large,
// so below about 64 MiB filling a file costs more than writing from memory (measured, filled and saved:
// 16 MiB 16 ms against 9 ms, 64 MiB 49 ms against 53 ms, 256 MiB 107 ms against 162 ms).
inline constexpr std::uint64_t kFileBodyMinimum = std::uint64_t{64} << 20;

// Library worker. The folder a sample body for saving is received in: the library folder in use, the
// default one created when it is the one in use and missing, so that a first large save on a fresh install
// goes to the disk and not to memory. Nullopt when there is none.
std::optional<std::filesystem::path> saving_folder(const SettingsStore& store);

}  // namespace kestrune::library
