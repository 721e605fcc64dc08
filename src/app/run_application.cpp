#include "app/run_application.hpp"

#include <chrono>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "app/deep_links.hpp"
#include "app/main_window.hpp"
#include "app/second_instance.hpp"
#include "app/startup.hpp"
#include "library/pending_file.hpp"

namespace kestrune::app {

namespace {

constexpr std::string_view kRunFailed = "error while running KESTRUNE: ";

// Removes the hidden temporaries of the pending files of this process on a thread of its own, waiting at
// most `bound`; gives those that were not removed (all of them when the bound ran out).
std::vector<std::filesystem::path> remove_temporaries_within(std::chrono::milliseconds bound) {
    auto pending = library::pending_temporaries();
    if (pending.empty()) {
        return {};
    }
    auto left = std::make_shared<std::promise<std::vector<std::filesystem::path>>>();
    auto answer = left->get_future();
    std::thread([left] { left->set_value(library::remove_pending_temporaries()); }).detach();
    if (answer.wait_for(bound) != std::future_status::ready) {
        return pending;
    }
    return answer.get();
}

std::expected<int, std::string> run(platform::Backend& backend, const Identity& identity) {
    if (auto connected = backend.connect(); !connected) {
        return std::unexpected(connected.error());
    }

    // A later start hands its command line to the running instance and ends here, before anything is built.
    platform::SingleInstance& instance = backend.single_instance();
    auto claim = instance.claim();
    if (!claim) {
        return std::unexpected(claim.error());
    }
    platform::Log& log = backend.log();
    if (const auto* handed_over = std::get_if<platform::HandedOver>(&*claim)) {
        log.debug("another instance runs; this start's command line was handed over to it");
        return handed_over->exit_status;
    }
    log.debug("starting " + std::string(identity.product_name) + " " + std::string(identity.version) + " (" +
              std::string(identity.application_id) + "), start page " + start_page_address(identity));

    platform::SchemeRegistrar& registrar = backend.scheme_registrar();
    DeepLinkFacility deep_links(
        {std::string(identity.deep_link_scheme)}, backend.arguments(),
        [&registrar](std::string_view scheme) { return registrar.register_scheme(scheme); });
    platform::Opener& opener = backend.opener();
    platform::FolderPicker& folder_picker = backend.folder_picker();
    platform::DragSource& drag_source = backend.drag_source();
    const platform::KnownFolders& known_folders = backend.known_folders();
    platform::Shell& shell = backend.shell();

    // The shared state, then the command table, which the transport reaches from now on.
    Application application(identity, PlatformServices{
                                          .shell = shell,
                                          .opener = opener,
                                          .folder_picker = folder_picker,
                                          .drag_source = drag_source,
                                          .known_folders = known_folders,
                                          .log = log,
                                      });
    if (auto served = backend.serve_commands(application.router()); !served) {
        return std::unexpected(served.error());
    }
    instance.on_later_start([&deep_links, &shell](const std::vector<std::string>& arguments) {
        handle_second_instance(arguments, deep_links, shell);
    });

    std::optional<std::string> failure;
    const int status = backend.run_event_loop([&] {
        if (auto setup = application.setup(backend.window_builder(), deep_links); !setup) {
            failure = setup.error();
            return false;
        }
        return true;
    });
    if (failure) {
        return std::unexpected(*failure);
    }
    if (!application.end_library_work()) {
        // Waiting longer could mean for ever (a hung network folder); the file being written has no name
        // yet, so ending now leaves nothing cut short under a name. Its hidden temporary, where it has one,
        // is removed if that can be done within a second (the folder may be the one that hangs); the next
        // start removes what is left.
        log.debug("a sample file was still being written " +
                  std::to_string(Application::kLibraryStopBound.count() / 1000) +
                  " s after the event loop ended; ending without it: that save is lost");
        for (const auto& left : remove_temporaries_within(std::chrono::seconds(1))) {
            log.debug("left for the next start to remove: " + left.string());
        }
        std::cerr.flush();
        std::_Exit(status);
    }
    log.debug("ended");
    return status;
}

}  // namespace

int run_application(platform::Backend& backend, const Identity& identity, std::ostream& errors) {
    auto ended = run(backend, identity);
    if (!ended) {
        errors << kRunFailed << ended.error() << '\n';
        return 1;
    }
    return *ended;
}

}  // namespace kestrune::app
