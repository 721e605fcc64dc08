#pragma once
// The work of save_sample once the page check and the raw input rules have passed.

#include "bridge/call.hpp"
#include "bridge/command_table.hpp"
#include "library/settings_store.hpp"

namespace kestrune::library {

// Name from "x-file-name", the library folder, the write test (a folder that refuses files gives
// "DOWNLOAD_FOLDER_UNAVAILABLE"), the duplicate rule read now, then the file. Replies the path text of the
// file written or reused.
bridge::CommandOutcome save_sample(const SettingsStore& store, const bridge::RawInput& input);

// save_sample in two steps. Now: the name and the settings (folder, duplicate rule), as they are when the
// call arrives. The file work it gives resolves the folder, runs the write test and writes the file; it
// reads `input` and `store`, which must outlive it.
bridge::Result<bridge::FileWork> begin_save_sample(const SettingsStore& store, const bridge::RawInput& input);

}  // namespace kestrune::library
