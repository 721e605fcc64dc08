// KESTRUNE: the desktop host around the service's KESTRUNE page, on GTK3 + WebKitGTK 4.1.

#include <iostream>

#include "app/identity.hpp"
#include "app/run_application.hpp"
#include "backends/gtk/backend.hpp"

int main(int argc, char** argv) {
    kestrune::gtk::GtkBackend backend(argc, argv);
    return kestrune::app::run_application(backend, kestrune::app::identity(), std::cerr);
}
