#pragma once
// The web engine's settings for the whole application: web processes sandboxed, the application's own
// schemes treated as secure, and in a development build one certificate trusted for the service host only.

#include <expected>
#include <string>

#include <webkit2/webkit2.h>

#include "app/identity.hpp"

namespace kestrune::gtk {

// Main thread, before the first web view exists. Fails when the development certificate cannot be read.
std::expected<void, std::string> configure_web_context(WebKitWebContext* context,
                                                       const app::Identity& identity);

}  // namespace kestrune::gtk
