#pragma once
// The one capability the application grants, built from its identity; the transport's first gate applies it.

#include "app/identity.hpp"
#include "bridge/transport/permissions.hpp"

namespace kestrune::app {

// "main", the local content, https on the service host and its "www." form on the service port, and the
// eleven allow permissions; no deny permission and no scope.
transport::Capability main_capability(const Identity& identity);

}  // namespace kestrune::app
