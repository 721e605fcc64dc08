/*
 * Builds the application context by binding the backend's services as references and deriving the
 * trusted hosts and settings store from the identity.
 */
#include "app/app_context.hpp"

#include <string>

namespace kestrune::app {

// Only a reference to `identity_` is kept, so it must outlive the context.
AppContext::AppContext(const Identity& identity_, PlatformServices services)
    : identity(identity_),
      shell(services.shell),
      opener(services.opener),
      folder_picker(services.folder_picker),
      drag_source(services.drag_source),
      known_folders(services.known_folders),
      log(services.log),
      trusted_hosts(bridge::trusted_hosts(identity_.service_host)),
      settings(services.known_folders, std::string(identity_.application_id),
               std::string(identity_.version)) {}

}  // namespace kestrune::app
