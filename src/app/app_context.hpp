#pragma once
// Everything a command can reach: the identity, the platform services, the two pieces of shared state and
// the settings store. One value lives for the whole process; it holds no other mutable state.

#include "app/identity.hpp"
#include "bridge/trusted_pages.hpp"
#include "drag/drag_files.hpp"
#include "library/settings_store.hpp"
#include "platform/platform.hpp"
#include "signin/pending_auth.hpp"

namespace kestrune::app {

// The services a desktop backend provides; each outlives the application context.
struct PlatformServices {
    platform::Shell& shell;
    platform::Opener& opener;
    platform::FolderPicker& folder_picker;
    platform::DragSource& drag_source;
    const platform::KnownFolders& known_folders;
    platform::Log& log;
};

class AppContext {
  public:
    AppContext(const Identity& identity, PlatformServices services);
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    const Identity& identity;
    platform::Shell& shell;
    platform::Opener& opener;
    platform::FolderPicker& folder_picker;
    platform::DragSource& drag_source;
    const platform::KnownFolders& known_folders;
    platform::Log& log;
    // The service host and its "www." form: the pages the commands work for and the window may show.
    const bridge::TrustedHosts trusted_hosts;

    // Shared state, created empty in this order: the sign-in code first, then the drag registry.
    signin::PendingAuth pending_auth;
    drag::DragFiles drag_files;
    // Reads and writes settings.json under <roaming app data>/<application id>; holds no settings itself.
    const library::SettingsStore settings;
};

}  // namespace kestrune::app
