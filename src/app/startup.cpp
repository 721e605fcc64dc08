#include "app/startup.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/command_handlers.hpp"
#include "library/leftovers.hpp"
#include "library/library_folder.hpp"
#include "signin/outside_links.hpp"
#include "signin/signin_link.hpp"
#include "url/url.hpp"

namespace kestrune::app {

Application::Application(const Identity& identity, PlatformServices services)
    : context_(identity, services),
      dispatcher_(context_.shell, context_.log, context_.trusted_hosts, command_handlers(context_),
                  library_worker_, body_placement(context_, body_writer_)) {}

Application::~Application() {
    // A save under way is written to its end (or removed by its own failure path); queued ones are refused.
    (void)end_library_work(kLibraryStopBound);
}

bool Application::end_library_work(std::chrono::milliseconds bound) {
    // The part writes first: a save whose parts are still queued is refused, and one whose last part is
    // being written then goes to the library worker, which finishes it within what is left of the bound.
    const auto started = std::chrono::steady_clock::now();
    const bool written = body_writer_.stop(bound);
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    const bool saved = library_worker_.stop(std::max(std::chrono::milliseconds(0), bound - spent));
    return written && saved;
}

void Application::reclaim_leftovers() {
    AppContext* app = &context_;
    (void)library_worker_.post([app] {
        library::Reclaimed reclaimed;
        if (auto settings_file = app->settings.settings_file()) {
            reclaimed =
                library::reclaim_leftovers(settings_file->parent_path(), library::TemporaryKind::settings);
        }
        if (auto folder = library::existing_library_folder(app->settings)) {
            reclaimed.add(library::reclaim_library_leftovers(*folder));
        }
        for (const auto& path : reclaimed.removed) {
            app->log.debug("removed a temporary file that an earlier run left: " + path.string());
        }
        for (const auto& path : reclaimed.kept) {
            app->log.debug("kept a temporary file that is in use or changed too recently to be a leftover: " +
                           path.string());
        }
    });
}

std::expected<void, std::string> Application::setup(platform::WindowBuilder& windows,
                                                    DeepLinkFacility& deep_links) {
    reclaim_leftovers();
    // Links of the scheme may then fail to start the program; the application runs regardless.
    (void)deep_links.register_scheme(context_.identity.deep_link_scheme);

    AppContext* app = &context_;
    deep_links.subscribe([app](const std::vector<std::string>& links) {
        signin::handle_signin_notification(links, app->pending_auth, app->shell);
    });

    // Before the window exists: a sign-in code from a launch link waits for the page.
    if (auto launched = deep_links.launch_links()) {
        for (const std::string& text : *launched) {
            if (auto link = url::Url::parse(text)) {
                signin::handle_signin_link(*link, context_.pending_auth, context_.shell);
            }
        }
    }
    return create_main_window(context_, windows);
}

std::expected<void, std::string> create_main_window(AppContext& context, platform::WindowBuilder& windows) {
    auto description = main_window_description(context.identity);
    if (!description) {
        return std::unexpected(description.error());
    }
    AppContext* app = &context;
    platform::NavigationRule rule{
        .top_level =
            [app](std::string_view target) {
                return signin::allow_navigation(target, app->trusted_hosts, app->opener);
            },
        .top_level_unprompted =
            [app](std::string_view target) { return signin::stays_in_window(target, app->trusted_hosts); },
        .frame = &signin::allow_frame_navigation,
        .before_placed = &signin::may_start_before_placed,
    };
    return windows.build_window(*description, std::move(rule));
}

}  // namespace kestrune::app
