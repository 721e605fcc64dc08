#include "app/command_handlers.hpp"

#include "drag/drag_file_commands.hpp"
#include "drag/start_sample_drag.hpp"
#include "library/folder_commands.hpp"
#include "library/save_sample.hpp"
#include "library/settings_commands.hpp"
#include "signin/outside_links.hpp"
#include "signin/take_auth_code.hpp"

namespace kestrune::app {

bridge::CommandHandlers command_handlers(AppContext& context) {
    using bridge::CheckedCall;
    AppContext* app = &context;
    bridge::CommandHandlers handlers;

    handlers["get_settings"] = [app](const CheckedCall&) { return library::get_settings(app->settings); };
    handlers["set_duplicate_mode"] = [app](const CheckedCall& call) {
        return library::set_duplicate_mode(app->settings, call.argument);
    };
    handlers["choose_download_folder"] = [app](const CheckedCall& call) {
        return library::choose_download_folder(app->settings, app->shell, app->folder_picker, call.window);
    };
    handlers["reset_download_folder"] = [app](const CheckedCall&) {
        return library::reset_download_folder(app->settings);
    };
    handlers["open_library_folder"] = [app](const CheckedCall&) {
        return library::open_library_folder(app->settings, app->opener);
    };
    handlers["has_drag_file"] = [app](const CheckedCall& call) {
        return drag::has_drag_file(app->drag_files, call.argument);
    };
    handlers["start_sample_drag"] = [app](const CheckedCall& call) {
        return drag::start_sample_drag(app->drag_files, app->shell, app->drag_source, call.window,
                                       call.argument);
    };
    handlers["take_auth_code"] = [app](const CheckedCall&) {
        return signin::take_auth_code(app->pending_auth);
    };
    handlers["open_external"] = [app](const CheckedCall& call) {
        return signin::open_external(app->opener, call.argument);
    };
    return handlers;
}

bridge::LibraryHandlers library_handlers(AppContext& context) {
    using bridge::CheckedCall;
    AppContext* app = &context;
    bridge::LibraryHandlers handlers;

    handlers["save_sample"] = [app](const CheckedCall& call) {
        return library::begin_save_sample(app->settings, *call.raw);
    };
    handlers["prepare_drag"] = [app](const CheckedCall& call) {
        return drag::begin_prepare_drag(app->drag_files, app->settings, call.sample_id, *call.raw);
    };
    return handlers;
}

}  // namespace kestrune::app
