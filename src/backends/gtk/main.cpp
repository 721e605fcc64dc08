// KESTRUNE: the desktop host around the service's KESTRUNE page.

#include <iostream>

#include "backends/gtk/desktop_app.hpp"

int main(int argc, char** argv) {
    auto ended = kestrune::gtk::run_desktop_app(argc, argv);
    if (!ended) {
        std::cerr << "error while running KESTRUNE: " << ended.error() << '\n';
        return 1;
    }
    return *ended;
}
