// KESTRUNE: the desktop host around the service's KESTRUNE page, on GTK3 + WebKitGTK 4.1.

#include <iostream>

#include "app/identity.hpp"
#include "app/main_capability.hpp"
#include "app/run_application.hpp"
#include "backends/gtk/backend.hpp"

int main(int argc, char** argv) {
    const kestrune::app::Identity& identity = kestrune::app::identity();
    kestrune::gtk::GtkBackend backend(argc, argv, identity, kestrune::app::main_capability(identity));
    return kestrune::app::run_application(backend, identity, std::cerr);
}
