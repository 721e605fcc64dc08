#pragma once
// The single-instance facility on GTK: a GtkApplication keyed by the application identifier that handles
// command lines itself. The first start registers the identifier on the D-Bus session bus and runs; a later
// start hands its command line and working directory to it over the bus and ends with the status it answers.
// Without a session bus every start runs on its own.

#include <functional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "backends/gtk/gobject_ptr.hpp"
#include "platform/single_instance.hpp"

namespace kestrune::gtk {

struct CommandLineHandlers {
    // This process's own command line (program path first): runs once, before the main loop; its answer is
    // the process's exit status should no window keep the application running.
    std::function<int(const std::vector<std::string>& arguments)> own_start;
    // A later start's command line, handed over while the loop runs (main thread). That start ends with 0.
    std::function<void(const std::vector<std::string>& arguments)> second_start;
};

// Creates the application with command-line handling for `application_id`.
GtkApplication* new_single_instance_application(const char* application_id);

// Connects `handlers` (which must outlive the application's run) to its "command-line" signal.
void handle_command_lines(GtkApplication* application, CommandLineHandlers& handlers);

// True when the application reached the session bus, so that later starts find it.
bool is_single_instance(GtkApplication* application);

// The seam's single instance on a GtkApplication; the same application then runs the event loop.
class GtkSingleInstance final : public platform::SingleInstance {
  public:
    GtkSingleInstance(std::string application_id, std::string product_name, int argc, char** argv);

    // Registers the application; a later start hands its command line over and gets the running one's answer.
    std::expected<platform::InstanceClaim, std::string> claim() override;
    void on_later_start(std::function<void(const std::vector<std::string>& arguments)> handler) override;

    // Runs the application's loop: `own_start` on this process's own command line, then every later start's
    // to the handler. After claim().
    int run(std::function<bool()> own_start);

    GtkApplication* application() const { return application_.get(); }

  private:
    std::string application_id_;
    std::string product_name_;
    int argc_;
    char** argv_;
    GObjectPtr<GtkApplication> application_;
    std::function<void(const std::vector<std::string>&)> later_start_;
};

}  // namespace kestrune::gtk
