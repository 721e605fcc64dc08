#pragma once
// Keeps something useful in a window's web view: page loads and load failures are logged; a page that cannot
// load is replaced by the application's own failure page (with a "Try again" button for the start page);
// after the web process ends unexpectedly the start page is reloaded after a pause, a few times in a row at
// most, and then the failure page says that the page keeps stopping.

#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "app/load_failure_page.hpp"
#include "platform/platform.hpp"

namespace kestrune::gtk {

struct PageRecoverySettings {
    std::string start_page;
    std::string local_content_scheme;
    platform::Log* log = nullptr;
};

// Main thread, before the first load. The web view owns what this attaches.
void watch_page(WebKitWebView* web_view, PageRecoverySettings settings);

// What a main-frame load error means for the user; nullopt for loads that were stopped rather than failed
// (cancelled, refused by the navigation rule, turned into a download).
std::optional<app::LoadFailure> load_failure_of(const GError* error);

}  // namespace kestrune::gtk
